#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "include/cef_command_line.h"

#include "app/shared/window_messages.h"

// The role this process plays in CEF's multi-process model, taken from the
// "type" switch.
enum class ProcessRole {
  Browser = 0,   // no "type" switch
  Renderer = 1,  // "renderer"
  Gpu = 2,       // "gpu-process"
  Other = 3,     // any other value, the empty one included
  // kExternalUrlProcessType: the host's own process that hands one link to
  // the system's default handler (app/shared/external_url.h).
  ExternalUrl = 4,
};

// The current quit token (0 to 32767). Drawn by RunMain before the watch
// thread starts and again by MessageWindowProc on every quit message without
// the right proof; read by the watch thread when it posts.
extern std::atomic<int32_t> g_quit_token;
// Signalled by RunMain after the message loop; the watch thread waits on it.
// Closed once the watch thread has been joined; keeps its (closed) value
// afterwards.
extern HANDLE g_shutdown_event;
// The message-only control window. Start-up ends (start-failure exit 1)
// when it cannot be made, so it exists while the loop runs.
extern HWND g_message_window;

// The executable's main body: takes the process role, hands it to CEF and,
// in the browser process, runs the message loop and shuts down in order.
// Returns the exit code; start-up failures leave it as exceptions.
int RunMain(HINSTANCE instance);

CefRefPtr<CefCommandLine> CreateProcessCommandLine();
// This executable's full path; empty when the system cannot tell it.
std::wstring ExecutablePath();
ProcessRole GetProcessRole(CefRefPtr<CefCommandLine> command_line);

// Loads the overlay hook module into the GPU process; it is never unloaded.
void LoadPipModule();

// Class name of the launcher's window: "qelvwndclass", "_irt" appended with
// the "irt" switch.
std::wstring LauncherWindowClassName(bool irt);
// The same, with "irt" read as the raw command-line text containing "--irt"
// (settings may not be read yet).
std::wstring LauncherWindowClass(const wchar_t* command_line_text);
// Tells the launcher's window, if one exists, why start-up failed; waits
// for it two seconds at most, on every system.
void SendStartFailure(int exit_code, const wchar_t* command_line_text);

// Class name of the control window: "msg_wnd", "_irt" with the "irt"
// switch, then the "drm" value.
std::wstring MessageWindowClassName(bool irt, const std::wstring& drm);
// The control window, or null (logged) when its class cannot be registered
// (a class name over 255 characters is refused before it is tried) or the
// window cannot be made.
HWND CreateMessageWindow(HINSTANCE instance, const std::wstring& drm);
// Quits CEF's loop on the quit message with the right proof; refuses
// WM_CLOSE and SC_CLOSE, so that no other process can end the window.
LRESULT CALLBACK MessageWindowProc(HWND window,
                                   UINT message,
                                   WPARAM wparam,
                                   LPARAM lparam);

// Body of the launcher-watch thread: when the launcher process ends, or
// cannot be opened at all, posts the quit message with the current token,
// and keeps at it (at last through a task on CEF's UI thread) until RunMain
// signals the shutdown event after the loop. Quits nothing when the shutdown
// event is signalled first.
void WatchParentProcess(int32_t launcher_pid);

// The parent's process id from a Toolhelp snapshot, 0 when not found.
DWORD GetParentProcessId(DWORD process_id);
