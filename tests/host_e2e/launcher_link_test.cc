// The host under the launcher double: its first message to the service, the
// start URL with the page hash, and the roads out of the message loop that
// the launcher and the control window open.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/shared/client_util_win.h"
#include "win/scoped_handle.h"
#include "tests/support/debug_output_monitor.h"
#include "tests/support/launcher_double_run.h"
#include "tests/support/process_util.h"

using qelv_test::LauncherDoubleOptions;
using qelv_test::LauncherDoubleRun;

namespace {

// Waits for the host's control window (a message-only window, found as
// Windows finds it: among the message-only windows, by class and empty title).
HWND WaitForControlWindow(const std::wstring& class_name) {
  HWND found = nullptr;
  qelv_test::WaitFor(
      [&] {
        found = FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), L"");
        return found != nullptr;
      },
      15000);
  return found;
}

// A wParam that is no quit token: a token is a 32-bit value widened with
// its sign, so its high half is all zeros or all ones.
constexpr WPARAM kNeverAToken = WPARAM{1} << 32;

}  // namespace

TEST(HostLauncherLinkTest, FirstMessageIsTheStampedPageHashRequest) {
  const std::wstring log = qelv_test::TempFilePath(L"host_log");
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  options.script = {{"answers", {{"get-page-hash", "/#h4sh?\xC3\xA9"}}}};
  options.host_args = {L"--log-file=" + log};
  ASSERT_TRUE(run.Start(options));

  auto call = run.WaitForRpc("get-page-hash", 15000);
  ASSERT_TRUE(call);
  EXPECT_EQ(1, (*call)["seq"]);
  EXPECT_EQ(1, (*call)["id"]);
  EXPECT_EQ(1, (*call)["conn"]);
  EXPECT_EQ("request", (*call)["type"]);
  EXPECT_EQ("ok", (*call)["stamp"]["result"]);
  EXPECT_EQ(run.host_pid(), (*call)["payload"]["pid"]);
  // Keys in byte order; no "params" in this message.
  EXPECT_EQ(0u, (*call)["payload_text"].get<std::string>().find(
                    "{\"method\":\"get-page-hash\",\"offset\":"));

  // The start URL the browser application got ends with the hash as given.
  const std::string expected =
      "Start URL https://localhost:" + std::to_string(run.web_port()) +
      "/#h4sh?\xC3\xA9";
  EXPECT_TRUE(qelv_test::WaitFor(
      [&] {
        return qelv_test::ReadSharedFile(log).find(expected) !=
               std::string::npos;
      },
      15000))
      << qelv_test::ReadSharedFile(log);
  run.Kill();
  DeleteFileW(log.c_str());
}

TEST(HostLauncherLinkTest, HostQuitsWhenTheLauncherEnds) {
  qelv_test::DebugOutputMonitor debug_output;
  ASSERT_TRUE(debug_output.ok());
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  // The launcher ends once the host's loop runs (its main window is made).
  options.script = {{"exit", {{"after_method", "set-window-handle"}}}};
  ASSERT_TRUE(run.Start(options));
  ASSERT_TRUE(run.WaitForDoubleExit(15000));
  auto code = run.WaitForHostExit(15000);
  ASSERT_TRUE(code);
  EXPECT_EQ(0u, *code);
  // The watch thread saw the launcher end, posted the quit and ended.
  EXPECT_EQ((std::vector<std::string>{"Parent has quit", "Exiting thread"}),
            debug_output.TextsOf(run.host_pid()));
}

TEST(HostLauncherLinkTest, ControlWindowQuitsOnTheMarkerOnly) {
  qelv_test::DebugOutputMonitor debug_output;
  ASSERT_TRUE(debug_output.ok());
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  // The longest class name the system registers: 255 characters.
  const std::wstring drm = L"d7" + std::wstring(242, L'x');
  options.host_args = {L"--irt", L"--drm=" + drm};
  ASSERT_TRUE(run.Start(options));
  ASSERT_EQ(255u, (L"msg_wnd_irt" + drm).size());
  HWND control = WaitForControlWindow(L"msg_wnd_irt" + drm);
  ASSERT_NE(nullptr, control);
  // Nobody but the host closes it.
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(control, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer);
  SendMessageTimeoutW(control, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_ABORTIFHUNG,
                      2000, &answer);
  EXPECT_EQ(control, FindWindowExW(HWND_MESSAGE, nullptr,
                                   (L"msg_wnd_irt" + drm).c_str(), L""));

  // A wrong token: the host goes on.
  PostMessageW(control, WM_APP_QUIT, kNeverAToken, 0);
  EXPECT_FALSE(run.WaitForHostExit(1000));

  PostMessageW(control, WM_APP_QUIT, kNeverAToken, kQuitMarker);
  auto code = run.WaitForHostExit(15000);
  ASSERT_TRUE(code);
  EXPECT_EQ(0u, *code);
  // The shutdown event released the watch thread: it posted nothing.
  EXPECT_EQ(std::vector<std::string>{"Exiting thread"},
            debug_output.TextsOf(run.host_pid()));
}

