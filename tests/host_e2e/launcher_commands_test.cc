// The launcher's window-message commands to the host's main window, from
// another process as the launcher sends them, the events the main window
// reports, and the roads out through the main window: a close the service
// allows or refuses, and the window's real destruction.

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "app/shared/window_messages.h"
#include "tests/support/debug_output_monitor.h"
#include "tests/support/host_windows.h"
#include "tests/support/launcher_double_run.h"
#include "tests/support/process_util.h"

using nlohmann::json;
using qelv_test::ClientPoint;
using qelv_test::LauncherDoubleOptions;
using qelv_test::LauncherDoubleRun;
using qelv_test::SendToWindow;
using qelv_test::WaitFor;

namespace {

constexpr unsigned kWaitMs = 20000;

bool IsLoginRequest(const json& line, bool starting_up) {
  return line.value("event", "") == "rpc" &&
         line.value("method", "") == "get-login-url" &&
         line["payload"]["params"].value("starting-up", !starting_up) ==
             starting_up;
}

// Starts the host on the demo page and waits for the main window's first
// load end (the start-up login check follows it at once).
HWND StartHost(LauncherDoubleRun* run, LauncherDoubleOptions options) {
  options.double_args.push_back(L"--start-page=main.html");
  if (!run->Start(options))
    return nullptr;
  std::optional<HWND> window = run->WaitForMainWindowHandle(kWaitMs);
  if (!window)
    return nullptr;
  if (!run->WaitForLine(
          [](const json& line) { return IsLoginRequest(line, true); },
          kWaitMs)) {
    return nullptr;
  }
  return *window;
}

size_t CountLines(const LauncherDoubleRun& run,
                  const std::function<bool(const json&)>& predicate) {
  size_t count = 0;
  for (const json& line : run.Lines())
    count += predicate(line) ? 1 : 0;
  return count;
}

bool IsPageFetch(const json& line) {
  return line.value("event", "") == "web" &&
         line.value("target", "").find("/main.html") == 0;
}

// The "on-window-msg" calls for |message| whose lParam is |lparam|.
std::vector<json> WindowMessageEvents(const LauncherDoubleRun& run,
                                      UINT message,
                                      LPARAM lparam) {
  std::vector<json> found;
  for (const json& call : run.RpcCalls("on-window-msg")) {
    const json& params = call["payload"]["params"];
    if (params["msg"] == message && params["lparam"] == lparam)
      found.push_back(params);
  }
  return found;
}

}  // namespace

TEST(LauncherCommandsTest, CommandsFromAnotherProcess) {
  LauncherDoubleRun run;
  HWND window = StartHost(&run, {});
  ASSERT_NE(nullptr, window);
  // Placed at the first load end, but hidden until the launcher says so.
  EXPECT_FALSE(IsWindowVisible(window));

  // Bring to front: shown, on top, but not topmost for good.
  EXPECT_EQ(1, SendToWindow(window, WM_APP_BRING_TO_FRONT));
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_FALSE(qelv_test::IsTopmost(window));

  // Open the login popup: the service is asked again, not at start-up.
  EXPECT_EQ(1, SendToWindow(window, WM_APP_OPEN_LOGIN));
  EXPECT_TRUE(run.WaitForLine(
      [](const json& line) { return IsLoginRequest(line, false); }, kWaitMs));

  // Reload: the page is fetched again.
  const size_t fetches = CountLines(run, IsPageFetch);
  EXPECT_EQ(1, SendToWindow(window, WM_APP_RELOAD));
  EXPECT_TRUE(
      WaitFor([&] { return CountLines(run, IsPageFetch) > fetches; }, kWaitMs));

  // A process id in the low 32 bits of a wider value; no "pip": the page
  // is not known, focusing it does nothing; a handle without "pip" is still
  // published.
  EXPECT_EQ(1, SendToWindow(window, WM_APP_ALLOW_FOREGROUND,
                            (WPARAM{7} << 32) | GetCurrentProcessId()));
  EXPECT_EQ(1, SendToWindow(window, WM_APP_FOCUS_PAGE));
  EXPECT_EQ(1, SendToWindow(window, WM_APP_SET_PIP_HANDLE, 0x1234));
  EXPECT_EQ(1, SendToWindow(window, WM_APP_SET_PIP_HANDLE, 0));
  // 0x8005 passes the filter but means nothing: the window's own procedure
  // answers it.
  EXPECT_EQ(0, SendToWindow(window, WM_APP_FILTERED_NO_OP));

  // Moves, resizes and activations go to the service with their own values.
  struct Case {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  } cases[] = {
      {WM_MOVE, 0, MAKELPARAM(-300, 200)},
      {WM_SIZE, SIZE_RESTORED, MAKELPARAM(1111, 555)},
      {WM_ACTIVATE, WA_INACTIVE, 0x7654321},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_TRUE(SendToWindow(window, c.message, c.wparam, c.lparam));
    ASSERT_TRUE(WaitFor(
        [&] { return !WindowMessageEvents(run, c.message, c.lparam).empty(); },
        kWaitMs));
    const json params = WindowMessageEvents(run, c.message, c.lparam)[0];
    EXPECT_EQ(reinterpret_cast<intptr_t>(window), params["hwnd"]);
    EXPECT_EQ(c.wparam, params["wparam"]);
  }
  EXPECT_TRUE(run.HostRunning());
}

