#pragma once

// A Views window holding one browser view, as the Views tests open it, and
// the Win32 rectangles they read of it (in pixels).

#include <windows.h>

#include <gtest/gtest.h>

#include "include/views/cef_browser_view.h"
#include "include/views/cef_window.h"
#include "tests/cef_browser/browser_test_util.h"

namespace browser_test {

inline RECT ClientRect(HWND window) {
  RECT rect = {};
  GetClientRect(window, &rect);
  return rect;
}

inline RECT WindowRect(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  return rect;
}

// Opens the window on "about:blank" and waits for its first load; closes it
// at the end of the test when it is still open, whatever its delegate would
// answer then.
class ViewsWindowTest : public testing::Test {
 protected:
  void Open(const CefSize& preferred,
            const CefSize& minimum,
            bool frameless,
            const CefRect& initial_bounds = CefRect()) {
    view_ = CefBrowserView::CreateBrowserView(client_, "about:blank",
                                              CefBrowserSettings(), nullptr,
                                              nullptr, nullptr);
    delegate_ =
        new TestWindowDelegate(client_, view_, preferred, minimum, frameless);
    delegate_->initial_bounds = initial_bounds;
    window_ = CefWindow::CreateTopLevelWindow(delegate_);
    hwnd_ = window_->GetWindowHandle();
    ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  }

  void TearDown() override {
    if (window_ && !window_->IsClosed()) {
      delegate_->refuse_close = false;
      window_->Close();
      EXPECT_TRUE(client_->WaitFor("WindowDestroyed"));
    }
  }

  CefRefPtr<RecordingClient> client_ = new RecordingClient();
  CefRefPtr<CefBrowserView> view_;
  CefRefPtr<TestWindowDelegate> delegate_;
  CefRefPtr<CefWindow> window_;
  HWND hwnd_ = nullptr;
};

}  // namespace browser_test
