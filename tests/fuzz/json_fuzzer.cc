// Fuzz target: the JSON reader of the JSON-RPC client, which reads every
// answer of the launcher service. Beyond not crashing, it must agree with
// nlohmann json (the host's other JSON reader) on which texts are JSON and
// what they hold, and what it reads must be written back as text that reads
// the same.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "anyrpc/json.h"
#include "anyrpc/value.h"

namespace {

// The value as nlohmann json; false when it holds a number that is not
// finite, which nlohmann refuses to read and this reader keeps.
bool ToNlohmann(const anyrpc::Value& value, nlohmann::json* out) {
  switch (value.GetType()) {
    case anyrpc::InvalidType:
      std::abort();  // a parse never leaves one
    case anyrpc::NullType:
      *out = nullptr;
      return true;
    case anyrpc::FalseType:
    case anyrpc::TrueType:
      *out = value.GetBool();
      return true;
    case anyrpc::StringType:
      *out = std::string(value.GetString(), value.GetStringLength());
      return true;
    case anyrpc::NumberType:
      if (value.IsInt64())
        *out = value.GetInt64();
      else if (value.IsUint64())
        *out = value.GetUint64();
      else if (std::isfinite(value.GetDouble()))
        *out = value.GetDouble();
      else
        return false;
      return true;
    case anyrpc::ArrayType:
      *out = nlohmann::json::array();
      for (std::size_t i = 0; i < value.Size(); ++i) {
        nlohmann::json element;
        if (!ToNlohmann(value[i], &element))
          return false;
        out->push_back(std::move(element));
      }
      return true;
    case anyrpc::MapType:
      *out = nlohmann::json::object();
      for (const anyrpc::Member* m = value.MemberBegin();
           m != value.MemberEnd(); ++m) {
        nlohmann::json member;
        if (!ToNlohmann(m->value, &member))
          return false;
        (*out)[m->name] = std::move(member);
      }
      return true;
  }
  return false;
}

void Check(bool condition) {
  if (!condition)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  anyrpc::Value value;
  std::string error;
  const bool parsed = anyrpc::ParseJson(text, size, &value, &error);
  Check(parsed || !error.empty());

  if (parsed) {
    // Written back, it reads back; a second round changes nothing (the first
    // may: -0.0 is written "-0", which reads as the integer 0).
    const std::string written = anyrpc::ToJson(value);
    anyrpc::Value again;
    Check(anyrpc::ParseJson(written, &again));
    const std::string rewritten = anyrpc::ToJson(again);
    anyrpc::Value third;
    Check(anyrpc::ParseJson(rewritten, &third));
    Check(anyrpc::ToJson(third) == rewritten);
  }

  // A second opinion, where the two readers mean to agree: nlohmann skips a
  // byte-order mark, takes a zero byte for the end of the text and has no
  // depth limit.
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
    return 0;
  if (std::memchr(data, 0, size))
    return 0;
  if (!parsed && error == "nesting too deep")
    return 0;
  nlohmann::json expected = nlohmann::json::parse(
      text, text + size, /*cb=*/nullptr, /*allow_exceptions=*/false,
      /*ignore_comments=*/false);
  nlohmann::json got;
  if (parsed && !ToNlohmann(value, &got))
    return 0;  // a number beyond the double range
  Check(parsed == !expected.is_discarded());
  if (parsed)
    Check(got == expected);
  return 0;
}
