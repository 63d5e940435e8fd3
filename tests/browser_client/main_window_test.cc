// The main window and the overlay window in the test process: what
// CreateMainWindow and its delegate make, the icons, the first load end when
// the window is already on screen or when it is no page that stays, page
// changes, titles and full screen.

#include <windows.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cef_testing/browser_controls.h"
#include "include/views/cef_browser_view.h"

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/browser_app.h"
#include "app/shared/window_messages.h"
#include "tests/browser_client/client_test_env.h"
#include "tests/support/host_windows.h"

namespace client_test {
namespace {

using qelv_test::WindowRectOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

SIZE IconSize(HICON icon) {
  ICONINFO info = {};
  if (!icon || !GetIconInfo(icon, &info))
    return SIZE{0, 0};
  BITMAP bitmap = {};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap),
             &bitmap);
  if (info.hbmColor)
    DeleteObject(info.hbmColor);
  if (info.hbmMask)
    DeleteObject(info.hbmMask);
  return SIZE{bitmap.bmWidth, bitmap.bmHeight};
}

using MainWindowTest = ClientTest;

TEST_F(MainWindowTest, TheExecutablesIconsAtTheirSizes) {
  ASSERT_TRUE(OpenMainWindow());
  const HWND main = client_->main_hwnd();
  const SIZE big = IconSize(
      reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, ICON_BIG, 0)));
  const SIZE small = IconSize(
      reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, ICON_SMALL, 0)));
  EXPECT_EQ(256, big.cx);
  EXPECT_EQ(256, big.cy);
  EXPECT_EQ(32, small.cx);
  EXPECT_EQ(32, small.cy);
}

TEST_F(MainWindowTest, SizesFromTheSettingsAndTheViewKeptByTheClient) {
  g_app_settings.width = 900;
  g_app_settings.height = 640;
  g_app_settings.min_width = 850;
  g_app_settings.min_height = 600;
  ASSERT_TRUE(OpenMainWindow());
  RECT client = {};
  GetClientRect(client_->main_hwnd(), &client);
  EXPECT_EQ(900, client.right);
  EXPECT_EQ(640, client.bottom);
  ASSERT_TRUE(client_->browser_view());
  EXPECT_TRUE(client_->browser_view()->GetBrowser()->IsSame(g_main_browser));
  // The page's window holds the focus request of the browser view, while
  // the main window is this thread's active window: a window that another
  // test process shows meanwhile may take the activation, and the focus
  // with it.
  if (GetActiveWindow() == client_->main_hwnd())
    EXPECT_EQ(GetWindow(client_->main_hwnd(), GW_CHILD), GetFocus());
}

