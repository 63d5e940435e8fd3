// The client at the host's end, in the test process: every browser closes
// before CefShutdown, unheard by the launcher service, whichever are open or
// on their way; a browser that never closes ends the wait, logged; and the
// client lets go of every browser and window that it holds, so that it
// goes, registry and all, once CEF has let go of the browsers that used it.

#include <windows.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "cef_testing/browser_controls.h"

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/browser_app.h"
#include "app/qelvcef/pip_overlay.h"
#include "app/shared/client_manager.h"
#include "win/scoped_handle.h"
#include "tests/browser_client/client_test_env.h"
#include "tests/support/host_windows.h"
#include "tests/support/process_util.h"

namespace client_test {
namespace {

// A browser list of the test's own in place of RunMain's, with a client
// made while it is there, so that the shutdown ends nothing else in this
// process.
class ClientShutdownTest : public ClientTest {
 public:
  LauncherClient* client() { return client_.get(); }
  using ClientTest::OpenMainWindow;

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

 public:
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

// This executable's CEF log (client_test_env.cc).
std::string ReadLog() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return qelv_test::ReadSharedFile(std::wstring(temp) +
                                   L"browser_client_test.log");
}

std::vector<HWND> ViewsWindows() {
  return qelv_test::TopLevelWindowsOf(GetCurrentProcessId(),
                                      L"Chrome_WidgetWin_1");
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

// What each road may leave open at the end. The host closes every one
// before CefShutdown: none is left for CefShutdown to destroy (which a debug
// CEF stops at), nothing of CEF's stays held, nothing calls the launcher
// service, and the client goes.
struct OpenAtTheEnd {
  const char* name;
  void (*open)(ClientShutdownTest* test);
};

class ClientEndTest : public ClientShutdownTest,
                      public ::testing::WithParamInterface<OpenAtTheEnd> {};

TEST_P(ClientEndTest, EveryBrowserClosesUnheardBeforeCefShutdown) {
  const std::vector<HWND> windows_before = ViewsWindows();
  GetParam().open(this);
  RunFor(300);  // the pages' first loads, reported to the service
  ClearMessages();

  ASSERT_TRUE(manager_->CloseAllBrowsers(10000));
  EXPECT_TRUE(cef_testing::GetOpenBrowsers().empty());
  // Nothing of CEF's stays with the host: CEF lets go of the client when it
  // is done with its browsers, which may be inside CefShutdown, and a
  // browser, view or window of CEF's let go of then stops CEF.
  EXPECT_FALSE(client_->browser_view());
  EXPECT_FALSE(client_->popup_browser());
  EXPECT_FALSE(client_->pip_browser());
  EXPECT_FALSE(g_main_browser);
  EXPECT_EQ(windows_before.size(), ViewsWindows().size());
  EXPECT_TRUE(Messages().empty()) << Messages().front().dump();
  // Nothing was left waiting that opens later.
  RunFor(300);
  EXPECT_TRUE(cef_testing::GetOpenBrowsers().empty());
  EXPECT_TRUE(ClientGoes());
}

INSTANTIATE_TEST_SUITE_P(
    Roads,
    ClientEndTest,
    ::testing::Values(
        OpenAtTheEnd{"MainWindowAndLoginPopup",
                     [](ClientShutdownTest* test) {
                       ASSERT_TRUE(test->OpenWithLoginPopup());
                     }},
        OpenAtTheEnd{"SecondaryWindow",
                     [](ClientShutdownTest* test) {
                       ASSERT_TRUE(test->OpenMainWindow());
                       test->client()->OpenSecondaryWindow(
                           10, 10, 300, 200, PageUrl("/w.html"), false);
                       ASSERT_TRUE(RunUntil([] {
                         return cef_testing::GetOpenBrowsers().size() == 2;
                       }));
                     }},
        OpenAtTheEnd{"Overlay",
                     [](ClientShutdownTest* test) {
                       ASSERT_TRUE(test->OpenMainWindow());
                       CreateMainWindow(test->client(), "about:blank",
                                        CefBrowserSettings());
                       ASSERT_TRUE(RunUntil([] {
                         return cef_testing::GetOpenBrowsers().size() == 2;
                       }));
                     }},
        // Asked for, not made yet when the end begins.
        OpenAtTheEnd{"PopupOnItsWay",
                     [](ClientShutdownTest* test) {
                       ASSERT_TRUE(test->OpenMainWindow());
                       test->client()->OpenCenteredPopup(g_main_browser,
                                                         PageUrl("/login"));
                     }}),
    [](const ::testing::TestParamInfo<OpenAtTheEnd>& info) {
      return std::string(info.param.name);
    });

// A browser whose close never ends (a page that never lets go) holds the
// end only so long: the wait ends, and says how many stayed open.
TEST_F(ClientShutdownTest, ABrowserThatNeverClosesEndsTheWaitLogged) {
  ASSERT_TRUE(OpenMainWindow());
  CefRefPtr<CefBrowser> main_browser = g_main_browser;
  cef_testing::HoldBrowserClose(main_browser, true);
  const size_t logged_before = ReadLog().size();
  const ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(manager_->CloseAllBrowsers(500));
  const ULONGLONG waited = GetTickCount64() - start;
  EXPECT_GE(waited, 450u);
  EXPECT_LT(waited, 5000u);
  const std::string logged = ReadLog().substr(logged_before);
  EXPECT_NE(std::string::npos, logged.find(":ERROR:")) << logged;
  EXPECT_NE(std::string::npos, logged.find("1 browser(s) still open"))
      << logged;

  cef_testing::HoldBrowserClose(main_browser, false);
  main_browser = nullptr;
  ASSERT_TRUE(RunUntil([] { return cef_testing::GetOpenBrowsers().empty(); }));
  EXPECT_TRUE(ClientGoes());
}

// The host's own tasks still queued when it begins to end (CefShutdown runs
// them, as CEF does) do nothing: the overlay's placement leaves its window
// where it is.
TEST_F(ClientShutdownTest, QueuedHostTasksDoNothingOnceTheHostEnds) {
  ASSERT_TRUE(OpenMainWindow());
  // The overlay shown over an active hook: its window is wanted.
  const HWND overlay =
      CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 5, 5, 100, 100, nullptr,
                      nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(nullptr, overlay);
  ScopedHandle hook(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  g_pip_hook_active_event = hook.Get();
  g_pip_handle = 1;
  g_app_settings.pip_fullscreen = true;
  client_->set_pip_hwnd(overlay);
  ShowPipWindow(true);
  SetWindowPos(overlay, HWND_NOTOPMOST, 5, 5, 0, 0, SWP_NOSIZE);

  CefPostTask(TID_UI, new PipPlacementTask(overlay));
  BeginShutdown();
  RunFor(200);
  RECT rect = {};
  GetWindowRect(overlay, &rect);
  EXPECT_EQ(5, rect.left);
  EXPECT_EQ(5, rect.top);

  HidePipWindow();
  client_->set_pip_hwnd(nullptr);
  g_app_settings.pip_fullscreen = false;
  g_pip_handle = 0;
  g_pip_hook_active_event = nullptr;
  DestroyWindow(overlay);
}

}  // namespace
}  // namespace client_test
