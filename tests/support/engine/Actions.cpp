// The interpreter of the frame scripts: the action records of SWF 4 to 8
// that frame scripts use. Unknown actions are skipped by their length; a
// record that does not fit its block, a Push item cut short, or a jump out
// of the block is malformed and stops the movie's scripts.
#include "MovieEngine.h"

#include "platform/flash/ActionCodes.h"
#include "platform/flash/LittleEndian.h"

#include "platform/Text.h"

#include <QString>

#include <cmath>
#include <cstring>

namespace flash {
namespace {

using enum swf::ActionCode;
using le::U16;
using le::U32;

// Texts of the movie: UTF-8 from version 6 on, the local 8-bit code page
// (1251 for this book) before.
std::u16string DecodeText(const std::uint8_t* p, std::size_t n, int version) {
  if (version >= 6) {
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n));
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
  }
  return text::AnsiToWide(std::string_view(reinterpret_cast<const char*>(p), n));
}

// A zero-terminated text inside a payload; false when it is not terminated.
bool ReadText(const std::uint8_t* p, std::size_t size, std::size_t& pos, int version, std::u16string& out) {
  const void* nul = pos < size ? std::memchr(p + pos, 0, size - pos) : nullptr;
  if (!nul) return false;
  const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p);
  out = DecodeText(p + pos, end - pos, version);
  pos = end + 1;
  return true;
}

bool StartsWithFSCommand(const std::u16string& url) {
  static constexpr std::u16string_view kPrefix = u"fscommand:";
  if (url.size() < kPrefix.size()) return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    char16_t c = url[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kPrefix[i]) return false;
  }
  return true;
}

} // namespace

