// The modal popup in the test process: the login popup over the disabled
// main window, the code caught in its address, one popup at a time, a
// refused creation, and a popup that outlives the main window's browser.

#include <windows.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cef_testing/browser_controls.h"

#include "app/qelvcef/browser_app.h"
#include "app/qelvcef/client_popups.h"
#include "tests/browser_client/client_test_env.h"

namespace client_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

const std::string kCode = "c0de5c0de5c0de5c0de5c0de5c0de5AB";

// Wine keeps WS_CLIPSIBLINGS on top-level windows whatever is set.
LONG_PTR StyleOf(HWND window) {
  return GetWindowLongPtrW(window, GWL_STYLE) | WS_CLIPSIBLINGS;
}

class LoginPopupTest : public ClientTest {
 protected:
  // The main window with the login popup that its first load end opened.
  ::testing::AssertionResult OpenWithLoginPopup() {
    SetAnswer("get-login-url", "\"" + PageUrl("/login?state=1") + "\"");
    if (!OpenMainWindow())
      return ::testing::AssertionFailure() << "no main window";
    if (!RunUntil([&] { return client_->popup_browser() != nullptr; }))
      return ::testing::AssertionFailure() << "no popup";
    popup_ = client_->popup_browser();
    // Its page has loaded (a navigation before that would replace it).
    if (!RunUntil([&] {
          return popup_->GetMainFrame()->GetURL().ToString() ==
                     PageUrl("/login?state=1") &&
                 !popup_->IsLoading();
        })) {
      return ::testing::AssertionFailure() << "the login page did not load";
    }
    return ::testing::AssertionSuccess();
  }

  HWND popup_window() const { return popup_->GetHost()->GetWindowHandle(); }

  CefRefPtr<CefBrowser> popup_;
};

TEST_F(LoginPopupTest, CentredByDpiOverTheDisabledMainWindow) {
  ASSERT_TRUE(OpenWithLoginPopup());
  ASSERT_THAT(NativeBrowsers(), SizeIs(1));
  const CefRect expected =
      LoginPopupRect(GetScreenDpi(), GetSystemMetrics(SM_CXSCREEN),
                     GetSystemMetrics(SM_CYSCREEN));
  RECT rect = {};
  GetWindowRect(popup_window(), &rect);
  EXPECT_EQ(expected, CefRect(rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top));
  // No sizing border, no minimise or maximise box; its own top-level window.
  EXPECT_EQ(0x16C80000, StyleOf(popup_window()));
  EXPECT_EQ(nullptr, GetWindow(popup_window(), GW_OWNER));
  EXPECT_FALSE(IsWindowEnabled(client_->main_hwnd()));
  const auto asked = Messages("get-login-url");
  ASSERT_THAT(asked, SizeIs(1));
  EXPECT_EQ(true, asked[0]["params"]["starting-up"]);
  EXPECT_THAT(Messages("popup-closed"), IsEmpty());

  // Its title is its window's text.
  wchar_t text[64] = {};
  GetWindowTextW(popup_window(), text, 64);
  EXPECT_STREQ(L"Page /login?state=1", text);
  // A page of the popup that goes full screen takes the main window there.
  cef_testing::RequestFullscreen(popup_, true);
  RECT main = {};
  GetWindowRect(client_->main_hwnd(), &main);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), main.right - main.left);
  GetWindowRect(popup_window(), &rect);
  EXPECT_EQ(expected.width, rect.right - rect.left);
}

