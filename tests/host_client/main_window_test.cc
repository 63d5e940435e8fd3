// The main window through the real executable under the launcher double:
// its creation, hidden and above the screen, the handle the launcher gets,
// its style and icons, its place after the first page and the start-up
// login check, which wait for a page that stays when the first load fails,
// as the environment does. (The icons are checked in the test process: Wine
// answers WM_GETICON from another process with none.)

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/host_scripts.h"
#include "tests/support/host_windows.h"
#include "tests/support/launcher_double_run.h"
#include "tests/support/process_util.h"

using qelv_test::LauncherDoubleOptions;
using qelv_test::LauncherDoubleRun;
using qelv_test::WindowRectOf;

namespace {

// Wine keeps WS_CLIPSIBLINGS on top-level windows whatever is set.
LONG_PTR StyleOf(HWND window) {
  return GetWindowLongPtrW(window, GWL_STYLE) & ~WS_CLIPSIBLINGS;
}

// The host's main window once its first page has loaded (the start-up login
// check is the last step of that load end).
HWND StartAndWaitForFirstLoad(LauncherDoubleRun& run,
                              const LauncherDoubleOptions& options) {
  if (!run.Start(options))
    return nullptr;
  auto hwnd = run.WaitForMainWindowHandle(15000);
  if (!hwnd || !run.WaitForRpc("get-login-url", 15000))
    return nullptr;
  return *hwnd;
}

TEST(HostMainWindowTest, HiddenCentredWithItsHandleAndOneLoginCheck) {
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  options.double_args = {L"--start-page=main.html"};
  // The launcher's window message after the first load end: the double
  // sends it to the handle the host gave (here WM_GETTEXTLENGTH, whose
  // answer is the title's length). The double cannot end on its own
  // command: it ends a while after the message it follows, and the host
  // closes its windows at the launcher's end, so the title is read before.
  options.script = {
      {"exit", {{"after_method", "popup-closed"}, {"delay_ms", 3000}}},
      {"commands",
       {{{"after_method", "popup-closed"}, {"message", "0x000E"}}}}};
  const HWND main = StartAndWaitForFirstLoad(run, options);
  ASSERT_NE(nullptr, main);

  auto handle_call = run.WaitForRpc("set-window-handle", 1000);
  ASSERT_TRUE(handle_call);
  EXPECT_EQ(1, (*handle_call)["payload"]["params"]["window_id"]);
  EXPECT_TRUE(IsWindow(main));
  EXPECT_EQ(nullptr, GetParent(main));

  // No "fixed-size": the whole style is caption, sizing border and boxes.
  EXPECT_EQ(0x00C70000, StyleOf(main));

  // Default geometry: centred from its client size, still hidden.
  ASSERT_TRUE(run.WaitForRpc("popup-closed", 5000));
  RECT client = {};
  GetClientRect(main, &client);
  const RECT rect = WindowRectOf(main);
  EXPECT_EQ((GetSystemMetrics(SM_CXSCREEN) - client.right) / 2, rect.left);
  EXPECT_EQ((GetSystemMetrics(SM_CYSCREEN) - client.bottom) / 2, rect.top);
  EXPECT_FALSE(IsWindowVisible(main));
  // The page's title, while the launcher and so the window are still there.
  ASSERT_TRUE(run.WaitForEvent("command", 5000));
  const int title_length = GetWindowTextLengthW(main);
  EXPECT_GT(title_length, 0);

  // One login check, at start-up; no login address: "popup-closed" with an
  // empty address.
  ASSERT_TRUE(run.WaitForDoubleExit(10000));
  const auto login_calls = run.RpcCalls("get-login-url");
  ASSERT_EQ(1u, login_calls.size());
  EXPECT_EQ(true, login_calls[0]["payload"]["params"]["starting-up"]);
  const auto closed = run.RpcCalls("popup-closed");
  ASSERT_EQ(1u, closed.size());
  EXPECT_EQ("", closed[0]["payload"]["params"]["url"]);
  EXPECT_EQ(1u, run.RpcCalls("set-window-handle").size());
  const auto commands = run.Events("command");
  ASSERT_EQ(1u, commands.size());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(main), commands[0]["target"]);
  EXPECT_EQ(title_length, commands[0]["result"]);
}

