// The fscommand rewriter: movies made with swfgen are rewritten, and the
// action blocks of the result are decoded and compared with the original
// ones, record by record: each fscommand must have become the call of the
// host's function, everything else must have stayed, and every branch, code
// size, block size and skip count must still reach the record it reached.
#include "platform/flash/LittleEndian.h"
#include "FlashTestUtil.h"

#include "platform/flash/SwfReader.h"
#include "platform/flash/SwfRewrite.h"

#include <cstring>
#include <functional>
#include <random>

using namespace flashtest;
using swfgen::Bytes;
using swfgen::Compression;
using swfgen::Movie;
using swfgen::Script;
namespace swf = flash::swf;

namespace {

using flash::le::Put16;
using flash::le::Put32;
using flash::le::U16;
using flash::le::U32;

// Names and texts in the records end with a zero byte, so an empty one still takes one byte, and a
// reader finds the next field just past that zero.
void PutText(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Tag(std::uint16_t code, const Bytes& body) { return Cat({swfgen::TagHeader(code, body.size()), body}); }
// A script's records without the closing End, as bodies of functions are.
Bytes Body(const Script& s) {
  // assemble() closes a script with an End byte. Inside another block that byte would be a record
  // of its own and count towards the body's size, so it comes off; an empty script thus gives an
  // empty body of size 0.
  Bytes b = s.assemble();
  b.pop_back();
  return b;
}
Bytes Actions(const Script& s) { return s.assemble(); }

// --- Records the tests build ------------------------------------------------------

void DefineFunction(Script& s, const std::string& name, const Script& body) {
  // The body follows the record and is no part of its payload: the payload ends with a 16-bit size
  // that says how many of the following bytes belong to the function. Places() relies on that size
  // being the last two bytes.
  const Bytes code = Body(body);
  Bytes p;
  PutText(p, name);
  Put16(p, 1);
  PutText(p, "x");
  Put16(p, static_cast<std::uint32_t>(code.size()));
  s.action(0x9B, p).raw(code);
}
void DefineFunction2(Script& s, const std::string& name, const Script& body) {
  const Bytes code = Body(body);
  Bytes p;
  PutText(p, name);
  // Two parameters follow, each as a register number and a name: "a" goes into register 1, while
  // "b" has register 0 and so stays a named variable. The code size again comes last, as in
  // DefineFunction.
  Put16(p, 2);
  p.push_back(3);  // registers
  Put16(p, 0x0001);  // preload this
  p.push_back(1);
  PutText(p, "a");
  p.push_back(0);
  PutText(p, "b");
  Put16(p, static_cast<std::uint32_t>(code.size()));
  s.action(0x8E, p).raw(code);
}
// The payload is nothing but the 16-bit size of the block behind it; the object is taken from the
// stack, hence the getVariable in front.
void With(Script& s, const Script& body) {
  const Bytes code = Body(body);
  Bytes p;
  Put16(p, static_cast<std::uint32_t>(code.size()));
  s.getVariable("obj").action(0x94, p).raw(code);
}
// Three sizes stand in one record and the three bodies follow it back to back in the same order,
// so growth in the try body also moves the start of the other two. The sizes lie at payload bytes
// 1, 3 and 5, right behind the flags, where Places() and Fixed() look for them.
void Try(Script& s, const Script& tryBody, const Script& catchBody, const Script& finallyBody) {
  const Bytes t = Body(tryBody), c = Body(catchBody), f = Body(finallyBody);
  Bytes p{0x03};  // catch and finally blocks, the exception in a variable
  Put16(p, static_cast<std::uint32_t>(t.size()));
  Put16(p, static_cast<std::uint32_t>(c.size()));
  Put16(p, static_cast<std::uint32_t>(f.size()));
  PutText(p, "e");
  s.action(0x8F, p).raw(t).raw(c).raw(f);
}
// A sprite of one frame with these tags.
Bytes Sprite(std::uint16_t id, const Bytes& tags) {
  // The id and the frame count make four bytes before the inner tags, which CollectTags skips. The
  // inner tags close with a ShowFrame (1) and an End (0) of their own.
  Bytes b;
  Put16(b, id);
  Put16(b, 1);
  return Cat({b, tags, Tag(1, {}), Tag(0, {})});
}
// The block is preceded by the two-byte id of the sprite it initialises.
Bytes InitAction(std::uint16_t id, const Script& s) {
  Bytes b;
  Put16(b, id);
  return Cat({b, Actions(s)});
}
// DefineButton: one record (up state, character 1, depth 1, identity matrix), then the actions.
Bytes Button(std::uint16_t id, const Script& s) {
  Bytes b;
  Put16(b, id);
  // One record of six bytes, its matrix a single zero byte, then the zero that ends the records.
  // With the id in bytes 0 and 1, the record fills bytes 2 to 7, the end is byte 8 and the actions
  // start at byte 9.
  b.insert(b.end(), {0x01, 1, 0, 1, 0, 0x00, 0x00});
  return Cat({b, Actions(s)});
}
// DefineButton2 with one record and a condition action for each script.
Bytes Button2(std::uint16_t id, const std::vector<Script>& scripts) {
  Bytes b;
  Put16(b, id);
  b.push_back(0);  // not a menu
  const Bytes records{0x01, 1, 0, 1, 0, 0x00, 0x00, 0x00};  // record with matrix and colour transform, end
  // The offset to the first condition action counts from the offset field itself, so it includes
  // these two bytes: 2 + 8 = 10, and from position 3 that leads to 13, just behind the records.
  Put16(b, static_cast<std::uint32_t>(2 + records.size()));
  b.insert(b.end(), records.begin(), records.end());
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const Bytes a = Actions(scripts[i]);
    // Each size spans the size field, the condition and the actions, and so leads to the next
    // entry; 0 marks the last one, which runs to the end of the tag. A rewrite that lengthens a
    // script must change the size of its entry but leave the 0 alone.
    Put16(b, i + 1 == scripts.size() ? 0 : static_cast<std::uint32_t>(4 + a.size()));
    Put16(b, 0x0008 << i);  // some condition
    b.insert(b.end(), a.begin(), a.end());
  }
  return b;
}
// PlaceObject2 of character 1 at a depth with clip actions; a zero key
// makes an event without key press.
struct ClipEvent {
  std::uint32_t events;
  // Written when events holds kKeyPress and the movie is of version 6 or later; otherwise the
  // value is ignored.
  std::uint8_t key;
  Script script;
};
// This bit lies above the low 16, so the two-byte event flags of versions before 6 cannot hold it.
constexpr std::uint32_t kKeyPress = 0x00020000;
Bytes PlaceWithClipActions(int version, const std::vector<ClipEvent>& clip) {
  // Event flags take four bytes from version 6 on and two before. The width applies to the union
  // of the events, to each event and to the closing zero alike; one wrong width would shift
  // whatever follows.
  const bool wide = version >= 6;
  auto flags = [wide](Bytes& b, std::uint32_t v) { wide ? Put32(b, v) : Put16(b, v); };
  Bytes b{0x82};  // clip actions, character
  Put16(b, 1);    // depth
  Put16(b, 1);    // character
  Put16(b, 0);
  std::uint32_t all = 0;
  // The list is headed by the union of its events: load (1), key press (0x20000) and 2 give
  // 0x20003.
  for (const auto& c : clip) all |= c.events;
  flags(b, all);
  for (const auto& c : clip) {
    const Bytes a = Actions(c.script);
    flags(b, c.events);
    const bool key = wide && (c.events & kKeyPress);
    // The size covers the key byte as well as the script, so a script of 20 bytes with a key is
    // stored as 21.
    Put32(b, static_cast<std::uint32_t>(a.size() + (key ? 1 : 0)));
    if (key) b.push_back(c.key);
    b.insert(b.end(), a.begin(), a.end());
  }
  // Zero event flags end the list, in the same width as the others.
  flags(b, 0);
  return b;
}

// --- Reading the results ----------------------------------------------------------

// The action blocks of a file in file order, read the way the tests build
// their tags (see the builders above).
void CollectTags(const std::uint8_t* p, std::size_t n, int version, std::vector<Bytes>& out) {
  // Results go through the out parameter because ASSERT_LE needs a function that returns void. The
  // blocks come out in file order, with those of a sprite at the place where the sprite stands, so
  // that the lists of two files can be compared by index.
  std::size_t pos = 0;
  while (pos + 2 <= n) {
    // The upper ten bits are the tag code and the lower six the length; 0x3F there says that a
    // 32-bit length follows. For example 0x088A is tag 34 with 10 bytes of body. Growing scripts
    // can push a tag from the short form into the long one.
    const std::uint16_t head = U16(p + pos);
    pos += 2;
    std::size_t length = head & 0x3F;
    if (length == 0x3F) {
      length = U32(p + pos);
      pos += 4;
    }
    const std::uint16_t code = head >> 6;
    const std::uint8_t* b = p + pos;
    pos += length;
    ASSERT_LE(pos, n);
    switch (code) {
      // An End closes this list of tags; within a sprite that is the sprite's own End, and the
      // caller goes on behind the sprite.
      case 0: return;
      case 12: out.emplace_back(b, b + length); break;
      case 59: out.emplace_back(b + 2, b + length); break;
      case 39: CollectTags(b + 4, length - 4, version, out); break;
      case 7: {
        // Steps over records of six bytes, the size Button() writes, until it meets the zero in
        // place of a state byte. Records with a larger matrix would not fit this step.
        std::size_t at = 2;
        while (b[at] != 0) at += 6;
        out.emplace_back(b + at + 1, b + length);
        break;
      }
      case 34: {
        // The offset is relative to its own field at byte 3: with the 10 that Button2() writes,
        // the first condition action starts at byte 13.
        std::size_t at = 3 + U16(b + 3);
        for (;;) {
          const std::size_t size = U16(b + at);
          // A size of 0 means the entry reaches to the end of the tag. The four bytes skipped
          // below are the size and the condition.
          const std::size_t end = size ? at + size : length;
          ASSERT_LE(end, length);
          out.emplace_back(b + at + 4, b + end);
          if (!size) break;
          at = end;
        }
        break;
      }
      case 26: {
        // Before the events stand the flags (1 byte), depth, character and reserved field (2 bytes
        // each) and the union of the events: 7 + 4 = 11 bytes in version 6, 7 + 2 = 9 in version
        // 5. No other optional fields are expected here.
        const std::size_t width = version >= 6 ? 4 : 2;
        std::size_t at = 7 + width;
        for (;;) {
          const std::uint32_t events = width == 4 ? U32(b + at) : U16(b + at);
          if (!events) break;
          const std::size_t size = U32(b + at + width);
          // The key byte is counted in the size but is no part of the script, so it is left out of
          // the block while the step to the next event still includes it.
          const std::size_t key = width == 4 && (events & kKeyPress) ? 1 : 0;
          at += width + 4;
          ASSERT_LE(at + size, length);
          out.emplace_back(b + at + key, b + at + size);
          at += size;
        }
        // The loop stops on the closing zero without stepping over it, so that zero must be the
        // last thing in the tag. Sizes that were not adjusted to the longer scripts would show up
        // here or in the check above.
        EXPECT_EQ(at + width, length) << "clip actions end";
        break;
      }
      default: break;
    }
  }
}

std::vector<Bytes> Blocks(const Bytes& file) {
  const auto movie = swf::ParseMovie(file.data(), file.size());
  if (!movie) {
    ADD_FAILURE() << "not a movie";
    return {};
  }
  // The tags start behind the eight fixed header bytes, the stage rectangle and four bytes of
  // frame rate and frame count. The rectangle is a 5-bit width and four fields of that width,
  // rounded up to whole bytes: for 15 bits, 65 bits make 9 bytes, and the tags start at 8 + 9 + 4
  // = 21.
  const std::size_t nbits = movie->bytes[8] >> 3;
  const std::size_t tags = 8 + (5 + 4 * nbits + 7) / 8 + 4;
  std::vector<Bytes> out;
  CollectTags(movie->bytes.data() + tags, movie->bytes.size() - tags, movie->version, out);
  return out;
}

// One action record: offset is its first byte within the block, end the byte after its last, and
// payload leaves out the code and the length. The body of a function, With or Try is not in the
// payload; its records follow in the same flat list.
struct Act {
  std::size_t offset, end;
  std::uint8_t code;
  Bytes payload;
};

// The places a record measures to (branch targets, ends of bodies), as
// block offsets.
std::vector<long> Places(const Act& a) {
  // Distances count from the end of the record, not from its start. Ends of bodies are listed next
  // to branch targets because the same rule holds for both after a rewrite: they must still meet
  // the record they met before.
  const std::uint8_t* p = a.payload.data();
  const long end = static_cast<long>(a.end);
  switch (a.code) {
    case 0x99:
    // The branch offset is signed, so loops reach backwards. In the record 99 02 00 01 00 the
    // offset 1 skips one byte, which in jump_to_block_end is the End, and so leads to the end of
    // the block.
    case 0x9D: return {end + static_cast<std::int16_t>(U16(p))};
    case 0x94: return {end + U16(p)};
    case 0x9B: return {end + U16(p + a.payload.size() - 2)};
    case 0x8E: return {end + U16(p + a.payload.size() - 2)};
    case 0x8F: {
      // The three bodies are consecutive, so each end builds on the one before. Sizes 5, 4 and 0
      // give end + 5, end + 9 and end + 9 again. The last place is the furthest one, which
      // Decode() relies on.
      const long t = end + U16(p + 1), c = t + U16(p + 3);
      return {t, c, c + U16(p + 5)};
    }
    default: return {};
  }
}

// The block's records up to its End (the End included); what follows is
// the tail.
std::vector<Act> Decode(const Bytes& b, std::size_t* decodedEnd = nullptr) {
  std::vector<Act> acts;
  std::size_t pos = 0;
  // The furthest end of a function, With or Try body met so far. An End byte before this place
  // belongs to a body and does not close the block.
  long open = 0;
  while (pos < b.size()) {
    // Codes below 0x80 are a single byte; the others carry a 16-bit length and a payload.
    Act a{pos, pos + 1, b[pos], {}};
    if (a.code >= 0x80) {
      const std::size_t length = U16(&b[pos + 1]);
      EXPECT_LE(pos + 3 + length, b.size()) << "record past the block";
      if (pos + 3 + length > b.size()) break;
      a.payload.assign(b.begin() + static_cast<long>(pos) + 3, b.begin() + static_cast<long>(pos + 3 + length));
      a.end = pos + 3 + length;
    }
    pos = a.end;
    if (a.code == 0x9B || a.code == 0x8E || a.code == 0x94 || a.code == 0x8F) open = std::max(open, Places(a).back());
    acts.push_back(std::move(a));
    // An End outside the bodies stops the decoding, so bytes behind it are not taken for records.
    // In tail_after_end the tail starts with a cut branch that could not be decoded; Verify()
    // compares it as plain bytes.
    if (acts.back().code == 0 && static_cast<long>(acts.back().offset) >= open) break;
  }
  if (decodedEnd) *decodedEnd = pos;
  return acts;
}

// A record as text: "push 'a' i2", "getVariable", "0x52", ...
std::string Describe(const Act& a) {
  switch (a.code) {
    case 0x17: return "pop";
    case 0x1C: return "getVariable";
    case 0x4D: return "stackSwap";
    case 0x52: return "callMethod";
    default: break;
  }
  // A Push may hold several values, each led by a type byte: 0 is a text ending in zero, 7 a
  // 32-bit integer. The bytes 00 61 00 07 02 00 00 00 read as "push 'a' i2". After another type
  // the size of the value is not known here, so the text ends in "?".
  if (a.code == 0x96) {
    std::string s = "push";
    std::size_t i = 0;
    const Bytes& p = a.payload;
    while (i < p.size()) {
      const std::uint8_t type = p[i++];
      if (type == 0) {
        const auto nul = std::find(p.begin() + static_cast<long>(i), p.end(), 0);
        s += " '" + std::string(p.begin() + static_cast<long>(i), nul) + "'";
        i = static_cast<std::size_t>(nul - p.begin()) + 1;
      } else if (type == 7) {
        s += " i" + std::to_string(static_cast<std::int32_t>(U32(&p[i])));
        i += 4;
      } else {
        return s + " ?";
      }
    }
    return s;
  }
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", a.code);
  return buf;
}

std::vector<std::string> Describe(const std::vector<Act>& acts, std::size_t from, std::size_t count) {
  std::vector<std::string> out;
  // Stops at the end of the list, so missing records give a shorter result and a failed comparison
  // instead of a read past the end.
  for (std::size_t i = from; i < from + count && i < acts.size(); ++i) out.push_back(Describe(acts[i]));
  return out;
}

// What an fscommand or GetURL2 record must have become; empty when it stays.
std::vector<std::string> Expansion(const Act& a, const swf::RewriteOptions& o) {
  // The payload is the URL and the target as two zero-terminated texts. The first ten characters
  // decide, in any case of letters: "FSCOMMAND:Open" becomes a call with "Open", while "FSCommand"
  // without the colon has nine and stays.
  if (a.code == 0x83) {
    const std::string url(reinterpret_cast<const char*>(a.payload.data()));
    const std::string target(reinterpret_cast<const char*>(a.payload.data()) + url.size() + 1);
    std::string prefix = url.substr(0, 10);
    for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (prefix != "fscommand:") return {};
    // The argument pushed last is the function's first, so it receives the command and then the
    // arguments; i2 is their number. getVariable turns the path into the object the method is
    // called on, and the final pop drops the call's result, because GetURL leaves nothing on the
    // stack.
    return {"push '" + target + "' '" + url.substr(10) + "' i2 '" + o.hostPath + "'", "getVariable",
            "push '" + o.fsFunction + "'", "callMethod", "pop"};
  }
  // URL and target are already on the stack here, with the target on top; the swap puts the URL on
  // top so that it becomes the first argument. The URL is known only at run time, so a record with
  // flags 0 must become a call even if an http address is pushed for it.
  if (a.code == 0x9A && a.payload[0] == 0)
    return {"stackSwap", "push i2 '" + o.hostPath + "'", "getVariable", "push '" + o.getUrl2Function + "'",
            "callMethod", "pop"};
  return {};
}

// The payload without the fields the rewrite may change.
Bytes Fixed(const Act& a) {
  // Offsets, code sizes and skip counts may differ after a rewrite and are removed from both sides
  // before comparing; Verify() checks them by what they reach. Names, parameters, flags and the
  // frame number of 0x8A remain and must be equal.
  Bytes p = a.payload;
  switch (a.code) {
    case 0x99:
    case 0x9D:
    case 0x94: return {};
    case 0x9B:
    case 0x8E: p.resize(p.size() - 2); return p;
    // Drops bytes 1 to 6, the three sizes, and keeps the flags in front and the name behind them.
    case 0x8F: return Cat({Bytes{p[0]}, Bytes(p.begin() + 7, p.end())});
    case 0x8A: p.pop_back(); return p;
    case 0x8D: return {};
    default: return p;
  }
}

// Checks the rewritten block against the original one; the number of calls.
int Verify(const Bytes& before, const Bytes& after, const swf::RewriteOptions& o) {
  // Walks both record lists side by side: a record with an expansion must match that many new
  // records, another must match exactly one. On the way it builds a map from old to new indexes,
  // with which the second loop checks branches, body ends and skip counts.
  std::size_t oldEnd = 0, newEnd = 0;
  const std::vector<Act> olds = Decode(before, &oldEnd);
  const std::vector<Act> news = Decode(after, &newEnd);
  // map[i] is the index of the first new record made from old record i. The extra entry stands for
  // the end of the block, which branches and bodies may reach too.
  std::vector<std::size_t> map(olds.size() + 1);
  std::size_t j = 0;
  int calls = 0;
  for (std::size_t i = 0; i < olds.size(); ++i) {
    map[i] = j;
    const std::vector<std::string> expansion = Expansion(olds[i], o);
    if (!expansion.empty()) {
      EXPECT_EQ(Describe(news, j, expansion.size()), expansion) << "record " << i;
      j += expansion.size();
      ++calls;
      continue;
    }
    if (j >= news.size()) {
      ADD_FAILURE() << "records missing from " << i;
      return calls;
    }
    EXPECT_EQ(news[j].code, olds[i].code) << "record " << i;
    EXPECT_EQ(Fixed(news[j]), Fixed(olds[i])) << "record " << i;
    ++j;
  }
  map[olds.size()] = j;
  EXPECT_EQ(j, news.size()) << "records added";
  // With a different number of records the map no longer fits, and the lookups below would use
  // wrong or missing records.
  if (j != news.size()) return calls;
  // Old place -> index of the record there (or the end) -> new place.
  auto indexAt = [](const std::vector<Act>& acts, std::size_t end, long place) -> long {
    // The end of the block gets the index one past the last record, which matches the extra entry
    // of map. A place within a record or in the tail gives -1.
    if (place == static_cast<long>(end)) return static_cast<long>(acts.size());
    for (std::size_t k = 0; k < acts.size(); ++k)
      if (static_cast<long>(acts[k].offset) == place) return static_cast<long>(k);
    return -1;
  };
  for (std::size_t i = 0; i < olds.size(); ++i) {
    // For a replaced record this is the first of its expansion, a push or a stack swap. That has
    // no places, and neither had the GetURL or GetURL2 it came from, so the loop over places does
    // nothing for it.
    const Act& n = news[map[i]];
    const std::vector<long> oldPlaces = Places(olds[i]), newPlaces = Places(n);
    EXPECT_EQ(oldPlaces.size(), newPlaces.size());
    for (std::size_t k = 0; k < oldPlaces.size() && k < newPlaces.size(); ++k) {
      const long target = indexAt(olds, oldEnd, oldPlaces[k]);
      EXPECT_GE(target, 0) << "the original measures into a record";
      if (target < 0) continue;
      // A branch to a replaced fscommand must lead to the first record of its expansion; landing
      // further in would make the call with arguments missing from the stack.
      EXPECT_EQ(indexAt(news, newEnd, newPlaces[k]), static_cast<long>(map[static_cast<std::size_t>(target)]))
          << "record " << i << " (" << Describe(olds[i]) << ") place " << k;
    }
    if (olds[i].code == 0x8A || olds[i].code == 0x8D) {
      // Skip counts are in records, not bytes, so they grow with the expansions they cover: a
      // count of 2 over an fscommand and one record that stays becomes 5 + 1 = 6.
      const std::size_t skip = olds[i].payload.back();
      // Records the count reaches beyond the block's end are kept in it.
      const std::size_t last = std::min(i + 1 + skip, olds.size());
      // The last term keeps the part of the count that has no records to cover. In wait_for_frame
      // a count of 9 stands before the End alone: one record is there, eight are not, and 1 + 8
      // leaves the count at 9.
      EXPECT_EQ(n.payload.back(), map[last] - map[i + 1] + (i + 1 + skip - last)) << "skip count of record " << i;
    }
  }
  EXPECT_EQ(Bytes(after.begin() + static_cast<long>(newEnd), after.end()),
            Bytes(before.begin() + static_cast<long>(oldEnd), before.end()))
      << "tail after the End";
  return calls;
}

swf::RewriteResult Rewrite(const Bytes& file, const swf::RewriteOptions& o = {}) {
  auto r = swf::RewriteFSCommands(file.data(), file.size(), o);
  // A refusal ends the calling test with an exception, so the callers can use the result without
  // checking it. Tests that expect a refusal call RewriteFSCommands directly.
  if (!r) throw std::runtime_error("not rewritten");
  return std::move(*r);
}

// Rewrites, then checks every block and the header; the number of calls.
int RewriteAndVerify(const Bytes& file, const swf::RewriteOptions& o = {}) {
  // Header, blocks and the reported number of calls are checked against the input, then the result
  // is rewritten once more. The return value is counted by Verify() from the records themselves,
  // so it can be compared with a case's expected number independently of rewrittenCalls.
  const swf::RewriteResult r = Rewrite(file, o);
  const auto before = swf::ParseMovie(file.data(), file.size());
  const auto after = swf::ParseMovie(r.bytes.data(), r.bytes.size());
  if (!after) {
    ADD_FAILURE() << "the result is no movie";
    return -1;
  }
  EXPECT_EQ(after->version, before->version);
  EXPECT_EQ(after->frameCount, before->frameCount);
  EXPECT_EQ(after->frameRate, before->frameRate);
  EXPECT_EQ(std::tie(after->xMin, after->xMax, after->yMin, after->yMax),
            std::tie(before->xMin, before->xMax, before->yMin, before->yMax));
  const std::vector<Bytes> olds = Blocks(file);
  std::vector<Bytes> news = Blocks(r.bytes);
  // The prologue must be the first block and unchanged. It has no counterpart in the input, so it
  // is removed before the blocks are paired by index.
  if (!o.prologue.empty() && !news.empty()) {
    EXPECT_EQ(news.front(), o.prologue);
    news.erase(news.begin());
  }
  EXPECT_EQ(news.size(), olds.size());
  int calls = 0;
  for (std::size_t i = 0; i < olds.size() && i < news.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    calls += Verify(olds[i], news[i], o);
  }
  EXPECT_EQ(r.rewrittenCalls, calls);
  // Rewritten again with the same options: nothing left to do.
  const swf::RewriteResult again = Rewrite(r.bytes, o);
  EXPECT_EQ(again.rewrittenCalls, 0);
  EXPECT_EQ(again.bytes, r.bytes);
  return calls;
}

// --- Movies ---------------------------------------------------------------------

struct MovieCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::function<void(Movie&)> build;
  // The number of records that must become calls, whether or not the script would ever run them.
  int calls;
  int version = 8;
};
// Without this GoogleTest would print the raw bytes of the struct.
void PrintTo(const MovieCase& c, std::ostream* os) { *os << c.name; }

