// swfgen: writes SWF movies for tests and tools: the header (plain FWS,
// zlib CWS or LZMA ZWS), a background colour, frames with DoAction scripts
// and ShowFrame tags. Scripts are built with a small assembler whose jumps
// go to named labels.
//
//   swfgen::Movie m;
//   m.background(0x336699);
//   m.frame().push("x").push("1").setVariable().fscommand("debug", "hello").stop();
//   m.frame().gotoFrame(1).play();
//   auto bytes = m.build(swfgen::Compression::Zlib);
//
// Texts are written as the bytes given: UTF-8 for movies of version 6 and
// later (the default version is 8), code page 1251 bytes for older ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace swfgen {

using Bytes = std::vector<std::uint8_t>;

enum class Compression { None, Zlib, Lzma };

class Script {
public:
  // Push, one value per record.
  Script& push(std::string_view text);
  Script& push(const char* text) { return push(std::string_view(text)); }
  Script& push(double number);  // a double
  Script& pushInt(std::int32_t number);
  Script& pushFloat(float number);
  Script& pushBool(bool value);
  Script& pushNull();
  Script& pushUndefined();
  Script& pushRegister(std::uint8_t index);
  Script& pushConstant(std::uint16_t index);  // constant8 below 256, else constant16
  Script& pushConstant16(std::uint16_t index);
  Script& constantPool(const std::vector<std::string>& texts);

  Script& pop();
  Script& getVariable();
  Script& setVariable();
  Script& getVariable(std::string_view name) { return push(name).getVariable(); }
  Script& setVariable(std::string_view name, std::string_view value) { return push(name).push(value).setVariable(); }
  Script& storeRegister(std::uint8_t index);

  Script& getURL(std::string_view url, std::string_view target);
  Script& getURL2(std::uint8_t flags = 0);  // pops the target, then the URL
  Script& fscommand(std::string_view command, std::string_view args) { return getURL("FSCommand:" + std::string(command), args); }

  Script& stop();
  Script& play();
  Script& gotoFrame(std::uint16_t frame);  // 1-based, as the timeline counts
  Script& nextFrame();
  Script& previousFrame();

  Script& label(const std::string& name);
  Script& jump(const std::string& label);
  Script& ifTrue(const std::string& label);  // pops the condition

  Script& not_();
  Script& equals2();
  Script& less2();
  Script& add2();
  Script& subtract();
  Script& multiply();
  Script& divide();
  Script& stringAdd();
  Script& stringEquals();
  Script& stringLength();
  Script& toNumber();
  Script& toString();
  Script& trace();
  Script& trace(std::string_view text) { return push(text).trace(); }

  // Any action record: codes from 0x80 get the payload's length.
  Script& action(std::uint8_t code, const Bytes& payload = {});
  // Bytes as they are, to build broken records.
  Script& raw(const Bytes& bytes);

  // The action records, labels resolved, with the closing End action.
  // Throws std::invalid_argument for an unknown label or a jump too far.
  Bytes assemble() const;

private:
  struct Item {
    Bytes bytes;
    std::string label;      // for a label mark, or the target of a jump
    bool isLabel = false;
    bool isBranch = false;  // bytes hold the 3-byte head of Jump or If
  };
  std::vector<Item> items_;
};

class Movie {
public:
  Movie& version(int v);
  Movie& stage(int widthPx, int heightPx);
  Movie& frameRate(double fps);
  Movie& background(std::uint32_t rgb);
  // The header's frame count; by default the number of frames made.
  Movie& frameCount(int n);

  // Starts a new frame and gives its first script.
  Script& frame();
  // A further DoAction tag of the current frame (starting frame 1 if none).
  Script& script();
  // n more frames without scripts.
  Movie& frames(int n);
  // Any tag, placed in the current frame before its ShowFrame.
  Movie& tag(std::uint16_t code, const Bytes& body);

  Bytes build(Compression c = Compression::None) const;
  void writeFile(const std::string& path, Compression c = Compression::None) const;

private:
  struct Entry {
    bool isScript = true;
    Script script;
    std::uint16_t code = 0;
    Bytes body;
  };
  struct Frame {
    std::vector<Entry> entries;
  };
  std::vector<Frame> frames_;
  int version_ = 8;
  int width_ = 550, height_ = 400;
  double rate_ = 12;
  bool hasBackground_ = false;
  std::uint32_t background_ = 0xFFFFFF;
  int frameCount_ = -1;
};

// Helpers for hand-made files: the tag head and a whole file around a body.
Bytes TagHeader(std::uint16_t code, std::size_t length);
Bytes Compress(const Bytes& plainFile, Compression c);

} // namespace swfgen
