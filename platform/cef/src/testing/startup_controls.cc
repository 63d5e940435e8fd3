/*
 * Gives tests access to the subprocess-launch and start-up internals, mostly as direct forwards.
 * GetLaunchedSubprocesses first waits for pending launches, passing a limit of 10000 to
 * WaitForPendingLaunches. It then copies each recorded launch's type, process id and command line
 * into the public LaunchedSubprocess struct.
 */
#include "cef_testing/startup_controls.h"

#include "src/common/command_line.h"
#include "src/common/message_loop.h"
#include "src/common/subprocess.h"

namespace cef_testing {

std::vector<LaunchedSubprocess> GetLaunchedSubprocesses() {
  cef_internal::WaitForPendingLaunches(10000);
  std::vector<LaunchedSubprocess> result;
  for (const auto& entry : cef_internal::GetLaunchedSubprocesses()) {
    result.push_back(
        LaunchedSubprocess{entry.type, entry.process_id, entry.command_line});
  }
  return result;
}

void ClearLaunchedSubprocesses() {
  cef_internal::ClearLaunchedSubprocesses();
}

void HoldSubprocessLaunches(bool hold) {
  cef_internal::HoldLaunches(hold);
}

void LeaveSubprocessesUnstarted(bool leave) {
  cef_internal::LeaveSubprocessesUnstarted(leave);
}

bool TakeMessageLoopQuit() {
  return cef_internal::TakeUiLoopQuit();
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& text) {
  return cef_internal::SplitCommandLine(text);
}

}  // namespace cef_testing
