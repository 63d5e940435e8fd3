// CefShutdown with browsers still open, in a process of its own (this
// executable in a helper mode): it destroys them as CEF 99 does, and with
// DCHECKs on it stops a process whose application still holds CEF's objects.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "include/cef_app.h"
#include "include/cef_command_line.h"
#include "include/views/cef_browser_view.h"
#include "include/views/cef_window.h"
#include "tests/cef_browser/browser_test_util.h"
#include "tests/support/process_util.h"

namespace browser_test {

namespace {

const char kShutdownHelper[] = "shutdown-helper-record";
const char kShutdownHolds[] = "shutdown-helper-holds";

// What the helper's browsers and windows heard, in order.
std::vector<std::string> g_record;

void Record(const std::string& line) {
  g_record.push_back(line);
}

std::string Id(CefRefPtr<CefBrowser> browser) {
  return std::to_string(browser->GetIdentifier());
}

// The client of both browsers. Holds none of them; quits the loop once both
// pages have loaded, and keeps the windows of each browser by its id.
class ShutdownClient : public CefClient,
                       public CefLifeSpanHandler,
                       public CefLoadHandler {
 public:
  struct Windows {
    HWND window = nullptr;
    HWND page = nullptr;
  };
  std::vector<Windows> windows;  // by browser id, from 1

  // CefClient methods:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

  // CefLifeSpanHandler methods:
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    const HWND window = browser->GetHost()->GetWindowHandle();
    windows.resize(browser->GetIdentifier());
    windows.back() = {window, GetWindow(window, GW_CHILD)};
  }
  bool DoClose(CefRefPtr<CefBrowser> browser) override {
    Record("DoClose " + Id(browser));
    return false;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    Record("BeforeClose " + Id(browser) + " " +
           (frame ? frame->GetURL().ToString() : std::string("no frame")));
  }

  // CefLoadHandler methods:
  void OnLoadEnd(CefRefPtr<CefBrowser> browser,
                 CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override {
    if (++load_ends_ == 2)
      CefQuitMessageLoop();
  }

 private:
  int load_ends_ = 0;
  IMPLEMENT_REFCOUNTING(ShutdownClient);
};

class RecordingViewDelegate : public CefBrowserViewDelegate {
 public:
  void OnBrowserDestroyed(CefRefPtr<CefBrowserView> browser_view,
                          CefRefPtr<CefBrowser> browser) override {
    Record("ViewBrowserDestroyed " + Id(browser));
  }

 private:
  IMPLEMENT_REFCOUNTING(RecordingViewDelegate);
};

class RecordingWindowDelegate : public CefWindowDelegate {
 public:
  explicit RecordingWindowDelegate(CefRefPtr<CefBrowserView> view)
      : view_(view) {}
  void OnWindowCreated(CefRefPtr<CefWindow> window) override {
    window->AddChildView(view_);
    window->Show();
  }
  void OnWindowDestroyed(CefRefPtr<CefWindow> window) override {
    Record("WindowDestroyed");
    view_ = nullptr;
  }

