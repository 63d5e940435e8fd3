// Windows of the CEF stand-in's browsers: Views windows with their browser
// views, popups made with CefBrowserHost::CreateBrowser, their real HWNDs,
// sizes and styles, the close sequence, draggable regions and the context
// menu.

#include <windows.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cef_testing/browser_controls.h"
#include "cef_testing/function_task.h"
#include "include/cef_task.h"
#include "include/views/cef_browser_view.h"
#include "include/views/cef_window.h"
#include "tests/cef_browser/browser_test_util.h"
#include "tests/cef_browser/views_window_fixture.h"

using browser_test::ClientRect;
using browser_test::RecordingClient;
using browser_test::RunUntil;
using browser_test::TestWindowDelegate;
using browser_test::ViewsWindowTest;
using browser_test::WindowRect;
using testing::ElementsAre;

namespace {

std::wstring ClassOf(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return name;
}

LPARAM ScreenPoint(HWND window, int x, int y) {
  POINT point = {x, y};
  ClientToScreen(window, &point);
  return MAKELPARAM(point.x, point.y);
}

using cef_testing::FunctionTask;

TEST_F(ViewsWindowTest, AViewsWindowIsATopLevelWindowAroundThePageWindow) {
  Open(CefSize(640, 480), CefSize(400, 300), false);
  CefRefPtr<CefBrowser> browser = view_->GetBrowser();
  ASSERT_TRUE(browser);

  // CEF's order: the window exists, then its browser.
  EXPECT_EQ("WindowCreated", client_->events[0]);
  EXPECT_EQ("AfterCreated", client_->events[1]);

  ASSERT_TRUE(IsWindow(hwnd_));
  EXPECT_EQ(hwnd_, GetAncestor(hwnd_, GA_ROOT));
  EXPECT_EQ(L"Chrome_WidgetWin_1", ClassOf(hwnd_));
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  EXPECT_EQ(WS_CAPTION, style & WS_CAPTION);
  EXPECT_EQ(WS_THICKFRAME, style & WS_THICKFRAME);
  EXPECT_EQ(0, style & WS_POPUP);

  // The preferred size is the client area's; the window is centred on the
  // work area.
  const RECT client = ClientRect(hwnd_);
  EXPECT_EQ(640, client.right);
  EXPECT_EQ(480, client.bottom);
  RECT work = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const RECT outer = WindowRect(hwnd_);
  EXPECT_NEAR((work.left + work.right) / 2, (outer.left + outer.right) / 2, 1);
  EXPECT_NEAR((work.top + work.bottom) / 2, (outer.top + outer.bottom) / 2, 1);

  // The browser's window is the Views window; its page window is the first
  // child and fills the client area.
  EXPECT_EQ(hwnd_, browser->GetHost()->GetWindowHandle());
  EXPECT_TRUE(browser->GetHost()->HasView());
  const cef_testing::BrowserWindows windows =
      cef_testing::FindBrowserWindows(browser);
  EXPECT_EQ(hwnd_, windows.window);
  EXPECT_EQ(windows.page, GetWindow(hwnd_, GW_CHILD));
  EXPECT_EQ(L"Chrome_RenderWidgetHostHWND", ClassOf(windows.page));
  const RECT page = ClientRect(windows.page);
  EXPECT_EQ(640, page.right);
  EXPECT_EQ(480, page.bottom);
  EXPECT_TRUE(CefBrowserView::GetForBrowser(browser)->IsSame(view_.get()));
  EXPECT_EQ(hwnd_, view_->GetWindow()->GetWindowHandle());
  EXPECT_TRUE(cef_testing::GetBrowserForWindow(windows.page)->IsSame(browser));

  // The minimum size holds against moves of the window's own code.
  MINMAXINFO limits = {};
  SendMessageW(hwnd_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  SetWindowPos(hwnd_, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  const RECT shrunk = ClientRect(hwnd_);
  EXPECT_EQ(400, shrunk.right);
  EXPECT_EQ(300, shrunk.bottom);
  EXPECT_EQ(limits.ptMinTrackSize.x,
            WindowRect(hwnd_).right - WindowRect(hwnd_).left);
  // ... and the page follows the client area.
  EXPECT_EQ(400, ClientRect(windows.page).right);

  // Title and full screen.
  window_->SetTitle("Views title");
  EXPECT_EQ("Views title", window_->GetTitle().ToString());
  const RECT before = WindowRect(hwnd_);
  window_->SetFullscreen(true);
  EXPECT_TRUE(window_->IsFullscreen());
  const RECT full = WindowRect(hwnd_);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), full.right - full.left);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), full.bottom - full.top);
  window_->SetFullscreen(false);
  EXPECT_FALSE(window_->IsFullscreen());
  const RECT after = WindowRect(hwnd_);
  EXPECT_EQ(before.left, after.left);
  EXPECT_EQ(before.right - before.left, after.right - after.left);
}

