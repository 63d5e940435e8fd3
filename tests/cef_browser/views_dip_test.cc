// Views sizes and positions are density-independent pixels (DIP), as in
// CEF: at 144 DPI a view of 480 x 272 is 720 x 408 pixels. The screen's DPI
// is read when a process starts, so each case runs the checks in a fresh
// process of this executable with the Wine prefix's "LogPixels" set for it
// (tests/support/log_pixels.h); this executable runs alone.

#include <windows.h>

#include <cstdlib>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/shared/executable_path.h"
#include "include/cef_app.h"
#include "include/views/cef_browser_view.h"
#include "include/views/cef_window.h"
#include "tests/cef_browser/browser_test_util.h"
#include "tests/cef_browser/views_window_fixture.h"
#include "tests/support/log_pixels.h"
#include "tests/support/process_util.h"

using browser_test::ClientRect;
using browser_test::WindowRect;

namespace {

// Set in the fresh process: the DPI it is expected to see.
constexpr char kDpiVariable[] = "QELV_VIEWS_DIP_TEST_DPI";

int ScreenDpi() {
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(nullptr, dc);
  return dpi;
}

// The checks, in the fresh process only.
class ViewsDipInProcess : public browser_test::ViewsWindowTest {
 protected:
  void SetUp() override {
    const char* expected = std::getenv(kDpiVariable);
    if (!expected)
      GTEST_SKIP() << "runs in a process of its own (ViewsDipTest)";
    dpi_ = ScreenDpi();
    ASSERT_EQ(std::atoi(expected), dpi_);
  }
  // |dip| in pixels; the cases use numbers that scale exactly.
  int Px(int dip) const { return dip * dpi_ / 96; }

