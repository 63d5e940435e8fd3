// The client at the host's shutdown, in the test process: it lets go of
// every browser and window that it holds, so that it goes, registry and
// all, once CEF has let go of the browsers that used it.

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "cef_testing/browser_controls.h"

#include "app/qelvcef/pip_overlay.h"
#include "app/shared/client_manager.h"
#include "tests/browser_client/client_test_env.h"
#include "tests/support/host_windows.h"

namespace client_test {
namespace {

// A browser list of the test's own in place of RunMain's, with a client
// made while it is there, so that the shutdown ends nothing else in this
// process.
class ClientShutdownTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    client_ = nullptr;  // the fixture's, which observes the other list
    manager_ = std::make_unique<ClientManager>();
    client_ = new LauncherClient();
  }
  void TearDown() override {
    manager_.reset();
    g_manager = saved_manager_;
    ClientTest::TearDown();
  }

  // The host begins to shut down, as RunMain does before CefShutdown.
  void BeginShutdown() {
    // The client's destructor closes the overlay's handle semaphores: that
    // is how it is seen to have gone.
    g_pip_handle_sema.Reset(CreateSemaphoreW(nullptr, 1, 1, nullptr));
    manager_->BeginShutdown();
  }
  // The test lets go of its client, which must then go.
  ::testing::AssertionResult ClientGoes() {
    client_ = nullptr;
    if (RunUntil([] { return !g_pip_handle_sema.IsValid(); }, 2000))
      return ::testing::AssertionSuccess();
    g_pip_handle_sema.Reset();
    return ::testing::AssertionFailure() << "the client is still there";
  }
  // The login popup over the main window.
  ::testing::AssertionResult OpenWithLoginPopup() {
    SetAnswer("get-login-url", "\"" + PageUrl("/login") + "\"");
    if (!OpenMainWindow())
      return ::testing::AssertionFailure() << "no main window";
    if (!RunUntil([&] { return client_->popup_browser() != nullptr; }))
      return ::testing::AssertionFailure() << "no popup";
    return ::testing::AssertionSuccess();
  }

  ClientManager* const saved_manager_ = g_manager;
  std::unique_ptr<ClientManager> manager_;
};

std::vector<HWND> ViewsWindows() {
  return qelv_test::TopLevelWindowsOf(GetCurrentProcessId(),
                                      L"Chrome_WidgetWin_1");
}

TEST_F(ClientShutdownTest, AWindowWhoseBrowserNeverCame) {
  const std::vector<HWND> before = ViewsWindows();
  cef_testing::SetBrowserViewCreationDelay(60000);
  client_->OpenSecondaryWindow(10, 10, 300, 200, PageUrl("/w.html"), false);
  cef_testing::SetBrowserViewCreationDelay(0);
  // The window closes before its browser comes: no browser ever will, and
  // its entry stays registered.
  for (HWND window : ViewsWindows()) {
    if (std::find(before.begin(), before.end(), window) == before.end())
      SendMessageW(window, WM_CLOSE, 0, 0);
  }
  ASSERT_EQ(before.size(), ViewsWindows().size());
  ASSERT_EQ(1u, client_->launcher_handler()->GetWindowIds().size());

  BeginShutdown();
  EXPECT_TRUE(ClientGoes());
}

TEST_F(ClientShutdownTest, APopupRecordedAfterItsClose) {
  ASSERT_TRUE(OpenWithLoginPopup());
  // The main browser goes first, then the popup, which no main page hears
  // of: it stays recorded.
  g_main_browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunUntil([] { return g_main_browser == nullptr; }));
  client_->popup_browser()->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunUntil([] { return cef_testing::GetOpenBrowsers().empty(); }));
  ASSERT_TRUE(client_->popup_browser());

  BeginShutdown();
  EXPECT_TRUE(ClientGoes());
}

// The browsers that CefShutdown then destroys close unheard: nothing to the
// launcher service, and no quit of a loop that has ended already (CEF
// allows none while it shuts down).
TEST_F(ClientShutdownTest, BrowsersStillOpenCloseUnheard) {
  ASSERT_TRUE(OpenWithLoginPopup());
  RunFor(300);  // the popup's first load, reported to the service
  ClearMessages();

  BeginShutdown();
  for (CefRefPtr<CefBrowser> browser : cef_testing::GetOpenBrowsers())
    browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunUntil([] { return cef_testing::GetOpenBrowsers().empty(); }));
  EXPECT_EQ(0, QuitRequests());
  EXPECT_TRUE(Messages().empty()) << Messages().front().dump();
  EXPECT_TRUE(ClientGoes());
}

}  // namespace
}  // namespace client_test