TEST_F(ViewsWindowTest, AFramelessWindowAtItsInitialBounds) {
  Open(CefSize(480, 272), CefSize(480, 272), true, CefRect(100, 50, 500, 300));
  const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  EXPECT_EQ(WS_POPUP, style & WS_POPUP);
  EXPECT_EQ(0, style & WS_CAPTION);
  const RECT outer = WindowRect(hwnd_);
  EXPECT_EQ(100, outer.left);
  EXPECT_EQ(50, outer.top);
  EXPECT_EQ(500, outer.right - outer.left);
  EXPECT_EQ(300, outer.bottom - outer.top);
  // Without a frame the client area is the whole window.
  EXPECT_EQ(500, ClientRect(hwnd_).right);
}

// The host parks its Views windows from OnWindowCreated: 30,000 pixels
// above the screen, shown once so that they are laid out, hidden at once.
// It also reaches the browser's client there, through the view.
class ParkingWindowDelegate : public TestWindowDelegate {
 public:
  ParkingWindowDelegate(CefRefPtr<RecordingClient> log,
                        CefRefPtr<CefBrowserView> view,
                        const CefSize& preferred)
      : TestWindowDelegate(log, view, preferred, CefSize(), false),
        view_(view) {
    show_on_create = false;
  }

  HWND parked = nullptr;
  CefRefPtr<CefClient> browser_client;

  // CefWindowDelegate methods:
  void OnWindowCreated(CefRefPtr<CefWindow> created) override {
    TestWindowDelegate::OnWindowCreated(created);  // adds the view
    parked = view_->GetWindow()->GetWindowHandle();
    SetWindowPos(parked, HWND_TOP, 0, -30000, 0, 0,
                 SWP_NOSIZE | SWP_NOOWNERZORDER);
    created->Show();
    ShowWindow(parked, SW_HIDE);
    if (view_->GetBrowser())
      browser_client = view_->GetBrowser()->GetHost()->GetClient();
    view_->RequestFocus();
  }
  void OnWindowDestroyed(CefRefPtr<CefWindow> destroyed) override {
    TestWindowDelegate::OnWindowDestroyed(destroyed);
    view_ = nullptr;
  }

 private:
  CefRefPtr<CefBrowserView> view_;
};