 private:
  CefRefPtr<CefBrowserView> view_;
  IMPLEMENT_REFCOUNTING(RecordingWindowDelegate);
};

// Kept past CefShutdown when the helper is told to.
CefRefPtr<CefBrowser> g_held_browser;
CefRefPtr<CefFrame> g_held_frame;

void WriteRecord(const std::wstring& path) {
  std::string text;
  for (const std::string& line : g_record)
    text += line + "\n";
  qelv_test::WriteWholeFile(path, text);
}

// What a run of the helper process (RunShutdownHelper) left behind.
struct HelperRun {
  int exit_code = -1;
  std::vector<std::string> record;
  std::string log;
};

HelperRun RunHelper(const std::string& holds) {
  const std::wstring record = qelv_test::TempFilePath(L"shutdown_record");
  const std::wstring log = qelv_test::TempFilePath(L"shutdown_log");
  qelv_test::ChildProcess helper;
  HelperRun run;
  if (!helper.Start(L"\"" + SelfPath() + L"\" --" +
                    CefString(kShutdownHelper).ToWString() + L"=\"" + record +
                    L"\" --" + CefString(kShutdownHolds).ToWString() + L"=" +
                    CefString(holds).ToWString() + L" --log-file=\"" + log +
                    L"\"")) {
    return run;
  }
  run.exit_code = helper.Wait(20000);
  const std::string text = qelv_test::ReadSharedFile(record);
  for (size_t start = 0, end; (end = text.find('\n', start)) != text.npos;
       start = end + 1) {
    run.record.push_back(text.substr(start, end - start));
  }
  run.log = qelv_test::ReadSharedFile(log);
  DeleteFileW(record.c_str());
  DeleteFileW(log.c_str());
  return run;
}

}  // namespace

int RunShutdownHelper() {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromString(GetCommandLineW());
  if (!command_line->HasSwitch(kShutdownHelper))
    return -1;
  const std::string holds = command_line->GetSwitchValue(kShutdownHolds);
  CefSettings settings;
  settings.no_sandbox = true;
  if (!CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, nullptr,
                     nullptr)) {
    return 2;
  }
  std::vector<ShutdownClient::Windows> windows;
  {
    // A Views browser (1), then a browser in a native popup window (2).
    CefRefPtr<ShutdownClient> client = new ShutdownClient();
    CefRefPtr<CefBrowserView> view = CefBrowserView::CreateBrowserView(
        client, "about:blank", CefBrowserSettings(), nullptr, nullptr,
        new RecordingViewDelegate());
    CefWindow::CreateTopLevelWindow(new RecordingWindowDelegate(view));
    CefWindowInfo popup;
    popup.SetAsPopup(nullptr, "popup");
    CefBrowserHost::CreateBrowser(popup, client, "about:blank",
                                  CefBrowserSettings(), nullptr, nullptr);
    CefRunMessageLoop();
    windows = client->windows;
    if (holds == "browser")
      g_held_browser = view->GetBrowser();
    if (holds == "frame")
      g_held_frame = view->GetBrowser()->GetMainFrame();
  }

  CefShutdown();
  Record("Shutdown");
  for (size_t i = 0; i < windows.size(); ++i) {
    const std::string id = std::to_string(i + 1);
    Record("Window " + id + (IsWindow(windows[i].window) ? " stays" : " gone"));
    Record("Page " + id + (IsWindow(windows[i].page) ? " stays" : " gone"));
  }
  WriteRecord(command_line->GetSwitchValue(kShutdownHelper).ToWString());
  // Let go of only now, after CefShutdown: the check stops the process.
  g_held_frame = nullptr;
  return 0;
}

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

TEST(ShutdownTest, BrowsersStillOpenAreDestroyedAsCefDoes) {
  const HelperRun run = RunHelper("nothing");
  EXPECT_EQ(0, run.exit_code);
  // In the order of creation, without DoClose; the page still has its
  // frame in OnBeforeClose. The pages' windows go with their browsers; the
  // browsers' own windows stay until the process ends, and the Views
  // window's delegate is not told.
  EXPECT_THAT(
      run.record,
      ElementsAre("ViewBrowserDestroyed 1", "BeforeClose 1 about:blank",
                  "BeforeClose 2 about:blank", "Shutdown", "Window 1 stays",
                  "Page 1 gone", "Window 2 stays", "Page 2 gone"));
  EXPECT_THAT(run.log, Not(HasSubstr("Check failed")));
}

TEST(ShutdownTest, ObjectsHeldPastShutdownStopTheProcess) {
  struct Case {
    const char* holds;
    const char* report;
  } cases[] = {
      // Still alive when CefShutdown has destroyed it.
      {"browser", "did you forget to release a CefBrowser reference?"},
      // Let go after CefShutdown has returned.
      {"frame", "Object reference incorrectly held at CefShutdown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holds);
    const HelperRun run = RunHelper(c.holds);
    EXPECT_NE(0, run.exit_code);
    EXPECT_NE(-1, run.exit_code);  // ended, not timed out
    EXPECT_THAT(run.log, HasSubstr(c.report));
  }
}

}  // namespace

}  // namespace browser_test
