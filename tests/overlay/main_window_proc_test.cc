// The main window's procedure on a real window of the test process, before
// the main window's first load end (no client known yet): the launcher's
// commands, the events for the service, the close road and the launcher's
// window at the end.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/main_window_proc.h"
#include "app/qelvcef/pip_overlay.h"
#include "app/shared/client_manager.h"
#include "app/shared/client_util_win.h"
#include "app/shared/window_messages.h"
#include "tests/overlay/overlay_test_util.h"
#include "tests/support/launcher_window.h"
#include "tests/support/pip_objects.h"

using overlay_test::HostGlobalsTest;
using overlay_test::LauncherService;
using overlay_test::ReceivedMethods;
using overlay_test::RecordingWindow;
using qelv_test::HttpReply;
using qelv_test::HttpRequest;

namespace {

void AnswerWith(const std::string& result_json) {
  LauncherService()->SetHandler([result_json](const HttpRequest& r) {
    return qelv_test::ReplyWithResult(r, result_json);
  });
}

// A message-only window of |class_name| that answers the quit message with
// 0 and keeps what it got.
class FakeControlWindow {
 public:
  explicit FakeControlWindow(const std::wstring& class_name)
      : class_name_(class_name) {
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &FakeControlWindow::Proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name_.c_str();
    RegisterClassExW(&window_class);
    hwnd_ = CreateWindowExW(0, class_name_.c_str(), L"", 0, 0, 0, 0, 0,
                            HWND_MESSAGE, nullptr, nullptr, nullptr);
    quits().clear();
  }
  ~FakeControlWindow() {
    DestroyWindow(hwnd_);
    UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
  }
  HWND hwnd() const { return hwnd_; }

  struct Quit {
    WPARAM wparam;
    LPARAM lparam;
  };
  static std::vector<Quit>& quits() {
    static std::vector<Quit> quits;
    return quits;
  }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_APP_QUIT) {
      quits().push_back({w, l});
      return 0;
    }
    return DefWindowProcW(hwnd, message, w, l);
  }

  std::wstring class_name_;
  HWND hwnd_ = nullptr;
};

class MainWindowProcTest : public HostGlobalsTest {
 protected:
  void SetUp() override {
    HostGlobalsTest::SetUp();
    g_main_window_prev_proc = &RecordingWindow::Proc;
    // A class name of this process alone.
    g_app_settings.drm = L"mwp" + std::to_wstring(GetCurrentProcessId());
  }

  LRESULT Send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return MainWindowProc(window_.hwnd(), message, wparam, lparam);
  }
  bool PassedOn(UINT message) const {
    const auto& received = window_.received();
    return std::find(received.begin(), received.end(), message) !=
           received.end();
  }

  RecordingWindow window_{1280, 720};
};

}  // namespace