// Plain, and with the overlay on and its hook active, so that the focus and
// click handling of the overlay meets the odd values too.
class OddMessagesTest : public ::testing::TestWithParam<bool> {};

TEST_P(OddMessagesTest, CrashNothing) {
  LauncherDoubleOptions options;
  if (GetParam()) {
    options.double_args = {L"--pip-hook=set"};
    options.host_args = {L"--pip", L"--pip-fullscreen"};
  }
  LauncherDoubleRun run;
  HWND window = StartHost(&run, options);
  ASSERT_NE(nullptr, window);
  const WPARAM kAll = ~WPARAM{0};
  struct Row {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  } rows[] = {
      {WM_APP_SET_PIP_HANDLE, 0, -1},
      {WM_APP_SET_PIP_HANDLE, kAll, 0},
      {WM_APP_ALLOW_FOREGROUND, 0, 0},
      {WM_APP_ALLOW_FOREGROUND, kAll, -1},
      {WM_APP_BRING_TO_FRONT, kAll, -1},
      {WM_APP_BRING_TO_FRONT, 0, 0},
      {WM_APP_FOCUS_PAGE, kAll, -1},
      {WM_APP_RELOAD, kAll, -1},
      {WM_APP_OPEN_LOGIN, kAll, -1},
      {0x8000, kAll, -1},
      {0x8003, 1, 2},
      {0x800A, 0, 0},
      {0x8020, kAll, -1},
      {WM_APP + 0x3FFF, kAll, -1},
      {WM_USER, kAll, -1},
      // Focus moving to windows that do not exist, or to none.
      {WM_KILLFOCUS, 0xDEADBEEF, 0},
      {WM_KILLFOCUS, 0, 0},
      {WM_SETFOCUS, 0xDEADBEEF, 0},
      // Clicks and moves far off the window, at both ends of 16 bits.
      {WM_LBUTTONUP, 0, -1},
      {WM_LBUTTONUP, 0, ClientPoint(0x7FFF, 0x7FFF)},
      {WM_LBUTTONUP, 0, ClientPoint(-32768, -32768)},
      {WM_MOUSEMOVE, 0, -1},
      {WM_MOVE, kAll, -1},
      {WM_SIZE, kAll, -1},
      {WM_ACTIVATE, kAll, -1},
      // The page's window, with the hook active in the overlay run.
      {WM_APP_SET_PIP_HANDLE, kAll, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.message << " "
                                    << row.wparam << " " << row.lparam);
    EXPECT_TRUE(SendToWindow(window, row.message, row.wparam, row.lparam));
    // Posted as well: nobody waits for those.
    PostMessageW(window, row.message, row.wparam, row.lparam);
  }
  HWND page = GetWindow(window, GW_CHILD);
  ASSERT_NE(nullptr, page);
  for (LPARAM point : {LPARAM{-1}, LPARAM{0}, ClientPoint(0x7FFF, -32768)}) {
    for (UINT message : {UINT{WM_MOUSEMOVE}, UINT{WM_LBUTTONUP},
                         WM_APP_FOCUS_PAGE, UINT{WM_NCLBUTTONUP}}) {
      EXPECT_TRUE(SendToWindow(page, message, 0, point));
    }
  }
  // Both ends still there, and the window still follows its launcher.
  EXPECT_EQ(1, SendToWindow(window, WM_APP_BRING_TO_FRONT));
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(run.HostRunning());
  EXPECT_TRUE(run.Events("exit").empty());
}

INSTANTIATE_TEST_SUITE_P(LauncherCommandsTest,
                         OddMessagesTest,
                         ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithOverlay" : "Plain";
                         });

TEST(LauncherCommandsTest, CloseIsAskedForAndQuitsThroughTheControlWindow) {
  // The first close is refused, the second allowed; then a host whose
  // service drops the question closes all the same.
  const json answers[] = {
      json::array({false, true}),
      json::array({{{"drop", true}}}),
  };
  for (const json& answer : answers) {
    SCOPED_TRACE(answer.dump());
    qelv_test::DebugOutputMonitor debug_output;
    ASSERT_TRUE(debug_output.ok());
    LauncherDoubleRun run;
    LauncherDoubleOptions options;
    options.script = {{"answers", {{"can-close-app", answer}}}};
    HWND window = StartHost(&run, options);
    ASSERT_NE(nullptr, window);

    if (answer.size() == 2) {
      EXPECT_EQ(1, SendToWindow(window, WM_CLOSE));
      EXPECT_TRUE(IsWindow(window));
      EXPECT_FALSE(run.WaitForHostExit(500));
    }
    // The quit message may end the host before it answers.
    SendToWindow(window, WM_CLOSE);
    const auto code = run.WaitForHostExit(kWaitMs);
    ASSERT_TRUE(code);
    EXPECT_EQ(0u, *code);
    EXPECT_LE(answer.size(), run.RpcCalls("can-close-app").size());
    // Neither the launcher's end nor the last browser's: the launcher is
    // still there, the window was never destroyed, and the watch thread
    // was released without posting.
    EXPECT_TRUE(run.Events("window_message").empty());
    EXPECT_EQ(std::vector<std::string>{"Exiting thread"},
              debug_output.TextsOf(run.host_pid()));
  }
}

