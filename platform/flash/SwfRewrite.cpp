// The fscommand rewriter (see SwfRewrite.h). The file is read with the SWF
// reader (header, decompression, its limits), then its tags are written
// again one by one: tags without actions as they are, tags with actions
// with their action blocks rewritten.
//
// An action block is decoded record by record into a flat list (the bodies
// of functions, With and Try follow their opening record in the same
// stream). Every field that measures a distance in the block (branch
// offsets, code and block sizes) is noted as a pair of old positions; once
// the new lengths are known, each is written again as the distance between
// the new positions of the same two places. Both places must be the start
// of a record or the end of the decoded records, or the block is refused.
#include "platform/flash/ActionCodes.h"
#include "platform/flash/LittleEndian.h"
#include "platform/flash/SwfRewrite.h"

#include "platform/flash/SwfReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace flash::swf {
namespace {

using flash::le::Put16;
using flash::le::Put32;
using flash::le::U16;
using flash::le::U32;

using Bytes = std::vector<std::uint8_t>;

enum TagCode2 : std::uint16_t {
  tEnd = 0,
  tDefineButton = 7,
  tSetBackgroundColor = 9,
  tDoAction = 12,
  tProtect = 24,
  tPlaceObject2 = 26,
  tDefineButton2 = 34,
  tDefineSprite = 39,
  tProductInfo = 41,
  tEnableDebugger = 58,
  tDoInitAction = 59,
  tDebugId = 63,
  tEnableDebugger2 = 64,
  tScriptLimits = 65,
  tFileAttributes = 69,
  tPlaceObject3 = 70,
  tMetadata = 77,
};

// Thrown inside the rewrite: the movie is given back unrewritten (AS3) or
// not at all (Refused).
struct Refused {};
struct ActionScript3 {};

void Require(bool ok) {
  if (!ok) throw Refused{};
}

void Set16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Append(Bytes& out, const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); }

// The end of the zero-terminated text at pos (past its terminator).
std::size_t SkipText(const std::uint8_t* p, std::size_t size, std::size_t pos) {
  Require(pos < size);
  const void* nul = std::memchr(p + pos, 0, size - pos);
  Require(nul != nullptr);
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) + 1;
}

struct Context {
  const RewriteOptions& options;
  int version;
  int calls = 0;
  std::size_t actions = 0;  // records decoded in the whole movie
};

// --- Action blocks -----------------------------------------------------------

struct Record {
  std::uint32_t offset;  // of the action code, in the block
  std::uint16_t length;  // of the payload (0 below 0x80)
  std::uint8_t code;
};

// A field that measures from one place of the block to another.
struct Distance {
  std::size_t record;   // the record that holds the field
  std::uint32_t field;  // in the block
  std::uint32_t from, to;
  bool isSigned;        // a branch offset
};

// The skip count of WaitForFrame(2), counted in records.
struct Skip {
  std::size_t record;
  std::uint32_t field;
};

// One rewritten record: where its new bytes are in the block's store of
// new records, and how many records they are.
struct Replacement {
  std::size_t record;
  std::size_t begin, end;
  int records;
};

