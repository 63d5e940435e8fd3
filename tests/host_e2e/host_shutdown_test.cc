// The host's end while its windows are open, through the real executable
// under the launcher double: the launcher ends, or the launcher service lets
// the main window close, while the main window, the login popup, a
// secondary window and the overlay window are open. The host closes every
// browser before CefShutdown (which, with DCHECKs on as in CEF's debug
// builds, stops at a browser still open) and reacts to none of the closes
// (no service call, no new window). A page that never lets its window close
// holds the end a few seconds only: the host then ends without CefShutdown,
// logged, with the normal exit code. Secondary windows that were opened and
// closed before leave nothing behind: as many as a page likes open one
// after another, and the end that follows (the launcher's, or the last
// browser's close) goes through CefShutdown at once.

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/shared/window_messages.h"
#include "tests/support/host_scripts.h"
#include "tests/support/host_windows.h"
#include "tests/support/launcher_double_run.h"
#include "tests/support/process_util.h"

using nlohmann::json;
using qelv_test::LauncherDoubleOptions;
using qelv_test::LauncherDoubleRun;
using qelv_test::SendToWindow;
using qelv_test::WaitFor;

namespace {

constexpr unsigned kWaitMs = 20000;

// A private message to the double's launcher window that ends the double,
// so that the host sees its launcher vanish.
constexpr UINT kEndLauncher = 0x8123;

enum class Road { kLauncherEnds, kCloseAllowed, kLauncherEndsPageHolds };

// A run's scripts and log, shown when a test fails.
class HostEndTest : public ::testing::Test {
 protected:
  ~HostEndTest() override {
    if (HasFailure()) {
      std::printf("--- browser results ---\n");
      for (const json& line : scripts_.BrowserEvents())
        std::printf("%s\n", line.dump().c_str());
      std::printf("--- host log ---\n%s\n",
                  qelv_test::ReadSharedFile(log_).c_str());
    }
    DeleteFileW(log_.c_str());
  }

  std::set<int> BrowsersOf(const std::string& event) const {
    std::set<int> ids;
    for (const json& line : scripts_.BrowserEvents(event))
      ids.insert(line["browser"].get<int>());
    return ids;
  }
  bool Loaded(const std::string& url_part) const {
    return scripts_
        .WaitForBrowserEvent(
            [&](const json& line) {
              return line.value("event", "") == "load_end" &&
                     line.value("url", "").find(url_part) != std::string::npos;
            },
            kWaitMs)
        .has_value();
  }