Script Fs(const std::string& command, const std::string& args = "") {
  Script s;
  s.fscommand(command, args);
  return s;
}

// Each case is run by both tests of Movies. Those of version 6 and later are also built one after
// another into the single movie of DamagedMovies, so a new one must work on a movie that already
// has content.
const MovieCase kMovies[] = {
    {"fscommand", [](Movie& m) { m.frame().fscommand("askLogin", "").getVariable("askedLogin").pop().stop(); }, 1},
    {"prefix_in_any_case",
     [](Movie& m) { m.frame().getURL("fscommand:quit", "now").getURL("FSCOMMAND:Open", "a;b").getURL("FsCommand:", ""); },
     3},
    {"other_urls_stay",
     [](Movie& m) { m.frame().getURL("http://example.org/", "_blank").getURL("FSCommand", "x").getURL("FSComman:x", ""); },
     0},
    {"geturl2",
     [](Movie& m) { m.frame().push("FSCommand:a").push("b").getURL2(0).push("http://x/").push("_blank").getURL2(0); },
     2},
    {"geturl2_sending_or_loading_stays",
     [](Movie& m) {
       // Flags other than 0 ask for variables to be sent or for something to be loaded, which is
       // not what an fscommand does, so these records must come through untouched.
       m.frame().push("u").push("t").getURL2(0x40).push("u").push("t").getURL2(0x80);
       m.script().push("u").push("_level1").getURL2(0x02).push("v").push("t").getURL2(0x01).push("w").push("x").getURL2(0x43);
     },
     0},
    {"forward_jumps",
     [](Movie& m) {
       // The fscommand behind the jump is unreachable but is rewritten like the others, which
       // makes three. Both branches have to grow by the calls they pass over.
       m.frame().pushBool(true).ifTrue("skip").fscommand("a", "").label("skip").fscommand("b", "1").jump("end").fscommand("c", "").trace("x").label("end").stop();
     },
     3},
    {"backward_wait_loop",
     [](Movie& m) {
       // Both branches lead back to the first fscommand and so must hit the first record of its
       // expansion. Their negative offsets grow with the calls inside the loop.
       m.frame().label("top").fscommand("ask", "").getVariable("answer").not_().ifTrue("top").fscommand("got", "").jump("top");
     },
     2},
    {"jump_to_block_end", [](Movie& m) { m.frame().fscommand("a", "").raw({0x99, 2, 0, 1, 0}); }, 1},
    {"jump_over_nothing", [](Movie& m) { m.frame().label("l").jump("l").fscommand("a", "").raw({0x99, 2, 0, 0, 0}); }, 1},
    {"function",
     [](Movie& m) {
       // The code size must grow by the two calls in the body while the loop inside still finds
       // its start. With one call before and one after the function that makes four.
       Script body;
       body.label("top").fscommand("inner", "").getVariable("x").ifTrue("top").fscommand("again", "");
       Script& s = m.frame();
       s.fscommand("before", "");
       DefineFunction(s, "f", body);
       s.fscommand("after", "").jump("out").trace("skipped").label("out");
     },
     4},
    {"function2_and_nested_function",
     [](Movie& m) {
       // A change in the innermost body passes outwards: it enlarges the size of g, then that of
       // f, then the branch that jumps over both.
       Script inner;
       inner.fscommand("deep", "1");
       Script outer;
       outer.fscommand("outer", "");
       DefineFunction(outer, "g", inner);
       outer.fscommand("outer2", "");
       Script& s = m.frame();
       s.pushBool(false).ifTrue("end");
       DefineFunction2(s, "f", outer);
       s.label("end").fscommand("end", "");
     },
     4},
    {"empty_function_before_fscommand",
     [](Movie& m) {
       // The empty body ends exactly where the fscommand starts. Its size must stay 0, as counting
       // the new records into it would move the call into the function.
       Script& s = m.frame();
       DefineFunction(s, "f", Script());
       s.fscommand("a", "");
     },
     1},
    {"with", [](Movie& m) { Script& s = m.frame(); With(s, Fs("in", "w")); s.fscommand("out", ""); }, 2},
    {"try_catch_finally",
     [](Movie& m) {
       Script& s = m.frame();
       s.jump("t");
       s.label("t");
       Try(s, Fs("try"), Fs("catch"), Fs("finally"));
       s.fscommand("after", "");
     },
     4},
    {"try_with_empty_parts", [](Movie& m) { Script& s = m.frame(); Try(s, Fs("try"), Script(), Script()); }, 1},
    {"wait_for_frame",
     [](Movie& m) {
       m.frame()
           .action(0x8A, {1, 0, 2})
           .fscommand("loaded", "")
           .trace("yes")
           .trace("after")
           .pushInt(2)
           .action(0x8D, {1})
           .fscommand("loaded2", "")
           .action(0x8A, {1, 0, 9});  // more than there are
     },
     2},
    {"constant_pool",
     [](Movie& m) { m.frame().constantPool({"a", "b"}).pushConstant(0).pushConstant(1).setVariable().fscommand("x", "y"); },
     1},
    {"later_frames_and_init_actions",
     [](Movie& m) {
       m.frame().fscommand("one", "");
       m.tag(59, InitAction(1, Fs("init")));
       m.frame().fscommand("two", "");
       m.script().label("a").fscommand("three", "").jump("a");
     },
     4},
    {"sprites",
     [](Movie& m) {
       // Four calls at different depths: one in sprite 2, one in the sprite nested in it, one in
       // the init action beside that and one at the top level. The lengths of the enclosing sprite
       // tags have to grow with the inner ones.
       Script inner;
       inner.fscommand("sprite", "").label("l").pushBool(false).ifTrue("l");
       const Bytes nested = Sprite(3, Tag(12, Actions(Fs("nested"))));
       m.tag(39, Sprite(2, Cat({Tag(12, Actions(inner)), Tag(39, nested), Tag(59, InitAction(3, Fs("init")))})));
       m.script().fscommand("root", "");
     },
     4},
    {"tail_after_end", [](Movie& m) { m.frame().fscommand("a", "").raw({0x00, 0x99, 0x02}); }, 1},
    {"grows_past_short_tag", [](Movie& m) { m.frame().fscommand(std::string(20, 'c'), std::string(10, 'a')); }, 1},
    {"buttons",
     [](Movie& m) {
       // The empty script between two that change shows that the chain of sizes is kept through an
       // entry without calls; the button with one script has just the closing entry of size 0.
       Script s;
       s.label("t").fscommand("press", "").pushBool(false).ifTrue("t");
       m.tag(7, Button(5, s));
       m.tag(34, Button2(6, {Fs("over"), Script(), Fs("release", "x")}));
       m.tag(34, Button2(7, {Fs("only")}));
       m.frame();
     },
     4},
    {"clip_actions_v6",
     [](Movie& m) {
       // The middle event carries a key byte, which must stay in front of its longer script and
       // remain counted in its size. The loop checks branches in a block that does not start the
       // tag.
       Script loop;
       loop.label("l").fscommand("enter", "").getVariable("v").ifTrue("l");
       m.tag(26, PlaceWithClipActions(6, {{0x00000001, 0, Fs("load")}, {kKeyPress, 13, Fs("key")}, {0x00000002, 0, loop}}));
       m.frame();
     },
     3,
     6},
    {"clip_actions_v5",
     [](Movie& m) { m.tag(26, PlaceWithClipActions(5, {{0x0001, 0, Fs("load")}, {0x0200, 0, Fs("press")}})); },
     2,
     5},
};