// A value of a Push record: a text (type 0) or a 32-bit integer (type 7).
struct Item {
  const std::uint8_t* text = nullptr;
  std::size_t length = 0;
  std::int32_t number = 0;
  bool isText = true;
  std::size_t Size() const { return isText ? 2 + length : 5; }
};
Item Text(const std::uint8_t* p, std::size_t n) { return {p, n}; }
Item Text(std::string_view s) {
  Require(s.find('\0') == std::string_view::npos);
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
Item Int(std::int32_t v) { return {nullptr, 0, v, false}; }

// Writes new records into the block's store.
class ActionBuilder {
public:
  explicit ActionBuilder(Bytes& store) : out_(store), begin_(store.size()) {}
  void Code(std::uint8_t code) {
    out_.push_back(code);
    ++records_;
  }
  // One Push of all items; one Push each when together they are too long.
  void Push(std::initializer_list<Item> items) {
    std::size_t total = 0;
    for (const Item& item : items) total += item.Size();
    if (total <= 0xFFFF) {
      Head(aPush, total);
      for (const Item& item : items) Put(item);
      return;
    }
    for (const Item& item : items) {
      Head(aPush, item.Size());
      Put(item);
    }
  }
  Replacement Take(std::size_t record) const { return {record, begin_, out_.size(), records_}; }

private:
  void Head(std::uint8_t code, std::size_t length) {
    Require(length <= 0xFFFF);
    Code(code);
    Put16(out_, static_cast<std::uint32_t>(length));
  }
  void Put(const Item& item) {
    if (item.isText) {
      out_.push_back(0);
      Append(out_, item.text, item.length);
      out_.push_back(0);
    } else {
      out_.push_back(7);
      Put32(out_, static_cast<std::uint32_t>(item.number));
    }
  }
  Bytes& out_;
  std::size_t begin_;
  int records_ = 0;
};

bool IsFSCommandUrl(const std::uint8_t* p, std::size_t n) {
  static constexpr std::string_view kPrefix = "fscommand:";
  if (n < kPrefix.size()) return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    std::uint8_t c = p[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
    if (c != static_cast<std::uint8_t>(kPrefix[i])) return false;
  }
  return true;
}

// The replacement of a GetURL or GetURL2 record, or nothing when it stays.
std::optional<Replacement> Rewrite(Context& ctx, const Record& r, const std::uint8_t* payload, std::size_t index,
                                   Bytes& store) {
  const RewriteOptions& o = ctx.options;
  std::optional<ActionBuilder> b;
  if (r.code == aGetURL) {
    const std::size_t urlEnd = SkipText(payload, r.length, 0);
    const std::size_t targetEnd = SkipText(payload, r.length, urlEnd);
    const std::size_t urlLength = urlEnd - 1;
    if (!IsFSCommandUrl(payload, urlLength)) return std::nullopt;
    b.emplace(store);
    b->Push({Text(payload + urlEnd, targetEnd - 1 - urlEnd), Text(payload + 10, urlLength - 10), Int(2), Text(o.hostPath)});
    b->Code(aGetVariable);
    b->Push({Text(o.fsFunction)});
  } else {
    // Only a plain GetURL2 can be an fscommand: one that loads a movie or
    // variables, or sends the timeline's variables, stays as it is, as
    // the host's function would run in another timeline.
    Require(r.length >= 1);
    if (payload[0] != 0) return std::nullopt;
    b.emplace(store);
    b->Code(aStackSwap);
    b->Push({Int(2), Text(o.hostPath)});
    b->Code(aGetVariable);
    b->Push({Text(o.getUrl2Function)});
  }
  b->Code(aCallMethod);
  b->Code(aPop);
  ++ctx.calls;
  return b->Take(index);
}

class BlockRewriter {
public:
  BlockRewriter(Context& ctx, const std::uint8_t* p, std::size_t n) : ctx_(ctx), p_(p), n_(n) {}

  Bytes Run() {
    Require(n_ <= 0xFFFFFFFFu);
    Decode();
    Layout();
    return Emit();
  }

private:
  void Decode() {
    std::size_t pos = 0;
    std::size_t open = 0;  // the furthest end of a function, With or Try body so far
    while (pos < n_) {
      Record r{static_cast<std::uint32_t>(pos), 0, p_[pos]};
      std::size_t next = pos + 1;
      if (r.code >= 0x80) {
        Require(n_ - next >= 2);
        r.length = U16(p_ + next);
        next += 2;
        Require(r.length <= n_ - next);
        next += r.length;
      }
      Require(++ctx_.actions <= kMaxRewriteActions);
      const std::size_t index = records_.size();
      records_.push_back(r);
      const std::uint8_t* payload = r.code >= 0x80 ? p_ + pos + 3 : nullptr;
      switch (r.code) {
        case aJump:
        case aIf: {
          Require(r.length >= 2);
          const long target = static_cast<long>(next) + static_cast<std::int16_t>(U16(payload));
          Require(target >= 0 && target <= static_cast<long>(n_));
          distances_.push_back({index, static_cast<std::uint32_t>(pos + 3), static_cast<std::uint32_t>(next),
                                static_cast<std::uint32_t>(target), true});
          break;
        }
        case aDefineFunction:
        case aDefineFunction2: {
          std::size_t q = SkipText(payload, r.length, 0);
          Require(r.length - q >= 2);
          const std::size_t params = U16(payload + q);
          q += 2;
          if (r.code == aDefineFunction) {
            for (std::size_t i = 0; i < params; ++i) q = SkipText(payload, r.length, q);
          } else {
            Require(r.length - q >= 3);
            q += 3;  // register count, flags
            for (std::size_t i = 0; i < params; ++i) {
              Require(q < r.length);
              q = SkipText(payload, r.length, q + 1);  // register, name
            }
          }
          Require(r.length - q >= 2);
          open = std::max(open, Region(index, pos + 3 + q, next, U16(payload + q)));
          break;
        }
        case aWith:
          Require(r.length >= 2);
          open = std::max(open, Region(index, pos + 3, next, U16(payload)));
          break;
        case aTry: {
          Require(r.length >= 7);
          std::size_t at = next;
          for (int i = 0; i < 3; ++i) at = Region(index, pos + 4 + 2 * i, at, U16(payload + 1 + 2 * i));
          open = std::max(open, at);
          break;
        }
        case aWaitForFrame:
          Require(r.length >= 3);
          skips_.push_back({index, static_cast<std::uint32_t>(pos + 5)});
          break;
        case aWaitForFrame2:
          Require(r.length >= 1);
          skips_.push_back({index, static_cast<std::uint32_t>(pos + 3)});
          break;
        case aGetURL:
        case aGetURL2:
          if (auto rep = Rewrite(ctx_, r, payload, index, store_)) replacements_.push_back(*rep);
          break;
        default: break;
      }
      pos = next;
      // The End of the block: what follows it is kept as it is.
      if (r.code == aEnd && r.offset >= open) break;
    }
    decoded_ = pos;
  }

  // A body of `size` bytes starting at `start`, measured by the field at
  // `field`; its end.
  std::size_t Region(std::size_t index, std::size_t field, std::size_t start, std::size_t size) {
    const std::size_t end = start + size;
    Require(end <= n_);
    distances_.push_back({index, static_cast<std::uint32_t>(field), static_cast<std::uint32_t>(start),
                          static_cast<std::uint32_t>(end), false});
    return end;
  }

  // New offsets of all records.
  void Layout() {
    newOffset_.resize(records_.size() + 1);
    std::size_t at = 0;
    std::size_t rep = 0;
    for (std::size_t i = 0; i < records_.size(); ++i) {
      newOffset_[i] = static_cast<std::uint32_t>(at);
      const Record& r = records_[i];
      if (rep < replacements_.size() && replacements_[rep].record == i) {
        at += replacements_[rep].end - replacements_[rep].begin;
        ++rep;
      } else {
        at += r.code >= 0x80 ? 3u + r.length : 1u;
      }
    }
    Require(at <= kMaxFileLength);
    newOffset_[records_.size()] = static_cast<std::uint32_t>(at);
  }

  // How many records the record at index is now.
  int Count(std::size_t index) const {
    const auto it = std::lower_bound(replacements_.begin(), replacements_.end(), index,
                                     [](const Replacement& r, std::size_t v) { return r.record < v; });
    return it != replacements_.end() && it->record == index ? it->records : 1;
  }

  // The new position of an old place: a record's start or the decoded end.
  std::size_t NewPosition(std::uint32_t old) const {
    if (old == decoded_) return newOffset_.back();
    const auto it = std::lower_bound(records_.begin(), records_.end(), old,
                                     [](const Record& r, std::uint32_t v) { return r.offset < v; });
    Require(it != records_.end() && it->offset == old);  // a place inside a record
    return newOffset_[static_cast<std::size_t>(it - records_.begin())];
  }

  Bytes Emit() {
    Bytes out;
    out.reserve(newOffset_.back() + (n_ - decoded_));
    std::size_t copyFrom = 0;  // old bytes not yet copied
    for (const Replacement& r : replacements_) {
      const Record& rec = records_[r.record];
      Append(out, p_ + copyFrom, rec.offset - copyFrom);
      Append(out, store_.data() + r.begin, r.end - r.begin);
      copyFrom = rec.offset + 3u + rec.length;
    }
    Append(out, p_ + copyFrom, n_ - copyFrom);  // the rest, the kept tail with it
    // A field of a kept record moves with its record.
    auto moved = [this](std::size_t record, std::uint32_t field) {
      return newOffset_[record] + (field - records_[record].offset);
    };
    for (const Distance& d : distances_) {
      const long value = static_cast<long>(NewPosition(d.to)) - static_cast<long>(NewPosition(d.from));
      if (d.isSigned) Require(value >= -32768 && value <= 32767);
      else Require(value >= 0 && value <= 0xFFFF);
      Set16(out, moved(d.record, d.field), static_cast<std::uint32_t>(value) & 0xFFFF);
    }
    for (const Skip& s : skips_) {
      const std::size_t skip = p_[s.field];
      std::size_t total = 0;
      for (std::size_t i = s.record + 1; i <= s.record + skip; ++i) total += i < records_.size() ? Count(i) : 1;
      Require(total <= 0xFF);
      out[moved(s.record, s.field)] = static_cast<std::uint8_t>(total);
    }
    return out;
  }

  Context& ctx_;
  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t decoded_ = 0;
  std::vector<Record> records_;
  std::vector<Distance> distances_;
  std::vector<Skip> skips_;
  std::vector<Replacement> replacements_;
  Bytes store_;  // the new records, one after the other
  std::vector<std::uint32_t> newOffset_;
};

Bytes RewriteActions(Context& ctx, const std::uint8_t* p, std::size_t n) { return BlockRewriter(ctx, p, n).Run(); }

// --- Records around the actions -------------------------------------------------

// Bit fields of MATRIX and CXFORMWITHALPHA: only their length matters.
class BitSkipper {
public:
  BitSkipper(const std::uint8_t* p, std::size_t size, std::size_t pos) : p_(p), size_(size), bit_(pos * 8) {}
  std::uint32_t Bits(unsigned n) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) {
      const std::size_t byte = bit_ / 8;
      Require(byte < size_);
      v = v << 1 | ((p_[byte] >> (7 - bit_ % 8)) & 1u);
      ++bit_;
    }
    return v;
  }
  void Skip(std::size_t n) {
    bit_ += n;
    Require((bit_ + 7) / 8 <= size_);
  }
  std::size_t End() const { return (bit_ + 7) / 8; }