TEST(HostLauncherLinkTest, WrongTokenLeavesTheLauncherWatchWorking) {
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  options.script = {{"exit", {{"after_ms", 3000}}}};
  ASSERT_TRUE(run.Start(options));
  HWND control = WaitForControlWindow(L"msg_wnd");
  ASSERT_NE(nullptr, control);
  // Every guess draws a new token; the watch thread posts the current one.
  for (WPARAM guess = 0; guess < 20; ++guess)
    PostMessageW(control, WM_APP_QUIT, kNeverAToken + guess, 0);
  EXPECT_TRUE(run.HostRunning());
  auto code = run.WaitForHostExit(20000);
  ASSERT_TRUE(code);
  EXPECT_EQ(0u, *code);
}

TEST(HostLauncherLinkTest, LauncherAlreadyGoneAtStartEndsTheHost) {
  qelv_test::DebugOutputMonitor debug_output;
  ASSERT_TRUE(debug_output.ok());
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  // An id no process has: the launcher cannot be opened, as when it has
  // already ended.
  options.double_args = {L"--host-launcher-pid=2147483644"};
  ASSERT_TRUE(run.Start(options));
  ASSERT_TRUE(run.WaitForRpc("get-page-hash", 15000));
  // A second or two; a slow machine gets more.
  auto code = run.WaitForHostExit(10000);
  ASSERT_TRUE(code);
  EXPECT_EQ(0u, *code);
  EXPECT_EQ((std::vector<std::string>{"Parent has quit", "Exiting thread"}),
            debug_output.TextsOf(run.host_pid()));
}

TEST(HostLauncherLinkTest,
     LauncherEndingWhileWrongQuitsArriveStillEndsTheHost) {
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  // The delay is the overlap under test: the launcher ends while the quit
  // messages below are already coming.
  options.script = {
      {"exit", {{"after_method", "get-page-hash"}, {"delay_ms", 1500}}}};
  ASSERT_TRUE(run.Start(options));
  HWND control = WaitForControlWindow(L"msg_wnd");
  ASSERT_NE(nullptr, control);
  // Quit messages with wrong tokens keep the control window's queue full
  // while the launcher ends: the token that the watch thread posts is
  // redrawn before its message is read, or its post finds no room.
  std::optional<DWORD> code;
  ULONGLONG double_ended = 0;
  const ULONGLONG deadline = GetTickCount64() + 20000;
  for (WPARAM guess = kNeverAToken; !code && GetTickCount64() < deadline;) {
    for (int i = 0; i < 200; ++i)
      PostMessageW(control, WM_APP_QUIT, guess++, 0);
    if (!double_ended && run.WaitForDoubleExit(0))
      double_ended = GetTickCount64();
    code = run.WaitForHostExit(0);
  }
  ASSERT_TRUE(code);
  EXPECT_EQ(0u, *code);
  ASSERT_NE(0u, double_ended);
  EXPECT_LT(GetTickCount64() - double_ended, 10000u);
}

// The launcher ends just as the host leaves its loop on the close road:
// whatever the watch thread sends then finds the loop over, and must not
// reach CEF while it shuts down (fatal with assertions on).
TEST(HostLauncherLinkTest, LauncherEndingAsTheHostShutsDownLeavesACleanExit) {
  LauncherDoubleRun run;
  ASSERT_TRUE(run.Start(LauncherDoubleOptions()));
  HWND control = WaitForControlWindow(L"msg_wnd");
  ASSERT_NE(nullptr, control);
  ScopedHandle launcher(
      OpenProcess(PROCESS_TERMINATE, FALSE, run.double_pid()));
  ASSERT_TRUE(launcher.IsValid());
  PostMessageW(control, WM_APP_QUIT, 0, kQuitMarker);
  TerminateProcess(launcher.Get(), 0);
  auto code = run.WaitForHostExit(15000);
  ASSERT_TRUE(code);
  EXPECT_EQ(0u, *code);
}
