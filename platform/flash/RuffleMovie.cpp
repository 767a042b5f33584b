#include "platform/flash/RuffleMovie.h"

#include "platform/flash/LittleEndian.h"
#include "platform/flash/SwfRewrite.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace flash::ruffle {
namespace {

using flash::le::Put16;
using flash::le::Put32;
using flash::le::U16;
using flash::le::U32;


// A small action assembler: records, and branches to labels within one
// block (function bodies are blocks of their own).
class Asm {
public:
  Asm& Str(std::string_view s) {
    Bytes p{0};
    p.insert(p.end(), s.begin(), s.end());
    p.push_back(0);
    return Rec(0x96, p);
  }
  Asm& Int(std::int32_t v) {
    Bytes p{7};
    Put32(p, static_cast<std::uint32_t>(v));
    return Rec(0x96, p);
  }
  Asm& Null() { return Rec(0x96, {2}); }
  Asm& Reg(std::uint8_t r) { return Rec(0x96, {4, r}); }
  Asm& Op(std::uint8_t code) { return Rec(code, {}); }
  Asm& Get() { return Op(0x1C); }
  Asm& Set() { return Op(0x1D); }
  Asm& GetMember() { return Op(0x4E); }
  Asm& SetMember() { return Op(0x4F); }
  Asm& CallMethod() { return Op(0x52); }
  Asm& DefineLocal() { return Op(0x3C); }
  Asm& Return() { return Op(0x3E); }
  Asm& Pop() { return Op(0x17); }
  Asm& Add2() { return Op(0x47); }
  Asm& Less2() { return Op(0x48); }
  Asm& Not() { return Op(0x12); }
  Asm& TypeOf() { return Op(0x44); }
  Asm& Equals2() { return Op(0x49); }
  Asm& GetURL2(std::uint8_t flags) { return Rec(0x9A, {flags}); }
  // text.substr(from, count) of the local variable name
  Asm& Substr(std::string_view local, int from, int count) {
    if (count >= 0) Int(count);
    Int(from).Int(count >= 0 ? 2 : 1).Str(local).Get().Str("substr");
    return CallMethod();
  }
  Asm& StoreRegister(std::uint8_t r) { return Rec(0x87, {r}); }
  // flash.external.ExternalInterface
  Asm& EI() { return Str("flash").Get().Str("external").GetMember().Str("ExternalInterface").GetMember(); }

  // DefineFunction (anonymous: it pushes the function) with its body.
  Asm& Function(std::initializer_list<std::string_view> params, const Asm& body) {
    Bytes p{0};  // no name
    Put16(p, static_cast<std::uint32_t>(params.size()));
    for (auto name : params) {
      p.insert(p.end(), name.begin(), name.end());
      p.push_back(0);
    }
    const Bytes code = body.Assemble(false);
    Put16(p, static_cast<std::uint32_t>(code.size()));
    Rec(0x9B, p);
    bytes_.insert(bytes_.end(), code.begin(), code.end());
    return *this;
  }

  Asm& Label(const std::string& name) {
    labels_[name] = bytes_.size();
    return *this;
  }
  Asm& Jump(const std::string& to) { return Branch(0x99, to); }
  Asm& If(const std::string& to) { return Branch(0x9D, to); }

  Bytes Assemble(bool withEnd = true) const {
    Bytes out = bytes_;
    for (const auto& [at, label] : fixups_) {
      const auto it = labels_.find(label);
      if (it == labels_.end()) throw std::logic_error("prologue: unknown label");
      const auto offset = static_cast<std::int32_t>(it->second) - static_cast<std::int32_t>(at + 5);
      out[at + 3] = static_cast<std::uint8_t>(offset & 0xFF);
      out[at + 4] = static_cast<std::uint8_t>((offset >> 8) & 0xFF);
    }
    if (withEnd) out.push_back(0);
    return out;
  }

private:
  Asm& Rec(std::uint8_t code, const Bytes& payload) {
    bytes_.push_back(code);
    if (code >= 0x80) {
      Put16(bytes_, static_cast<std::uint32_t>(payload.size()));
      bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    }
    return *this;
  }
  Asm& Branch(std::uint8_t code, const std::string& to) {
    fixups_.emplace_back(bytes_.size(), to);
    return Rec(code, {0, 0});
  }