TEST(LauncherCommandsTest, CloseQuitsThisHostNotAnotherOneOfTheSameClass) {
  // Two hosts with one "drm" value: their control windows share a class.
  LauncherDoubleOptions options;
  options.host_args = {L"--drm=twin"};
  LauncherDoubleRun first;
  HWND first_window = StartHost(&first, options);
  ASSERT_NE(nullptr, first_window);
  LauncherDoubleRun second;
  HWND second_window = StartHost(&second, options);
  ASSERT_NE(nullptr, second_window);

  // Close the host whose control window a lookup by class alone finds
  // second: the other one is in its way.
  HWND found_first = FindWindowExW(HWND_MESSAGE, nullptr, L"msg_wndtwin", L"");
  ASSERT_NE(nullptr, found_first);
  DWORD found_first_process = 0;
  GetWindowThreadProcessId(found_first, &found_first_process);
  const bool first_found_first = found_first_process == first.host_pid();
  LauncherDoubleRun& closing = first_found_first ? second : first;
  LauncherDoubleRun& staying = first_found_first ? first : second;
  HWND closing_window = first_found_first ? second_window : first_window;
  HWND staying_window = first_found_first ? first_window : second_window;

  SendToWindow(closing_window, WM_CLOSE);
  const auto code = closing.WaitForHostExit(kWaitMs);
  ASSERT_TRUE(code);
  EXPECT_EQ(0u, *code);
  EXPECT_FALSE(staying.WaitForHostExit(1000));
  EXPECT_EQ(1, SendToWindow(staying_window, WM_APP_BRING_TO_FRONT));
}

TEST(LauncherCommandsTest, RealDestructionTellsTheLauncherAndOpensNoLogin) {
  // The page closes its own browser while the window is shown: the window is
  // destroyed, which hides it first. That hide belongs to the close. The
  // browser script hears nothing of the test showing the window: the close
  // comes a while after the load end.
  const std::wstring script = qelv_test::TempFilePath(L"close_script");
  {
    const json steps = {{"steps",
                         {{{"on", "load_end"},
                           {"url_contains", "main.html"},
                           {"delay_ms", 1500},
                           {"do", "close"},
                           {"force", true}}}}};
    ASSERT_TRUE(qelv_test::WriteWholeFile(script, steps.dump()));
  }
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  options.host_args = {L"--cef-test-browser-script=" + script};
  HWND window = StartHost(&run, options);
  ASSERT_NE(nullptr, window);
  EXPECT_EQ(1, SendToWindow(window, WM_APP_BRING_TO_FRONT));
  ASSERT_TRUE(IsWindowVisible(window));

  // The last browser has gone: the host ends by itself.
  const auto code = run.WaitForHostExit(kWaitMs);
  ASSERT_TRUE(code);
  EXPECT_EQ(0u, *code);
  const auto messages = run.Events("window_message");
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(WM_APP_HOST_CLOSED, messages[0]["msg"]);
  EXPECT_EQ(0, messages[0]["wparam"]);
  EXPECT_EQ(0, messages[0]["lparam"]);
  EXPECT_TRUE(messages[0]["sent"].get<bool>());
  EXPECT_EQ(0u, CountLines(run, [](const json& line) {
              return IsLoginRequest(line, false);
            }));
  DeleteFileW(script.c_str());
}

TEST(LauncherCommandsTest, HidingTheShownWindowOffersTheLoginAgain) {
  LauncherDoubleRun run;
  HWND window = StartHost(&run, {});
  ASSERT_NE(nullptr, window);
  EXPECT_EQ(1, SendToWindow(window, WM_APP_BRING_TO_FRONT));
  ASSERT_TRUE(IsWindowVisible(window));

  // The user moves the window, then hides it, as another process would: the
  // move offers nothing, the hide asks for the login address, not as the
  // start-up check.
  SetWindowPos(window, nullptr, 40, 30, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  ShowWindowAsync(window, SW_HIDE);
  EXPECT_TRUE(run.WaitForLine(
      [](const json& line) { return IsLoginRequest(line, false); }, kWaitMs));
  // The host asks while the hide is under way (the window is still shown
  // until its procedure returns from the request).
  EXPECT_TRUE(WaitFor([window] { return !IsWindowVisible(window); }, kWaitMs));
  EXPECT_EQ(1u, CountLines(run, [](const json& line) {
              return IsLoginRequest(line, false);
            }));
  EXPECT_EQ(1u, CountLines(run, [](const json& line) {
              return IsLoginRequest(line, true);
            }));
}
