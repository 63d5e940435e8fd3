#pragma once

// The picture-in-picture overlay: named kernel objects shared with the
// overlay hook module, the overlay area of the main page, the game
// activation and the small always-on-top overlay window. Everything here
// runs on the main thread (CEF's UI thread), the placement of a new overlay
// window included.
//
// The host and the hook module meet only through these objects, all under
// "Local\" (one session), names case-sensitive:
//   "Local\qelv_pip_mouseover" + drm   event: the pointer is over the area
//   "Local\qelv_pip_hook_active" + pid event of the module: the hook is on
//   "Local\qelv_pip_handle_sema".."semd" + pid
//                                      semaphores whose initial counts carry
//                                      the overlay handle, one byte each
//   "Local\qelv_pip_fs_active" + pid   event: the overlay window is shown
// where pid is the decimal id of the browser process's parent (the
// launcher) and drm the "drm" switch's value.

#include <windows.h>

#include <cstdint>
#include <string>

#include "include/cef_browser.h"
#include "include/cef_task.h"

#include "win/scoped_handle.h"

// Id of the browser process's parent, the suffix of the objects' names; 0
// until the client's construction with "pip" reads it.
extern DWORD g_pip_parent_pid;
// The hook module's event, opened once by the client's construction with
// "pip"; null when it did not exist then. Signalled means the hook is
// active. Never closed: it is the module's, for the life of the process.
extern HANDLE g_pip_hook_active_event;
// The overlay handle from the launcher's last command (0: none).
extern uint64_t g_pip_handle;
// The four semaphores that publish the low 32 bits of g_pip_handle; empty
// while no handle is handed over.
extern ScopedHandle g_pip_handle_sema;
extern ScopedHandle g_pip_handle_semb;
extern ScopedHandle g_pip_handle_semc;
extern ScopedHandle g_pip_handle_semd;
// Set while the overlay window shows over the screen; open while a handle
// is handed over.
extern ScopedHandle g_pip_fs_active_event;

// The procedures that PipWindowProc and PipChildWindowProc replaced on the
// overlay window and on its first child.
extern WNDPROC g_pip_window_prev_proc;
extern WNDPROC g_pip_child_prev_proc;

// Size of the overlay area and of the overlay window, and the area's
// distance from the right and bottom edges of a client rectangle, in DIP
// (CSS pixels): pixels at 96 DPI.
constexpr int kPipAreaWidth = 480;
constexpr int kPipAreaHeight = 272;
constexpr int kPipAreaMargin = 16;

// The decimal text of g_pip_parent_pid.
std::wstring FormatPipParentPid();

// The hook module is active and a handle is handed over (and the main
// window's client is known).
bool IsPipHookActive();

// Whether the client point (x, y) of |window| lies in its overlay area: from
// 496 to 16 DIP left of the client area's right edge and from 288 to 16 DIP
// above its bottom edge, ends included (pixels at 96 DPI; scaled with the
// window's DPI).
bool IsInPipArea(HWND window, int x, int y);

// Sets or resets the mouse-over event by the pointer's position in the main
// page's window, while the hook is active.
void UpdatePipMouseOver(HWND window, int x, int y);

// A click in the overlay area: the handle is dropped, the overlay hidden,
// and the launcher service hears "activate-game".
void ActivateGame();

// Shows the overlay window (creating it the first time) or hides it. Only
// with "pip-fullscreen"; needs g_client.
void ShowPipWindow(bool show);
// Hides the overlay window, when there is one, off-screen; a window still
// on its way is no longer shown either.
void HidePipWindow();

// Publishes g_pip_handle through the semaphores and opens the full-screen
// event (active), or closes the event (not active); starts or stops the
// pages' blinking pixels.
void SetPipActive(bool active);

// Two semaphores named |first_name| and |second_name| followed by the
// parent's id, whose initial counts are the low and the second byte of
// |value|. A semaphore that cannot be made is logged and left empty.
struct PipSemaphorePair {
  ScopedHandle first;
  ScopedHandle second;
};
PipSemaphorePair CreatePipSemaphorePair(SECURITY_ATTRIBUTES* attributes,
                                        const std::wstring& first_name,
                                        const std::wstring& second_name,
                                        uint32_t value);
// Closes whichever of the four handle semaphores are open, a to d.
void ClosePipHandleSemaphores();

// The full-screen event: made when not open, set, reset, and reset and
// closed. Each does nothing while the event is not open.
void CreatePipFsActiveEvent();
void SetPipFsActiveEvent();
void ResetPipFsActiveEvent();
void ClosePipFsActiveEvent();

// Starts (at once) or stops (3 s later) the animation of the blinking
// pixels of |browser|'s page.
void SetBlinkAnimation(CefRefPtr<CefBrowser> browser, bool running);

LRESULT CALLBACK PipWindowProc(HWND window,
                               UINT message,
                               WPARAM wparam,
                               LPARAM lparam);
LRESULT CALLBACK PipChildWindowProc(HWND window,
                                    UINT message,
                                    WPARAM wparam,
                                    LPARAM lparam);

// Places a new overlay window in the screen's bottom right corner and shows
// it without activating it, on the UI thread, 500 ms after its creation
// (time for its page to come up), and only when it is then still the
// overlay window and still meant to be shown.
class PipPlacementTask : public CefTask {
 public:
  explicit PipPlacementTask(HWND window) : window(window) {}
  PipPlacementTask(const PipPlacementTask&) = delete;
  PipPlacementTask& operator=(const PipPlacementTask&) = delete;

  // CefTask methods:
  void Execute() override;

  const HWND window;

 private:
  IMPLEMENT_REFCOUNTING(PipPlacementTask);
};

// Delay between the overlay window's creation and its placement.
constexpr int64_t kPipPlacementDelayMs = 500;

// Posts the placement of the new overlay window |window|.
void StartPipPlacementTask(HWND window);
