// The codes of the SWF action records that our movie code reads: the
// rewriter of the movies that Ruffle plays and the script engine of the
// in-process tests. A code of 0x80 or more is followed by a 16-bit length
// and that many bytes of payload; the others are one byte.
#pragma once

#include <cstdint>

namespace flash::swf {

enum ActionCode : std::uint8_t {
  aEnd = 0x00,
  aNextFrame = 0x04,
  aPreviousFrame = 0x05,
  aPlay = 0x06,
  aStop = 0x07,
  aSubtract = 0x0B,
  aMultiply = 0x0C,
  aDivide = 0x0D,
  aNot = 0x12,
  aStringEquals = 0x13,
  aStringLength = 0x14,
  aPop = 0x17,
  aGetVariable = 0x1C,
  aSetVariable = 0x1D,
  aStringAdd = 0x21,
  aTrace = 0x26,
  aAdd2 = 0x47,
  aLess2 = 0x48,
  aEquals2 = 0x49,
  aToNumber = 0x4A,
  aToString = 0x4B,
  aStackSwap = 0x4D,
  aCallMethod = 0x52,
  aGotoFrame = 0x81,
  aGetURL = 0x83,
  aStoreRegister = 0x87,
  aConstantPool = 0x88,
  aWaitForFrame = 0x8A,
  aWaitForFrame2 = 0x8D,
  aDefineFunction2 = 0x8E,
  aTry = 0x8F,
  aWith = 0x94,
  aPush = 0x96,
  aJump = 0x99,
  aGetURL2 = 0x9A,
  aDefineFunction = 0x9B,
  aIf = 0x9D,
};

} // namespace flash::swf