TEST_F(ViewsWindowTest, AParkedWindowStaysHiddenAboveTheScreenUntilShown) {
  view_ = CefBrowserView::CreateBrowserView(
      client_, "about:blank", CefBrowserSettings(), nullptr, nullptr, nullptr);
  CefRefPtr<ParkingWindowDelegate> parking =
      new ParkingWindowDelegate(client_, view_, CefSize(640, 480));
  delegate_ = parking;
  window_ = CefWindow::CreateTopLevelWindow(delegate_);
  hwnd_ = window_->GetWindowHandle();
  EXPECT_EQ(hwnd_, parking->parked);
  // The browser exists once its view is in the window, with its client.
  EXPECT_EQ(static_cast<CefClient*>(client_.get()),
            parking->browser_client.get());
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  browser_test::RunFor(100);

  // Neither the browser's creation, its first load nor the focus request
  // shows the window or moves it back.
  EXPECT_FALSE(IsWindowVisible(hwnd_));
  EXPECT_EQ(-30000, WindowRect(hwnd_).top);
  EXPECT_EQ(640, ClientRect(hwnd_).right);
  EXPECT_EQ(480, ClientRect(hwnd_).bottom);

  // The host moves it to its place, still hidden, and shows it later.
  SetWindowPos(hwnd_, HWND_TOP, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOOWNERZORDER);
  browser_test::RunFor(50);
  EXPECT_FALSE(IsWindowVisible(hwnd_));
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  EXPECT_EQ(100, WindowRect(hwnd_).left);
  EXPECT_EQ(50, WindowRect(hwnd_).top);
  EXPECT_EQ(640, ClientRect(hwnd_).right);
}

TEST_F(ViewsWindowTest, ClosingTheWindowFollowsCefsSequence) {
  Open(CefSize(300, 200), CefSize(), false);
  CefRefPtr<CefBrowser> browser = view_->GetBrowser();
  client_->events.clear();

  // The user closes the window: the delegate asks the browser, which
  // closes first; then the window goes.
  PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(client_->WaitFor("WindowDestroyed"));
  EXPECT_THAT(client_->events, ElementsAre("CanClose", "DoClose", "CanClose",
                                           "BeforeClose", "WindowDestroyed"));
  EXPECT_FALSE(IsWindow(hwnd_));
  EXPECT_TRUE(window_->IsClosed());
  EXPECT_FALSE(view_->GetBrowser());
  // As in CEF, a closed browser has no frames.
  EXPECT_EQ(nullptr, browser->GetMainFrame());
  // A closed browser agrees to any further close.
  EXPECT_TRUE(browser->GetHost()->TryCloseBrowser());
}

// As CEF's: the window's Close asks its delegate at once, and a browser
// without unload handlers answers inside the call (DoClose); the widget is
// closed then, hidden, and its native window goes afterwards, from a task.
TEST_F(ViewsWindowTest, CloseAsksAtOnceAndTheWindowGoesAfterwards) {
  Open(CefSize(300, 200), CefSize(), false);
  client_->events.clear();

  window_->Close();
  EXPECT_THAT(client_->events, ElementsAre("CanClose", "DoClose", "CanClose"));
  EXPECT_TRUE(window_->IsClosed());
  EXPECT_TRUE(IsWindow(hwnd_));
  EXPECT_FALSE(IsWindowVisible(hwnd_));
  // Still the browser's view and window until the window goes.
  EXPECT_TRUE(view_->GetWindow());

  ASSERT_TRUE(client_->WaitFor("WindowDestroyed"));
  EXPECT_THAT(client_->events, ElementsAre("CanClose", "DoClose", "CanClose",
                                           "BeforeClose", "WindowDestroyed"));
  EXPECT_FALSE(IsWindow(hwnd_));
}

// A DoClose that returns true keeps the browser, even on a forced close, as
// CEF's does: the close is cancelled, and a later one starts over.
TEST_F(ViewsWindowTest, ADoCloseThatKeepsTheBrowserCancelsEvenAForcedClose) {
  Open(CefSize(300, 200), CefSize(), false);
  CefRefPtr<CefBrowser> browser = view_->GetBrowser();
  client_->keep_on_close = true;
  client_->events.clear();

  browser->GetHost()->CloseBrowser(true);
  EXPECT_THAT(client_->events, ElementsAre("DoClose"));  // inside the call
  browser_test::RunFor(200);
  EXPECT_THAT(client_->events, ElementsAre("DoClose"));
  EXPECT_FALSE(window_->IsClosed());
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  EXPECT_TRUE(browser->GetMainFrame());
  // Not under way either: the window's close asks the browser again.
  EXPECT_FALSE(browser->GetHost()->TryCloseBrowser());
  EXPECT_THAT(client_->events, ElementsAre("DoClose", "DoClose"));

  client_->keep_on_close = false;
  client_->events.clear();
  browser->GetHost()->CloseBrowser(true);
  EXPECT_THAT(client_->events, ElementsAre("DoClose", "CanClose"));
  ASSERT_TRUE(client_->WaitFor("WindowDestroyed"));
  EXPECT_FALSE(view_->GetBrowser());
}

