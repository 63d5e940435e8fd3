#pragma once

// How a command-line text splits into arguments and how an argument is
// quoted, by Windows' rules. Plain C++ with no CEF or Windows types, so that
// it also builds natively for the fuzz targets.

#include <string>
#include <vector>

namespace cef_internal {

// Splits a command-line text into arguments exactly as CommandLineToArgvW
// does: the first argument (the program) ends at the next quote when it
// starts with one, else at white space; later arguments follow the
// backslash and quote rules. A text that is empty gives no arguments.
std::vector<std::wstring> SplitCommandLine(const std::wstring& text);

// Quotes one argument so that SplitCommandLine gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& arg);

}  // namespace cef_internal