class Movies : public ::testing::TestWithParam<MovieCase> {};

TEST_P(Movies, EveryBlockKeepsItsShape) {
  Movie m;
  m.version(GetParam().version);
  GetParam().build(m);
  EXPECT_EQ(RewriteAndVerify(m.build()), GetParam().calls);
}

TEST_P(Movies, WithAPrologueAndOtherNames) {
  Movie m;
  m.version(GetParam().version);
  GetParam().build(m);
  for (bool initAction : {false, true}) {
    SCOPED_TRACE(initAction ? "init action" : "action");
    swf::RewriteOptions o;
    Script prologue;
    // The prologue holds a GetURL2 with flags 0, which in an ordinary script would be replaced;
    // RewriteAndVerify() demands that it stays as given.
    prologue.push("_level0").getVariable().push("p").push("1").setVariable().push("u").push("t").getURL2(0);
    o.prologue = prologue.assemble();
    o.prologueAsInitAction = initAction;
    // Names of other lengths than the defaults change the size of each expansion, so distances
    // worked out for the default names would fail here.
    o.fsFunction = "fs";
    o.getUrl2Function = "url2";
    o.hostPath = "_root";
    EXPECT_EQ(RewriteAndVerify(m.build(), o), GetParam().calls);
  }
}

INSTANTIATE_TEST_SUITE_P(Rewrite, Movies, ::testing::ValuesIn(kMovies),
                         [](const auto& info) { return std::string(info.param.name); });

