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

// Whether CefQuitMessageLoop was called since CEF's loop last ran (or since
// the last call), and clears it. A quit that nobody takes stops
// CefDoMessageLoopWork from running tasks, as the loop it asks to end
// would: tests that pump with CefDoMessageLoopWork take it. UI thread.
bool TakeMessageLoopQuit();

// The stand-in's own splitting of a command-line text (what
// CefCommandLine::InitFromString uses), to compare with CommandLineToArgvW.
std::vector<std::wstring> SplitCommandLine(const std::wstring& text);

}  // namespace cef_testing