  host_test::HostScripts scripts_;
  const std::wstring log_ = qelv_test::TempFilePath(L"shutdown_log");
};

class HostShutdownTest : public HostEndTest,
                         public ::testing::WithParamInterface<Road> {};

TEST_P(HostShutdownTest, BrowsersOpenAtTheEndGoWithoutAReaction) {
  // The main page opens a secondary window as soon as it runs.
  const json page_script = {
      {"steps",
       json::array({{{"on", "context_created"},
                     {"url_contains", "main.html"},
                     {"times", 1},
                     {"call", "open_window"},
                     {"args", json::array({{{"x", 40},
                                            {"y", 60},
                                            {"width", 300},
                                            {"height", 200},
                                            {"url", "?w=1"},
                                            {"chromed", false}}})}}})}};
  int web_port = 0;
  std::unique_ptr<LauncherDoubleRun> run = host_test::StartOnWebPort(
      [&](int port) {
        LauncherDoubleOptions options;
        options.double_args = {L"--start-page=main.html", L"--pip-hook=set"};
        options.script = {
            {"answers",
             {{"get-page-hash", ""},
              {"get-login-url", "http://127.0.0.1:" + std::to_string(port) +
                                    "/main.html?login"}}},
            {"exit", {{"after_window_message", kEndLauncher}}}};
        // The secondary window's page never lets its close end.
        const json browser_script =
            GetParam() == Road::kLauncherEndsPageHolds
                ? json{{"steps", json::array({{{"on", "load_end"},
                                               {"url_contains", "?w=1"},
                                               {"do", "never_close"}}})}}
                : json::object();
        options.host_args = scripts_.HostArgs(browser_script, page_script);
        options.host_args.insert(
            options.host_args.end(),
            {L"--pip", L"--pip-fullscreen", L"--log-file=" + log_});
        return options;
      },
      &web_port);
  ASSERT_TRUE(run);
  ASSERT_TRUE(scripts_.written());

  const auto window = run->WaitForMainWindowHandle(kWaitMs);
  ASSERT_TRUE(window);
  ASSERT_TRUE(Loaded("main.html?login"));
  ASSERT_TRUE(Loaded("main.html?w=1"));
  // The overlay window: a handle handed over while the hook is active, and
  // the main window loses the focus.
  ASSERT_EQ(1, SendToWindow(*window, WM_APP_SET_PIP_HANDLE, 0x77));
  SendToWindow(*window, WM_KILLFOCUS, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return BrowsersOf("browser_created").size() == 4; },
                      kWaitMs));
  ASSERT_TRUE(Loaded("about:blank"));

  if (GetParam() != Road::kCloseAllowed) {
    const std::vector<HWND> launcher =
        qelv_test::TopLevelWindowsOf(run->double_pid(), L"qelvwndclass");
    ASSERT_EQ(1u, launcher.size());
    PostMessageW(launcher[0], kEndLauncher, 0, 0);
    ASSERT_TRUE(run->WaitForDoubleExit(kWaitMs));
  } else {
    // The quit message may end the host before it answers.
    SendToWindow(*window, WM_CLOSE);
  }
  const auto code = run->WaitForHostExit(kWaitMs);
  ASSERT_TRUE(code);
  const std::string log = qelv_test::ReadSharedFile(log_);
  // Not stopped by a check: no browser was left open at CefShutdown, none
  // kept past it, no task of the host's touched CEF during it.
  EXPECT_EQ(0u, *code);
  EXPECT_EQ(std::string::npos, log.find("Check failed"));
  // No window opened for the end (no login popup, no overlay).
  EXPECT_EQ(4u, BrowsersOf("browser_created").size());

  if (GetParam() == Road::kLauncherEndsPageHolds) {
    // Every browser but the held one closed; the end was logged.
    EXPECT_EQ(3u, BrowsersOf("browser_closed").size());
    EXPECT_NE(std::string::npos, log.find("1 browser(s) still open"));
    EXPECT_NE(std::string::npos, log.find("The host ends without CefShutdown"));
  } else {
    // Every browser closed.
    EXPECT_EQ(BrowsersOf("browser_created"), BrowsersOf("browser_closed"));
    EXPECT_EQ(std::string::npos, log.find("without CefShutdown"));
  }

  // The launcher service heard nothing after it let the close go on. (Once
  // the launcher has gone, there is no service left to hear anything.)
  if (GetParam() == Road::kCloseAllowed) {
    const std::vector<json> calls = run->RpcCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("can-close-app", calls.back()["method"]);
  }
}

// The main page opens a secondary window at once and closes each one as
// soon as it is told of it (its browser exists then); |windows| - 1 times,
// a little later, it opens the next one.
json OpenAndCloseInTurn(int windows) {
  const json window = {{"x", 40},   {"y", 60},          {"width", 300},
                       {"height", 200}, {"url", "?w=1"}, {"chromed", false}};
  return {{"steps",
           json::array({{{"on", "context_created"},
                         {"url_contains", "main.html"},
                         {"times", 1},
                         {"call", "open_window"},
                         {"args", json::array({window})}},
                        {{"on", "message_received"},
                         {"name", "generic_window_complete"},
                         {"call", "close_window"},
                         {"args", json::array({{{"$from_message", 0}}})}},
                        {{"on", "message_received"},
                         {"name", "generic_window_complete"},
                         {"times", windows - 1},
                         {"delay_ms", 400},
                         {"call", "open_window"},
                         {"args", json::array({window})}}})}};
}