private:
  const std::uint8_t* p_;
  std::size_t size_;
  std::size_t bit_;
};

std::size_t SkipMatrix(const std::uint8_t* p, std::size_t size, std::size_t pos) {
  BitSkipper b(p, size, pos);
  for (int part = 0; part < 2; ++part)  // scale, rotation
    if (b.Bits(1)) b.Skip(2 * b.Bits(5));
  b.Skip(2 * b.Bits(5));  // translation
  return b.End();
}

std::size_t SkipColorTransformWithAlpha(const std::uint8_t* p, std::size_t size, std::size_t pos) {
  BitSkipper b(p, size, pos);
  const bool add = b.Bits(1);
  const bool mult = b.Bits(1);
  const std::uint32_t n = b.Bits(4);
  b.Skip((add ? 4 * n : 0) + (mult ? 4 * n : 0));
  return b.End();
}

std::size_t SkipFilters(const std::uint8_t* p, std::size_t size, std::size_t pos) {
  auto need = [&](std::size_t n) {
    Require(size - pos >= n);
    return pos + n;
  };
  pos = need(1);
  const std::size_t count = p[pos - 1];
  for (std::size_t i = 0; i < count; ++i) {
    pos = need(1);
    switch (p[pos - 1]) {
      case 0: pos = need(23); break;  // drop shadow
      case 1: pos = need(9); break;   // blur
      case 2: pos = need(15); break;  // glow
      case 3: pos = need(27); break;  // bevel
      case 4:                         // gradient glow
      case 7: {                       // gradient bevel
        pos = need(1);
        pos = need(5u * p[pos - 1] + 19);
        break;
      }
      case 5: {  // convolution
        pos = need(2);
        const std::size_t cells = std::size_t{p[pos - 2]} * p[pos - 1];
        pos = need(8 + 4 * cells + 5);
        break;
      }
      case 6: pos = need(80); break;  // colour matrix
      default: throw Refused{};
    }
  }
  return pos;
}

