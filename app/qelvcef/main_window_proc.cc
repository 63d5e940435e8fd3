#include "app/qelvcef/main_window_proc.h"

#include <windowsx.h>

#include <cstdint>

#include "include/cef_browser.h"
#include "include/views/cef_browser_view.h"

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/client_log_source.h"
#include "app/qelvcef/client_minimal.h"
#include "app/qelvcef/pip_overlay.h"
#include "app/qelvcef/rpc_link.h"
#include "app/shared/client_util_win.h"
#include "app/shared/host_logging.h"
#include "app/shared/window_messages.h"

WNDPROC g_main_window_prev_proc = nullptr;
WNDPROC g_main_child_prev_proc = nullptr;

namespace {

// SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | SWP_NOSENDCHANGING.
constexpr UINT kBringToFrontFlags =
    SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | SWP_NOSENDCHANGING;

// Set when the main window's close has begun; see SetMainWindowClosing.
bool g_main_window_closing = false;

LRESULT CallMainWindowPrevProc(HWND window,
                               UINT message,
                               WPARAM wparam,
                               LPARAM lparam) {
  return CallWindowProcW(g_main_window_prev_proc, window, message, wparam,
                         lparam);
}

// Tells the launcher's window that the main window is going away. A
// missing or hung launcher window changes nothing.
void NotifyLauncherOfDestroy() {
  HWND launcher =
      FindWindowW(LauncherWindowClassName(g_app_settings.irt).c_str(), nullptr);
  if (!launcher)
    return;
  DWORD_PTR result = 0;
  SendMessageTimeoutW(launcher, WM_APP_HOST_CLOSED, 0, 0, kSendMessageFlags,
                      kSendMessageTimeoutMs, &result);
}

// The close road. Returns true when the close request is consumed: the
// launcher service refused it, or the control window quit the message loop
// (the host then shuts down with its browsers open).
bool HandleCloseRequest() {
  if (!RequestCanCloseApp())
    return true;
  SetMainWindowClosing();
  HWND control = FindOwnControlWindow(
      MessageWindowClassName(g_app_settings.irt, g_app_settings.drm));
  if (!control)
    return false;
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(control, WM_APP_QUIT, 0, kQuitMarker,
                             kSendMessageFlags, kSendMessageTimeoutMs,
                             &result) != 0;
}

// A hide of the main window outside its close means the user is leaving:
// offer the login again.
void OnWindowPosChanging(const WINDOWPOS* position) {
  if (!position || !(position->flags & SWP_HIDEWINDOW))
    return;
  if (!g_client || !g_main_browser || g_main_window_closing)
    return;
  OpenLoginPopup();
}

void OnSetPipHandle(WPARAM handle) {
  g_pip_handle = static_cast<uint64_t>(handle);
  if (g_pip_handle != 0) {
    SetPipActive(true);
    return;
  }
  if (g_client)
    HidePipWindow();
  SetPipActive(false);
}

void OnFocusPage() {
  if (!g_client)
    return;
  if (HWND child = g_client->main_child_hwnd())
    SendMessageW(child, WM_APP_FOCUS_PAGE, 0, 0);
}

void OnAllowForeground(WPARAM process_id) {
  if (!AllowSetForegroundWindow(static_cast<DWORD>(process_id & 0xFFFFFFFF)))
    HOST_LOG(kClientLogSource, WARNING) << "Could not set foreground window";
}

void OnReload() {
  if (!g_client)
    return;
  CefRefPtr<CefBrowserView> view = g_client->browser_view();
  if (!view)
    return;
  if (CefRefPtr<CefBrowser> browser = view->GetBrowser())
    browser->Reload();
}

// A click released in the overlay area of |window| while the hook is
// active activates the game. True when it did.
bool ActivateGameOnClick(HWND window, LPARAM lparam) {
  if (!IsPipHookActive() ||
      !IsInPipArea(window, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam))) {
    return false;
  }
  ActivateGame();
  return true;
}

}  // namespace

void SetMainWindowClosing() {
  g_main_window_closing = true;
}

bool IsMainWindowClosing() {
  return g_main_window_closing;
}