  int dpi_ = 96;
};

TEST_F(ViewsDipInProcess, FramelessWindowSizesPlacesAndDragsInDip) {
  Open(CefSize(480, 272), CefSize(480, 272), /*frameless=*/true);
  // The preferred size, centred on the work area, in pixels of the screen.
  RECT client = ClientRect(hwnd_);
  EXPECT_EQ(Px(480), client.right);
  EXPECT_EQ(Px(272), client.bottom);
  RECT work = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT outer = WindowRect(hwnd_);
  EXPECT_NEAR((work.left + work.right) / 2, (outer.left + outer.right) / 2, 1);
  EXPECT_NEAR((work.top + work.bottom) / 2, (outer.top + outer.bottom) / 2, 1);
  // Read back in DIP.
  EXPECT_EQ(CefSize(480, 272), window_->GetSize());
  EXPECT_EQ(CefSize(480, 272), view_->GetSize());

  // Bounds and positions set and read in DIP screen coordinates.
  window_->SetBounds(CefRect(100, 60, 480, 272));
  outer = WindowRect(hwnd_);
  EXPECT_EQ(Px(100), outer.left);
  EXPECT_EQ(Px(60), outer.top);
  EXPECT_EQ(Px(480), outer.right - outer.left);
  EXPECT_EQ(Px(272), outer.bottom - outer.top);
  EXPECT_EQ(CefRect(100, 60, 480, 272), window_->GetBounds());
  EXPECT_EQ(CefRect(100, 60, 480, 272), window_->GetBoundsInScreen());
  window_->SetPosition(CefPoint(200, 40));
  EXPECT_EQ(Px(200), WindowRect(hwnd_).left);
  EXPECT_EQ(CefPoint(200, 40), window_->GetPosition());
  CefPoint point(10, 20);
  ASSERT_TRUE(view_->ConvertPointToScreen(point));
  EXPECT_EQ(CefPoint(210, 60), point);

  // CenterWindow takes the window's size in DIP.
  window_->CenterWindow(CefSize(640, 400));
  outer = WindowRect(hwnd_);
  EXPECT_EQ(Px(640), outer.right - outer.left);
  EXPECT_EQ(Px(400), outer.bottom - outer.top);
  EXPECT_NEAR((work.left + work.right) / 2, (outer.left + outer.right) / 2, 1);

  // Draggable regions are DIP of the window: a 20 DIP strip across 480.
  window_->SetBounds(CefRect(100, 60, 480, 272));
  window_->SetDraggableRegions({CefDraggableRegion(CefRect(0, 0, 480, 20),
                                                   true)});
  const auto hit = [&](int x, int y) {
    POINT screen = {x, y};
    ClientToScreen(hwnd_, &screen);
    return SendMessageW(hwnd_, WM_NCHITTEST, 0,
                        MAKELPARAM(screen.x, screen.y));
  };
  EXPECT_EQ(HTCAPTION, hit(Px(470), Px(10)));
  EXPECT_EQ(HTCLIENT, hit(Px(470), Px(22)));

  // Moved to a monitor of another DPI, it takes the rectangle Windows
  // suggests, which keeps its size in DIP.
  RECT suggested = {10, 20, 10 + 480 * 2, 20 + 272 * 2};
  SendMessageW(hwnd_, WM_DPICHANGED, MAKEWPARAM(192, 192),
               reinterpret_cast<LPARAM>(&suggested));
  outer = WindowRect(hwnd_);
  EXPECT_EQ(10, outer.left);
  EXPECT_EQ(480 * 2, outer.right - outer.left);
  EXPECT_EQ(272 * 2, outer.bottom - outer.top);
}

TEST_F(ViewsDipInProcess, MinimumSizeAndInitialBoundsAreDip) {
  Open(CefSize(400, 300), CefSize(400, 300), /*frameless=*/false);
  EXPECT_EQ(Px(400), ClientRect(hwnd_).right);
  EXPECT_EQ(Px(300), ClientRect(hwnd_).bottom);
  // Windows keeps the client area at the minimum size in pixels.
  SetWindowPos(hwnd_, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(Px(400), ClientRect(hwnd_).right);
  EXPECT_EQ(Px(300), ClientRect(hwnd_).bottom);
  window_->Close();
  ASSERT_TRUE(client_->WaitFor("WindowDestroyed"));
  client_->events.clear();

  // The initial bounds: the whole window, in DIP screen coordinates.
  Open(CefSize(480, 272), CefSize(), /*frameless=*/true,
       CefRect(100, 50, 500, 300));
  const RECT outer = WindowRect(hwnd_);
  EXPECT_EQ(Px(100), outer.left);
  EXPECT_EQ(Px(50), outer.top);
  EXPECT_EQ(Px(500), outer.right - outer.left);
  EXPECT_EQ(Px(300), outer.bottom - outer.top);
}

// Each case: the checks above in a process that reads that DPI.
class ViewsDipTest : public testing::TestWithParam<DWORD> {};

TEST_P(ViewsDipTest, InAProcessAtTheDpi) {
  qelv_test::ScopedLogPixels log_pixels(GetParam());
  ASSERT_TRUE(log_pixels.ok());
  const std::wstring output = qelv_test::TempFilePath(L"views_dip");
  SetEnvironmentVariableA(kDpiVariable, std::to_string(GetParam()).c_str());
  qelv_test::ChildProcess child;
  const bool started =
      child.Start(L"\"" + ExecutablePath() +
                      L"\" --gtest_filter=ViewsDipInProcess.*",
                  output);
  SetEnvironmentVariableA(kDpiVariable, nullptr);
  ASSERT_TRUE(started);
  const int exit_code = child.Wait(60000);
  if (exit_code == -1)
    child.Kill();
  const std::string text = qelv_test::ReadSharedFile(output);
  DeleteFileW(output.c_str());
  EXPECT_EQ(0, exit_code) << text;
  // Run there, not skipped.
  EXPECT_THAT(text, testing::HasSubstr("[  PASSED  ] 2 tests.")) << text;
}

INSTANTIATE_TEST_SUITE_P(At96And144, ViewsDipTest, testing::Values(96, 144));

}  // namespace

int main(int argc, char** argv) {
  // CEF's subprocess roles first: CefInitialize starts this executable.
  const int exit_code = CefExecuteProcess(
      CefMainArgs(GetModuleHandleW(nullptr)), nullptr, nullptr);
  if (exit_code >= 0)
    return exit_code;
  // DPI aware, as an application that enables CEF's high-DPI support.
  CefEnableHighDPISupport();
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