// A client that tells when it goes.
class GoneClient : public CefClient {
 public:
  explicit GoneClient(bool* gone) : gone_(gone) {}
  ~GoneClient() override { *gone_ = true; }

 private:
  bool* const gone_;
  IMPLEMENT_REFCOUNTING(GoneClient);
};

// As in CEF, a browser view holds its client only until the browser is
// made: once the browser has closed, the client goes, however long the
// view is held.
TEST_F(ViewsWindowTest, TheViewLetsItsClientGoOnceTheBrowserIsMade) {
  bool gone = false;
  view_ = CefBrowserView::CreateBrowserView(new GoneClient(&gone),
                                            "about:blank", CefBrowserSettings(),
                                            nullptr, nullptr, nullptr);
  delegate_ = new TestWindowDelegate(client_, view_, CefSize(300, 200),
                                     CefSize(), false);
  window_ = CefWindow::CreateTopLevelWindow(delegate_);
  ASSERT_TRUE(view_->GetBrowser());
  window_->Close();
  ASSERT_TRUE(client_->WaitFor("WindowDestroyed"));
  EXPECT_TRUE(RunUntil([&] { return gone; }, 2000));
}

// A browser view's delegate hears of its browser once each way.
class LoggingViewDelegate : public CefBrowserViewDelegate {
 public:
  explicit LoggingViewDelegate(CefRefPtr<RecordingClient> log) : log_(log) {}

  // CefBrowserViewDelegate methods:
  void OnBrowserCreated(CefRefPtr<CefBrowserView> browser_view,
                        CefRefPtr<CefBrowser> browser) override {
    log_->Log("ViewBrowserCreated");
  }
  void OnBrowserDestroyed(CefRefPtr<CefBrowserView> browser_view,
                          CefRefPtr<CefBrowser> browser) override {
    log_->Log("ViewBrowserDestroyed");
  }

 private:
  CefRefPtr<RecordingClient> log_;
  IMPLEMENT_REFCOUNTING(LoggingViewDelegate);
};

TEST_F(ViewsWindowTest, TheViewDelegateHearsOfItsBrowserOnceEachWay) {
  view_ = CefBrowserView::CreateBrowserView(
      client_, "about:blank", CefBrowserSettings(), nullptr, nullptr,
      new LoggingViewDelegate(client_));
  delegate_ = new TestWindowDelegate(client_, view_, CefSize(300, 200),
                                     CefSize(), false);
  window_ = CefWindow::CreateTopLevelWindow(delegate_);
  hwnd_ = window_->GetWindowHandle();
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  EXPECT_THAT(client_->EventsFrom("WindowCreated"),
              testing::IsSupersetOf({"AfterCreated", "ViewBrowserCreated"}));

  client_->events.clear();
  window_->Close();
  ASSERT_TRUE(client_->WaitFor("WindowDestroyed"));
  EXPECT_THAT(client_->events, ElementsAre("CanClose", "DoClose", "CanClose",
                                           "ViewBrowserDestroyed",
                                           "BeforeClose", "WindowDestroyed"));
}

