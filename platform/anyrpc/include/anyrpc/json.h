#pragma once

#include <cstddef>
#include <string>

#include "anyrpc/value.h"

namespace anyrpc {

// Appends the compact JSON text of |value| to |out|: no whitespace, map
// members in insertion order. Inside strings the quotation mark and the
// backslash are escaped with a backslash, 0x08, 0x09, 0x0A, 0x0C and 0x0D as
// \b \t \n \f \r, other bytes below 0x20 as \u00XX (uppercase hex); every
// other byte, 0x80 and above included, is written unchanged. An invalid value
// and a number that is not finite are written as null.
void WriteJson(const Value& value, std::string* out);
std::string ToJson(const Value& value);

// Parses one JSON text (white space around it allowed, nothing else) into
// |value|. Returns false, with a short reason in |error| when given, on any
// syntax error, on nesting deeper than kMaxJsonDepth, on escapes that do not
// make valid code points, and on text inside strings that is not well-formed
// UTF-8 (RFC 8259 asks for UTF-8; what the peer meant by other bytes cannot
// be known, so the text is refused rather than repaired). A map member whose
// name repeats keeps its first place and takes the last value; names are
// compared whole, zero bytes included. The time taken grows with the length
// of the text times at most its logarithm, whatever its shape.
constexpr int kMaxJsonDepth = 256;
bool ParseJson(const char* data,
               std::size_t length,
               Value* value,
               std::string* error = nullptr);
inline bool ParseJson(const std::string& text,
                      Value* value,
                      std::string* error = nullptr) {
  return ParseJson(text.data(), text.size(), value, error);
}

}  // namespace anyrpc
