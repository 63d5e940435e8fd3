#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win/scoped_handle.h"

namespace launcher_double {

// Quotes one argument so that CommandLineToArgvW and the C runtime read it
// back unchanged.
std::wstring QuoteArgument(const std::wstring& argument);

// The host process, started suspended so that the double can record the
// start before the host says anything. Owns the process handle for the life
// of the double: the host's exit code stays readable through it.
class HostProcess {
 public:
  HostProcess() = default;
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // |stdout_path| / |stderr_path|: empty leaves the stream alone, "-" hands
  // on the double's own, anything else is a file to create. Returns false
  // with the system error in |error|.
  bool Start(const std::wstring& executable,
             const std::vector<std::wstring>& arguments,
             const std::wstring& stdout_path,
             const std::wstring& stderr_path,
             DWORD* error);
  void Resume();

  HANDLE process() const { return process_.Get(); }
  DWORD pid() const { return pid_; }
  const std::wstring& command_line() const { return command_line_; }

 private:
  ScopedHandle process_;
  ScopedHandle thread_;
  DWORD pid_ = 0;
  std::wstring command_line_;
};

}  // namespace launcher_double