// More windows than may be open at once, each closed before the next
// opens: every one opens, and closes. The launcher's end then finds only the
// main window open and goes through CefShutdown at once.
TEST_F(HostEndTest, WindowsOpenedAndClosedInTurnAllOpenAndLeaveTheEndFree) {
  constexpr int kWindows = 36;
  auto run = std::make_unique<LauncherDoubleRun>();
  LauncherDoubleOptions options;
  options.double_args = {L"--start-page=main.html"};
  options.script = {{"exit", {{"after_window_message", kEndLauncher}}}};
  options.host_args =
      scripts_.HostArgs(json::object(), OpenAndCloseInTurn(kWindows));
  options.host_args.push_back(L"--log-file=" + log_);
  ASSERT_TRUE(scripts_.written());
  ASSERT_TRUE(run->Start(options));
  ASSERT_TRUE(run->WaitForMainWindowHandle(kWaitMs));

  // Every window was told to the main page, each under a new id.
  std::set<int> ids;
  const auto windows_told = [&] {
    ids.clear();
    for (const json& line : scripts_.PageEvents("message_received")) {
      if (line["name"] == "generic_window_complete")
        ids.insert(line["arguments"][0].get<int>());
    }
    return ids.size() == kWindows;
  };
  ASSERT_TRUE(WaitFor(windows_told, 90000)) << ids.size() << " windows";
  EXPECT_EQ(100, *ids.begin());
  EXPECT_EQ(100 + kWindows - 1, *ids.rbegin());
  // And every one closed: only the main window's browser is left.
  ASSERT_TRUE(WaitFor(
      [&] { return BrowsersOf("browser_closed").size() == kWindows; },
      kWaitMs));
  EXPECT_EQ(kWindows + 1u, BrowsersOf("browser_created").size());

  const std::vector<HWND> launcher =
      qelv_test::TopLevelWindowsOf(run->double_pid(), L"qelvwndclass");
  ASSERT_EQ(1u, launcher.size());
  PostMessageW(launcher[0], kEndLauncher, 0, 0);
  ASSERT_TRUE(run->WaitForDoubleExit(kWaitMs));
  const auto code = run->WaitForHostExit(kWaitMs);
  ASSERT_TRUE(code);
  EXPECT_EQ(0u, *code);
  const std::string log = qelv_test::ReadSharedFile(log_);
  EXPECT_EQ(std::string::npos, log.find("open_window refused"));
  EXPECT_EQ(std::string::npos, log.find("still open"));
  EXPECT_EQ(std::string::npos, log.find("without CefShutdown"));
  EXPECT_EQ(std::string::npos, log.find("Check failed"));
  EXPECT_EQ(BrowsersOf("browser_created"), BrowsersOf("browser_closed"));
}

// A secondary window opened and closed leaves the last browser's close as a
// way out: when the main window's browser then closes, the host ends by
// itself, through CefShutdown, while the launcher is still there.
TEST_F(HostEndTest, AfterASecondaryWindowTheLastBrowsersCloseStillEndsTheHost) {
  // The main window's browser (the first, id 1) closes once the secondary
  // window's has (closed before its page came: it has no address).
  const json browser_script = {{"steps",
                                json::array({{{"on", "browser_closed"},
                                              {"times", 1},
                                              {"browser", 1},
                                              {"do", "close"},
                                              {"force", true}}})}};
  auto run = std::make_unique<LauncherDoubleRun>();
  LauncherDoubleOptions options;
  options.double_args = {L"--start-page=main.html"};
  options.host_args = scripts_.HostArgs(browser_script, OpenAndCloseInTurn(1));
  options.host_args.push_back(L"--log-file=" + log_);
  ASSERT_TRUE(scripts_.written());
  ASSERT_TRUE(run->Start(options));
  ASSERT_TRUE(run->WaitForMainWindowHandle(kWaitMs));

  const auto code = run->WaitForHostExit(kWaitMs);
  ASSERT_TRUE(code);
  EXPECT_EQ(0u, *code);
  EXPECT_EQ((std::set<int>{1, 2}), BrowsersOf("browser_closed"));
  EXPECT_EQ(BrowsersOf("browser_created"), BrowsersOf("browser_closed"));
  const std::string log = qelv_test::ReadSharedFile(log_);
  EXPECT_EQ(std::string::npos, log.find("without CefShutdown"));
  EXPECT_EQ(std::string::npos, log.find("Check failed"));
  // The launcher did not end it: the host ended while the double ran (the
  // double writes so once it has seen the host's end).
  EXPECT_TRUE(run->WaitForEvent("host_exit", kWaitMs));
  EXPECT_EQ(1u, run->Events("host_exit").size());
}

INSTANTIATE_TEST_SUITE_P(Roads,
                         HostShutdownTest,
                         ::testing::Values(Road::kLauncherEnds,
                                           Road::kCloseAllowed,
                                           Road::kLauncherEndsPageHolds),
                         [](const ::testing::TestParamInfo<Road>& info) {
                           switch (info.param) {
                             case Road::kLauncherEnds:
                               return "LauncherEnds";
                             case Road::kCloseAllowed:
                               return "CloseAllowed";
                             case Road::kLauncherEndsPageHolds:
                               return "LauncherEndsPageHolds";
                           }
                           return "";
                         });

}  // namespace
