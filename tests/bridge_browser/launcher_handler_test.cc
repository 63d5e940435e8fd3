// LauncherHandler with the CEF stand-in started in this process: its
// registry, the calls it passes on for registered windows and its answers
// for a browser whose window it does not know, the window's parking and
// placement, and its end.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cef_testing/browser_controls.h"
#include "include/cef_app.h"
#include "include/cef_client.h"
#include "include/cef_process_message.h"
#include "include/views/cef_browser_view.h"
#include "include/views/cef_window.h"

#include "app/shared/launcher_handler.h"
#include "tests/support/cef_pump.h"
#include "tests/support/in_process_cef.h"

namespace {

using qelv_test::RunFor;
using qelv_test::RunUntil;

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(
    new qelv_test::InProcessCef(L"", LOGSEVERITY_ERROR));

// The client that a window's calls are passed on to: records them and
// answers as told.
class RecordingClient : public CefClient,
                        public CefLifeSpanHandler,
                        public CefLoadHandler {
 public:
  bool before_popup_answer = false;
  bool do_close_answer = false;
  bool message_answer = false;
  std::vector<std::string> calls;

  // CefClient methods:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    calls.push_back("message " + message->GetName().ToString() +
                    (frame && !frame->IsMain() ? " from a sub-frame" : ""));
    return message_answer;
  }

  // CefLifeSpanHandler methods:
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser,
                     CefRefPtr<CefFrame> frame,
                     const CefString& target_url,
                     const CefString& target_frame_name,
                     WindowOpenDisposition target_disposition,
                     bool user_gesture,
                     const CefPopupFeatures& popupFeatures,
                     CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client,
                     CefBrowserSettings& settings,
                     CefRefPtr<CefDictionaryValue>& extra_info,
                     bool* no_javascript_access) override {
    calls.push_back("popup " + target_url.ToString());
    return before_popup_answer;
  }
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    calls.push_back("created");
  }
  bool DoClose(CefRefPtr<CefBrowser> browser) override {
    calls.push_back("do_close");
    return do_close_answer;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    calls.push_back("before_close");
  }

  // CefLoadHandler methods:
  void OnLoadEnd(CefRefPtr<CefBrowser> browser,
                 CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override {
    calls.push_back("load_end");
  }

  bool Saw(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  IMPLEMENT_REFCOUNTING(RecordingClient);
};

CefRefPtr<WindowParams> Params(int x, int y, int width, int height) {
  CefRefPtr<WindowParams> params = new WindowParams();
  params->size = CefSize(width, height);
  params->min_size = CefSize(width, height);
  params->position = CefPoint(x, y);
  params->drag_region = CefDraggableRegion(CefRect(0, 0, width, 20), true);
  return params;
}

bool AskPopup(CefRefPtr<LauncherHandler> handler,
              CefRefPtr<CefBrowser> browser) {
  CefWindowInfo info;
  CefRefPtr<CefClient> client;
  CefBrowserSettings settings;
  CefRefPtr<CefDictionaryValue> extra_info;
  bool no_script_access = false;
  return handler->OnBeforePopup(browser, browser->GetMainFrame(),
                                "https://x.test/", "", WOD_NEW_POPUP, true,
                                CefPopupFeatures(), info, client, settings,
                                extra_info, &no_script_access);
}

TEST(LauncherHandlerTest, RegisteredWindowFromOpenToClose) {
  CefRefPtr<LauncherHandler> handler = new LauncherHandler();
  CefRefPtr<RecordingClient> client = new RecordingClient();
  const int first_id = g_next_window_id;
  int id = -1;
  handler->OpenWindow(client, "about:blank", CefBrowserSettings(),
                      Params(120, 80, 320, 200), id);
  EXPECT_EQ(first_id, id);
  EXPECT_EQ(first_id + 1, g_next_window_id);
  EXPECT_EQ(std::vector<int>{id}, handler->GetWindowIds());

  ASSERT_TRUE(RunUntil([&] { return client->Saw("load_end"); }));
  CefRefPtr<CefBrowser> browser = handler->GetWindowBrowser(id);
  ASSERT_TRUE(browser);
  EXPECT_EQ(id, CefBrowserView::GetForBrowser(browser)->GetID());
  EXPECT_FALSE(handler->GetWindowBrowser(id + 1000));

  // Parked above the screen until its load end; then at its rectangle.
  const HWND hwnd = browser->GetHost()->GetWindowHandle();
  RECT rect = {};
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(120, rect.left);
  EXPECT_EQ(80, rect.top);
  EXPECT_EQ(320, rect.right - rect.left);
  EXPECT_EQ(200, rect.bottom - rect.top);
  EXPECT_TRUE(IsWindowVisible(hwnd));

  // Passed on, with the client's answers.
  EXPECT_FALSE(AskPopup(handler, browser));
  client->before_popup_answer = true;
  EXPECT_TRUE(AskPopup(handler, browser));
  EXPECT_FALSE(handler->OnProcessMessageReceived(
      browser, browser->GetMainFrame(), PID_RENDERER,
      CefProcessMessage::Create("probe")));
  EXPECT_TRUE(client->Saw("message probe"));
  // A sub-frame's message goes on with its frame, which the client judges.
  cef_testing::LoadFrameFromPage(browser->GetMainFrame(), "about:blank");
  std::vector<int64_t> frames;
  ASSERT_TRUE(RunUntil([&] {
    browser->GetFrameIdentifiers(frames);
    return frames.size() == 2;
  }));
  handler->OnProcessMessageReceived(browser, browser->GetFrame(frames[1]),
                                    PID_RENDERER,
                                    CefProcessMessage::Create("probe"));
  EXPECT_TRUE(client->Saw("message probe from a sub-frame"));

  browser->GetHost()->TryCloseBrowser();
  ASSERT_TRUE(RunUntil([&] { return client->Saw("before_close"); }));
  EXPECT_TRUE(client->Saw("do_close"));
  EXPECT_TRUE(handler->GetWindowIds().empty());
  EXPECT_FALSE(handler->GetWindowBrowser(id));
  EXPECT_FALSE(IsWindow(hwnd));
}

// A browser whose view id the registry does not hold: popups cancelled,
// the close let go on as CEF's (a DoClose of true would cancel every close
// of it), messages dropped, nothing passed on.
TEST(LauncherHandlerTest, UnregisteredBrowserIsAnsweredNotPassedOn) {
  CefRefPtr<LauncherHandler> handler = new LauncherHandler();
  CefRefPtr<RecordingClient> client = new RecordingClient();
  int id = -1;
  handler->OpenWindow(client, "about:blank", CefBrowserSettings(),
                      Params(0, 0, 200, 100), id);
  ASSERT_TRUE(RunUntil([&] { return client->Saw("load_end"); }));
  client->calls.clear();

  // The same handler as the client of a window it never registered.
  CefRefPtr<CefBrowserView> view = CefBrowserView::CreateBrowserView(
      handler, "about:blank", CefBrowserSettings(), nullptr, nullptr, nullptr);
  CefWindow::CreateTopLevelWindow(
      new SecondaryWindowDelegate(view, Params(0, 0, 200, 100)));
  CefRefPtr<CefBrowser> stranger = view->GetBrowser();
  ASSERT_TRUE(stranger);
  RunFor(300);  // its first load, unplaced

  EXPECT_EQ(std::vector<int>{id}, handler->GetWindowIds());
  EXPECT_TRUE(AskPopup(handler, stranger));
  EXPECT_FALSE(handler->DoClose(stranger));
  EXPECT_TRUE(handler->OnProcessMessageReceived(
      stranger, stranger->GetMainFrame(), PID_RENDERER,
      CefProcessMessage::Create("probe")));
  EXPECT_TRUE(client->calls.empty()) << testing::PrintToString(client->calls);
  RECT rect = {};
  GetWindowRect(stranger->GetHost()->GetWindowHandle(), &rect);
  EXPECT_EQ(-30000, rect.top);

  // A close of it goes through, window and all; the registered one stays.
  const HWND stranger_window = stranger->GetHost()->GetWindowHandle();
  stranger->GetHost()->CloseBrowser(true);
  EXPECT_TRUE(RunUntil([&] { return !IsWindow(stranger_window); }));
  EXPECT_EQ(std::vector<int>{id}, handler->GetWindowIds());
  handler->GetWindowBrowser(id)->GetHost()->TryCloseBrowser();
  EXPECT_TRUE(RunUntil([&] { return handler->GetWindowIds().empty(); }));
}

}  // namespace
