// swfgen: writes SWF movies for tests and tools: the header (plain FWS,
// zlib CWS or LZMA ZWS), a background colour, frames with DoAction scripts
// and ShowFrame tags. Scripts are built with a small assembler whose jumps
// go to named labels. Movies can draw: filled rectangles (shapes), buttons
// made of shapes whose clicks run scripts, text fields in a device font that
// show a variable, and movie clips (sprites) with timelines of their own.
//
//   swfgen::Movie m;
//   m.background(0x336699);
//   m.frame().push("x").push("1").setVariable().fscommand("debug", "hello").stop();
//   m.frame().gotoFrame(1).play();
//   auto bytes = m.build(swfgen::Compression::Zlib);
//
// A movie with a red button that tells the shell when it is clicked, and a
// field that shows the variable "answer" (pixels at the interface, twips in
// the file; definitions and places go into the current frame):
//
//   swfgen::Movie m;
//   m.frame().stop();
//   const auto red = m.shape({{10, 10, 100, 40, 0xFF0000}});
//   swfgen::Button b;
//   b.state(red);
//   b.on(swfgen::kRelease).fscommand("clicked", "ok");
//   m.place(m.button(b), 1);
//   m.place(m.editText({.x = 10, .y = 60, .width = 200, .height = 30, .variable = "answer"}), 2,
//           {.name = "answerField"});
//
// Players run a frame's scripts after its definitions and places, whatever
// their order in the frame. Set the version before the first definition (a
// font's flags depend on it).
//
// Texts are written as the bytes given: UTF-8 for movies of version 6 and
// later (the default version is 8), code page 1251 bytes for older ones.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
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
  Script& gotoLabel(std::string_view frameLabel);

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

  // Objects and functions. The stack is as the player expects it: the
  // arguments (the last first), their count, [the object,] the name.
  Script& callFunction();  // pops the name, the count, the arguments
  Script& callFunction(std::string_view name, std::int32_t args) { return pushInt(args).push(name).callFunction(); }
  Script& callMethod();    // pops the name, the object, the count, the arguments
  Script& newObject();     // pops the constructor's name, the count, the arguments
  Script& newMethod();     // pops the name, the object, the count, the arguments
  Script& getMember();     // pops the name, then the object
  Script& setMember();     // pops the value, the name, the object
  Script& initObject();    // pops the count of pairs, then value, name pairs
  Script& initArray();     // pops the count, then the elements (the first on top)
  Script& defineLocal();   // pops the value, then the name
  Script& defineLocal2();  // pops the name
  Script& delete_();       // pops the name, then the object
  Script& delete2();       // pops the name
  Script& pushDuplicate();
  Script& stackSwap();
  Script& typeOf();
  Script& instanceOf();
  Script& return_();
  Script& increment();
  Script& decrement();
  Script& strictEquals();
  Script& greater();
  Script& getProperty();  // pops the property index, then the target
  Script& setProperty();  // pops the value, the property index, the target
  Script& setTarget(std::string_view target);  // "" goes back to the timeline itself
  Script& getTime();

  // A function whose body is a script of its own: its labels are its own, and
  // its size is counted in the definition record.
  Script& defineFunction(std::string_view name, const std::vector<std::string>& params, const Script& body);
  struct RegisterParam {
    std::uint8_t reg = 0;  // 0: the argument is a local variable, not a register
    std::string name;
  };
  // Flags: the kPreload... and kSuppress... values below.
  Script& defineFunction2(std::string_view name, std::uint8_t registerCount, std::uint16_t flags,
                          const std::vector<RegisterParam>& params, const Script& body);

  // Any action record: codes from 0x80 get the payload's length.
  Script& action(std::uint8_t code, const Bytes& payload = {});
  // Bytes as they are, to build broken records.
  Script& raw(const Bytes& bytes);

  // The action records, labels resolved, with the closing End action.
  // Throws std::invalid_argument for an unknown label or a jump too far.
  Bytes assemble() const;
  // The same without the End action: the body of a function.
  Bytes assembleBody() const;

private:
  Script& function(std::uint8_t code, Bytes head, const Script& body);

  struct Item {
    Bytes bytes;
    std::string label;      // for a label mark, or the target of a jump
    bool isLabel = false;
    bool isBranch = false;  // bytes hold the 3-byte head of Jump or If
  };
  std::vector<Item> items_;
};

// DefineFunction2 flags.
enum FunctionFlag : std::uint16_t {
  kPreloadThis = 0x0001,
  kSuppressThis = 0x0002,
  kPreloadArguments = 0x0004,
  kSuppressArguments = 0x0008,
  kPreloadSuper = 0x0010,
  kSuppressSuper = 0x0020,
  kPreloadRoot = 0x0040,
  kPreloadParent = 0x0080,
  kPreloadGlobal = 0x0100,
};

// A filled rectangle, in pixels; an alpha below 255 makes the shape a
// DefineShape3 with RGBA colours.
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  std::uint32_t rgb = 0;  // 0xRRGGBB
  std::uint8_t alpha = 255;
};

// Where a character is placed: translation in pixels, scale factors, the
// instance name scripts know it by (none when empty). move: changes the
// character already at the depth (character id 0 keeps it) instead of
// placing a new one.
struct Place {
  double x = 0, y = 0;
  double scaleX = 1, scaleY = 1;
  std::string name = {};
  bool move = false;
};

// The button states a character is shown in.
enum ButtonState : std::uint8_t { kUp = 1, kOver = 2, kDown = 4, kHitTest = 8, kAllStates = 15 };

