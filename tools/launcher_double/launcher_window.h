#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace launcher_double {

class EventLog;
class ExitControl;

// The launcher's top-level window (kLauncherWindowClass, with kIrtSuffix for
// "irt"), the target of the host's start-failure message
// (WM_APP_START_FAILED) and main-window-destroyed message
// (WM_APP_HOST_CLOSED), both from app/shared/window_messages.h. Records every
// private message (WM_USER to 0xBFFF), posted or sent. Lives on the main
// thread, which pumps its messages.
class LauncherWindow {
 public:
  LauncherWindow(EventLog* log,
                 ExitControl* exit_control,
                 int64_t reply_delay_ms);
  ~LauncherWindow();
  LauncherWindow(const LauncherWindow&) = delete;
  LauncherWindow& operator=(const LauncherWindow&) = delete;

  // Registers the class and creates the (hidden) window.
  bool Create(const std::wstring& class_name);
  HWND hwnd() const { return hwnd_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd,
                                     UINT message,
                                     WPARAM wparam,
                                     LPARAM lparam);
  void OnLauncherMessage(UINT message, WPARAM wparam, LPARAM lparam);

  EventLog* const log_;
  ExitControl* const exit_control_;
  const int64_t reply_delay_ms_;
  HWND hwnd_ = nullptr;
};

}  // namespace launcher_double
