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

// The current quit token, any 32-bit value. Drawn by RunMain before the
// watch thread starts and again by MessageWindowProc on every quit message
// without the right proof; read by the watch thread when it posts.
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

// Fills |buffer| with |size| random bytes; false when it could not.
using RandomSource = bool (*)(void* buffer, ULONG size);
// The system's preferred cryptographic generator (BCryptGenRandom).
bool SystemRandom(void* buffer, ULONG size);
// The older system generator that the C runtime's rand_s uses
// (RtlGenRandom).
bool SystemFallbackRandom(void* buffer, ULONG size);
// A quit token drawn from |source| over the whole 32-bit range the quit
// message carries. When |source| fails (logged), from |fallback|, and when
// that fails too, from the performance counter and the process's own
// values: a token must come, and must not be one known in advance.
int32_t DrawQuitToken(RandomSource source = SystemRandom,
                      RandomSource fallback = SystemFallbackRandom);
// The token as the quit message's wParam carries it: widened with its sign.
// The watch thread sends it so and the control window compares it so.
WPARAM QuitTokenParam(int32_t token);

// Runs CEF's message loop (UI thread). Only while it runs do the control
// window and the watch thread quit it: CEF takes a quit only then, and
// treats one before CefInitialize has returned or once CefShutdown has
// begun as a programmer's error.
void RunQuittableMessageLoop();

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

// Opens a process for the launcher watch (SYNCHRONIZE only); null, with
// the thread's last error, when it cannot.
using ProcessOpener = HANDLE (*)(DWORD process_id);
HANDLE OpenProcessToWatch(DWORD process_id);

// Body of the launcher-watch thread: when the launcher process ends, or does
// not exist at all, posts the quit message with the current token, and keeps
// at it (at last through a task on CEF's UI thread) until RunMain signals
// the shutdown event after the loop. Quits nothing when the shutdown event
// is signalled first, nor when the launcher exists but cannot be opened
// (logged): its end then goes unnoticed, as the launcher may still end the
// host itself. |open_process| is OpenProcessToWatch but in tests.
void WatchParentProcess(int32_t launcher_pid,
                        ProcessOpener open_process = OpenProcessToWatch);

// The parent's process id from a Toolhelp snapshot, 0 when not found.
DWORD GetParentProcessId(DWORD process_id);
