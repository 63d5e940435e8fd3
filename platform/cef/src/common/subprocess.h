#pragma once

// Subprocesses of the browser process, and the subprocess side of the link
// to it.

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace cef_internal {

// Called on the thread that launches a subprocess, with the child's process
// id, or 0 when it did not start (logged) or CefShutdown came first.
using LaunchCallback = std::function<void(DWORD process_id)>;

// Browser process, after CefInitialize. Starts this executable (or
// CefSettings::browser_subprocess_path) with "--type=<type>", the extra
// switches (UTF-8 name without prefix, UTF-8 value; an empty value gives a
// bare switch), the log settings and the link to this process. As
// Chromium's child-process launcher does, the command line is made now, on
// the calling thread (CefBrowserProcessHandler::OnBeforeChildProcessLaunch
// sees it here), and the process is made on TID_PROCESS_LAUNCHER, so that
// the caller does not wait for the system. The child inherits the
// environment of this call, not of the later moment it starts, and ends
// when this process ends or calls CefShutdown. A launch that CefShutdown
// overtakes starts nothing; one being made meanwhile finishes first and is
// ended with the others. `launched`, when given, runs on the launcher
// thread once the launch is decided. Returns false (logged, `launched` not
// called) when no launch can be asked for: CEF is not initialized.
bool LaunchSubprocess(
    const std::string& type,
    const std::vector<std::pair<std::string, std::string>>& extra_switches,
    LaunchCallback launched = nullptr);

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

// Browser process, CefShutdown: drops the launches not yet made, waits for
// one being made, asks every subprocess started since CefInitialize to end,
// waits up to timeout_ms for them all, and ends the ones still running.
void EndSubprocesses(DWORD timeout_ms);

// What was started, for the test controls.
struct LaunchedSubprocess {
  std::string type;
  DWORD process_id;
  std::wstring command_line;
};
std::vector<LaunchedSubprocess> GetLaunchedSubprocesses();
void ClearLaunchedSubprocesses();
// Waits up to timeout_ms until every launch asked for so far is decided
// (started, failed or dropped); at once while launches are held. False on
// timeout.
bool WaitForPendingLaunches(DWORD timeout_ms);
// While held, launches wait on the launcher thread, unmade, until released
// or dropped by CefShutdown.
void HoldLaunches(bool hold);

// While set, each subprocess is made with its first thread suspended and
// left so.
void LeaveSubprocessesUnstarted(bool leave);

}  // namespace cef_internal
