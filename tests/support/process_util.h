#pragma once

#include <windows.h>

#include <string>

#include "win/scoped_handle.h"

namespace qelv_test {

// The folder of the running test executable, without a trailing separator:
// the build's bin folder, where the host, its resources and the tools land.
std::wstring ExecutableFolder();

// A child process started with CreateProcessW. Its standard error goes to a
// file (a pipe can be held open by Wine's helper processes).
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // `command_line` is the whole command line, program included.
  bool Start(const std::wstring& command_line,
             const std::wstring& stderr_file = L"");
  // Exit code, or -1 when the process did not end within `timeout_ms`.
  int Wait(DWORD timeout_ms);
  bool Running() const;
  DWORD pid() const { return pid_; }
  HANDLE handle() const { return process_.Get(); }
  void Kill();

 private:
  ScopedHandle process_;
  DWORD pid_ = 0;
};

// Writes |text| as the whole file |path|; false unless all of it was
// written.
bool WriteWholeFile(const std::wstring& path, const std::string& text);
// Reads a whole file (shared with its writer); empty when missing.
std::string ReadSharedFile(const std::wstring& path);
std::wstring TempFilePath(const std::wstring& prefix);

// Polls `condition` every 10 ms until it holds or `timeout_ms` passes.
template <typename F>
bool WaitFor(F condition, DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  while (!condition()) {
    if (GetTickCount64() > deadline)
      return false;
    Sleep(10);
  }
  return true;
}

}  // namespace qelv_test
