/*
 * Converts between UTF-16 and UTF-8 by decoding one code point at a time and re-encoding it with
 * the two local append helpers. Ill-formed input never fails the conversion: each lone surrogate,
 * stray byte, truncated sequence, overlong form or out-of-range value becomes U+FFFD.
 */
#include "include/internal/cef_string.h"

namespace cef_string_internal {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Encodes in 1 to 4 bytes by magnitude, e.g. U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Above the BMP, splits into a surrogate pair, e.g. U+1F600 becomes 0xD83D 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}
}  // namespace

std::string Utf16ToUtf8(const char16_t* data, size_t length) {
  std::string out;
  // Reserves |length| as a lower bound, since each UTF-16 unit yields at least one byte.
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    char32_t c = data[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && data[i + 1] >= 0xDC00 &&
        data[i + 1] <= 0xDFFF) {
      // Joins a valid pair, e.g. 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (data[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string Utf8ToUtf16(const char* data, size_t length) {
  std::u16string out;
  out.reserve(length);
  const auto* s = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < length) {
    unsigned char b = s[i];
    int extra;
    char32_t cp;
    char32_t min;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      // The lead byte fixes how many continuation bytes follow and the smallest code point that
      // length may encode.
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
      // A stray continuation byte or a byte of 0xF8 or above costs one replacement character each.
      AppendUtf16(out, kReplacement);
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra); ++j) {
      if (i + j >= length || (s[i + j] & 0xC0) != 0x80)
        break;
      cp = (cp << 6) | (s[i + j] & 0x3F);
    }
    if (j <= static_cast<size_t>(extra)) {
      // Truncated sequence: replace what was read and resume after it.
      AppendUtf16(out, kReplacement);
      // Skips only the lead and the valid continuations, so the byte that broke the sequence is
      // read again as a new lead, e.g. E2 82 41 gives U+FFFD and then 'A'.
      i += j;
      continue;
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF, and encoded
    // surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      cp = kReplacement;
    AppendUtf16(out, cp);
    i += extra + 1;
  }
  return out;
}

}  // namespace cef_string_internal