TEST_F(ViewsWindowTest, TryCloseBrowserClosesTheWindowAndCanCloseCanRefuse) {
  Open(CefSize(300, 200), CefSize(), false);
  CefRefPtr<CefBrowser> browser = view_->GetBrowser();

  // A delegate that refuses keeps the window and its browser.
  delegate_->refuse_close = true;
  client_->events.clear();
  PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  browser_test::RunFor(100);
  EXPECT_THAT(client_->events, ElementsAre("CanClose"));
  EXPECT_TRUE(IsWindow(hwnd_));

  // The first ask starts the close, which the browser accepts inside it
  // (its window's close goes through); the next ask agrees.
  delegate_->refuse_close = false;
  client_->events.clear();
  EXPECT_FALSE(browser->GetHost()->TryCloseBrowser());
  EXPECT_THAT(client_->events, ElementsAre("DoClose", "CanClose"));
  EXPECT_TRUE(browser->GetHost()->TryCloseBrowser());
  ASSERT_TRUE(client_->WaitFor("WindowDestroyed"));
  EXPECT_THAT(client_->events, ElementsAre("DoClose", "CanClose", "BeforeClose",
                                           "WindowDestroyed"));
}

TEST_F(ViewsWindowTest, DraggableRegionsHitTestAsCaption) {
  Open(CefSize(400, 300), CefSize(), true);
  const std::vector<CefDraggableRegion> regions = {
      CefDraggableRegion(CefRect(0, 0, 400, 40), true),
      CefDraggableRegion(CefRect(360, 0, 40, 40), false)};
  window_->SetDraggableRegions(regions);
  EXPECT_EQ(regions, cef_testing::GetDraggableRegions(hwnd_));

  const HWND page = cef_testing::FindBrowserWindows(view_->GetBrowser()).page;
  struct Probe {
    int x, y;
    LRESULT expected;
  };
  for (const Probe& probe :
       {Probe{10, 10, HTCAPTION}, Probe{359, 39, HTCAPTION},
        Probe{370, 10, HTCLIENT}, Probe{10, 40, HTCLIENT},
        Probe{200, 200, HTCLIENT}}) {
    SCOPED_TRACE(std::to_string(probe.x) + "," + std::to_string(probe.y));
    EXPECT_EQ(probe.expected,
              SendMessageW(page, WM_NCHITTEST, 0,
                           ScreenPoint(page, probe.x, probe.y)));
    EXPECT_EQ(probe.expected,
              SendMessageW(hwnd_, WM_NCHITTEST, 0,
                           ScreenPoint(hwnd_, probe.x, probe.y)));
  }

  // New regions replace the old ones; none leaves the page all client.
  window_->SetDraggableRegions({});
  EXPECT_EQ(HTCLIENT,
            SendMessageW(page, WM_NCHITTEST, 0, ScreenPoint(page, 10, 10)));
}