void PutTag(Bytes& out, std::uint16_t code, const std::uint8_t* body, std::size_t length, bool longForm) {
  Require(length <= kMaxFileLength);
  if (longForm || length >= 0x3F) {
    Put16(out, static_cast<std::uint32_t>(code) << 6 | 0x3F);
    Put32(out, static_cast<std::uint32_t>(length));
  } else {
    Put16(out, static_cast<std::uint32_t>(code) << 6 | static_cast<std::uint32_t>(length));
  }
  Append(out, body, length);
}

// DefineButton: the id, button records up to a zero byte, the actions.
Bytes RewriteButton(Context& ctx, const std::uint8_t* p, std::size_t n) {
  Require(n >= 2);
  std::size_t pos = 2;
  for (;;) {
    Require(pos < n);
    if (p[pos++] == 0) break;
    Require(n - pos >= 4);  // character, depth
    pos = SkipMatrix(p, n, pos + 4);
  }
  Bytes out(p, p + pos);
  const Bytes actions = RewriteActions(ctx, p + pos, n - pos);
  out.insert(out.end(), actions.begin(), actions.end());
  return out;
}

// DefineButton2: the id, the menu flag, the offset of the first condition
// action, the button records, then the chain of condition actions, each
// with the distance to the next (0 for the last one).
Bytes RewriteButton2(Context& ctx, const std::uint8_t* p, std::size_t n) {
  Require(n >= 5);
  const std::size_t offset = U16(p + 3);
  if (offset == 0) return Bytes(p, p + n);
  std::size_t at = 3 + offset;
  Require(offset >= 2 && at <= n);
  Bytes out(p, p + at);
  while (at < n) {
    Require(n - at >= 4);
    const std::size_t size = U16(p + at);
    const bool last = size == 0;
    Require(last || (size >= 4 && size <= n - at));
    const std::size_t end = last ? n : at + size;
    const Bytes actions = RewriteActions(ctx, p + at + 4, end - at - 4);
    const std::size_t newSize = last ? 0 : 4 + actions.size();
    Require(newSize <= 0xFFFF);
    Put16(out, static_cast<std::uint32_t>(newSize));
    Append(out, p + at + 2, 2);  // conditions
    out.insert(out.end(), actions.begin(), actions.end());
    at = end;
  }
  return out;
}