TEST_F(LoginPopupTest, TheCodeGoesToTheServiceAndThePopupCloses) {
  ASSERT_TRUE(OpenWithLoginPopup());
  // 31 characters: nothing.
  cef_testing::NavigateFromPage(popup_, PageUrl("/cb?code=" + kCode.substr(1)),
                                "");
  ASSERT_TRUE(RunUntil([&] {
    return popup_->GetMainFrame()->GetURL().ToString().find("/cb?") !=
           std::string::npos;
  }));
  RunFor(200);
  EXPECT_THAT(Messages("set-auth-code"), IsEmpty());
  EXPECT_FALSE(IsWindowEnabled(client_->main_hwnd()));

  const std::string last = PageUrl("/cb?x=1&code=" + kCode + "Z");
  cef_testing::NavigateFromPage(popup_, last, "");
  ASSERT_TRUE(RunUntil([&] { return NativeBrowsers().empty(); }));
  const auto codes = Messages("set-auth-code");
  ASSERT_THAT(codes, SizeIs(1));
  EXPECT_EQ(kCode, codes[0]["params"]["code"]);
  EXPECT_EQ("event", codes[0]["type"]);
  const auto closed = Messages("popup-closed");
  ASSERT_THAT(closed, SizeIs(1));
  EXPECT_EQ(last, closed[0]["params"]["url"]);
  EXPECT_TRUE(IsWindowEnabled(client_->main_hwnd()));
  EXPECT_EQ(nullptr, client_->popup_browser());
}

TEST_F(LoginPopupTest, ClosingItEnablesTheMainWindow) {
  ASSERT_TRUE(OpenWithLoginPopup());
  client_->ClosePopupWindow();
  ASSERT_TRUE(RunUntil([&] { return client_->popup_browser() == nullptr; }));
  EXPECT_TRUE(IsWindowEnabled(client_->main_hwnd()));
  const auto closed = Messages("popup-closed");
  ASSERT_THAT(closed, SizeIs(1));
  EXPECT_EQ(PageUrl("/login?state=1"), closed[0]["params"]["url"]);
  // Without a popup there is nothing to close.
  client_->ClosePopupWindow();
  RunFor(100);
  EXPECT_TRUE(IsWindowEnabled(client_->main_hwnd()));
}

TEST_F(LoginPopupTest, ASecondLoginPopupWhileOneIsOpenIsNotOpened) {
  ASSERT_TRUE(OpenWithLoginPopup());
  RECT before = {};
  GetWindowRect(popup_window(), &before);
  // The launcher's command 0x8001, twice.
  OpenLoginPopup();
  OpenLoginPopup();
  RunFor(500);
  EXPECT_THAT(NativeBrowsers(), SizeIs(1));
  EXPECT_TRUE(client_->popup_browser()->IsSame(popup_));
  RECT after = {};
  GetWindowRect(popup_window(), &after);
  EXPECT_TRUE(EqualRect(&before, &after));
  // The one that is open still answers to its code.
  cef_testing::NavigateFromPage(popup_, PageUrl("/cb?code=" + kCode), "");
  ASSERT_TRUE(RunUntil([&] { return NativeBrowsers().empty(); }));
  EXPECT_TRUE(IsWindowEnabled(client_->main_hwnd()));
}

TEST_F(LoginPopupTest, OnePopupEvenWhenAskedTwiceBeforeItExists) {
  ASSERT_TRUE(OpenMainWindow());
  SetAnswer("get-login-url", "\"" + PageUrl("/login") + "\"");
  // Both asked before CEF has made the first one.
  OpenLoginPopup();
  OpenLoginPopup();
  ASSERT_TRUE(RunUntil([&] { return client_->popup_browser() != nullptr; }));
  RunFor(500);
  EXPECT_THAT(NativeBrowsers(), SizeIs(1));
  client_->ClosePopupWindow();
  ASSERT_TRUE(RunUntil([&] { return NativeBrowsers().empty(); }));
  EXPECT_TRUE(IsWindowEnabled(client_->main_hwnd()));
}

TEST_F(LoginPopupTest, ARefusedCreationLeavesTheMainWindowEnabled) {
  ASSERT_TRUE(OpenMainWindow());
  SetAnswer("get-login-url", "\"" + PageUrl("/login") + "\"");
  cef_testing::RefuseBrowserCreations(1);
  OpenLoginPopup();
  RunFor(300);
  EXPECT_THAT(NativeBrowsers(), IsEmpty());
  EXPECT_EQ(nullptr, client_->popup_browser());
  EXPECT_TRUE(IsWindowEnabled(client_->main_hwnd()));
  // The next one opens.
  OpenLoginPopup();
  ASSERT_TRUE(RunUntil([&] { return client_->popup_browser() != nullptr; }));
  EXPECT_FALSE(IsWindowEnabled(client_->main_hwnd()));
}

