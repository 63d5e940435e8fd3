#include "app/qelvcef/pip_overlay.h"

#include "app/qelvcef/client_minimal.h"

// Placeholders until the overlay is built.

WNDPROC g_pip_window_prev_proc = nullptr;
WNDPROC g_pip_child_prev_proc = nullptr;

void LauncherClient::CreatePipObjects() {}

LRESULT CALLBACK PipWindowProc(HWND window,
                               UINT message,
                               WPARAM wparam,
                               LPARAM lparam) {
  return CallWindowProcW(g_pip_window_prev_proc, window, message, wparam,
                         lparam);
}

LRESULT CALLBACK PipChildWindowProc(HWND window,
                                    UINT message,
                                    WPARAM wparam,
                                    LPARAM lparam) {
  return CallWindowProcW(g_pip_child_prev_proc, window, message, wparam,
                         lparam);
}

std::string MainPageBlinkScript() {
  return std::string();
}

std::string PipPageBlinkScript() {
  return std::string();
}

void StartPipPlacementTask(HWND window) {}

void ResetPipFsActiveEvent() {}

void ClosePipHandleSemaphores() {}