// PlaceObject2 and PlaceObject3: the fields their flags announce, then the
// clip actions: reserved, all events, records of events, size (with the
// key code of a key press) and actions, ended by events 0. Event flags are
// 16 bits up to version 5, 32 bits from version 6.
Bytes RewritePlaceObject(Context& ctx, const std::uint8_t* p, std::size_t n, bool third) {
  Require(n >= (third ? 2u : 1u));
  const std::uint32_t flags = third ? U16(p) : p[0];
  if (!(flags & 0x80)) return Bytes(p, p + n);
  std::size_t pos = third ? 2 : 1;
  auto skip = [&](std::size_t k) {
    Require(n - pos >= k);
    pos += k;
  };
  skip(2);  // depth
  if (third) {
    const bool image = flags & 0x1000;
    if ((flags & 0x0800) || (image && !(flags & 0x02))) pos = SkipText(p, n, pos);  // class name
  }
  if (flags & 0x02) skip(2);                                       // character
  if (flags & 0x04) pos = SkipMatrix(p, n, pos);                   // matrix
  if (flags & 0x08) pos = SkipColorTransformWithAlpha(p, n, pos);  // colour transform
  if (flags & 0x10) skip(2);                                       // ratio
  if (flags & 0x20) pos = SkipText(p, n, pos);                     // name
  if (flags & 0x40) skip(2);                                       // clip depth
  if (third) {
    if (flags & 0x0100) pos = SkipFilters(p, n, pos);
    if (flags & 0x0200) skip(1);  // blend mode
    if (flags & 0x0400) skip(1);  // bitmap cache
    if (flags & 0x2000) skip(1);  // visible
    if (flags & 0x4000) skip(4);  // background colour
  }
  const std::size_t eventSize = ctx.version >= 6 ? 4 : 2;
  skip(2 + eventSize);  // reserved, all events
  Bytes out(p, p + pos);
  while (pos < n) {
    // A list cut short after its last record ends there, as players accept.
    if (n - pos < eventSize) break;
    const std::uint32_t events = eventSize == 4 ? U32(p + pos) : U16(p + pos);
    if (events == 0) break;
    Require(n - pos - eventSize >= 4);
    const std::size_t size = U32(p + pos + eventSize);
    const std::size_t start = pos + eventSize + 4;
    Require(size <= n - start);
    const std::size_t key = eventSize == 4 && (events & 0x00020000) ? 1 : 0;
    Require(size >= key);
    const Bytes actions = RewriteActions(ctx, p + start + key, size - key);
    Append(out, p + pos, eventSize);
    Put32(out, static_cast<std::uint32_t>(key + actions.size()));
    Append(out, p + start, key);
    out.insert(out.end(), actions.begin(), actions.end());
    pos = start + size;
  }
  Append(out, p + pos, n - pos);  // the end mark
  return out;
}