// A file's top-level tags, in order: code and body.
std::vector<std::pair<int, Bytes>> Tags(const Bytes& file) {
  std::vector<std::pair<int, Bytes>> out;
  const auto movie = swf::ParseMovie(file.data(), file.size());
  if (!movie) return out;
  const Bytes& b = movie->bytes;
  // Uses the same header arithmetic as Blocks() but stays at the top level and goes on past End
  // tags, so the code 0 appears in the list too.
  for (std::size_t pos = 8 + (5 + 4 * (b[8] >> 3) + 7) / 8 + 4; pos + 2 <= b.size();) {
    const std::uint16_t head = U16(&b[pos]);
    std::size_t length = head & 0x3F;
    pos += 2;
    if (length == 0x3F) {
      length = U32(&b[pos]);
      pos += 4;
    }
    out.emplace_back(head >> 6, Bytes(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + length)));
    pos += length;
  }
  return out;
}
std::vector<int> TagCodes(const Bytes& file) {
  std::vector<int> codes;
  for (const auto& tag : Tags(file)) codes.push_back(tag.first);
  return codes;
}
std::vector<Bytes> TagBodies(const Bytes& file, int code) {
  std::vector<Bytes> out;
  for (const auto& tag : Tags(file))
    if (tag.first == code) out.push_back(tag.second);
  return out;
}