TEST_F(MainWindowProcTest, CommandsAnswerOneAndStayHere) {
  struct Case {
    UINT message;
    WPARAM wparam;
  } cases[] = {
      // 0x8001 (the login popup) needs CEF: it is driven end to end.
      {0x8002, 0},
      {0x8004, 0},
      {0x8006, 0},
      // A process id in the low 32 bits of a wider value.
      {0x800C, (WPARAM{1} << 32) | GetCurrentProcessId()},
      {0x8013, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    window_.clear();
    EXPECT_EQ(1, Send(c.message, c.wparam));
    EXPECT_TRUE(window_.received().empty());
  }
  // Before the first load end nothing shows the window.
  EXPECT_FALSE(IsWindowVisible(window_.hwnd()));
  EXPECT_TRUE(ReceivedMethods().empty());

  // Messages without a meaning here go to the window's own procedure.
  for (UINT message : {0x8005u, 0x8003u, 0x8014u, UINT{WM_APP + 0x100}}) {
    SCOPED_TRACE(message);
    window_.clear();
    EXPECT_EQ(RecordingWindow::kPassedOn, Send(message, 1, 2));
    EXPECT_TRUE(PassedOn(message));
  }
}

TEST_F(MainWindowProcTest, HandleCommandStoresTheHandleBeforeTheFirstLoadEnd) {
  const std::wstring sema =
      L"Local\\qelv_pip_handle_sema" + FormatPipParentPid();
  EXPECT_EQ(1, Send(WM_APP_SET_PIP_HANDLE, 0xAB));
  EXPECT_EQ(0xABu, g_pip_handle);
  EXPECT_EQ(0xAB, qelv_test::ReadSemaphoreCount(sema));

  EXPECT_EQ(1, Send(WM_APP_SET_PIP_HANDLE, 0));
  EXPECT_EQ(0u, g_pip_handle);
  EXPECT_FALSE(qelv_test::ReadSemaphoreCount(sema));
}

TEST_F(MainWindowProcTest, MovesSizesAndActivationsReachTheService) {
  struct Case {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  } cases[] = {
      {WM_MOVE, 0, MAKELPARAM(-20, 30)},
      {WM_SIZE, SIZE_RESTORED, MAKELPARAM(1280, 720)},
      {WM_ACTIVATE, WA_INACTIVE, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    LauncherService()->ClearRequests();
    window_.clear();
    Send(c.message, c.wparam, c.lparam);
    EXPECT_TRUE(PassedOn(c.message));
    const auto requests = LauncherService()->requests();
    ASSERT_EQ(1u, requests.size());
    const auto payload = nlohmann::json::parse(requests[0].Payload());
    EXPECT_EQ("on-window-msg", payload["method"]);
    EXPECT_EQ(reinterpret_cast<intptr_t>(window_.hwnd()),
              payload["params"]["hwnd"].get<int64_t>());
    EXPECT_EQ(c.message, payload["params"]["msg"].get<uint32_t>());
    EXPECT_EQ(c.wparam, payload["params"]["wparam"].get<uint64_t>());
    EXPECT_EQ(c.lparam, payload["params"]["lparam"].get<int64_t>());
  }
  // A service that is down changes nothing for the window.
  LauncherService()->Stop();
  window_.clear();
  Send(WM_MOVE, 0, 0);
  EXPECT_TRUE(PassedOn(WM_MOVE));
  ASSERT_TRUE(LauncherService()->Start());
}

TEST_F(MainWindowProcTest, CloseIsSwallowedOnlyWhenTheServiceSaysFalse) {
  // No control window of this process: an allowed close takes the default
  // way.
  struct Case {
    const char* answer;  // nullptr: the connection drops
    bool swallowed;
  } cases[] = {
      {"false", true}, {"true", false},  {"\"false\"", false},
      {"0", false},    {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "no answer");
    if (c.answer) {
      AnswerWith(c.answer);
    } else {
      LauncherService()->SetHandler([](const HttpRequest&) {
        HttpReply reply;
        reply.action = HttpReply::Action::kClose;
        return reply;
      });
    }
    window_.clear();
    const LRESULT result = Send(WM_CLOSE);
    EXPECT_EQ(c.swallowed ? 1 : RecordingWindow::kPassedOn, result);
    EXPECT_EQ(!c.swallowed, PassedOn(WM_CLOSE));
  }
}

TEST_F(MainWindowProcTest, AllowedCloseQuitsThroughThisProcesssControlWindow) {
  g_app_settings.irt = true;
  FakeControlWindow control(MessageWindowClassName(true, g_app_settings.drm));
  ASSERT_NE(nullptr, control.hwnd());
  EXPECT_EQ(control.hwnd(), FindOwnControlWindow(MessageWindowClassName(
                                true, g_app_settings.drm)));
  EXPECT_EQ(nullptr, FindOwnControlWindow(
                         MessageWindowClassName(false, g_app_settings.drm)));

  EXPECT_EQ(1, Send(WM_CLOSE));
  EXPECT_FALSE(PassedOn(WM_CLOSE));
  ASSERT_EQ(1u, FakeControlWindow::quits().size());
  EXPECT_EQ(0u, FakeControlWindow::quits()[0].wparam);
  EXPECT_EQ(kQuitMarker, FakeControlWindow::quits()[0].lparam);
  EXPECT_EQ(std::vector<std::string>{"can-close-app"}, ReceivedMethods());
  EXPECT_TRUE(IsMainWindowClosing());
}

TEST_F(MainWindowProcTest, DestroyTellsTheLaunchersWindow) {
  for (bool irt : {false, true}) {
    SCOPED_TRACE(irt ? "irt" : "plain");
    g_app_settings.irt = irt;
    qelv_test::FakeLauncherWindow launcher(irt ? L"qelvwndclass_irt"
                                               : L"qelvwndclass");
    // A window of the other class must not hear of it.
    qelv_test::FakeLauncherWindow other(irt ? L"qelvwndclass"
                                            : L"qelvwndclass_irt");
    window_.clear();
    Send(WM_DESTROY);
    EXPECT_TRUE(PassedOn(WM_DESTROY));
    const auto messages = launcher.messages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(WM_APP_HOST_CLOSED, messages[0].msg);
    EXPECT_EQ(0u, messages[0].wparam);
    EXPECT_EQ(0, messages[0].lparam);
    EXPECT_TRUE(other.messages().empty());
  }
  // Without a launcher window the destruction just goes on.
  window_.clear();
  Send(WM_DESTROY);
  EXPECT_TRUE(PassedOn(WM_DESTROY));
}

// Once the host has begun to end, it closes the main window itself: what
// the window hears then asks the service nothing (no "can-close-app", no
// window events), quits nothing and tells the launcher's window nothing; a
// close is swallowed, the rest passes on.
TEST_F(MainWindowProcTest, OnceTheHostEndsNothingIsAskedOrOpened) {
  FakeControlWindow control(MessageWindowClassName(false, g_app_settings.drm));
  qelv_test::FakeLauncherWindow launcher(L"qelvwndclass");
  ClientManager manager;
  manager.BeginShutdown();
  LauncherService()->ClearRequests();

  EXPECT_EQ(0, Send(WM_CLOSE));
  EXPECT_FALSE(PassedOn(WM_CLOSE));
  for (UINT message :
       {UINT{WM_MOVE}, UINT{WM_SIZE}, UINT{WM_ACTIVATE}, UINT{WM_SETFOCUS},
        UINT{WM_KILLFOCUS}, UINT{WM_DESTROY}}) {
    SCOPED_TRACE(message);
    window_.clear();
    Send(message);
    EXPECT_TRUE(PassedOn(message));
  }
  EXPECT_TRUE(LauncherService()->requests().empty());
  EXPECT_TRUE(FakeControlWindow::quits().empty());
  EXPECT_TRUE(launcher.messages().empty());
}

namespace {

// The procedure that the subclassing test puts in: it hands every message
// on, as the host's procedures do with those they do not handle.
WNDPROC g_replaced_proc = nullptr;
LRESULT CALLBACK HandOnProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  return CallWindowProcW(g_replaced_proc, hwnd, message, w, l);
}

}  // namespace

TEST(InstallWindowProcedureTest, OnceWithTheReplacedProcedureKept) {
  RecordingWindow window(100, 100);
  ASSERT_TRUE(
      InstallWindowProcedure(window.hwnd(), HandOnProc, &g_replaced_proc));
  EXPECT_EQ(&RecordingWindow::Proc, g_replaced_proc);
  // A second install would make the procedure its own previous one, and
  // every message would go round it for good.
  EXPECT_FALSE(
      InstallWindowProcedure(window.hwnd(), HandOnProc, &g_replaced_proc));
  EXPECT_EQ(&RecordingWindow::Proc, g_replaced_proc);
  window.clear();
  EXPECT_EQ(RecordingWindow::kPassedOn,
            SendMessageW(window.hwnd(), WM_USER + 7, 0, 0));
  EXPECT_EQ(std::vector<UINT>{WM_USER + 7}, window.received());

  // A window that cannot be subclassed leaves no previous procedure.
  WNDPROC previous = &RecordingWindow::Proc;
  EXPECT_TRUE(InstallWindowProcedure(nullptr, HandOnProc, &previous));
  EXPECT_EQ(nullptr, previous);
  g_replaced_proc = nullptr;
}