// Tags that stand before the first tag of frame 1's content.
bool IsHeaderTag(std::uint16_t code) {
  switch (code) {
    case tFileAttributes:
    case tMetadata:
    case tSetBackgroundColor:
    case tScriptLimits:
    case tProtect:
    case tEnableDebugger:
    case tEnableDebugger2:
    case tProductInfo:
    case tDebugId: return true;
    default: return false;
  }
}

// The tag that carries the prologue: its code and body.
std::pair<std::uint16_t, Bytes> PrologueTag(const RewriteOptions& o) {
  if (!o.prologueAsInitAction) return {tDoAction, o.prologue};
  Bytes body;
  Put16(body, kPrologueSprite);
  body.insert(body.end(), o.prologue.begin(), o.prologue.end());
  return {tDoInitAction, std::move(body)};
}

void RewriteTags(Context& ctx, const std::uint8_t* p, std::size_t n, int depth, Bytes& out) {
  const bool root = depth == 0;
  bool prologueDone = !root || ctx.options.prologue.empty();
  const auto [prologueCode, prologue] = prologueDone ? std::pair<std::uint16_t, Bytes>{} : PrologueTag(ctx.options);
  std::size_t pos = 0;
  while (pos < n) {
    const std::size_t start = pos;
    Require(n - pos >= 2);
    const std::uint16_t head = U16(p + pos);
    pos += 2;
    const std::uint16_t code = head >> 6;
    std::size_t length = head & 0x3F;
    const bool longForm = length == 0x3F;
    if (longForm) {
      Require(n - pos >= 4);
      length = U32(p + pos);
      pos += 4;
    }
    Require(length <= n - pos);
    const std::uint8_t* body = p + pos;
    pos += length;

    if (!prologueDone && !IsHeaderTag(code)) {
      prologueDone = true;
      const bool ours =
          code == prologueCode && length == prologue.size() && std::equal(body, body + length, prologue.begin());
      if (ours) {
        Append(out, p + start, pos - start);
        continue;
      }
      PutTag(out, prologueCode, prologue.data(), prologue.size(), false);
    }

    Bytes rewritten;
    switch (code) {
      case tEnd:
        // Whatever follows the End tag is kept as it is.
        Append(out, p + start, n - start);
        return;
      case tFileAttributes:
        if (root && length >= 1 && (body[0] & 0x08)) throw ActionScript3{};
        Append(out, p + start, pos - start);
        continue;
      case tDoAction: rewritten = RewriteActions(ctx, body, length); break;
      case tDoInitAction:
        Require(length >= 2);
        rewritten.assign(body, body + 2);
        {
          const Bytes actions = RewriteActions(ctx, body + 2, length - 2);
          rewritten.insert(rewritten.end(), actions.begin(), actions.end());
        }
        break;
      case tDefineButton: rewritten = RewriteButton(ctx, body, length); break;
      case tDefineButton2: rewritten = RewriteButton2(ctx, body, length); break;
      case tPlaceObject2: rewritten = RewritePlaceObject(ctx, body, length, false); break;
      case tPlaceObject3: rewritten = RewritePlaceObject(ctx, body, length, true); break;
      case tDefineSprite:
        Require(length >= 4 && depth < kMaxSpriteNesting);
        rewritten.assign(body, body + 4);
        RewriteTags(ctx, body + 4, length - 4, depth + 1, rewritten);
        break;
      default: Append(out, p + start, pos - start); continue;
    }
    PutTag(out, code, rewritten.data(), rewritten.size(), longForm);
    Require(out.size() <= kMaxFileLength);
  }
  if (!prologueDone) PutTag(out, prologueCode, prologue.data(), prologue.size(), false);
}