TEST_F(ViewsWindowTest, RightClickShowsAMenuUnlessTheHandlerClearsIt) {
  Open(CefSize(300, 200), CefSize(), false);
  const HWND page = cef_testing::FindBrowserWindows(view_->GetBrowser()).page;
  const size_t shown = cef_testing::GetShownContextMenus().size();

  client_->clear_context_menu = true;
  PostMessageW(page, WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
  ASSERT_TRUE(client_->WaitFor("ContextMenu"));
  EXPECT_EQ(shown, cef_testing::GetShownContextMenus().size());

  // The menu runs its own loop; a task closes it once it is up.
  client_->clear_context_menu = false;
  client_->events.clear();
  std::function<void()> close_menu;
  int tries = 0;
  close_menu = [&]() {
    if (cef_testing::GetShownContextMenus().size() > shown || ++tries > 200) {
      EndMenu();
      return;
    }
    CefPostDelayedTask(TID_UI, new FunctionTask(close_menu), 10);
  };
  CefPostTask(TID_UI, new FunctionTask(close_menu));
  PostMessageW(page, WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
  ASSERT_TRUE(RunUntil(
      [&]() { return cef_testing::GetShownContextMenus().size() > shown; }));
  EXPECT_THAT(cef_testing::GetShownContextMenus().back(),
              ElementsAre("&Back", "&Forward", "-", "&Reload"));
}

struct PopupCase {
  const char* name;
  bool fixed_size;
  DWORD style;
};

TEST(PopupWindowTest, CreateBrowserMakesATopLevelWindowFromTheWindowInfo) {
  for (const PopupCase& popup : {PopupCase{"sizable", false, 0x16CF0000},
                                 PopupCase{"fixed size", true, 0x16C80000}}) {
    SCOPED_TRACE(popup.name);
    CefRefPtr<RecordingClient> client = new RecordingClient();
    CefWindowInfo window_info;
    window_info.SetAsPopup(nullptr, "Popup name");
    if (popup.fixed_size)
      window_info.style &= ~(WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    ASSERT_EQ(popup.style, window_info.style);
    window_info.bounds.Set(120, 80, 500, 400);
    ASSERT_TRUE(
        CefBrowserHost::CreateBrowser(window_info, client, "about:blank",
                                      CefBrowserSettings(), nullptr, nullptr));
    EXPECT_TRUE(client->events.empty());  // created later, on the loop
    ASSERT_TRUE(client->WaitFor("LoadingState 0"));
    CefRefPtr<CefBrowser> browser = client->browser();

    const HWND hwnd = browser->GetHost()->GetWindowHandle();
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(hwnd, GetAncestor(hwnd, GA_ROOT));
    EXPECT_EQ(L"CefBrowserWindow", ClassOf(hwnd));
    EXPECT_EQ(popup.style,
              static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)));
    const RECT outer = WindowRect(hwnd);
    EXPECT_EQ(120, outer.left);
    EXPECT_EQ(80, outer.top);
    EXPECT_EQ(500, outer.right - outer.left);
    EXPECT_EQ(400, outer.bottom - outer.top);
    wchar_t text[64] = {};
    GetWindowTextW(hwnd, text, 64);
    EXPECT_STREQ(L"Popup name", text);
    EXPECT_FALSE(browser->GetHost()->HasView());
    EXPECT_FALSE(CefBrowserView::GetForBrowser(browser));
    const HWND page = GetWindow(hwnd, GW_CHILD);
    EXPECT_EQ(cef_testing::FindBrowserWindows(browser).page, page);
    EXPECT_EQ(ClientRect(hwnd).right, ClientRect(page).right);
    EXPECT_EQ(ClientRect(hwnd).bottom, ClientRect(page).bottom);

    // The user closes it: the browser agrees, then the window goes.
    client->events.clear();
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(client->WaitFor("BeforeClose"));
    EXPECT_THAT(client->events, ElementsAre("DoClose", "BeforeClose"));
    EXPECT_FALSE(IsWindow(hwnd));
  }
}

// The address a client reads from a new browser in OnAfterCreated, and a
// browser view's delegate in OnBrowserCreated: as in CEF, the last
// committed one, which a new browser does not have yet.
class AddressAtCreationClient : public RecordingClient {
 public:
  std::string url_at_creation = "unset";
  // A Views browser's view gives it already, as CEF's does.
  bool view_gave_browser = false;

  // CefLifeSpanHandler methods:
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    url_at_creation = browser->GetMainFrame()->GetURL().ToString();
    CefRefPtr<CefBrowserView> view = CefBrowserView::GetForBrowser(browser);
    view_gave_browser =
        view && view->GetBrowser() && view->GetBrowser()->IsSame(browser);
    RecordingClient::OnAfterCreated(browser);
  }
};

class AddressAtCreationViewDelegate : public CefBrowserViewDelegate {
 public:
  std::string url_at_creation = "unset";

  // CefBrowserViewDelegate methods:
  void OnBrowserCreated(CefRefPtr<CefBrowserView> browser_view,
                        CefRefPtr<CefBrowser> browser) override {
    url_at_creation = browser->GetMainFrame()->GetURL().ToString();
  }

 private:
  IMPLEMENT_REFCOUNTING(AddressAtCreationViewDelegate);
};

