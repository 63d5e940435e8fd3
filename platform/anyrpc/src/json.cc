#include "anyrpc/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

namespace anyrpc {

namespace {

void WriteString(const char* data, std::size_t length, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  out->push_back('"');
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    switch (c) {
      case '"':
        out->append("\\\"");
        break;
      case '\\':
        out->append("\\\\");
        break;
      case 0x08:
        out->append("\\b");
        break;
      case 0x09:
        out->append("\\t");
        break;
      case 0x0A:
        out->append("\\n");
        break;
      case 0x0C:
        out->append("\\f");
        break;
      case 0x0D:
        out->append("\\r");
        break;
      default:
        if (c < 0x20) {
          out->append("\\u00");
          out->push_back(kHex[c >> 4]);
          out->push_back(kHex[c & 0xF]);
        } else {
          out->push_back(static_cast<char>(c));
        }
    }
  }
  out->push_back('"');
}

void WriteNumber(const Value& value, std::string* out) {
  char buffer[32];
  // Because the int64 flag is tested first, every integer up to INT64_MAX is written as signed.
  // The unsigned branch only sees values above INT64_MAX, which SetUint64 stores without the int64
  // flag.
  if (value.IsInt64()) {
    std::snprintf(buffer, sizeof(buffer), "%lld",
                  static_cast<long long>(value.GetInt64()));
  } else if (value.IsUint64()) {
    std::snprintf(buffer, sizeof(buffer), "%llu",
                  static_cast<unsigned long long>(value.GetUint64()));
  } else {
    const double d = value.GetDouble();
    // JSON has no form for NaN or infinity, so they are written as null and read back as null, not
    // as a number.
    if (!std::isfinite(d)) {
      out->append("null");
      return;
    }
    // to_chars without a format writes the shortest text that reads back as the same double, so a
    // whole double such as 2.0 comes out as "2" and parses back as an integer. The last byte is
    // held back for the terminating zero that append needs.
    auto result = std::to_chars(buffer, buffer + sizeof(buffer) - 1, d);
    *result.ptr = '\0';
  }
  out->append(buffer);
}

class Reader {
 public:
  Reader(const char* data, std::size_t length)
      : p_(data), end_(data + length) {}

  // |error| may be null, and the message is only copied out on failure.
  bool ParseDocument(Value* value, std::string* error) {
    SkipSpace();
    bool ok = ParseValue(value, 0);
    if (ok) {
      SkipSpace();
      if (p_ != end_)
        ok = Fail("trailing characters");
    }
    if (!ok && error)
      *error = error_;
    return ok;
  }

 private:
  // Only the first failure is kept, so the innermost cause reported by a nested call survives the
  // false results returned on the way out.
  bool Fail(const char* why) {
    if (error_.empty())
      error_ = why;
    return false;
  }

  void SkipSpace() {
    while (p_ != end_ &&
           (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) {
      ++p_;
    }
  }

  bool Literal(const char* word) {
    const std::size_t n = std::strlen(word);
    // The remaining length is checked before memcmp, so it never reads past |end_|; "tru" at the
    // end of the input fails here.
    if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n))
      return Fail("invalid literal");
    p_ += n;
    return true;
  }

  bool ParseValue(Value* value, int depth) {
    // The top value is parsed at depth 0 and each map or array adds one for its items, so this
    // bounds the recursion on the C++ stack for deeply nested input.
    if (depth > kMaxJsonDepth)
      return Fail("nesting too deep");
    if (p_ == end_)
      return Fail("unexpected end");
    switch (*p_) {
      case '{':
        return ParseMap(value, depth);
      case '[':
        return ParseArray(value, depth);
      case '"': {
        std::string text;
        if (!ParseString(&text))
          return false;
        value->SetString(text);
        return true;
      }
      case 't':
        if (!Literal("true"))
          return false;
        value->SetBool(true);
        return true;
      case 'f':
        if (!Literal("false"))
          return false;
        value->SetBool(false);
        return true;
      case 'n':
        if (!Literal("null"))
          return false;
        value->SetNull();
        return true;
      // Anything else, including a stray ']' or ',' where a value must be, goes to ParseNumber and
      // fails there as "invalid value".
      default:
        return ParseNumber(value);
    }
  }