Bytes Deflate(const Bytes& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size() - 8));
  Bytes out(8 + size);
  std::copy(plain.begin(), plain.begin() + 8, out.begin());
  out[0] = 'C';
  Require(compress2(out.data() + 8, &size, plain.data() + 8, static_cast<uLong>(plain.size() - 8), Z_BEST_SPEED) == Z_OK);
  out.resize(8 + size);
  return out;
}

} // namespace

std::optional<RewriteResult> RewriteFSCommands(const std::uint8_t* data, std::size_t size, const RewriteOptions& options) {
  try {
    const std::shared_ptr<const Movie> movie = ParseMovie(data, size);
    if (!movie) return std::nullopt;
    RewriteResult result;
    result.version = movie->version;
    if (movie->version < options.minVersion) {
      result.bytes.assign(data, data + size);
      return result;
    }
    const Bytes& bytes = movie->bytes;
    // The header: signature, version, length, stage RECT, rate, frame count.
    const unsigned nbits = bytes[8] >> 3;
    const std::size_t tags = 8 + (5 + 4 * nbits + 7) / 8 + 4;  // the reader has checked they are there
    Bytes out;
    out.reserve(bytes.size() + options.prologue.size() + 4096);
    out.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(tags));
    out[0] = 'F';
    Context ctx{options, movie->version};
    try {
      RewriteTags(ctx, bytes.data() + tags, bytes.size() - tags, 0, out);
    } catch (const ActionScript3&) {
      result.actionScript3 = true;
      result.bytes.assign(data, data + size);
      return result;
    }
    Require(out.size() <= kMaxFileLength);
    const auto length = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    // Compressed files came with version 6; older ones stay plain.
    result.bytes = options.compress && movie->version >= 6 ? Deflate(out) : std::move(out);
    result.rewrittenCalls = ctx.calls;
    return result;
  } catch (const Refused&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
}

} // namespace flash::swf
