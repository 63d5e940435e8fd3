#pragma once

// Test controls of the CEF stand-in's start-up slice. Tests only.

#include <windows.h>

#include <string>
#include <vector>

namespace cef_testing {

// A subprocess started by the stand-in since the last clear, in order.
// Subprocesses start on TID_PROCESS_LAUNCHER: GetLaunchedSubprocesses first
// waits (up to 10 s) until every launch asked for so far is decided, unless
// launches are held.
struct LaunchedSubprocess {
  std::string type;  // the "type" switch's value
  DWORD process_id;
  std::wstring command_line;  // the whole text it was started with
};
std::vector<LaunchedSubprocess> GetLaunchedSubprocesses();
void ClearLaunchedSubprocesses();

// While held, the subprocesses that CefInitialize asks for wait, unstarted,
// on TID_PROCESS_LAUNCHER until released; CefShutdown drops them. For tests
// of what happens before a subprocess exists. Any thread.
void HoldSubprocessLaunches(bool hold);

// While set, each subprocess that the stand-in starts is made with its
// first thread suspended and left so: as every new process is for a moment,
// the system resuming it only as the last step of CreateProcess, where a
// browser process that ends (crashes) leaves it. For tests that the end of
// the browser process takes every subprocess with it whatever moment it
// comes at. Any thread.
void LeaveSubprocessesUnstarted(bool leave);

// Whether CefQuitMessageLoop was called since the last call, and clears it.
// As in CEF, a quit while no CefRunMessageLoop runs ends nothing (and is
// not kept for the next run): tests that pump with CefDoMessageLoopWork
// ask here what the code under test would have ended. UI thread.
bool TakeMessageLoopQuit();

// The stand-in's own splitting of a command-line text (what
// CefCommandLine::InitFromString uses), to compare with CommandLineToArgvW.
std::vector<std::wstring> SplitCommandLine(const std::wstring& text);

}  // namespace cef_testing