HWND FindOwnControlWindow(const std::wstring& class_name) {
  const DWORD own_process = GetCurrentProcessId();
  HWND window = nullptr;
  while ((window = FindWindowExW(HWND_MESSAGE, window, class_name.c_str(),
                                 L"")) != nullptr) {
    DWORD process = 0;
    if (GetWindowThreadProcessId(window, &process) && process == own_process)
      return window;
  }
  return nullptr;
}

LRESULT CALLBACK MainWindowProc(HWND window,
                                UINT message,
                                WPARAM wparam,
                                LPARAM lparam) {
  // While the host ends it closes this window itself: what the window hears
  // then asks the launcher service nothing, opens no window and tells no
  // page, and its end is no close of the user's that the launcher's window
  // would hear of. A close request is swallowed.
  if (IsHostShuttingDown()) {
    if (message == WM_CLOSE)
      return 0;
    return CallMainWindowPrevProc(window, message, wparam, lparam);
  }
  switch (message) {
    case WM_DESTROY:
      NotifyLauncherOfDestroy();
      break;
    case WM_MOVE:
    case WM_SIZE:
    case WM_ACTIVATE:
      SendWindowMessageEvent(window, message, static_cast<uint64_t>(wparam),
                             static_cast<int64_t>(lparam));
      break;
    case WM_SETFOCUS:
      if (g_client && g_app_settings.pip_fullscreen)
        ShowPipWindow(false);
      break;
    case WM_KILLFOCUS: {
      HWND next = reinterpret_cast<HWND>(wparam);
      if (IsPipHookActive() && next != g_client->main_child_hwnd() &&
          next != g_client->main_hwnd()) {
        ShowPipWindow(true);
      }
      break;
    }
    case WM_CLOSE:
      if (HandleCloseRequest())
        return 1;
      break;
    case WM_WINDOWPOSCHANGING:
      OnWindowPosChanging(reinterpret_cast<const WINDOWPOS*>(lparam));
      break;
    case WM_LBUTTONUP:
      if (ActivateGameOnClick(window, lparam))
        return 0;
      break;
    case WM_APP_OPEN_LOGIN:
      OpenLoginPopup();
      return 1;
    case WM_APP_SET_PIP_HANDLE:
      OnSetPipHandle(wparam);
      return 1;
    case WM_APP_BRING_TO_FRONT:
      BringWindowToFront(window);
      return 1;
    case WM_APP_FOCUS_PAGE:
      OnFocusPage();
      return 1;
    case WM_APP_ALLOW_FOREGROUND:
      OnAllowForeground(wparam);
      return 1;
    case WM_APP_RELOAD:
      OnReload();
      return 1;
    default:
      break;
  }
  return CallMainWindowPrevProc(window, message, wparam, lparam);
}

LRESULT CALLBACK MainChildWindowProc(HWND window,
                                     UINT message,
                                     WPARAM wparam,
                                     LPARAM lparam) {
  switch (message) {
    case WM_MOUSEMOVE:
      UpdatePipMouseOver(window, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      break;
    case WM_LBUTTONUP:
      if (ActivateGameOnClick(window, lparam))
        return 0;
      break;
    case WM_APP_FOCUS_PAGE:
      SetFocus(window);
      break;
    default:
      break;
  }
  return CallWindowProcW(g_main_child_prev_proc, window, message, wparam,
                         lparam);
}

void BringWindowToFront(HWND window) {
  if (!g_client)
    return;
  if (!SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kBringToFrontFlags)) {
    HOST_LOG(kClientLogSource, ERROR) << "Could not set window pos";
    return;
  }
  // On top of the others, but not topmost for good.
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, kBringToFrontFlags);
  ResetPipFsActiveEvent();
}

BOOL AllowWindowMessage(HWND window, UINT message) {
  CHANGEFILTERSTRUCT filter = {};
  filter.cbSize = sizeof(filter);
  return ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, &filter);
}

bool InstallWindowProcedure(HWND window, WNDPROC procedure, WNDPROC* previous) {
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) ==
      procedure) {
    return false;
  }
  *previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
  return true;
}
