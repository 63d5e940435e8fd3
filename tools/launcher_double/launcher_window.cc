/*
 * Gives the launcher double a hidden top-level window whose procedure sends every private-range
 * message to one handler. Create registers the class and passes `this` through CreateWindowExW.
 * WindowProc stores that pointer in GWLP_USERDATA at WM_NCCREATE and reads it back on each later
 * message. The handler logs the message, lets ExitControl react to it, and can then sleep, which
 * keeps a sender blocked in SendMessage waiting that long.
 */
#include "tools/launcher_double/launcher_window.h"

#include <nlohmann/json.hpp>

#include "app/shared/window_messages.h"
#include "tools/launcher_double/event_log.h"
#include "tools/launcher_double/exit_control.h"

namespace launcher_double {

namespace {

// Only the two host messages get names; any other private-range message is logged as "other" and
// keeps its number.
const char* MessageName(UINT message) {
  switch (message) {
    case WM_APP_START_FAILED:
      return "start_failed";
    case WM_APP_HOST_CLOSED:
      return "main_window_destroyed";
    default:
      return "other";
  }
}

}  // namespace

LauncherWindow::LauncherWindow(EventLog* log,
                               ExitControl* exit_control,
                               int64_t reply_delay_ms)
    : log_(log), exit_control_(exit_control), reply_delay_ms_(reply_delay_ms) {}

LauncherWindow::~LauncherWindow() {
  if (hwnd_)
    DestroyWindow(hwnd_);
}

bool LauncherWindow::Create(const std::wstring& class_name) {
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name.c_str();
  // This also fails when the class is already registered, for example by a second Create with the
  // same name.
  if (!RegisterClassExW(&window_class))
    return false;
  // Not visible: the host only looks the window up by class.
  hwnd_ = CreateWindowExW(0, class_name.c_str(), L"Launcher double",
                          WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                          GetModuleHandleW(nullptr), this);
  return hwnd_ != nullptr;
}

// static
LRESULT CALLBACK LauncherWindow::WindowProc(HWND hwnd,
                                            UINT message,
                                            WPARAM wparam,
                                            LPARAM lparam) {
  // WM_NCCREATE arrives before CreateWindowExW returns, so the pointer is stored here. Messages
  // that come before it find no self and go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self =
      reinterpret_cast<LauncherWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Every private message, whoever posted or sent it: the system's own
  // messages stay below WM_USER.
  if (self && message >= WM_USER && message < 0xC000) {
    self->OnLauncherMessage(message, wparam, lparam);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void LauncherWindow::OnLauncherMessage(UINT message,
                                       WPARAM wparam,
                                       LPARAM lparam) {
  // Recorded before the reply, so the line is written while the sender
  // still waits.
  log_->Write({{"event", "window_message"},
               {"msg", message},
               {"name", MessageName(message)},
               {"wparam", static_cast<uint64_t>(wparam)},
               {"lparam", static_cast<int64_t>(lparam)},
               {"sent", InSendMessage() != FALSE}});
  exit_control_->OnWindowMessage(message);
  // The sleep runs inside the window procedure on the main thread. It holds back the reply to a
  // sent message and also stalls the message pump for reply_delay_ms_.
  if (reply_delay_ms_ > 0)
    Sleep(static_cast<DWORD>(reply_delay_ms_));
}

}  // namespace launcher_double