  Bytes bytes_;
  std::map<std::string, std::size_t> labels_;
  std::vector<std::pair<std::size_t, std::string>> fixups_;
};

// Reads the header's length up to the first tag: signature, version,
// length, the stage RECT, frame rate and count.
std::size_t HeaderLength(const Bytes& m) {
  if (m.size() < 9) return 0;
  const unsigned nbits = m[8] >> 3;
  const std::size_t rectBytes = (5 + 4 * nbits + 7) / 8;
  const std::size_t len = 8 + rectBytes + 4;
  return len <= m.size() ? len : 0;
}

struct TagHead {
  std::uint16_t code = 0;
  std::size_t headLength = 0;
  std::size_t bodyLength = 0;
};

bool ReadTag(const Bytes& m, std::size_t at, TagHead& tag) {
  if (at + 2 > m.size()) return false;
  const std::uint16_t v = static_cast<std::uint16_t>(m[at] | (m[at + 1] << 8));
  tag.code = v >> 6;
  tag.bodyLength = v & 0x3F;
  tag.headLength = 2;
  if (tag.bodyLength == 0x3F) {
    if (at + 6 > m.size()) return false;
    tag.bodyLength = static_cast<std::size_t>(m[at + 2]) | (static_cast<std::size_t>(m[at + 3]) << 8) |
                     (static_cast<std::size_t>(m[at + 4]) << 16) | (static_cast<std::size_t>(m[at + 5]) << 24);
    tag.headLength = 6;
  }
  return at + tag.headLength + tag.bodyLength <= m.size();
}

} // namespace

Bytes PrologueActions(bool carrier) {
  Asm a;
  // The page keeps ExternalInterface.call of its own: our calls go through
  // __velmiraCallJS, the movie's own calls to the host.
  a.EI().Str("__velmiraCallJS").EI().Str("call").GetMember().SetMember();
  // _level0.__velmiraFS(command, args): the command goes to the host at
  // once; the answers it gives come back as name, value, name, value...
  // (each value behind the page's marker character) and are set before the
  // call returns.
  {
    Asm body;
    body.Str("__vr").Str("__va").Get().Str("__vc").Get().Str("__velmiraFS").Int(3).EI().Str("__velmiraCallJS")
        .CallMethod().DefineLocal();
    body.Str("__vi").Int(0).DefineLocal();
    body.Label("loop");
    body.Str("__vi").Get().Str("__vr").Get().Str("length").GetMember().Less2().Not().If("end");
    body.Str("__vr").Get().Str("__vi").Get().GetMember();
    // The value behind the page's marker character: value.substr(1).
    body.Int(1).Int(1).Str("__vr").Get().Str("__vi").Get().Int(1).Add2().GetMember().Str("substr").CallMethod();
    body.Set();
    body.Str("__vi").Str("__vi").Get().Int(2).Add2().Set();
    body.Jump("loop");
    body.Label("end");
    a.Str("_level0").Get().Str("__velmiraFS").Function({"__vc", "__va"}, body).SetMember();
  }
  // Setting and reading variables from outside.
  // The carrier's functions live in its own timeline: names are taken
  // below _level0.
  const auto name = [carrier](Asm& body) -> Asm& {
    if (carrier) body.Str("_level0.");
    body.Str("__vn").Get();
    return carrier ? body.Add2() : body;
  };
  {
    Asm body;
    name(body).Int(1).Int(1).Str("__vv").Get().Str("substr").CallMethod().Set();  // behind the marker
    a.Str("_level0").Get().Str("__velmiraSet").Function({"__vn", "__vv"}, body).SetMember();
  }
  {
    Asm body;
    name(body).Get().StoreRegister(0).TypeOf().Str(":").Add2().Reg(0).Add2().Return();
    a.Str("_level0").Get().Str("__velmiraGet").Function({"__vn"}, body).SetMember();
  }
  for (const char* callback : {"__velmiraSet", "__velmiraGet"}) {
    a.Str("_level0").Get().Str(callback).GetMember().Null().Str(callback).Int(3).EI().Str("addCallback").CallMethod()
        .Pop();
  }
  // The movie's print action, routed here by the loader.
  {
    Asm body;
    body.Str("__vt").Get().Str("__vu").Get().Str("__velmiraPrint").Int(3).EI().Str("__velmiraCallJS").CallMethod()
        .Pop();
    a.Str("_level0").Get().Str("__velmiraPrint").Function({"__vu", "__vt"}, body).SetMember();
  }
  // _level0.__velmiraGetURL2(url, target): every plain computed getURL of
  // the movie. Commands go the way of __velmiraFS, print actions to the
  // host, everything else where the action would have sent it.
  {
    Asm body;
    body.Str("__vl").Int(0).Str("__vu").Get().Str("toLowerCase").CallMethod().DefineLocal();
    body.Substr("__vl", 0, 10).Str("fscommand:").Equals2().Not().If("other");
    body.Str("__vt").Get().Substr("__vu", 10, -1).Int(2).Str("_level0").Get().Str("__velmiraFS").CallMethod().Pop();
    body.Jump("end");
    body.Label("other");
    body.Substr("__vl", 0, 6).Str("print:").Equals2().If("print");
    body.Substr("__vl", 0, 14).Str("printasbitmap:").Equals2().If("print");
    body.Str("__vu").Get().Str("__vt").Get().GetURL2(0).Jump("end");
    body.Label("print");
    body.Str("__vt").Get().Str("__vu").Get().Int(2).Str("_level0").Get().Str("__velmiraPrint").CallMethod().Pop();
    body.Label("end");
    a.Str("_level0").Get().Str("__velmiraGetURL2").Function({"__vu", "__vt"}, body).SetMember();
  }
  a.Str("__velmiraReady").Int(1).EI().Str("__velmiraCallJS").CallMethod().Pop();
  return a.Assemble();
}