// The transitions a button's actions run on (or'ed together).
enum ButtonCondition : std::uint16_t {
  kRollOver = 0x0001,        // idle to over up
  kRollOut = 0x0002,         // over up to idle
  kPress = 0x0004,           // over up to over down
  kRelease = 0x0008,         // over down to over up: a click
  kDragOut = 0x0010,         // over down to out down
  kDragOver = 0x0020,        // out down to over down
  kReleaseOutside = 0x0040,  // out down to idle
  kMenuDragOver = 0x0080,    // idle to over down
  kMenuDragOut = 0x0100,     // over down to idle
};
// The condition of a key press (an ASCII code or one of Flash's key codes 1..19).
constexpr std::uint16_t KeyPress(std::uint8_t code) { return static_cast<std::uint16_t>((code & 0x7F) << 9); }

// A button (DefineButton2): characters for its states, scripts for its
// transitions.
class Button {
public:
  // A character shown in the given states, at the next depth inside the button.
  Button& state(std::uint16_t character, std::uint8_t states = kAllStates, const Place& at = {});
  // The script run on the conditions (kRelease, kPress, ...).
  Script& on(std::uint16_t conditions);
  Button& trackAsMenu(bool menu = true);

  Bytes body() const;  // the tag's body after the character id

private:
  struct Record {
    std::uint16_t character;
    std::uint8_t states;
    Place at;
  };
  std::vector<Record> records_;
  std::deque<std::pair<std::uint16_t, Script>> actions_;
  bool menu_ = false;
};

// A text field (DefineEditText) in a device font. Its bounds are in pixels;
// font 0 takes the movie's "_sans" device font. variable: the movie
// variable the field shows (and sets, when editable).
struct EditText {
  int x = 0, y = 0, width = 100, height = 20;
  std::string text = {};
  std::string variable = {};
  std::uint16_t font = 0;
  int size = 12;  // pixels
  std::uint32_t rgb = 0x000000;
  std::uint8_t alpha = 255;
  bool readOnly = true;
  bool noSelect = true;
  bool border = false;
  bool multiline = false;
  bool wordWrap = false;
  bool password = false;
  bool html = false;
  bool autoSize = false;
  int maxLength = -1;  // none when negative
};

// Frames of a timeline (the movie's or a sprite's): scripts, tags,
// placements. Self is the timeline's own class, so calls chain.
template <class Self>
class Timeline {
public:
  // Starts a new frame and gives its first script.
  Script& frame();
  // A further DoAction tag of the current frame (starting frame 1 if none).
  Script& script();
  // n more frames without scripts.
  Self& frames(int n);
  // Any tag, placed in the current frame before its ShowFrame.
  Self& tag(std::uint16_t code, const Bytes& body);
  // PlaceObject2: a character at a depth (1 and up).
  Self& place(std::uint16_t character, std::uint16_t depth, const Place& at = {});
  // RemoveObject2: whatever is at the depth.
  Self& remove(std::uint16_t depth);
  // FrameLabel: the current frame's name, for gotoAndPlay("name").
  Self& frameLabel(std::string_view name);
  // Two frames that wait, as the book's movies do, until the root variable
  // is "true" (such as "exit" from the close button): the first runs what
  // then() adds to its script once it is, and stops; the second goes back
  // to the first.
  Self& waitUntilTrue(const std::string& variable, const std::function<void(Script&)>& then);

  int frameTotal() const { return static_cast<int>(frames_.size()); }
  // The tags of all frames, each closed by ShowFrame, then End.
  Bytes tags() const;

protected:
  struct Entry {
    bool isScript = true;
    Script script;
    std::uint16_t code = 0;
    Bytes body;
  };
  struct Frame {
    std::deque<Entry> entries;
  };
  std::deque<Frame> frames_;

private:
  Self& self() { return static_cast<Self&>(*this); }
};

// A movie clip (DefineSprite): frames with scripts and placements, no
// definitions of its own (the movie defines the characters it places).
class Sprite : public Timeline<Sprite> {};

class Movie : public Timeline<Movie> {
public:
  Movie& version(int v);
  Movie& stage(int widthPx, int heightPx);
  Movie& frameRate(double fps);
  Movie& background(std::uint32_t rgb);
  // The header's frame count; by default the number of frames made.
  Movie& frameCount(int n);
  // The FileAttributes tag first (no AS3, no network), as players expect of
  // version 8 and later: written by default for those versions only.
  Movie& fileAttributes(bool on);

  // Definitions: each goes into the current frame (starting frame 1 if none)
  // and gives the new character's id.
  std::uint16_t shape(const std::vector<Box>& boxes);  // DefineShape or DefineShape3
  std::uint16_t font(std::string_view name = "_sans", bool bold = false, bool italic = false);  // DefineFont2, no glyphs
  std::uint16_t editText(const EditText& text);      // DefineEditText
  std::uint16_t button(const Button& button);        // DefineButton2
  std::uint16_t sprite(const Sprite& sprite);        // DefineSprite

  Bytes build(Compression c = Compression::None) const;
  void writeFile(const std::string& path, Compression c = Compression::None) const;

private:
  std::uint16_t define(std::uint16_t code, const Bytes& bodyAfterId);
  std::uint16_t nextId_ = 1;
  std::uint16_t sans_ = 0;
  int version_ = 8;
  int width_ = 550, height_ = 400;
  double rate_ = 12;
  bool hasBackground_ = false;
  std::uint32_t background_ = 0xFFFFFF;
  int frameCount_ = -1;
  int attributes_ = -1;  // -1: by the version
};

// Helpers for hand-made files: the tag head and a whole file around a body.
Bytes TagHeader(std::uint16_t code, std::size_t length);
Bytes Compress(const Bytes& plainFile, Compression c);

} // namespace swfgen