TEST(HostMainWindowTest, FixedSizeKeepsOtherStyleBitsAndGoesToLeftTop) {
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  options.double_args = {L"--start-page=main.html"};
  options.host_args = {L"--fixed-size", L"--chromed", L"--left=100",
                       L"--top=50"};
  const HWND main = StartAndWaitForFirstLoad(run, options);
  ASSERT_NE(nullptr, main);
  ASSERT_TRUE(run.WaitForRpc("popup-closed", 5000));

  // The sizing border goes; system menu and minimise box are set; the
  // caption and the maximise box of the chromed window stay.
  const LONG_PTR style = StyleOf(main);
  EXPECT_EQ(0, style & WS_THICKFRAME);
  EXPECT_EQ(
      WS_SYSMENU | WS_MINIMIZEBOX | WS_CAPTION | WS_MAXIMIZEBOX,
      style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_CAPTION | WS_MAXIMIZEBOX));

  const RECT rect = WindowRectOf(main);
  EXPECT_EQ(100, rect.left);
  EXPECT_EQ(50, rect.top);
  EXPECT_FALSE(IsWindowVisible(main));
  run.Kill();
}

// A start page that fails to load shows Chromium's error page: the banner,
// the start-up login check and the environment wait for the page that stays,
// which the launcher's reload command brings once the failure has gone.
TEST(HostMainWindowTest, AFailedStartPageGetsItsScriptsAndCheckAfterTheReload) {
  host_test::HostScripts scripts;
  // The first fetch of the start page meets a certificate error, which the
  // host refuses; the error page's load clears it.
  const nlohmann::json browser_script = {
      {"certificate_errors", {{"127.0.0.1", -202}}},
      {"steps",
       {{{"on", "load_error"},
         {"do", "certificate_errors"},
         {"hosts", {{"127.0.0.1", 0}}}}}}};
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  options.double_args = {L"--start-page=main.html"};
  options.host_args =
      scripts.HostArgs(browser_script, {{"steps", nlohmann::json::array()}});
  // The launcher reloads once the error page has asked for the environment
  // (the renderer may start long after the browser has shown the error
  // page), so that the answer reaches the error page's document.
  options.script = {{"commands",
                     {{{"after_method", "get-env-vars"},
                       {"count", 1},
                       {"delay_ms", 300},
                       {"message", "0x8013"}}}}};
  ASSERT_TRUE(run.Start(options));
  ASSERT_TRUE(run.WaitForRpc("get-login-url", 20000));
  ASSERT_TRUE(run.WaitForRpc("popup-closed", 5000));
  ASSERT_TRUE(run.WaitForRpc("on-page-changed", 5000, 2));

  // The renderer records the scripts it ran as it runs them: the reload's
  // page gets the banner and then, once the service has answered, the
  // environment.
  const auto is_env = [](const nlohmann::json& line) {
    return line["code"].get<std::string>().find("__launcher__") !=
           std::string::npos;
  };
  const auto is_banner = [](const nlohmann::json& line) {
    return line["code"].get<std::string>().find("devmode") !=
           std::string::npos;
  };
  const auto in_start_page = [](const nlohmann::json& line) {
    return line["event"] == "script" &&
           line["url"].get<std::string>().find("/main.html") !=
               std::string::npos;
  };
  EXPECT_TRUE(scripts.WaitForPageEvent(
      [&](const nlohmann::json& line) {
        return in_start_page(line) && is_banner(line);
      },
      15000));
  EXPECT_TRUE(scripts.WaitForPageEvent(
      [&](const nlohmann::json& line) {
        return in_start_page(line) && is_env(line);
      },
      15000));

  // The banner went into the start page once, never into the error page.
  std::vector<std::string> banner_pages;
  for (const nlohmann::json& script : scripts.PageEvents("script")) {
    if (is_banner(script))
      banner_pages.push_back(script["url"].get<std::string>());
  }
  ASSERT_EQ(1u, banner_pages.size());
  EXPECT_NE(std::string::npos, banner_pages[0].find("/main.html"));
  EXPECT_EQ(1u, run.RpcCalls("get-login-url").size());
  // The error page came first, then the reload's page.
  EXPECT_EQ(1u, scripts.BrowserEvents("load_error").size());

  // The error page's document asks for the environment too; the browser
  // judges it by the failed start address, of the start URL's origin, and
  // answers, but the renderer runs the answer in no document of another
  // origin.
  const auto is_error_page = [](const nlohmann::json& line) {
    return line["url"].is_string() &&
           line["url"].get<std::string>().rfind("chrome-error://", 0) == 0;
  };
  bool error_page_asked = false;
  for (const nlohmann::json& sent : scripts.PageEvents("message_sent")) {
    if (sent["name"] == "get_env" && is_error_page(sent))
      error_page_asked = true;
  }
  EXPECT_TRUE(error_page_asked);
  EXPECT_TRUE(scripts.WaitForPageEvent(
      [](const nlohmann::json& line) {
        return line["event"] == "message_received" &&
               line["name"] == "set_env" && line["handled"] == false;
      },
      15000));
  for (const nlohmann::json& script : scripts.PageEvents("script")) {
    EXPECT_FALSE(is_env(script) && is_error_page(script))
        << script["code"].get<std::string>();
  }
  run.Kill();
}

}  // namespace
