#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "win/scoped_handle.h"
#include "tests/support/process_util.h"

namespace qelv_test {

struct LauncherDoubleOptions {
  // The double's script: {"answers": ..., "exit": ..., "window": ...}.
  nlohmann::json script = nlohmann::json::object();
  // The double's own options, e.g. L"--irt-window", L"--start-page=x.html",
  // L"--host-launcher-pid=none".
  std::vector<std::wstring> double_args;
  // Passed through to the host after the launcher's switches.
  std::vector<std::wstring> host_args;
  // Empty: the double's default, qelvcef.exe beside it.
  std::wstring host_path;
  // The double ends itself after this long (0: never).
  unsigned timeout_ms = 30000;
  // The host's standard output and error go to files (HostStdout(),
  // HostStderr()).
  bool capture_host_output = true;
};

// Runs the launcher double (and through it the host) from a test under Wine,
// and reads what it recorded. The double and the host are ended, and the
// temporary files removed, when the object goes; a failed test gets the
// recorded lines printed.
class LauncherDoubleRun {
 public:
  LauncherDoubleRun();
  ~LauncherDoubleRun();
  LauncherDoubleRun(const LauncherDoubleRun&) = delete;
  LauncherDoubleRun& operator=(const LauncherDoubleRun&) = delete;

  // Starts the double and waits for its "start" line.
  ::testing::AssertionResult Start(const LauncherDoubleOptions& options,
                                   unsigned start_timeout_ms = 30000);

  // Every whole line written so far, in order.
  std::vector<nlohmann::json> Lines() const;
  // The lines whose "event" is |event|.
  std::vector<nlohmann::json> Events(const std::string& event) const;
  // The "rpc" lines, all or those of one message "method".
  std::vector<nlohmann::json> RpcCalls(const std::string& method = "") const;

  // Waits (polling the output) for the first line that satisfies
  // |predicate|; nothing when the time runs out or the double ended without
  // writing one.
  std::optional<nlohmann::json> WaitForLine(
      const std::function<bool(const nlohmann::json&)>& predicate,
      unsigned timeout_ms) const;
  std::optional<nlohmann::json> WaitForEvent(const std::string& event,
                                             unsigned timeout_ms) const;
  // The |count|-th call (1-based) of |method|.
  std::optional<nlohmann::json> WaitForRpc(const std::string& method,
                                           unsigned timeout_ms,
                                           int count = 1) const;

  // The handle of the host's main window, from the "window_handle"
  // parameter of the host's "set-window-handle" message; the launcher sends
  // its window-message commands there.
  std::optional<HWND> WaitForMainWindowHandle(unsigned timeout_ms) const;

  const nlohmann::json& start_line() const { return start_line_; }
  DWORD double_pid() const;
  DWORD host_pid() const;  // 0 when the host did not start
  int rpc_port() const;
  int web_port() const;

  // The exit codes, once the process has ended within |timeout_ms|.
  std::optional<DWORD> WaitForDoubleExit(unsigned timeout_ms);
  std::optional<DWORD> WaitForHostExit(unsigned timeout_ms);
  bool HostRunning() const;

  std::string HostStdout() const;
  std::string HostStderr() const;
  // What the double wrote to its own standard error (usage errors).
  std::string DoubleStderr() const;

  // Ends the host (with its children) and the double now.
  void Kill();

  const std::wstring& out_path() const { return out_path_; }

 private:
  std::wstring TempPath(const wchar_t* suffix);
  // Whether the double has ended (false before it started).
  bool DoubleEnded() const;

  std::wstring base_;
  std::wstring out_path_;
  std::wstring script_path_;
  std::wstring host_stdout_path_;
  std::wstring host_stderr_path_;
  std::wstring double_stderr_path_;
  ScopedHandle job_;
  ScopedHandle double_process_;
  ScopedHandle host_process_;
  nlohmann::json start_line_;
};

// Parses the whole lines of a JSON-lines text; a line that does not parse
// becomes {"unparsed": text}.
std::vector<nlohmann::json> ParseJsonLines(const std::string& text);

}  // namespace qelv_test
