#pragma once

// Subprocesses of the browser process, and the subprocess side of the link
// to it.

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace cef_internal {

// Browser process, after CefInitialize. Starts this executable (or
// CefSettings::browser_subprocess_path) with "--type=<type>", the extra
// switches (UTF-8 name without prefix, UTF-8 value; an empty value gives a
// bare switch), the log settings and the link to this process. The child
// inherits the environment and ends when this process ends or calls
// CefShutdown. CefBrowserProcessHandler::OnBeforeChildProcessLaunch sees the
// command line first. Returns the child's process id, 0 on failure (logged).
DWORD LaunchSubprocess(
    const std::string& type,
    const std::vector<std::pair<std::string, std::string>>& extra_switches);

// Subprocess side. A handle to the browser process (signalled when it ends)
// and an event the browser sets in CefShutdown; both null when this process
// was not started by a browser process. Valid while the process lives.
HANDLE BrowserProcessHandle();
HANDLE BrowserShutdownEvent();

// Subprocess side: waits until the browser process ends or shuts down.
// Returns false at once (having logged why) when there is no browser
// process to wait for.
bool WaitForBrowserProcessEnd();

// Subprocess side: the body of every role without code of its own. Waits
// for the browser process as above; returns 0 then, 1 when there was none.
int RunSubprocessUntilBrowserEnds(const std::string& type);

// Browser process, CefShutdown: asks every subprocess started since
// CefInitialize to end, waits up to timeout_ms for them all, and ends the
// ones still running.
void EndSubprocesses(DWORD timeout_ms);

// What was started, for the test controls.
struct LaunchedSubprocess {
  std::string type;
  DWORD process_id;
  std::wstring command_line;
};
std::vector<LaunchedSubprocess> GetLaunchedSubprocesses();
void ClearLaunchedSubprocesses();

}  // namespace cef_internal