// Bit fields, most significant bit first, as MATRIX and CXFORM hold them.
class Bits {
public:
  Bits& Put(std::uint32_t v, unsigned n) {
    // Writes the lowest n bits of v, highest first, and starts a new byte whenever the last one is
    // full. Unused bits at the end stay zero: Put(1, 1).Put(5, 5) gives the bits 1 00101 and so
    // the byte 0x94.
    for (unsigned i = n; i-- > 0;) {
      if (bit_ % 8 == 0) bytes_.push_back(0);
      if ((v >> i) & 1u) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (bit_ % 8));
      ++bit_;
    }
    return *this;
  }
  Bytes Take() const { return bytes_; }

private:
  Bytes bytes_;
  std::size_t bit_ = 0;
};

// The fields before the clip actions of PlaceObject2 and PlaceObject3, in
// every form their flags give them: the rewrite must find the clip actions
// behind them. The tag rewritten must be the tag made of the rewritten
// scripts (as a DoAction of them is rewritten).
TEST(Rewrite, ClipActionsBehindEveryField) {
  // Scale, rotation and translation are each given with their own field width: 5, 3 and 4 bits.
  // Together that is 41 bits, so the field takes 6 bytes, which can be found only by reading the
  // widths.
  const Bytes matrix = Bits().Put(1, 1).Put(5, 5).Put(9, 5).Put(3, 5).Put(1, 1).Put(3, 5).Put(2, 3).Put(5, 3).Put(4, 5).Put(7, 4).Put(9, 4).Take();
  // Both halves of the colour transform are present: eight values of 6 bits behind 6 bits of head
  // make 54 bits, or 7 bytes.
  const Bytes cxform = Bits().Put(1, 1).Put(1, 1).Put(6, 4).Put(0x2A, 6).Put(1, 6).Put(2, 6).Put(3, 6).Put(4, 6).Put(5, 6).Put(6, 6).Put(7, 6).Take();
  // The length of each filter depends on its kind and partly on its own counts: 23 bytes for the
  // shadow, 2 * 5 + 19 = 29 for two colours, 8 + 4 * 6 + 5 = 37 for a 3x2 matrix. With the kinds,
  // counts and dimensions the list takes 96 bytes, all of which must be stepped over.
  Bytes filters{3};
  filters.push_back(0);  // drop shadow
  filters.insert(filters.end(), 23, 0x11);
  filters.insert(filters.end(), {4, 2});  // gradient glow of two colours
  filters.insert(filters.end(), 2 * 5 + 19, 0x22);
  filters.insert(filters.end(), {5, 3, 2});  // convolution 3x2
  filters.insert(filters.end(), 8 + 4 * 6 + 5, 0x33);
  struct Case {
    const char* name;
    bool third;
    Bytes fields;  // from the flags to the clip actions
  };
  auto head = [](std::vector<std::uint8_t> flags, std::initializer_list<Bytes> rest) {
    Bytes b = flags;
    b.insert(b.end(), {1, 0});  // depth
    for (const auto& r : rest) b.insert(b.end(), r.begin(), r.end());
    return b;
  };
  // The flag bytes decide which fields follow the depth: 0x81 has none, 0xFE has each optional
  // one. In the last two cases the image flag 0x10 is set, and the character flag 0x02 decides
  // between a class name and a character id, so mixing them up would misplace the clip actions.
  const Case cases[] = {
      {"po2_every_field", false,
       head({0xFE}, {{1, 0}, matrix, cxform, {7, 0}, {'c', 'l', 'i', 'p', 0}, {2, 0}})},
      {"po2_move_only", false, head({0x81}, {})},
      {"po3_every_field", true,
       head({0xFE, 0x7F}, {{'A', 0}, {1, 0}, matrix, cxform, {7, 0}, {'n', 0}, {2, 0}, filters, {3}, {1}, {1}, {1, 2, 3, 4}})},
      {"po3_image_without_character_has_class", true, head({0x80, 0x10}, {{'B', 'm', 0}})},
      {"po3_image_with_character", true, head({0x82, 0x10}, {{1, 0}})},
  };
  Script loop;
  loop.label("l").fscommand("enter", "").getVariable("v").ifTrue("l");
  const std::vector<std::pair<std::uint32_t, Script>> scripts{{0x00000001, Fs("load")}, {kKeyPress, Fs("key")}, {0x2, loop}};
  // Gives the expected bytes by sending the script through the rewriter as a plain DoAction, the
  // form that the Movies tests check record by record. Body() drops the End because the frame's
  // script adds its own.
  auto rewritten = [](const Script& s) {
    Movie m;
    m.frame().raw(Body(s));
    return Blocks(Rewrite(m.build()).bytes).at(0);
  };
  auto clipActions = [&](bool rewrite) {
    Bytes b;
    Put16(b, 0);
    // The union of the three events, 1 | 0x20000 | 2, in the four-byte form of version 6 and
    // later.
    Put32(b, 0x00020003);
    for (const auto& [events, script] : scripts) {
      const Bytes a = rewrite ? rewritten(script) : Actions(script);
      Put32(b, events);
      const bool key = events & kKeyPress;
      // key counts as 1 or 0 here, so the key byte enters the size just when it is written.
      Put32(b, static_cast<std::uint32_t>(a.size() + key));
      if (key) b.push_back(13);
      b.insert(b.end(), a.begin(), a.end());
    }
    Put32(b, 0);
    return b;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int code = c.third ? 70 : 26;
    Movie m;
    m.tag(static_cast<std::uint16_t>(code), Cat({c.fields, clipActions(false)}));
    const swf::RewriteResult r = Rewrite(m.build());
    EXPECT_EQ(r.rewrittenCalls, 3);
    // Compares whole tag bodies: CollectTags knows tag 26 only as PlaceWithClipActions() builds it
    // and does not read tag 70.
    EXPECT_EQ(TagBodies(r.bytes, code), std::vector<Bytes>{Cat({c.fields, clipActions(true)})});
  }
}

