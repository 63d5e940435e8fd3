#pragma once

// Helpers shared by the start-up tests and their helper modes.

#include <windows.h>

#include <string>

#include "win/scoped_handle.h"
#include "include/cef_app.h"

namespace startup_test {

// Helper modes of the test executable (switches of its own command line).
// A browser process that starts CEF, writes the ids of the subprocesses it
// started (a line of them, each followed by a space) to the file of
// "pid-file", waits for the event named by "release-event" and ends without
// CefShutdown. With "subprocesses-unstarted", they are made but never
// started (cef_testing::LeaveSubprocessesUnstarted).
extern const char kBrowserThenExit[];
extern const char kPidFile[];
extern const char kReleaseEvent[];
extern const char kSubprocessesUnstarted[];
// A browser process that calls CefQuitMessageLoop where the switch's value
// says ("before-initialize", "other-thread", "in-the-loop",
// "during-shutdown", "after-shutdown"), with its log and standard error
// stream in the file of "log-file". Ends with 0 when the call returned.
extern const char kQuitOutsideTheLoop[];
// Turns CefExecuteProcess's -1 (browser process) into this exit code.
extern const char kReportBrowserRole[];
const int kBrowserRoleExitCode = 77;

// Environment variables: a subprocess role appends one line to the file of
// kEchoFileVariable: type, tab, the value of kMarkVariable, tab, its
// command line.
extern const wchar_t kEchoFileVariable[];
extern const wchar_t kMarkVariable[];

// Runs the helper modes of main(); returns -1 when no helper mode applies.
int RunHelperMode();

// A fresh folder under the temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::wstring& path() const { return path_; }
  std::wstring File(const wchar_t* name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

std::string ReadFile(const std::wstring& path);

// Polls until the file holds text that `done` accepts, or the deadline.
bool WaitForFileText(const std::wstring& path,
                     DWORD timeout_ms,
                     bool (*done)(const std::string&));

// This executable's path.
std::wstring SelfPath();

// Starts this executable with the arguments; returns the process handle
// (null on failure) and fills the process id.
ScopedHandle StartSelf(const std::wstring& arguments, DWORD* process_id);

// Waits for the process to end; returns its exit code, or -1 on timeout.
long WaitForExit(HANDLE process, DWORD timeout_ms);

// Quits the message loop (through a UI task) after timeout_ms unless
// destroyed first; tells whether it had to.
class LoopWatchdog {
 public:
  explicit LoopWatchdog(DWORD timeout_ms);
  ~LoopWatchdog();
  bool fired() const { return fired_; }

 private:
  ScopedHandle stop_;
  ScopedHandle thread_;
  DWORD timeout_ms_;
  volatile bool fired_ = false;
  static DWORD WINAPI Run(void* self);
};

}  // namespace startup_test