  bool ParseMap(Value* value, int depth) {
    value->SetMap();
    // Where each name sits among the members, by its whole text (names may
    // hold zero bytes). A tree rather than a hash table: whatever names the
    // peer sends, a map of n members costs O(n log n).
    std::map<std::string, std::size_t> places;
    return ParseList('}', "expected ',' or '}'", [&] {
      if (p_ == end_ || *p_ != '"')
        return Fail("expected member name");
      std::string name;
      if (!ParseString(&name))
        return false;
      SkipSpace();
      if (p_ == end_ || *p_ != ':')
        return Fail("expected ':'");
      ++p_;
      SkipSpace();
      Value member;
      if (!ParseValue(&member, depth + 1))
        return false;
      // A repeated name keeps its first place and takes the later value, as
      // the host's other JSON reader does.
      const auto [place, added] =
          places.emplace(std::move(name), value->MemberCount());
      if (added)
        value->AddMember(place->first, std::move(member));
      else
        value->MemberBegin()[place->second].value = std::move(member);
      return true;
    });
  }

  bool ParseArray(Value* value, int depth) {
    value->SetArray();
    return ParseList(']', "expected ',' or ']'", [&] {
      Value element;
      if (!ParseValue(&element, depth + 1))
        return false;
      value->PushBack(std::move(element));
      return true;
    });
  }

  // The items of a map or an array, from its opening character to |close|:
  // |parse_item| reads one item (spaces before it already skipped) and
  // returns false when it failed.
  template <typename ParseItem>
  bool ParseList(char close, const char* expected, ParseItem parse_item) {
    // Callers enter only when |p_| is on the opening character, as chosen by ParseValue's switch.
    ++p_;  // '{' or '['
    SkipSpace();
    if (p_ != end_ && *p_ == close) {
      ++p_;
      return true;
    }
    for (;;) {
      SkipSpace();
      // A trailing comma fails inside the item. "[1,]" sends ']' to ParseNumber ("invalid value"),
      // and {"a":1,} fails with "expected member name".
      if (!parse_item())
        return false;
      SkipSpace();
      if (p_ == end_)
        return Fail("unexpected end");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == close) {
        ++p_;
        return true;
      }
      return Fail(expected);
    }
  }

  bool Hex4(unsigned* code) {
    // Checked up front, so the loop can read four bytes without testing |end_| each time.
    if (end_ - p_ < 4)
      return Fail("short \\u escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<unsigned>(c - 'A' + 10);
      else
        return Fail("bad \\u escape");
    }
    *code = v;
    return true;
  }

  // |cp| is at most 0x10FFFF here (four hex digits or a surrogate pair), so the four-byte branch
  // is the largest needed. Example: U+00E9 becomes 0xC3 0xA9.
  static void AppendUtf8(unsigned cp, std::string* out) {
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // The rest of a UTF-8 sequence whose first byte |lead| (0x80 or above)
  // has just been read; appends the whole sequence. Only well-formed UTF-8
  // passes (RFC 3629): no stray continuation bytes, overlong forms,
  // surrogates or code points above U+10FFFF, none cut short.
  bool Utf8Sequence(unsigned char lead, std::string* out) {
    int continuations;
    // Only the second byte's range depends on the lead. E0 needs A0 or more and F0 needs 90 or
    // more, which rules out overlong forms. ED stops at 9F, which rules out surrogates, and F4
    // stops at 8F, which rules out anything past U+10FFFF. Leads C0, C1, F5 and above, and bare
    // continuation bytes 80–BF, fall to the final else.
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuations = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuations = 2;
      if (lead == 0xE0)
        low = 0xA0;
      else if (lead == 0xED)
        high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuations = 3;
      if (lead == 0xF0)
        low = 0x90;
      else if (lead == 0xF4)
        high = 0x8F;
    } else {
      return Fail("invalid UTF-8 in string");
    }
    // Every continuation byte is checked before anything is appended, so a failed sequence adds
    // nothing to |out|.
    if (end_ - p_ < continuations)
      return Fail("invalid UTF-8 in string");
    for (int i = 0; i < continuations; ++i) {
      const unsigned char c = static_cast<unsigned char>(p_[i]);
      if (i == 0 ? (c < low || c > high) : (c < 0x80 || c > 0xBF))
        return Fail("invalid UTF-8 in string");
    }
    out->push_back(static_cast<char>(lead));
    out->append(p_, static_cast<std::size_t>(continuations));
    p_ += continuations;
    return true;
  }

  bool ParseString(std::string* out) {
    ++p_;  // '"'
    for (;;) {
      if (p_ == end_)
        return Fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(*p_++);
      if (c == '"')
        return true;
      // Raw control bytes, tab and newline included, must be escaped in JSON text.
      if (c < 0x20)
        return Fail("control character in string");
      if (c >= 0x80) {
        if (!Utf8Sequence(c, out))
          return false;
        continue;
      }
      if (c != '\\') {
        out->push_back(static_cast<char>(c));
        continue;
      }
      if (p_ == end_)
        return Fail("unterminated string");
      const char e = *p_++;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out->push_back(e);
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u': {
          unsigned cp;
          if (!Hex4(&cp))
            return false;
          // A low surrogate is only valid right after a high one, and the branch below consumes
          // that pair itself.
          if (cp >= 0xDC00 && cp <= 0xDFFF)
            return Fail("lone low surrogate");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
              return Fail("lone high surrogate");
            p_ += 2;
            if (!Hex4(&low))
              return false;
            if (low < 0xDC00 || low > 0xDFFF)
              return Fail("bad low surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(cp, out);
          break;
        }
        default:
          return Fail("bad escape");
      }
    }
  }

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // The digits after a '.' or an exponent's 'e': one at least.
  bool FractionOrExponentDigits() {
    if (p_ == end_ || !IsDigit(*p_))
      return Fail("invalid number");
    while (p_ != end_ && IsDigit(*p_))
      ++p_;
    return true;
  }

  bool ParseNumber(Value* value) {
    const char* start = p_;
    bool negative = false;
    if (p_ != end_ && *p_ == '-') {
      negative = true;
      ++p_;
    }
    // A leading '+', a bare '-' and ".5" all fail here.
    if (p_ == end_ || !IsDigit(*p_))
      return Fail("invalid value");
    // A leading zero ends the integer part, so "01" parses as 0 and the "1" then fails the
    // caller's test for ',', a closing character or the end.
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && IsDigit(*p_))
        ++p_;
    }
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      integral = false;
      ++p_;
      if (!FractionOrExponentDigits())
        return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
        ++p_;
      if (!FractionOrExponentDigits())
        return false;
    }
    // The integral path reads the digits without the sign, so -2^63 can still be stored exactly:
    // its magnitude fits uint64 but not int64. Example: "-9223372036854775808" gives magnitude
    // INT64_MAX + 1 and becomes INT64_MIN. Non-negative values go through SetUint64, which stores
    // those up to INT64_MAX as int64.
    if (integral) {
      const char* digits = start + (negative ? 1 : 0);
      uint64_t magnitude = 0;
      auto r = std::from_chars(digits, p_, magnitude);
      if (r.ec == std::errc() && r.ptr == p_) {
        if (!negative) {
          value->SetUint64(magnitude);
          return true;
        }
        if (magnitude <= static_cast<uint64_t>(INT64_MAX)) {
          value->SetInt64(-static_cast<int64_t>(magnitude));
          return true;
        }
        if (magnitude == static_cast<uint64_t>(INT64_MAX) + 1) {
          value->SetInt64(INT64_MIN);
          return true;
        }
      }
      // Too large for 64 bits: keep it as a double.
    }
    double d = 0;
    // from_chars reads the sign itself, so the whole text from |start| is passed. A value beyond
    // the double range is stored as an infinity of its sign rather than rejected, and WriteNumber
    // later writes it as null.
    auto r = std::from_chars(start, p_, d);
    if (r.ptr != p_ && r.ec != std::errc::result_out_of_range)
      return Fail("invalid number");
    if (r.ec == std::errc::result_out_of_range)
      d = negative ? -HUGE_VAL : HUGE_VAL;
    value->SetDouble(d);
    return true;
  }

  const char* p_;
  const char* end_;
  std::string error_;
};

}  // namespace