MovieEngine::Outcome MovieEngine::Execute(const swf::ActionBlock& block) {
  using as::Value;
  const std::uint8_t* code = movie_->bytes.data() + block.offset;
  const std::size_t size = block.length;
  const int version = movie_->version;
  std::vector<Value> stack;

  auto pop = [&stack]() {
    // An empty stack gives undefined, as the player does.
    if (stack.empty()) return Value::Undefined();
    Value v = std::move(stack.back());
    stack.pop_back();
    return v;
  };
  // Results of the comparisons: booleans from version 5 on, 1 and 0 before.
  auto truth = [version](bool b) { return version >= 5 ? Value::Bool(b) : Value::Number(b ? 1 : 0); };
  // Pushes a value; false when a limit is reached. Long texts cost more of
  // the budget, so that a loop that doubles a text cannot run for long.
  auto push = [&](Value v) {
    if (stack.size() >= kMaxStack) return false;
    if (v.type == Value::Type::String) {
      if (v.string.size() > kMaxString) return false;
      budget_ -= static_cast<long>(v.string.size() / 64);
    }
    stack.push_back(std::move(v));
    return true;
  };

  std::size_t pc = 0;
  while (pc < size) {
    if (budget_ <= 0) return Outcome::Limit;
    --budget_;
    const std::uint8_t op = code[pc++];
    if (op == aEnd) break;
    const std::uint8_t* payload = nullptr;
    std::size_t length = 0;
    if (op >= 0x80) {
      if (size - pc < 2) return Outcome::Malformed;
      length = U16(code + pc);
      pc += 2;
      if (length > size - pc) return Outcome::Malformed;
      payload = code + pc;
      pc += length;
    }

    switch (op) {
      case aNextFrame:
      case aPreviousFrame:
        playing_ = false;
        host_->PlayStateChanged();
        Goto(current_ + (op == aNextFrame ? 1 : -1));
        break;
      case aPlay:
      case aStop:
        playing_ = op == aPlay;
        host_->PlayStateChanged();
        break;
      case aGotoFrame:
        if (length < 2) return Outcome::Malformed;
        // Goes to the frame and stops there; a following Play plays on.
        playing_ = false;
        host_->PlayStateChanged();
        Goto(U16(payload) + 1);
        break;

      case aSubtract:
      case aMultiply:
      case aDivide: {
        const double a = as::ToNumber(pop(), version);
        const double b = as::ToNumber(pop(), version);
        const double r = op == aSubtract ? b - a : op == aMultiply ? b * a : b / a;
        if (!push(Value::Number(r))) return Outcome::Limit;
        break;
      }
      case aAdd2: {
        const Value a = pop();
        const Value b = pop();
        if (!push(as::Add2(b, a, version))) return Outcome::Limit;
        break;
      }
      case aLess2: {
        const Value a = pop();
        const Value b = pop();
        if (!push(as::Less2(b, a, version))) return Outcome::Limit;
        break;
      }
      case aEquals2: {
        const Value a = pop();
        const Value b = pop();
        if (!push(truth(as::Equals2(b, a, version)))) return Outcome::Limit;
        break;
      }
      case aNot:
        if (!push(truth(!as::ToBoolean(pop(), version)))) return Outcome::Limit;
        break;

      case aStringAdd: {
        const std::u16string a = as::ToString(pop(), version);
        std::u16string b = as::ToString(pop(), version);
        if (a.size() + b.size() > kMaxString) return Outcome::Limit;
        if (!push(Value::String(b + a))) return Outcome::Limit;
        break;
      }
      case aStringEquals: {
        const std::u16string a = as::ToString(pop(), version);
        const std::u16string b = as::ToString(pop(), version);
        if (!push(truth(a == b))) return Outcome::Limit;
        break;
      }
      case aStringLength:
        if (!push(Value::Number(static_cast<double>(as::ToString(pop(), version).size())))) return Outcome::Limit;
        break;
      case aToNumber:
        if (!push(Value::Number(as::ToNumber(pop(), version)))) return Outcome::Limit;
        break;
      case aToString:
        if (!push(Value::String(as::ToString(pop(), version)))) return Outcome::Limit;
        break;

      case aPop: pop(); break;
      case aGetVariable: {
        const std::u16string name = as::ToString(pop(), version);
        if (!push(ReadVariable(name))) return Outcome::Limit;
        break;
      }
      case aSetVariable: {
        Value value = pop();
        const std::u16string name = as::ToString(pop(), version);
        SetVariable(name, std::move(value));
        break;
      }
      case aTrace:
        host_->Trace(as::ToString(pop(), version));
        if (Detached()) return Outcome::Detached;
        break;

      case aGetURL:
      case aGetURL2: {
        std::u16string url, target;
        if (op == aGetURL) {
          std::size_t pos = 0;
          if (!ReadText(payload, length, pos, version, url) || !ReadText(payload, length, pos, version, target))
            return Outcome::Malformed;
        } else {
          if (length < 1) return Outcome::Malformed;
          target = as::ToString(pop(), version);
          url = as::ToString(pop(), version);
        }
        // fscommand(command, args): the URL "FSCommand:" + command with the
        // argument as the target. Every other URL is no business of ours.
        if (StartsWithFSCommand(url)) {
          host_->FSCommand(url.substr(10), target);
          if (Detached()) return Outcome::Detached;
        }
        break;
      }

      case aStoreRegister: {
        if (length < 1) return Outcome::Malformed;
        // The value stays on the stack.
        if (payload[0] < 4) registers_[payload[0]] = stack.empty() ? Value::Undefined() : stack.back();
        break;
      }
      case aConstantPool: {
        if (length < 2) return Outcome::Malformed;
        const std::size_t count = U16(payload);
        std::vector<std::u16string> pool;
        pool.reserve(count);
        std::size_t pos = 2;
        for (std::size_t i = 0; i < count; ++i) {
          std::u16string s;
          if (!ReadText(payload, length, pos, version, s)) return Outcome::Malformed;
          pool.push_back(std::move(s));
        }
        constants_ = std::move(pool);
        break;
      }
      case aPush: {
        std::size_t pos = 0;
        while (pos < length) {
          const std::uint8_t type = payload[pos++];
          const std::size_t left = length - pos;
          Value v;
          switch (type) {
            case 0: {
              std::u16string s;
              if (!ReadText(payload, length, pos, version, s)) return Outcome::Malformed;
              v = Value::String(std::move(s));
              break;
            }
            case 1: {  // float
              if (left < 4) return Outcome::Malformed;
              const std::uint32_t bits = U32(payload + pos);
              float f;
              std::memcpy(&f, &bits, 4);
              v = Value::Number(f);
              pos += 4;
              break;
            }
            case 2: v = Value::Null(); break;
            case 3: v = Value::Undefined(); break;
            case 4:  // register
              if (left < 1) return Outcome::Malformed;
              if (payload[pos] < 4) v = registers_[payload[pos]];
              pos += 1;
              break;
            case 5:
              if (left < 1) return Outcome::Malformed;
              v = Value::Bool(payload[pos] != 0);
              pos += 1;
              break;
            case 6: {  // double: the high word first, each word little-endian
              if (left < 8) return Outcome::Malformed;
              const std::uint64_t bits = std::uint64_t(U32(payload + pos)) << 32 | U32(payload + pos + 4);
              double d;
              std::memcpy(&d, &bits, 8);
              v = Value::Number(d);
              pos += 8;
              break;
            }
            case 7: {
              if (left < 4) return Outcome::Malformed;
              v = Value::Number(static_cast<std::int32_t>(U32(payload + pos)));
              pos += 4;
              break;
            }
            case 8:
            case 9: {
              const std::size_t width = type == 8 ? 1 : 2;
              if (left < width) return Outcome::Malformed;
              const std::size_t index = type == 8 ? payload[pos] : U16(payload + pos);
              pos += width;
              // A constant the pool does not have is undefined.
              if (index < constants_.size()) v = Value::String(constants_[index]);
              break;
            }
            default: return Outcome::Malformed;
          }
          if (!push(std::move(v))) return Outcome::Limit;
        }
        break;
      }
      case aJump:
      case aIf: {
        if (length < 2) return Outcome::Malformed;
        const auto offset = static_cast<std::int16_t>(U16(payload));
        if (op == aIf && !as::ToBoolean(pop(), version)) break;
        const long target = static_cast<long>(pc) + offset;
        if (target < 0 || target > static_cast<long>(size)) return Outcome::Malformed;
        pc = static_cast<std::size_t>(target);
        break;
      }
      default: break;  // an action we do not know: skipped by its length
    }
  }
  return Outcome::Done;
}

} // namespace flash