TEST(PopupWindowTest, NoNewBrowserHasAnAddressWhenCreated) {
  browser_test::TempDir dir;
  const std::string page = dir.Write("page.html", "<title>Page</title>");
  for (const std::string& url : {std::string("about:blank"), page}) {
    for (const bool views : {false, true}) {
      SCOPED_TRACE(url + (views ? " in a Views window" : " in a popup"));
      CefRefPtr<AddressAtCreationClient> client = new AddressAtCreationClient();
      CefRefPtr<AddressAtCreationViewDelegate> view_delegate =
          new AddressAtCreationViewDelegate();
      CefRefPtr<CefWindow> window;
      if (views) {
        CefRefPtr<CefBrowserView> view = CefBrowserView::CreateBrowserView(
            client, url, CefBrowserSettings(), nullptr, nullptr, view_delegate);
        window = CefWindow::CreateTopLevelWindow(new TestWindowDelegate(
            client, view, CefSize(300, 200), CefSize(), false));
        // The browser was made inside, before its address started loading.
        EXPECT_EQ("", view_delegate->url_at_creation);
        EXPECT_TRUE(client->view_gave_browser);
      } else {
        CefWindowInfo window_info;
        window_info.SetAsPopup(nullptr, "");
        ASSERT_TRUE(CefBrowserHost::CreateBrowser(
            window_info, client, url, CefBrowserSettings(), nullptr, nullptr));
      }
      ASSERT_TRUE(client->WaitFor("LoadingState 0"));
      EXPECT_EQ("", client->url_at_creation);
      // "about:blank" loads as any other address: then it is there.
      EXPECT_THAT(client->events,
                  testing::Contains(testing::StartsWith("LoadEnd")));
      EXPECT_NE("", client->browser()->GetMainFrame()->GetURL().ToString());
      if (views) {
        window->Close();
        ASSERT_TRUE(client->WaitFor("WindowDestroyed"));
      } else {
        client->browser()->GetHost()->CloseBrowser(true);
        ASSERT_TRUE(client->WaitFor("BeforeClose"));
      }
    }
  }
}

// What a closing browser and its view give inside the view delegate's
// OnBrowserDestroyed and the client's OnBeforeClose.
struct ClosingBrowserProbe {
  bool probed = false;
  bool has_view = false;  // CefBrowserView::GetForBrowser gives one
  bool view_valid = false;
  int view_id = -1;
  bool view_browser = false;
  bool view_window = false;
  HWND handle = nullptr;
};

ClosingBrowserProbe ProbeClosingBrowser(CefRefPtr<CefBrowser> browser) {
  ClosingBrowserProbe probe;
  probe.probed = true;
  if (CefRefPtr<CefBrowserView> view = CefBrowserView::GetForBrowser(browser)) {
    probe.has_view = true;
    probe.view_valid = view->IsValid();
    probe.view_id = view->GetID();
    probe.view_browser = view->GetBrowser() != nullptr;
    probe.view_window = view->GetWindow() != nullptr;
  }
  probe.handle = browser->GetHost()->GetWindowHandle();
  return probe;
}

class CloseProbeClient : public RecordingClient {
 public:
  ClosingBrowserProbe at_before_close;

  // CefLifeSpanHandler methods:
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    at_before_close = ProbeClosingBrowser(browser);
    RecordingClient::OnBeforeClose(browser);
  }
};

class CloseProbeViewDelegate : public CefBrowserViewDelegate {
 public:
  ClosingBrowserProbe at_browser_destroyed;

  // CefBrowserViewDelegate methods:
  void OnBrowserDestroyed(CefRefPtr<CefBrowserView> browser_view,
                          CefRefPtr<CefBrowser> browser) override {
    at_browser_destroyed = ProbeClosingBrowser(browser);
  }

 private:
  IMPLEMENT_REFCOUNTING(CloseProbeViewDelegate);
};

