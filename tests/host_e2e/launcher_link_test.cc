// The host under the launcher double: its first message to the service, the
// start URL with the page hash, and the roads out of the message loop that
// the launcher and the control window open.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shared/client_util_win.h"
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
  options.script = {
      {"exit", {{"after_method", "get-page-hash"}, {"delay_ms", 1000}}}};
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
  options.host_args = {L"--irt", L"--drm=d7"};
  ASSERT_TRUE(run.Start(options));
  HWND control = WaitForControlWindow(L"msg_wnd_irtd7");
  ASSERT_NE(nullptr, control);

  // No token is ever above 32767: this one is wrong. The host goes on.
  PostMessageW(control, WM_APP_QUIT, 40000, 0);
  EXPECT_FALSE(run.WaitForHostExit(1000));

  PostMessageW(control, WM_APP_QUIT, 40000, kQuitMarker);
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
    PostMessageW(control, WM_APP_QUIT, 40000 + guess, 0);
  EXPECT_TRUE(run.HostRunning());
  auto code = run.WaitForHostExit(20000);
  ASSERT_TRUE(code);
  EXPECT_EQ(0u, *code);
}
