#pragma once

// The stand-in's command-line text rules (shared with its tests) and the
// writable global command line.

#include <functional>
#include <string>
#include <vector>

#include "include/cef_command_line.h"
#include "src/common/command_line_text.h"

namespace cef_internal {

// Calls `use` with the process's command line, writable for that call only
// (for CefApp::OnBeforeCommandLineProcessing).
void WithWritableGlobalCommandLine(
    const std::function<void(CefRefPtr<CefCommandLine>)>& use);

}  // namespace cef_internal
