/*
 * Runs a fake launcher window on a thread of its own. The constructor starts Run, which registers
 * the class, creates the window, stores this in GWLP_USERDATA and signals ready_, then pumps
 * messages until WM_CLOSE leads to WM_DESTROY and a quit message. WndProc records WM_APP-range
 * messages under lock_, and messages() hands out a copy of them.
 */
#include "tests/support/launcher_window.h"

namespace qelv_test {

FakeLauncherWindow::FakeLauncherWindow(const std::wstring& class_name)
    : class_name_(class_name),
      ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  thread_ = std::thread(&FakeLauncherWindow::Run, this);
  // Waits at most ten seconds for Run to signal that hwnd_ has been set.
  WaitForSingleObject(ready_.Get(), 10000);
}

FakeLauncherWindow::~FakeLauncherWindow() {
  if (hwnd_)
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  thread_.join();
}

std::vector<FakeLauncherWindow::Message> FakeLauncherWindow::messages() {
  std::lock_guard<std::mutex> guard(lock_);
  return messages_;
}

LRESULT CALLBACK FakeLauncherWindow::WndProc(HWND hwnd,
                                             UINT msg,
                                             WPARAM wp,
                                             LPARAM lp) {
  auto* self = reinterpret_cast<FakeLauncherWindow*>(
      GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages that arrive before SetWindowLongPtrW, such as those sent during CreateWindowExW, see
  // a null self and go to the default procedure; kept messages stop below the registered-message
  // range, which starts at 0xC000.
  if (self && msg >= WM_APP && msg < 0xC000) {
    std::lock_guard<std::mutex> guard(self->lock_);
    self->messages_.push_back({msg, wp, lp});
    return 1;
  }
  if (msg == WM_DESTROY)
    PostQuitMessage(0);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void FakeLauncherWindow::Run() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = class_name_.c_str();
  RegisterClassExW(&wc);
  hwnd_ = CreateWindowExW(0, class_name_.c_str(), L"launcher", WS_POPUP, 0, 0,
                          10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetEvent(ready_.Get());
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  UnregisterClassW(class_name_.c_str(), wc.hInstance);
}

}  // namespace qelv_test
