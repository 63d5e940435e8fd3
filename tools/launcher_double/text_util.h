#pragma once

#include <string>

namespace launcher_double {

std::string WideToUtf8(const std::wstring& text);
// Empty for text that is not valid UTF-8.
std::wstring Utf8ToWide(const std::string& text);

}  // namespace launcher_double
