#pragma once

#include <string>

namespace launcher_double {

// Strict, unlike tools_common::Wide: empty for text that is not valid UTF-8.
std::wstring Utf8ToWide(const std::string& text);

}  // namespace launcher_double