// The exact records of the calls, as the host's functions receive them.
TEST(Rewrite, CallLayout) {
  Movie m;
  m.frame().fscommand("openFile", "a.txt").push("FSCommand:x").push("args").getURL2(0);
  const swf::RewriteResult r = Rewrite(m.build());
  const auto movie = swf::ParseMovie(r.bytes.data(), r.bytes.size());
  ASSERT_TRUE(movie);
  // The block's offset and length refer to the unpacked bytes of the movie, from which the records
  // are taken.
  const auto& block = movie->frames[0].scripts.at(0);
  const Bytes code(movie->bytes.begin() + static_cast<long>(block.offset),
                   movie->bytes.begin() + static_cast<long>(block.offset + block.length));
  const std::vector<Act> acts = Decode(code);
  EXPECT_EQ(Describe(acts, 0, acts.size()),
            (std::vector<std::string>{"push 'a.txt' 'openFile' i2 '_level0'", "getVariable", "push '__velmiraFS'",
                                      "callMethod", "pop", "push 'FSCommand:x'", "push 'args'", "stackSwap",
                                      "push i2 '_level0'", "getVariable", "push '__velmiraGetURL2'", "callMethod",
                                      "pop", "0x00"}));
  EXPECT_EQ(r.rewrittenCalls, 2);
  EXPECT_FALSE(r.actionScript3);
  EXPECT_EQ(r.version, 8);
}

// An fscommand whose texts fill its record: the values go in one Push
// each, as together they would not fit one.
TEST(Rewrite, LongTextsPushedOneByOne) {
  // As a GetURL the texts fit one record: 10 + 32000 + 1 + 33520 + 1 = 65532 bytes. A joint Push
  // would need 32002 + 33522 for the texts, 5 for the integer and 9 for '_level0', or 65538, which
  // is over the 65535 a 16-bit length can state.
  const std::string command(32000, 'c'), args(33520, 'a');
  Movie m;
  m.frame().fscommand(command, args).stop();
  const swf::RewriteResult r = Rewrite(m.build());
  EXPECT_EQ(r.rewrittenCalls, 1);
  const std::vector<Bytes> blocks = Blocks(r.bytes);
  ASSERT_EQ(blocks.size(), 1u);
  const std::vector<Act> acts = Decode(blocks[0]);
  std::vector<int> codes;
  for (const Act& a : acts) codes.push_back(a.code);
  // Four pushes take the place of the single one, in the same order of values, so the stack at the
  // call is the same as in the short form.
  EXPECT_EQ(codes, (std::vector<int>{0x96, 0x96, 0x96, 0x96, 0x1C, 0x96, 0x52, 0x17, 0x07, 0x00}));
  ASSERT_EQ(acts.size(), codes.size());
  EXPECT_EQ(Describe(acts[0]), "push '" + args + "'");
  EXPECT_EQ(Describe(acts[1]), "push '" + command + "'");
  EXPECT_EQ(Describe(acts[2]), "push i2");
  EXPECT_EQ(Describe(acts[3]), "push '_level0'");
  EXPECT_EQ(Describe(acts[5]), "push '__velmiraFS'");
}