// As in CEF, a Views browser dies with its view, which its window's
// teardown detaches first: at the browser's close the view is still found
// but is invalid, without id, browser or window, and the browser has no
// window handle, however the close began. A browser in a native window
// keeps its handle. So a client knows a closing browser by the browser.
TEST(ClosingBrowserTest, AViewsBrowserHasNoWindowNorViewIdAtItsClose) {
  enum class Road { kUserClosesWindow, kBrowserAsked, kNative };
  for (const Road road :
       {Road::kUserClosesWindow, Road::kBrowserAsked, Road::kNative}) {
    SCOPED_TRACE(static_cast<int>(road));
    CefRefPtr<CloseProbeClient> client = new CloseProbeClient();
    CefRefPtr<CloseProbeViewDelegate> view_delegate =
        new CloseProbeViewDelegate();
    CefRefPtr<CefBrowserView> view;
    if (road == Road::kNative) {
      CefWindowInfo window_info;
      window_info.SetAsPopup(nullptr, "native");
      ASSERT_TRUE(CefBrowserHost::CreateBrowser(window_info, client,
                                                "about:blank",
                                                CefBrowserSettings(), nullptr,
                                                nullptr));
    } else {
      view = CefBrowserView::CreateBrowserView(client, "about:blank",
                                               CefBrowserSettings(), nullptr,
                                               nullptr, view_delegate);
      view->SetID(123);
      CefWindow::CreateTopLevelWindow(new TestWindowDelegate(
          client, view, CefSize(300, 200), CefSize(), false));
    }
    ASSERT_TRUE(client->WaitFor("LoadingState 0"));
    CefRefPtr<CefBrowser> browser = client->browser();
    const HWND hwnd = browser->GetHost()->GetWindowHandle();
    ASSERT_TRUE(IsWindow(hwnd));
    if (view) {
      EXPECT_EQ(123, view->GetID());
      EXPECT_TRUE(view->GetBrowser()->IsSame(browser));
    }

    if (road == Road::kUserClosesWindow)
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
    else
      browser->GetHost()->TryCloseBrowser();
    ASSERT_TRUE(client->WaitFor("BeforeClose"));
    EXPECT_FALSE(IsWindow(hwnd));

    const ClosingBrowserProbe& closed = client->at_before_close;
    ASSERT_TRUE(closed.probed);
    if (road == Road::kNative) {
      EXPECT_FALSE(closed.has_view);
      EXPECT_EQ(hwnd, closed.handle);
      continue;
    }
    for (const ClosingBrowserProbe& probe :
         {closed, view_delegate->at_browser_destroyed}) {
      ASSERT_TRUE(probe.probed);
      EXPECT_TRUE(probe.has_view);
      EXPECT_FALSE(probe.view_valid);
      EXPECT_EQ(0, probe.view_id);
      EXPECT_FALSE(probe.view_browser);
      EXPECT_FALSE(probe.view_window);
      EXPECT_EQ(nullptr, probe.handle);
    }
    // The view stays so: it takes no id any more.
    view->SetID(7);
    EXPECT_EQ(0, view->GetID());
    EXPECT_FALSE(view->IsValid());
  }
}

TEST(PopupWindowTest, BrowserIdentifiersGrowFromOne) {
  std::vector<int> ids;
  for (int i = 0; i < 2; ++i) {
    CefRefPtr<RecordingClient> client = new RecordingClient();
    CefWindowInfo window_info;
    window_info.SetAsPopup(nullptr, "ids");
    CefRefPtr<CefBrowser> browser = CefBrowserHost::CreateBrowserSync(
        window_info, client, "", CefBrowserSettings(), nullptr, nullptr);
    ASSERT_TRUE(browser);
    ids.push_back(browser->GetIdentifier());
    browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(client->WaitFor("BeforeClose"));
  }
  EXPECT_GE(ids[0], 1);
  EXPECT_EQ(ids[0] + 1, ids[1]);
}

}  // namespace