TEST_F(LoginPopupTest, LoginPopupOnlyAfterTheFirstLoadEndAndWithAnAddress) {
  OpenLoginPopup();  // no client yet
  ASSERT_TRUE(OpenMainWindow());
  OpenLoginPopup();  // the service has no login address
  RunFor(300);
  EXPECT_THAT(NativeBrowsers(), IsEmpty());
  const auto asked = Messages("get-login-url");
  ASSERT_THAT(asked, SizeIs(3));
  EXPECT_EQ(false, asked[0]["params"]["starting-up"]);
  EXPECT_EQ(true, asked[1]["params"]["starting-up"]);
  EXPECT_EQ(false, asked[2]["params"]["starting-up"]);
}

TEST_F(LoginPopupTest, APagesPopupMayBeResizable) {
  ASSERT_TRUE(OpenMainWindow());
  client_->OpenPopupWindow(g_main_browser, 10, 20, 640, 480, PageUrl("/p"),
                           false);
  ASSERT_TRUE(RunUntil([&] { return client_->popup_browser() != nullptr; }));
  const HWND window = client_->popup_browser()->GetHost()->GetWindowHandle();
  EXPECT_EQ(0x16CF0000, StyleOf(window));
  RECT rect = {};
  GetWindowRect(window, &rect);
  EXPECT_EQ(10, rect.left);
  EXPECT_EQ(20, rect.top);
  EXPECT_EQ(640, rect.right - rect.left);
}

TEST_F(LoginPopupTest, APagesPopupAtAboutBlankIsThePopupNotTheOverlay) {
  ASSERT_TRUE(OpenMainWindow());
  client_->OpenPopupWindow(g_main_browser, 10, 20, 640, 480, "about:blank",
                           true);
  ASSERT_TRUE(RunUntil([&] { return client_->popup_browser() != nullptr; }));
  EXPECT_EQ(nullptr, client_->pip_browser());
  EXPECT_FALSE(IsWindowEnabled(client_->main_hwnd()));
  // Its address is there once it has loaded.
  ASSERT_TRUE(RunUntil([&] {
    return client_->popup_browser()->GetMainFrame()->GetURL() == "about:blank";
  }));
  client_->ClosePopupWindow();
  ASSERT_TRUE(RunUntil([&] { return client_->popup_browser() == nullptr; }));
  EXPECT_TRUE(IsWindowEnabled(client_->main_hwnd()));
  // After the start-up one (no login address), the popup's own.
  const auto closed = Messages("popup-closed");
  ASSERT_THAT(closed, SizeIs(2));
  EXPECT_EQ("about:blank", closed[1]["params"]["url"]);
}

TEST_F(LoginPopupTest, APopupThatOutlivesTheMainBrowser) {
  ASSERT_TRUE(OpenWithLoginPopup());
  // The main window's browser goes first; the popup keeps the loop going.
  g_main_browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunUntil([] { return g_main_browser == nullptr; }));
  EXPECT_EQ(client_.get(), g_client);
  ASSERT_THAT(cef_testing::GetOpenBrowsers(), SizeIs(1));
  RunFor(100);
  EXPECT_EQ(0, QuitRequests());

  // Its page still loads; its code still goes to the service.
  cef_testing::NavigateFromPage(popup_, PageUrl("/cb?code=" + kCode), "");
  ASSERT_TRUE(RunUntil([] { return !Messages("set-auth-code").empty(); }));
  ASSERT_TRUE(RunUntil([] { return cef_testing::GetOpenBrowsers().empty(); }));
  // The last browser has gone: the loop ends.
  EXPECT_EQ(1, QuitRequests());
  // Without a main page to tell, the popup stays recorded, as it was.
  EXPECT_THAT(Messages("popup-closed"), IsEmpty());

  // Later callbacks read the closed popup, which has no frame any more.
  CreateMainWindow(client_.get(), "about:blank", CefBrowserSettings());
  ASSERT_TRUE(RunUntil([] {
    return !Messages("on-page-changed").empty() &&
           Messages("on-page-changed").back()["params"]["url"] == "about:blank";
  }));
  OpenLoginPopup();
  client_->ClosePopupWindow();
  RunFor(200);
}

}  // namespace
}  // namespace client_test