// The header survives every input compression, and the output is written
// plain or compressed as asked.
TEST(Rewrite, CompressionsAndHeader) {
  Movie m;
  m.stage(640, 480).frameRate(24.5).background(0x123456);
  m.frame().fscommand("a", "b");
  m.frames(3);
  // The result for the uncompressed file is the reference; the rewrite of the other two must give
  // the same bytes, so nothing of the input's compression remains.
  const Bytes plain = Rewrite(m.build()).bytes;
  for (Compression in : {Compression::None, Compression::Zlib, Compression::Lzma}) {
    SCOPED_TRACE(static_cast<int>(in));
    const Bytes file = m.build(in);
    EXPECT_EQ(RewriteAndVerify(file), 1);
    EXPECT_EQ(Rewrite(file).bytes, plain);
    swf::RewriteOptions o;
    o.compress = true;
    const Bytes packed = Rewrite(file, o).bytes;
    ASSERT_GE(packed.size(), 8u);
    EXPECT_EQ(packed[0], 'C');
    const auto a = swf::ParseMovie(packed.data(), packed.size());
    ASSERT_TRUE(a);
    Bytes unpacked = a->bytes;
    // The unpacked bytes keep the signature of the packed file, so its first letter is set to that
    // of a plain one before the comparison.
    unpacked[0] = 'F';
    EXPECT_EQ(unpacked, plain);
    // One frame from frame() and three from frames(3).
    EXPECT_EQ(a->frameCount, 4);
    // The rate is stored in 1/256 of a frame; 24.5 is 6272 / 256 and so comes back exactly. The
    // stage is stored in twips, 20 to a pixel.
    EXPECT_EQ(a->frameRate, 24.5);
    EXPECT_EQ(a->xMax, 640 * 20);
    EXPECT_TRUE(a->hasBackground);
    EXPECT_EQ(a->background, 0x123456u);
  }
}

// The prologue: after the header tags, before every other tag of frame 1,
// not rewritten itself, and not added twice.
TEST(Rewrite, Prologue) {
  Movie m;
  m.fileAttributes(false);  // written by hand below, after the background
  m.background(0xFFFFFF);
  m.tag(69, {0x00, 0, 0, 0});  // FileAttributes, AS2
  m.tag(2, {1, 0});            // some character
  m.script().fscommand("first", "");
  m.frame().fscommand("second", "");
  for (bool initAction : {false, true}) {
    SCOPED_TRACE(initAction ? "init action" : "action");
    swf::RewriteOptions o;
    Script prologue;
    // Two records that would become calls in an ordinary script, so the count of 2 below proves
    // that just "first" and "second" were replaced.
    prologue.push("FSCommand:inPrologue").push("").getURL2(0).getURL("FSCommand:also", "");
    o.prologue = prologue.assemble();
    o.prologueAsInitAction = initAction;
    const swf::RewriteResult r = Rewrite(m.build(), o);
    EXPECT_EQ(r.rewrittenCalls, 2);
    // Background, attributes, the prologue, the rest.
    EXPECT_EQ(TagCodes(r.bytes), (std::vector<int>{9, 69, initAction ? 59 : 12, 2, 12, 1, 12, 1, 0}));
    const std::vector<Bytes> blocks = Blocks(r.bytes);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], o.prologue);
    const auto movie = swf::ParseMovie(r.bytes.data(), r.bytes.size());
    ASSERT_TRUE(movie);
    // An init action is not listed among the scripts of the frame, while a prologue written as an
    // ordinary action comes as one more.
    EXPECT_EQ(movie->frames[0].scripts.size(), initAction ? 1u : 2u);

    // A rewritten movie rewritten again: nothing more to do, nothing broken.
    const swf::RewriteResult again = Rewrite(r.bytes, o);
    EXPECT_EQ(again.rewrittenCalls, 0);
    EXPECT_EQ(again.bytes, r.bytes);
    // With another prologue the first one is an ordinary script now.
    swf::RewriteOptions other = o;
    // The old prologue no longer matches the one given, so its two commands are now rewritten,
    // while the two scripts already done add nothing. The new prologue brings the blocks to four.
    other.prologue = Actions(Script().trace("other"));
    const swf::RewriteResult third = Rewrite(r.bytes, other);
    EXPECT_EQ(third.rewrittenCalls, 2);
    EXPECT_EQ(Blocks(third.bytes).size(), 4u);
  }
}

TEST(Rewrite, OlderMoviesAreWrittenPlain) {
  Movie m;
  m.version(5);
  m.frame().fscommand("a", "");
  swf::RewriteOptions o;
  o.compress = true;
  // Zlib compression of whole files came with version 6, so a version 5 movie has to be written
  // plain, whatever the option and the form of the input.
  const swf::RewriteResult r = Rewrite(m.build(Compression::Zlib), o);
  ASSERT_FALSE(r.bytes.empty());
  EXPECT_EQ(r.bytes[0], 'F');
  EXPECT_EQ(r.rewrittenCalls, 1);
}

TEST(Rewrite, PrologueInAMovieWithoutTags) {
  Movie m;
  m.frameCount(1);
  Bytes file = m.build();
  file.resize(file.size() - 2);  // no End tag either
  // The header states the file's length in four bytes from byte 4. Setting the lowest is enough
  // while the file is shorter than 256 bytes.
  file[4] = static_cast<std::uint8_t>(file.size());
  swf::RewriteOptions o;
  o.prologue = Actions(Script().trace("p"));
  const swf::RewriteResult r = Rewrite(file, o);
  const auto movie = swf::ParseMovie(r.bytes.data(), r.bytes.size());
  ASSERT_TRUE(movie);
  EXPECT_EQ(Blocks(r.bytes), std::vector<Bytes>{o.prologue});
}

