#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win/scoped_handle.h"

namespace qelv_test {

// A top-level window of the launcher's class, on a thread of its own that
// pumps messages, recording every WM_APP-range message it receives.
class FakeLauncherWindow {
 public:
  struct Message {
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
  };

  explicit FakeLauncherWindow(const std::wstring& class_name);
  ~FakeLauncherWindow();
  FakeLauncherWindow(const FakeLauncherWindow&) = delete;
  FakeLauncherWindow& operator=(const FakeLauncherWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  std::vector<Message> messages();

 private:
  static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
  void Run();

  std::wstring class_name_;
  std::thread thread_;
  HWND hwnd_ = nullptr;
  ScopedHandle ready_;
  std::mutex lock_;
  std::vector<Message> messages_;
};

}  // namespace qelv_test
