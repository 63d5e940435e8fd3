#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace launcher_double {

class EventLog;
class ExitControl;

// The launcher's top-level window, the target of the host's start-failure
// message (0x8000) and main-window-destroyed message (0x800A). Records every
// private message (WM_USER to 0xBFFF), posted or sent. Lives on the main
// thread, which pumps its messages.
class LauncherWindow {
 public:
  static constexpr wchar_t kClassName[] = L"qelvwndclass";
  static constexpr wchar_t kIrtClassName[] = L"qelvwndclass_irt";
  static constexpr UINT kStartFailed = 0x8000;
  static constexpr UINT kMainWindowDestroyed = 0x800A;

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
