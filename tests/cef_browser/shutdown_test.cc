// CefShutdown in a process of its own (this executable in a helper mode),
// with DCHECKs on as in CEF's debug builds: CEF counts as shut down from its
// start, so a browser still open (whose OnBeforeClose CefShutdown would
// call), a queued task of the application that calls a browser, a browser
// created then, a call on a frame after it, or the last reference to an
// object that CEF made (a frame, a list value, a process message; one held
// by a task that CefShutdown drops too) let go of once it has begun stops
// the process. The classes CEF never checks (a command line, a request
// context) may be let go of afterwards.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cef_testing/browser_controls.h"
#include "cef_testing/function_task.h"
#include "include/cef_app.h"
#include "include/cef_command_line.h"
#include "include/cef_process_message.h"
#include "include/cef_request_context.h"
#include "include/cef_values.h"
#include "include/views/cef_browser_view.h"
#include "include/views/cef_window.h"
#include "tests/cef_browser/browser_test_util.h"
#include "tests/support/process_util.h"

namespace browser_test {

namespace {

const char kShutdownHelper[] = "shutdown-helper-record";
const char kShutdownLeaves[] = "shutdown-helper-leaves";

// What the helper's browsers and windows heard, in order.
std::vector<std::string> g_record;

void Record(const std::string& line) {
  g_record.push_back(line);
}

std::string Id(CefRefPtr<CefBrowser> browser) {
  return std::to_string(browser->GetIdentifier());
}

// The client of both browsers. Holds none of them; quits the loop once both
// pages have loaded, and once both have closed.
class ShutdownClient : public CefClient,
                       public CefLifeSpanHandler,
                       public CefLoadHandler {
 public:
  // CefClient methods:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

  // CefLifeSpanHandler methods:
  bool DoClose(CefRefPtr<CefBrowser> browser) override {
    Record("DoClose " + Id(browser));
    return false;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    Record("BeforeClose " + Id(browser) + " " +
           (frame ? frame->GetURL().ToString() : std::string("no frame")));
    if (++closes_ == 2)
      CefQuitMessageLoop();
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
  int closes_ = 0;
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
CefRefPtr<CefListValue> g_held_list;
CefRefPtr<CefProcessMessage> g_held_message;
CefRefPtr<CefCommandLine> g_held_command_line;
CefRefPtr<CefRequestContext> g_held_request_context;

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

HelperRun RunHelper(const std::string& leaves) {
  const std::wstring record = qelv_test::TempFilePath(L"shutdown_record");
  const std::wstring log = qelv_test::TempFilePath(L"shutdown_log");
  qelv_test::ChildProcess helper;
  HelperRun run;
  if (!helper.Start(L"\"" + SelfPath() + L"\" --" +
                    CefString(kShutdownHelper).ToWString() + L"=\"" + record +
                    L"\" --" + CefString(kShutdownLeaves).ToWString() + L"=" +
                    CefString(leaves).ToWString() + L" --log-file=\"" + log +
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
  // What the application leaves at CefShutdown: "open" browsers, or, once
  // both have closed, a "browser", a "frame", a "list" value or a process
  // "message" it still holds (and lets go of after CefShutdown), a "frame"
  // it calls ("frame-call"), a queued "task" that calls a browser, a
  // "delayed-task" not due yet that holds a frame, a "creation" asked for,
  // only objects of classes CEF never checks ("unchecked"), or "nothing".
  const std::string leaves = command_line->GetSwitchValue(kShutdownLeaves);
  const std::wstring record_path =
      command_line->GetSwitchValue(kShutdownHelper).ToWString();
  CefSettings settings;
  settings.no_sandbox = true;
  if (!CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, nullptr,
                     nullptr)) {
    return 2;
  }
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
    CefRefPtr<CefBrowser> browser = view->GetBrowser();
    if (leaves == "browser")
      g_held_browser = browser;
    if (leaves == "frame" || leaves == "frame-call" || leaves == "task" ||
        leaves == "delayed-task") {
      g_held_frame = browser->GetMainFrame();
    }
    browser = nullptr;
    if (leaves != "open") {
      for (CefRefPtr<CefBrowser> each : cef_testing::GetOpenBrowsers())
        each->GetHost()->CloseBrowser(true);
      CefRunMessageLoop();
    }
  }
  if (leaves == "task") {
    CefRefPtr<CefFrame> frame = g_held_frame;
    g_held_frame = nullptr;
    CefPostTask(TID_UI,
                new cef_testing::FunctionTask([frame] { frame->GetURL(); }));
  }
  if (leaves == "delayed-task") {
    CefRefPtr<CefFrame> frame = g_held_frame;
    g_held_frame = nullptr;
    CefPostDelayedTask(
        TID_UI, new cef_testing::FunctionTask([frame] { frame->GetURL(); }),
        60000);
  }
  if (leaves == "list")
    g_held_list = CefListValue::Create();
  if (leaves == "message")
    g_held_message = CefProcessMessage::Create("held");
  if (leaves == "unchecked") {
    g_held_command_line = CefCommandLine::CreateCommandLine();
    g_held_request_context = CefRequestContext::GetGlobalContext();
  }
  if (leaves == "creation") {
    CefWindowInfo popup;
    popup.SetAsPopup(nullptr, "late");
    CefBrowserHost::CreateBrowser(popup, new ShutdownClient(), "about:blank",
                                  CefBrowserSettings(), nullptr, nullptr);
  }
  WriteRecord(record_path);
  CefShutdown();
  Record("Shutdown");
  WriteRecord(record_path);
  if (leaves == "frame-call")
    g_held_frame->GetURL();
  // Let go of only now, after CefShutdown: each is the last reference.
  g_held_frame = nullptr;
  g_held_list = nullptr;
  g_held_message = nullptr;
  g_held_command_line = nullptr;
  g_held_request_context = nullptr;
  Record("Released");
  WriteRecord(record_path);
  return 0;
}

namespace {

using testing::HasSubstr;
using testing::Not;
using testing::UnorderedElementsAre;

TEST(ShutdownTest, BrowsersClosedFirstLetCefShutDown) {
  for (const char* leaves : {"nothing", "unchecked"}) {
    SCOPED_TRACE(leaves);
    const HelperRun run = RunHelper(leaves);
    EXPECT_EQ(0, run.exit_code);
    EXPECT_THAT(run.record,
                UnorderedElementsAre("DoClose 1", "ViewBrowserDestroyed 1",
                                     "BeforeClose 1 about:blank",
                                     "WindowDestroyed", "DoClose 2",
                                     "BeforeClose 2 about:blank", "Shutdown",
                                     "Released"));
    ASSERT_FALSE(run.record.empty());
    EXPECT_EQ("Released", run.record.back());
    EXPECT_THAT(run.log, Not(HasSubstr("Check failed")));
  }
}

TEST(ShutdownTest, WhatTheApplicationLeftStopsTheProcess) {
  const struct {
    const char* leaves;
    const char* report;
    bool in_shutdown = true;  // stopped inside CefShutdown
  } cases[] = {
      // CEF's DestroyAllBrowsers calls the delegates and OnBeforeClose.
      {"open", "Object reference incorrectly held at CefShutdown"},
      // Still alive when CefShutdown has destroyed every browser.
      {"browser", "did you forget to release a CefBrowser reference?"},
      // Run by CefShutdown, which runs the tasks still queued.
      {"task", "Object reference incorrectly held at CefShutdown"},
      {"creation", "context not valid"},
      // Dropped by CefShutdown, with the frame it held as the last reference.
      {"delayed-task", "Object reference incorrectly held at CefShutdown"},
      // Called after CefShutdown.
      {"frame-call", "Object reference incorrectly held at CefShutdown", false},
      // The last reference let go of after CefShutdown, as CEF's wrapper
      // destructors check it.
      {"frame", "Object reference incorrectly held at CefShutdown", false},
      {"list", "Object reference incorrectly held at CefShutdown", false},
      {"message", "Object reference incorrectly held at CefShutdown", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leaves);
    const HelperRun run = RunHelper(c.leaves);
    EXPECT_NE(0, run.exit_code);
    EXPECT_NE(-1, run.exit_code);  // ended, not timed out
    EXPECT_THAT(run.log, HasSubstr(c.report));
    EXPECT_EQ(!c.in_shutdown,
              !run.record.empty() && run.record.back() == "Shutdown");
  }
}

}  // namespace

}  // namespace browser_test
