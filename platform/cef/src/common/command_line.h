#pragma once

// The command-line text rules of the stand-in, shared with its tests.

#include <functional>
#include <string>
#include <vector>

#include "include/cef_command_line.h"

namespace cef_internal {

// Splits a command-line text into arguments exactly as CommandLineToArgvW
// does: the first argument (the program) ends at the next quote when it
// starts with one, else at white space; later arguments follow the
// backslash and quote rules. A text that is empty gives no arguments.
std::vector<std::wstring> SplitCommandLine(const std::wstring& text);

// Quotes one argument so that SplitCommandLine gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& arg);

// Calls `use` with the process's command line, writable for that call only
// (for CefApp::OnBeforeCommandLineProcessing).
void WithWritableGlobalCommandLine(
    const std::function<void(CefRefPtr<CefCommandLine>)>& use);

}  // namespace cef_internal