TEST_F(MainWindowTest, OnScreenAtItsFirstLoadEndItStaysAndNoLoginCheckRuns) {
  SetAnswer("get-login-url", "\"" + PageUrl("/login") + "\"");
  CreateMainWindow(client_.get(), StartUrl(), CefBrowserSettings());
  // The browser exists and the window waits above the screen; someone
  // places it before its page has loaded.
  const HWND main = client_->main_hwnd();
  ASSERT_NE(nullptr, main);
  EXPECT_EQ(-30000, WindowRectOf(main).top);
  SetWindowPos(main, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_TRUE(RunUntil([&] { return g_client == client_.get(); }));
  RunFor(200);
  EXPECT_EQ(10, WindowRectOf(main).left);
  EXPECT_EQ(20, WindowRectOf(main).top);
  EXPECT_THAT(Messages("get-login-url"), IsEmpty());
  EXPECT_THAT(NativeBrowsers(), IsEmpty());

  // Nor later: the check belongs to the first load end only.
  SetWindowPos(main, nullptr, 0, -30000, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  g_main_browser->Reload();
  ASSERT_TRUE(RunUntil([] { return Messages("on-page-changed").size() >= 2; }));
  EXPECT_THAT(Messages("get-login-url"), IsEmpty());
}

// Whether a sub-frame of |browser| has loaded an address with |path|.
bool SubFrameLoaded(CefRefPtr<CefBrowser> browser, const std::string& path) {
  std::vector<int64_t> ids;
  browser->GetFrameIdentifiers(ids);
  for (int64_t id : ids) {
    CefRefPtr<CefFrame> frame = browser->GetFrame(id);
    if (frame && !frame->IsMain() &&
        frame->GetURL().ToString().find(path) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The iframes of the start page end their loads first: the page is there,
// the window placed and the login checked, at its main frame's load end.
TEST_F(MainWindowTest, PlacedAndCheckedAtTheMainFramesLoadEnd) {
  CreateMainWindow(client_.get(), PageUrl("/framed.html"),
                   CefBrowserSettings());
  const HWND main = client_->main_hwnd();
  ASSERT_NE(nullptr, main);
  CefRefPtr<CefBrowser> browser = BrowserOfWindow(main);
  ASSERT_TRUE(browser);
  // One iframe has loaded, the other is still coming.
  ASSERT_TRUE(RunUntil([&] { return SubFrameLoaded(browser, "/fast.html"); }));
  EXPECT_FALSE(SubFrameLoaded(browser, "/slow.html"));
  EXPECT_EQ(nullptr, g_client);
  EXPECT_EQ(-30000, WindowRectOf(main).top);
  EXPECT_THAT(Messages("get-login-url"), IsEmpty());

  ASSERT_TRUE(RunUntil([&] { return g_client == client_.get(); }));
  EXPECT_TRUE(SubFrameLoaded(browser, "/slow.html"));
  EXPECT_NE(-30000, WindowRectOf(main).top);
  EXPECT_EQ(1u, Messages("get-login-url").size());
}

// The main window's first load end may be no page that stays: Chromium's
// error page for a start address that failed, or a load stopped after its
// commit. The window is placed then, so that the launcher can show it and
// have it reloaded; the start-up login check waits for the first page that
// stays, which the reload brings.
TEST_F(MainWindowTest, TheLoginCheckWaitsForTheFirstPageThatStays) {
  struct Road {
    const char* name;
    std::string url;
    bool certificate_error;  // else stopped while an iframe still loads
  };
  const Road roads[] = {
      {"error page", StartUrl(), true},
      {"stopped after commit", PageUrl("/framed.html"), false}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    g_client = nullptr;
    client_ = new LauncherClient();
    ClearMessages();
    SetAnswer("get-login-url", "\"" + PageUrl("/login") + "\"");
    if (road.certificate_error) {
      // Refused by the client: the load fails before its commit.
      cef_testing::SimulateCertificateError("127.0.0.1",
                                            ERR_CERT_AUTHORITY_INVALID);
    }
    CreateMainWindow(client_.get(), road.url, CefBrowserSettings());
    const HWND main = client_->main_hwnd();
    ASSERT_NE(nullptr, main);
    CefRefPtr<CefBrowser> browser = BrowserOfWindow(main);
    ASSERT_TRUE(browser);
    if (!road.certificate_error) {
      ASSERT_TRUE(
          RunUntil([&] { return SubFrameLoaded(browser, "/fast.html"); }));
      browser->StopLoad();
    }
    ASSERT_TRUE(RunUntil([&] { return g_client == client_.get(); }));
    cef_testing::SimulateCertificateError(std::string(), ERR_NONE);
    RunFor(300);
    EXPECT_EQ(road.url, browser->GetMainFrame()->GetURL().ToString());
    EXPECT_NE(-30000, WindowRectOf(main).top);
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_THAT(Messages("get-login-url"), IsEmpty());
    EXPECT_THAT(NativeBrowsers(), IsEmpty());

    // The launcher's reload command brings the page, and the check with it.
    SendMessageW(main, WM_APP_RELOAD, 0, 0);
    ASSERT_TRUE(
        RunUntil([] { return Messages("get-login-url").size() == 1; }, 10000));
    ASSERT_TRUE(RunUntil([] { return NativeBrowsers().size() == 1; }));
    RunFor(200);
    EXPECT_EQ(1u, Messages("get-login-url").size());
    for (CefRefPtr<CefBrowser> open : cef_testing::GetOpenBrowsers())
      open->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(
        RunUntil([] { return cef_testing::GetOpenBrowsers().empty(); }));
  }
}

struct PlacementCase {
  const char* show;
  int left;
  int top;
  int width;
  int height;
  bool centred;  // else at left, top
};

TEST_F(MainWindowTest, PlacedAtItsFirstLoadEndCentredOrAtLeftTop) {
  const PlacementCase cases[] = {
      {"normal", 0, 0, 1280, 720, true},      // all four at their defaults
      {"unknown", 100, 50, 1280, 720, true},  // "unknown" centres whatever
      {"normal", 100, 50, 1280, 720, false},
      {"normal", 0, 0, 900, 720, false},  // one of the four is not default
      {"maximized", 0, 0, 1280, 720, true},
  };
  for (const PlacementCase& c : cases) {
    g_app_settings.show = c.show;
    g_app_settings.left = c.left;
    g_app_settings.top = c.top;
    g_app_settings.width = c.width;
    g_app_settings.height = c.height;
    g_client = nullptr;
    client_ = new LauncherClient();
    ASSERT_TRUE(OpenMainWindow());
    const HWND main = client_->main_hwnd();
    RECT client = {};
    GetClientRect(main, &client);
    const RECT rect = WindowRectOf(main);
    const int x =
        c.centred ? (GetSystemMetrics(SM_CXSCREEN) - client.right) / 2 : c.left;
    const int y =
        c.centred ? (GetSystemMetrics(SM_CYSCREEN) - client.bottom) / 2 : c.top;
    EXPECT_EQ(x, rect.left) << c.show << " " << c.left << " " << c.width;
    EXPECT_EQ(y, rect.top) << c.show << " " << c.left << " " << c.width;
    EXPECT_EQ(c.width, client.right);
    EXPECT_FALSE(IsWindowVisible(main));
    g_main_browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(
        RunUntil([] { return cef_testing::GetOpenBrowsers().empty(); }));
  }
}

TEST_F(MainWindowTest, EveryFinishedLoadIsAPageChange) {
  ASSERT_TRUE(OpenMainWindow());
  cef_testing::NavigateFromPage(g_main_browser, PageUrl("/b.html"), "");
  ASSERT_TRUE(RunUntil([] { return Messages("on-page-changed").size() >= 2; }));
  std::vector<std::string> pages;
  for (const auto& message : Messages("on-page-changed"))
    pages.push_back(message["params"]["url"]);
  EXPECT_THAT(pages, ElementsAre(StartUrl(), PageUrl("/b.html")));
  EXPECT_EQ("event", Messages("on-page-changed")[0]["type"]);
}

TEST_F(MainWindowTest, TitlesAndFullScreenOfItsPage) {
  ASSERT_TRUE(OpenMainWindow());
  const HWND main = client_->main_hwnd();
  wchar_t text[64] = {};
  GetWindowTextW(main, text, 64);
  EXPECT_STREQ(L"Page /main.html", text);

  cef_testing::SetPageTitle(g_main_browser, "\xE2\x98\x85 Store");
  GetWindowTextW(main, text, 64);
  EXPECT_STREQ(L"\x2605 Store", text);
  cef_testing::SetPageTitle(g_main_browser, "");
  EXPECT_EQ(0, GetWindowTextLengthW(main));

  cef_testing::RequestFullscreen(g_main_browser, true);
  RECT rect = WindowRectOf(main);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), rect.right - rect.left);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), rect.bottom - rect.top);
  cef_testing::RequestFullscreen(g_main_browser, false);
  rect = WindowRectOf(main);
  EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), rect.right - rect.left);
}

