#pragma once

// Test controls of the CEF stand-in's start-up slice. Tests only.

#include <windows.h>

#include <string>
#include <vector>

namespace cef_testing {

// A subprocess started by the stand-in since the last clear, in order.
struct LaunchedSubprocess {
  std::string type;  // the "type" switch's value
  DWORD process_id;
  std::wstring command_line;  // the whole text it was started with
};
std::vector<LaunchedSubprocess> GetLaunchedSubprocesses();
void ClearLaunchedSubprocesses();

// The stand-in's own splitting of a command-line text (what
// CefCommandLine::InitFromString uses), to compare with CommandLineToArgvW.
std::vector<std::wstring> SplitCommandLine(const std::wstring& text);

}  // namespace cef_testing
