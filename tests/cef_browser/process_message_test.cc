// A process message goes once, as in CEF: sending takes its arguments away,
// so sending the same message again (or sending the browser's message to
// the browser process) is a DCHECK, and stops a process with DCHECKs on.
// Played in a process of its own (this executable in a helper mode).

#include <windows.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "include/cef_app.h"
#include "include/cef_command_line.h"
#include "include/cef_process_message.h"
#include "src/browser/renderer_link.h"
#include "tests/cef_browser/browser_test_util.h"
#include "tests/support/process_util.h"

namespace browser_test {

namespace {

const char kMessageHelper[] = "process-message-helper";

// Quits the loop at its page's load end and when its browser has closed.
class QuitAtLoadEndClient : public CefClient,
                            public CefLifeSpanHandler,
                            public CefLoadHandler {
 public:
  CefRefPtr<CefBrowser> browser;

  // CefClient methods:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

  // CefLifeSpanHandler methods:
  void OnAfterCreated(CefRefPtr<CefBrowser> created) override {
    browser = created;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> closed) override {
    browser = nullptr;
    CefQuitMessageLoop();
  }

  // CefLoadHandler methods:
  void OnLoadEnd(CefRefPtr<CefBrowser> loaded,
                 CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override {
    CefQuitMessageLoop();
  }

 private:
  IMPLEMENT_REFCOUNTING(QuitAtLoadEndClient);
};

struct HelperRun {
  int exit_code = -1;
  std::string log;
};

HelperRun RunHelper(const std::string& sends) {
  const std::wstring log = qelv_test::TempFilePath(L"message_log");
  qelv_test::ChildProcess helper;
  HelperRun run;
  if (helper.Start(L"\"" + SelfPath() + L"\" --" +
                   CefString(kMessageHelper).ToWString() + L"=" +
                   CefString(sends).ToWString() + L" --log-file=\"" + log +
                   L"\"")) {
    run.exit_code = helper.Wait(20000);
  }
  run.log = qelv_test::ReadSharedFile(log);
  DeleteFileW(log.c_str());
  return run;
}

}  // namespace

int RunProcessMessageHelper() {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromString(GetCommandLineW());
  if (!command_line->HasSwitch(kMessageHelper))
    return -1;
  // How the page's main frame is sent one message: "once", "twice", or
  // "to-browser" (the browser process's frame sending to PID_BROWSER).
  const std::string sends = command_line->GetSwitchValue(kMessageHelper);
  CefSettings settings;
  settings.no_sandbox = true;
  if (!CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, nullptr,
                     nullptr)) {
    return 2;
  }
  {
    CefRefPtr<QuitAtLoadEndClient> client = new QuitAtLoadEndClient();
    CefWindowInfo window_info;
    window_info.SetAsPopup(nullptr, "process messages");
    CefBrowserHost::CreateBrowser(window_info, client, "about:blank",
                                  CefBrowserSettings(), nullptr, nullptr);
    CefRunMessageLoop();
    // A renderer that has linked up ends with the pipe when this process
    // stops; one still waiting for it may outlive a crash under Wine.
    cef_internal::WaitForRendererConnectionForTesting(20000);
    CefRefPtr<CefFrame> frame = client->browser->GetMainFrame();
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("once");
    message->GetArgumentList()->SetInt(0, 1);
    frame->SendProcessMessage(
        sends == "to-browser" ? PID_BROWSER : PID_RENDERER, message);
    if (sends == "twice")
      frame->SendProcessMessage(PID_RENDERER, message);
    frame = nullptr;
    client->browser->GetHost()->CloseBrowser(true);
    CefRunMessageLoop();
  }
  CefShutdown();
  return 0;
}

namespace {

using testing::HasSubstr;
using testing::Not;

TEST(ProcessMessageTest, AMessageGoesOnceAndToTheOtherProcess) {
  const HelperRun once = RunHelper("once");
  EXPECT_EQ(0, once.exit_code);
  EXPECT_THAT(once.log, Not(HasSubstr("Check failed")));

  const struct {
    const char* sends;
    const char* report;
  } faults[] = {
      {"twice", "Check failed: message && message->IsValid()"},
      {"to-browser", "Check failed: (in_renderer ? PID_BROWSER"},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.sends);
    const HelperRun run = RunHelper(fault.sends);
    EXPECT_NE(0, run.exit_code);
    EXPECT_NE(-1, run.exit_code);  // ended, not timed out
    EXPECT_THAT(run.log, HasSubstr(fault.report));
  }
}

}  // namespace

}  // namespace browser_test