PreparedMovie PrepareMovie(const Bytes& uncompressed) {
  // The reader's bytes keep the signature of the file they came from.
  Bytes plain = uncompressed;
  if (plain.size() >= 8) plain[0] = 'F';
  // Movies of version 8 and later: every fscommand becomes a synchronous
  // call of the prologue's functions.
  if (plain.size() > 3 && plain[3] >= 8) {
    swf::RewriteOptions options;
    options.prologue = PrologueActions();
    options.prologueAsInitAction = true;  // there for frame 1's init actions too
    if (auto rewritten = swf::RewriteFSCommands(plain.data(), plain.size(), options);
        rewritten && !rewritten->actionScript3) {
      return PreparedMovie{std::move(rewritten->bytes), true, true};
    }
  }
  PreparedMovie out;
  out.bytes = plain;
  const std::size_t header = HeaderLength(plain);
  if (header == 0 || plain[3] < 6) return out;
  std::size_t at = header;
  TagHead first;
  if (ReadTag(plain, at, first) && first.code == 69) {  // FileAttributes stays the first tag
    if (first.bodyLength >= 1 && (plain[at + first.headLength] & 0x08)) return out;  // ActionScript 3
    at += first.headLength + first.bodyLength;
  }
  // Version 8 and later: the prologue itself. Versions 6 and 7 have no
  // ExternalInterface: frame 1 loads the carrier (a version 8 movie with
  // the prologue, its URL given as a parameter) into a high level, which
  // sets the functions up on _level0 from the movie's next frame on.
  Asm loader;
  loader.Str(kCarrierParameter).Get().Str("_level9999").GetURL2(0);
  const Bytes actions = plain[3] >= 8 ? PrologueActions() : loader.Assemble();
  Bytes tag;
  if (actions.size() < 0x3F) {
    Put16(tag, (12u << 6) | static_cast<std::uint32_t>(actions.size()));
  } else {
    Put16(tag, (12u << 6) | 0x3F);
    Put32(tag, static_cast<std::uint32_t>(actions.size()));
  }
  tag.insert(tag.end(), actions.begin(), actions.end());
  out.bytes.insert(out.bytes.begin() + static_cast<std::ptrdiff_t>(at), tag.begin(), tag.end());
  const auto length = static_cast<std::uint32_t>(out.bytes.size());
  out.bytes[4] = static_cast<std::uint8_t>(length);
  out.bytes[5] = static_cast<std::uint8_t>(length >> 8);
  out.bytes[6] = static_cast<std::uint8_t>(length >> 16);
  out.bytes[7] = static_cast<std::uint8_t>(length >> 24);
  out.scripted = true;
  return out;
}

Bytes CarrierMovie() {
  const Bytes actions = PrologueActions(true);
  Bytes m = {'F', 'W', 'S', 8, 0, 0, 0, 0};
  m.push_back(0x00);  // an empty stage RECT (5 bits of size 0)
  Put16(m, 12 << 8);  // 12 frames per second
  Put16(m, 1);        // one frame
  Put16(m, (12u << 6) | 0x3F);
  Put32(m, static_cast<std::uint32_t>(actions.size()));
  m.insert(m.end(), actions.begin(), actions.end());
  Put16(m, 1u << 6);  // ShowFrame
  Put16(m, 0);        // End
  const auto length = static_cast<std::uint32_t>(m.size());
  for (int i = 0; i < 4; ++i) m[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  return m;
}

} // namespace flash::ruffle
