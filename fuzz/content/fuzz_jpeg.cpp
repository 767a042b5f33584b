// The picture test of the media deciphering over arbitrary bytes.
#include "content/uDecryptor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TDecryptor decryptor;
  decryptor.Stream->Data.assign(data, data + size);
  decryptor.Kind = "jpg";
  (void)decryptor.IsValid();
  return 0;
}