// Movies that are not rewritten but given back as they are.
TEST(Rewrite, LeftAsTheyAre) {
  struct Case {
    const char* name;
    Bytes file;
    bool as3;
  };
  Movie as3;
  as3.version(9);
  // The bit 0x08 of the file attributes declares ActionScript 3.
  as3.tag(69, {0x08, 0, 0, 0});
  as3.script().fscommand("a", "");
  Movie old;
  old.version(4);
  old.frame().fscommand("a", "");
  const Case cases[] = {
      {"actionscript3", as3.build(Compression::Zlib), true},
      {"version_4", old.build(), false},
      {"version_4_lzma", old.build(Compression::Lzma), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    swf::RewriteOptions o;
    o.prologue = Actions(Script().trace("p"));
    const swf::RewriteResult r = Rewrite(c.file, o);
    // The same bytes come back, compression included, and the prologue is not added either. Unlike
    // a refusal this is a result, and it carries the actionScript3 flag.
    EXPECT_EQ(r.bytes, c.file);
    EXPECT_EQ(r.actionScript3, c.as3);
    EXPECT_EQ(r.rewrittenCalls, 0);
  }
}

// Bytes that cannot be rewritten safely: the caller plays the original.
TEST(Rewrite, Refused) {
  struct Case {
    const char* name;
    std::function<void(Movie&)> build;
  };
  // In jump_into_a_record the fscommand takes bytes 0 to 15 and the jump bytes 16 to 20. The
  // offset 0xFFF0 is -16, so the jump lands at 21 - 16 = 5, in the middle of the fscommand, a
  // place that has no counterpart among the new records.
  const Case cases[] = {
      {"jump_into_a_record", [](Movie& m) { m.frame().fscommand("a", "").raw({0x99, 2, 0, 0xF0, 0xFF}); }},
      {"jump_before_the_block", [](Movie& m) { m.frame().raw({0x99, 2, 0, 0x00, 0x80}).fscommand("a", ""); }},
      {"jump_past_the_block", [](Movie& m) { m.frame().fscommand("a", "").raw({0x99, 2, 0, 9, 0}); }},
      {"jump_into_the_tail", [](Movie& m) { m.frame().fscommand("a", "").raw({0x99, 2, 0, 2, 0, 0, 0x07}); }},
      {"branch_too_short", [](Movie& m) { m.frame().fscommand("a", "").raw({0x9D, 1, 0, 0}); }},
      {"record_past_the_block", [](Movie& m) { m.frame().fscommand("a", "").raw({0x96, 40, 0, 0, 'x'}); }},
      {"record_head_cut", [](Movie& m) { m.frame().fscommand("a", "").raw({0x96, 1}); }},
      {"geturl_without_terminator", [](Movie& m) { m.frame().raw({0x83, 3, 0, 'F', 'S', 'C'}); }},
      {"geturl2_without_flags", [](Movie& m) { m.frame().action(0x9A, {}); }},
      {"function_into_a_record",
       [](Movie& m) {
         // No parameters and a code size of 4, which ends the body four bytes into the fscommand
         // behind it.
         Bytes p{'f', 0, 0, 0, 4, 0};
         m.frame().action(0x9B, p).fscommand("a", "");
       }},
      {"function_past_the_block", [](Movie& m) { m.frame().action(0x9B, {'f', 0, 0, 0, 0xFF, 0}).fscommand("a", ""); }},
      {"function_params_cut", [](Movie& m) { m.frame().action(0x9B, {'f', 0, 5, 0, 'x', 0}); }},
      {"with_into_a_record", [](Movie& m) { m.frame().action(0x94, {2, 0}).fscommand("a", ""); }},
      {"try_into_a_record",
       [](Movie& m) { m.frame().action(0x8F, {0, 3, 0, 0, 0, 0, 0, 0}).fscommand("a", "").fscommand("b", ""); }},
      {"branch_no_longer_reaches",
       [](Movie& m) {
         // Each fscommand takes 16 bytes, so the jump covers 32000 and is valid. Its expansion
         // takes 41, and 82000 is beyond the 32767 a signed 16-bit offset can hold.
         Script& s = m.frame();
         s.jump("far");
         for (int i = 0; i < 2000; ++i) s.fscommand("x", "");
         s.label("far");
       }},
      {"skip_count_no_longer_fits",
       [](Movie& m) {
         Script& s = m.frame();
         // Sixty records become 60 * 5 = 300, more than the one-byte count can state.
         s.action(0x8D, {60});
         for (int i = 0; i < 60; ++i) s.fscommand("x", "");
       }},
      {"too_many_actions", [](Movie& m) { m.frame().raw(Bytes(swf::kMaxRewriteActions, 0x07)); }},
      {"too_many_actions_in_all",
       [](Movie& m) {
         // The limit is on the sum over the file: each block holds half the number and its End, so
         // it takes both to exceed it.
         m.frame().raw(Bytes(swf::kMaxRewriteActions / 2, 0x07));
         m.frame().raw(Bytes(swf::kMaxRewriteActions / 2, 0x07));
       }},
      {"init_action_without_sprite", [](Movie& m) { m.tag(59, {1}); }},
      {"sprite_tags_cut", [](Movie& m) { m.tag(39, {1, 0, 1, 0, 0x3F, 0x03, 0xFF, 0xFF, 0, 0}); }},
      {"sprites_nested_too_deep",
       [](Movie& m) {
         Bytes s = Sprite(1, Tag(12, Actions(Fs("deep"))));
         // Starts with one sprite and wraps it kMaxSpriteNesting times, which is one level more
         // than the limit.
         for (int i = 0; i < swf::kMaxSpriteNesting; ++i) s = Sprite(1, Tag(39, s));
         m.tag(39, s);
       }},
      {"button2_chain_past_the_tag", [](Movie& m) { m.tag(34, {1, 0, 0, 2, 0, 0x40, 0, 0, 0, 0}); }},
      {"button_records_cut", [](Movie& m) { m.tag(7, {1, 0, 0x01, 1, 0, 1, 0}); }},
      {"clip_action_past_the_tag", [](Movie& m) { m.tag(26, {0x82, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x50, 0, 0, 0, 0}); }},
      {"key_press_without_key", [](Movie& m) { m.tag(26, {0x82, 1, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Movie m;
    c.build(m);
    const Bytes file = m.build();
    // The file must still parse as a movie, so that the refusal below comes from the rewriter's
    // own checks.
    ASSERT_TRUE(swf::ParseMovie(file.data(), file.size()));
    EXPECT_FALSE(swf::RewriteFSCommands(file.data(), file.size(), {}));
  }
  for (const Bytes& bytes : {Bytes{}, Bytes{'F', 'W', 'S'}, Bytes{'G', 'W', 'S', 8, 8, 0, 0, 0}}) {
    EXPECT_FALSE(swf::RewriteFSCommands(bytes.data(), bytes.size(), {}));
  }
  EXPECT_FALSE(swf::RewriteFSCommands(nullptr, 0, {}));
}

// Damaged copies of a movie with every kind of action block: whatever the
// rewriter answers is a movie, and it never crashes or hangs.
TEST(Rewrite, DamagedMovies) {
  Movie m;
  // The width of the clip event flags follows the version of the movie, so the version 5 case
  // cannot share a file with the others.
  for (const auto& c : kMovies)
    if (c.version >= 6) c.build(m);
  const Bytes good = m.build();
  ASSERT_TRUE(swf::RewriteFSCommands(good.data(), good.size(), {}));
  // A fixed seed gives the same damage in each run, so a round number in a failure message can be
  // reproduced.
  std::mt19937 random(20261219);
  int rewritten = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes file = good;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      // The first eight bytes are spared: with a damaged signature or length, many rounds would
      // end before reaching the action blocks.
      const std::size_t at = 8 + random() % (file.size() - 8);
      file[at] = static_cast<std::uint8_t>(random());
    }
    const auto r = swf::RewriteFSCommands(file.data(), file.size(), {});
    // Refusing a damaged movie is a proper answer; the checks below are for accepted ones, and the
    // count after the loop makes sure that there were some.
    if (!r) continue;
    ++rewritten;
    EXPECT_TRUE(swf::ParseMovie(r->bytes.data(), r->bytes.size())) << "round " << round;
    const auto again = swf::RewriteFSCommands(r->bytes.data(), r->bytes.size(), {});
    EXPECT_TRUE(again && again->bytes == r->bytes) << "round " << round;
  }
  EXPECT_GT(rewritten, 0);
}

// The rewritten movie in the stand-in player: everything but the fscommands
// runs as before (the stand-in has no method calls, so the calls do
// nothing there), loops and branches included.
class RewrittenInPlayer : public PlayerTest {};

TEST_F(RewrittenInPlayer, RunsLikeTheOriginal) {
  Movie m;
  Script body;
  body.fscommand("inFunction", "").trace("in function");
  Script& s = m.frame();
  // The loop runs for i = 0, 1 and 2 and passes an fscommand each time, so its backward branch has
  // to be right for the traces to come out three times.
  s.push("i").push(0.0).setVariable();
  s.label("top").getVariable("i").trace().fscommand("tick", "t");
  s.push("i").getVariable("i").push(1.0).add2().setVariable();
  s.getVariable("i").pushInt(3).less2().ifTrue("top");
  DefineFunction(s, "f", body);
  s.pushBool(true).ifTrue("skip").trace("skipped").label("skip");
  s.push("FSCommand:two").push("args").getURL2(0).trace("done");
  const Bytes original = m.build();
  const swf::RewriteResult r = Rewrite(original);
  // Counts records, not runs: the tick in the loop is one, though it is heard three times, and the
  // function and the GetURL2 add one each.
  EXPECT_EQ(r.rewrittenCalls, 3);

  auto run = [](const Bytes& file) {
    flash::TFlashPlayerControl player;
    Recorder rec(player);
    Load(player, file);
    return rec.events;
  };
  const std::vector<std::string> before = run(original);
  // The stand-in runs a function's body where it is defined.
  EXPECT_EQ(before, (std::vector<std::string>{"trace:0", "fs:tick|t", "trace:1", "fs:tick|t", "trace:2", "fs:tick|t",
                                              "fs:inFunction|", "trace:in function", "fs:two|args", "trace:done"}));
  // The expected run is the first one without its fscommand events. The traces must remain in the
  // same order and number, which fails if a branch or code size leads elsewhere.
  std::vector<std::string> expected;
  for (const auto& e : before)
    if (e.rfind("fs:", 0) != 0) expected.push_back(e);
  EXPECT_EQ(run(r.bytes), expected);
}

} // namespace
