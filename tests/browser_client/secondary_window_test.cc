// The numbered secondary windows in the test process, opened the way a
// page's open_window opens them: framed only when asked, never smaller than
// asked, and put back at their rectangle at any load end that finds them
// above the screen.

#include <windows.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cef_testing/browser_controls.h"

#include "app/qelvcef/app_settings.h"
#include "tests/browser_client/client_test_env.h"
#include "tests/support/host_windows.h"

namespace client_test {
namespace {

using qelv_test::WindowRectOf;
using ::testing::ElementsAre;

class SecondaryWindowTest : public ClientTest {
 protected:
  // Opens a window on the page |path|, as the newest; returns its id.
  int OpenWindow(int x,
                 int y,
                 int width,
                 int height,
                 const std::string& path,
                 bool chromed) {
    client_->OpenSecondaryWindow(x, y, width, height, PageUrl(path), chromed);
    return client_->last_window_id();
  }

  // The browser of window |id| once its page |path| has loaded |loads|
  // times (the page change is reported after the load end); null when it
  // has not.
  CefRefPtr<CefBrowser> LoadedWindow(int id,
                                     const std::string& path,
                                     size_t loads = 1) {
    const bool loaded = RunUntil([&] {
      size_t seen = 0;
      for (const auto& message : Messages("on-page-changed"))
        seen += message["params"]["url"] == PageUrl(path);
      return seen >= loads;
    });
    return loaded ? client_->launcher_handler()->GetWindowBrowser(id) : nullptr;
  }

  static RECT ClientRectOf(HWND window) {
    RECT rect = {};
    GetClientRect(window, &rect);
    return rect;
  }
};

struct FrameCase {
  bool chromed;
  LONG_PTR set;      // style bits the window has
  LONG_PTR cleared;  // and those it has not
};

TEST_F(SecondaryWindowTest, FramedOnlyWhenAskedAndNeverSmallerThanAsked) {
  ASSERT_TRUE(OpenMainWindow());
  const FrameCase cases[] = {
      {false, WS_POPUP, WS_CAPTION | WS_THICKFRAME},
      {true, WS_CAPTION | WS_THICKFRAME, WS_POPUP},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.chromed ? "chromed" : "frameless");
    const std::string path = c.chromed ? "/framed" : "/bare";
    CefRefPtr<CefBrowser> browser =
        LoadedWindow(OpenWindow(200, 150, 400, 300, path, c.chromed), path);
    ASSERT_TRUE(browser);
    const HWND window = browser->GetHost()->GetWindowHandle();
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_EQ(c.set, style & c.set);
    EXPECT_EQ(0, style & c.cleared);
    // Either way the top strip across its opening width drags it.
    EXPECT_THAT(cef_testing::GetDraggableRegions(window),
                ElementsAre(CefDraggableRegion(CefRect(0, 0, 400, 20), true)));

    // Its client area is the requested size, which is also the smallest
    // the system lets the user drag it to; larger is allowed.
    EXPECT_EQ(400, ClientRectOf(window).right);
    EXPECT_EQ(300, ClientRectOf(window).bottom);
    const RECT outer = WindowRectOf(window);
    MINMAXINFO limits = {};
    SendMessageW(window, WM_GETMINMAXINFO, 0,
                 reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(outer.right - outer.left, limits.ptMinTrackSize.x);
    EXPECT_EQ(outer.bottom - outer.top, limits.ptMinTrackSize.y);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + 100,
                 outer.bottom - outer.top + 50,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(500, ClientRectOf(window).right);
    EXPECT_EQ(350, ClientRectOf(window).bottom);
  }
}

TEST_F(SecondaryWindowTest, AboveTheScreenAtAnyLoadEndItIsPlacedAgain) {
  g_app_settings.left = 30;
  g_app_settings.top = 40;
  ASSERT_TRUE(OpenMainWindow());
  // Both asked for above the screen, the second before the first has
  // loaded: the first is put at its rectangle, the newest beside the main
  // window's configured rectangle instead.
  const int older_id = OpenWindow(200, -100, 320, 240, "/older", false);
  const int newest_id = OpenWindow(300, -50, 320, 240, "/newest", false);
  CefRefPtr<CefBrowser> older = LoadedWindow(older_id, "/older");
  CefRefPtr<CefBrowser> newest = LoadedWindow(newest_id, "/newest");
  ASSERT_TRUE(older);
  ASSERT_TRUE(newest);
  const HWND window = older->GetHost()->GetWindowHandle();
  EXPECT_EQ(200, WindowRectOf(window).left);
  EXPECT_EQ(-100, WindowRectOf(window).top);
  EXPECT_TRUE(IsWindowVisible(window));
  const HWND newest_window = newest->GetHost()->GetWindowHandle();
  EXPECT_EQ(30 + g_app_settings.width, WindowRectOf(newest_window).left);
  EXPECT_EQ(40, WindowRectOf(newest_window).top);

  // Dragged further up, enlarged and hidden: its next load end, and the
  // one after, put it back at its rectangle and show it.
  for (size_t load = 2; load <= 3; ++load) {
    SCOPED_TRACE(load);
    SetWindowPos(window, nullptr, 700, -600, 500, 400,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window, SW_HIDE);
    older->Reload();
    ASSERT_TRUE(LoadedWindow(older_id, "/older", load));
    const RECT rect = WindowRectOf(window);
    EXPECT_EQ(200, rect.left);
    EXPECT_EQ(-100, rect.top);
    EXPECT_EQ(320, rect.right - rect.left);
    EXPECT_EQ(240, rect.bottom - rect.top);
    EXPECT_TRUE(IsWindowVisible(window));
  }
  // The one on screen stays where it is at its own later load ends.
  newest->Reload();
  ASSERT_TRUE(LoadedWindow(newest_id, "/newest", 2));
  EXPECT_EQ(30 + g_app_settings.width, WindowRectOf(newest_window).left);
}

}  // namespace
}  // namespace client_test