TEST_F(MainWindowTest, TheOverlayWindowIsABarePopupThatDragsAsAWhole) {
  ASSERT_TRUE(OpenMainWindow());
  CreateMainWindow(client_.get(), "about:blank", CefBrowserSettings());
  const HWND pip = client_->pip_hwnd();
  ASSERT_NE(nullptr, pip);
  ASSERT_NE(client_->main_hwnd(), pip);
  ASSERT_TRUE(client_->pip_browser());
  EXPECT_EQ(pip, client_->pip_browser()->GetHost()->GetWindowHandle());
  EXPECT_EQ(WS_POPUP, GetWindowLongPtrW(pip, GWL_STYLE) & ~WS_CLIPSIBLINGS);
  EXPECT_EQ(0, GetWindowLongPtrW(pip, GWL_EXSTYLE));
  EXPECT_FALSE(IsWindowVisible(pip));
  RECT client = {};
  GetClientRect(pip, &client);
  EXPECT_EQ(480, client.right);
  EXPECT_EQ(272, client.bottom);
  EXPECT_THAT(cef_testing::GetDraggableRegions(pip),
              ElementsAre(CefDraggableRegion(CefRect(0, 0, 480, 272), true)));
  // Its page loads, and it is no popup.
  ASSERT_TRUE(RunUntil([] { return Messages("on-page-changed").size() >= 2; }));
  EXPECT_EQ(nullptr, client_->popup_browser());
}

TEST_F(MainWindowTest, OnlyExactlyAboutBlankMakesTheOverlayWindow) {
  for (const char* url : {"ABOUT:BLANK", ""}) {
    CefRefPtr<LauncherClient> other = new LauncherClient();
    CreateMainWindow(other.get(), url, CefBrowserSettings());
    ASSERT_NE(nullptr, other->main_hwnd()) << url;
    RECT client = {};
    GetClientRect(other->main_hwnd(), &client);
    EXPECT_EQ(1280, client.right) << url;
    EXPECT_EQ(720, client.bottom) << url;
    EXPECT_EQ(nullptr, other->pip_hwnd()) << url;
  }
}

TEST(MainWindowDelegateTest, OverlayAndMainWindowSizesAndFrames) {
  g_app_settings = AppSettings();
  g_app_settings.width = 1000;
  g_app_settings.height = 700;
  g_app_settings.min_width = 800;
  g_app_settings.min_height = 600;
  CefRefPtr<MainWindowDelegate> pip = new MainWindowDelegate(nullptr, true);
  EXPECT_EQ(CefSize(480, 272), pip->GetPreferredSize(nullptr));
  EXPECT_EQ(CefSize(480, 272), pip->GetMinimumSize(nullptr));
  EXPECT_TRUE(pip->IsFrameless(nullptr));
  // Without a browser there is nothing to ask before closing.
  EXPECT_TRUE(pip->CanClose(nullptr));

  CefRefPtr<MainWindowDelegate> main = new MainWindowDelegate(nullptr, false);
  EXPECT_EQ(CefSize(1000, 700), main->GetPreferredSize(nullptr));
  EXPECT_EQ(CefSize(800, 600), main->GetMinimumSize(nullptr));
  EXPECT_TRUE(main->IsFrameless(nullptr));
  g_app_settings.chromed = true;
  EXPECT_FALSE(main->IsFrameless(nullptr));
  g_app_settings = AppSettings();
}

}  // namespace
}  // namespace client_test
