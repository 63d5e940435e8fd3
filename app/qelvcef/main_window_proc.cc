#include "app/qelvcef/main_window_proc.h"

// Placeholders until the launcher's commands are built.

WNDPROC g_main_window_prev_proc = nullptr;
WNDPROC g_main_child_prev_proc = nullptr;

LRESULT CALLBACK MainWindowProc(HWND window,
                                UINT message,
                                WPARAM wparam,
                                LPARAM lparam) {
  return CallWindowProcW(g_main_window_prev_proc, window, message, wparam,
                         lparam);
}

LRESULT CALLBACK MainChildWindowProc(HWND window,
                                     UINT message,
                                     WPARAM wparam,
                                     LPARAM lparam) {
  return CallWindowProcW(g_main_child_prev_proc, window, message, wparam,
                         lparam);
}

void BringWindowToFront(HWND window) {}

BOOL AllowWindowMessage(HWND window, UINT message) {
  CHANGEFILTERSTRUCT filter = {};
  filter.cbSize = sizeof(filter);
  return ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, &filter);
}
