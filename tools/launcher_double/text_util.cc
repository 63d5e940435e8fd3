/*
 * Converts UTF-8 to UTF-16 in two passes: the first asks for the length, the second fills a buffer
 * of that size. Text that is not valid UTF-8 makes the first pass fail and gives an empty result.
 */
#include "tools/launcher_double/text_util.h"

#include <windows.h>

namespace launcher_double {

std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty())
    return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                          static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0)
    return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                      static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace launcher_double