void WriteJson(const Value& value, std::string* out) {
  // InvalidType is written as null, like NullType; an example is a member created by operator[]
  // and never set.
  switch (value.GetType()) {
    case InvalidType:
    case NullType:
      out->append("null");
      return;
    case FalseType:
      out->append("false");
      return;
    case TrueType:
      out->append("true");
      return;
    case NumberType:
      WriteNumber(value, out);
      return;
    case StringType:
      WriteString(value.GetString(), value.GetStringLength(), out);
      return;
    case MapType: {
      out->push_back('{');
      bool first = true;
      // Members are written in stored order, which for parsed maps is the order in which each name
      // first appeared.
      for (const Member* m = value.MemberBegin(); m != value.MemberEnd(); ++m) {
        if (!first)
          out->push_back(',');
        first = false;
        WriteString(m->name.data(), m->name.size(), out);
        out->push_back(':');
        WriteJson(m->value, out);
      }
      out->push_back('}');
      return;
    }
    case ArrayType: {
      out->push_back('[');
      for (std::size_t i = 0; i < value.Size(); ++i) {
        if (i)
          out->push_back(',');
        WriteJson(value[i], out);
      }
      out->push_back(']');
      return;
    }
  }
}

std::string ToJson(const Value& value) {
  std::string out;
  WriteJson(value, &out);
  return out;
}

bool ParseJson(const char* data,
               std::size_t length,
               Value* value,
               std::string* error) {
  Value parsed;
  Reader reader(data, length);
  // Parsing into a local leaves |*value| unchanged when the input fails part way.
  if (!reader.ParseDocument(&parsed, error))
    return false;
  *value = std::move(parsed);
  return true;
}

}  // namespace anyrpc
