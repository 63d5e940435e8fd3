// The login popup through the real executable: opened at the first load end
// over the disabled main window, the code caught in its address, what the
// main page and the launcher service hear, and the banner the main page
// gets in a development set-up.

#include <windows.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/host_scripts.h"
#include "tests/support/launcher_double_run.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/process_util.h"

namespace {

using host_test::HandleOf;
using host_test::HostScripts;
using nlohmann::json;
using qelv_test::LauncherDoubleOptions;
using qelv_test::LauncherDoubleRun;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kCode = "0123456789abcdefghijklmnopqrstuv";

// Wine keeps WS_CLIPSIBLINGS on top-level windows whatever is set.
LONG_PTR StyleOf(HWND window) {
  return GetWindowLongPtrW(window, GWL_STYLE) | WS_CLIPSIBLINGS;
}

TEST(HostLoginPopupTest, CodeCaughtPopupClosedMainWindowBack) {
  host_test::WebRoot web_root({"main.html", "login.html", "cb.html"});
  HostScripts scripts;
  std::string base;
  std::string last;
  int web_port = 0;
  auto started = host_test::StartOnWebPort(
      [&](int port) {
        base = "http://127.0.0.1:" + std::to_string(port);
        last = base + "/cb.html?x=1&code=" + kCode + "Z";
        const json browser_script = {
            {"steps",
             json::array({
                 // 31 characters: no code yet.
                 {{"on", "load_end"},
                  {"url_contains", "login.html"},
                  {"do", "navigate"},
                  {"url", "cb.html?code=" + kCode.substr(1)}},
                 // A page of the popup that fails. Nothing reports an address
                 // that gave no code: it stays a while for the test to see.
                 {{"on", "load_end"},
                  {"url_contains", "cb.html?code="},
                  {"delay_ms", 300},
                  {"do", "navigate"},
                  {"url", "missing.html"}},
                 // 33 characters after "&code=": the first 32 are the code.
                 {{"on", "load_end"},
                  {"url_contains", "missing.html"},
                  {"do", "navigate"},
                  {"url", last}},
             })}};
        LauncherDoubleOptions options;
        options.double_args = {L"--start-page=main.html", web_root.DoubleArg()};
        options.script = {
            {"answers", {{"get-login-url", base + "/login.html?state=1"}}},
            // The launcher's end ends the host: the host lives on a while
            // for the test to see the main window back.
            {"exit", {{"after_method", "popup-closed"}, {"delay_ms", 500}}}};
        options.host_args = scripts.HostArgs(browser_script);
        options.host_args.push_back(L"--remote-debugging-port=0");
        options.host_args.push_back(L"--env='<img src=x onerror=alert(1)>");
        return options;
      },
      &web_port);
  ASSERT_TRUE(started);
  LauncherDoubleRun& run = *started;
  auto main = run.WaitForMainWindowHandle(15000);
  ASSERT_TRUE(main);

  // The popup: its own top-level window, no sizing border, no boxes.
  auto created = scripts.WaitForBrowserEvent(
      [](const json& e) {
        return e["event"] == "browser_created" && e["view"] == false;
      },
      15000);
  ASSERT_TRUE(created);
  const HWND popup = HandleOf(*created);
  EXPECT_EQ(0x16C80000, StyleOf(popup));
  EXPECT_EQ(nullptr, GetWindow(popup, GW_OWNER));

  // While it is open (its 31-character address has loaded) the main window
  // takes no input.
  ASSERT_TRUE(scripts.WaitForBrowserEvent(
      [](const json& e) {
        return e["event"] == "load_end" &&
               e["url"].get<std::string>().find("cb.html?code=") !=
                   std::string::npos;
      },
      15000));
  EXPECT_FALSE(IsWindowEnabled(*main));
  EXPECT_TRUE(run.RpcCalls("set-auth-code").empty());

  // The code, then the popup's end with its last address.
  auto closed = run.WaitForRpc("popup-closed", 15000);
  ASSERT_TRUE(closed);
  EXPECT_EQ(last, (*closed)["payload"]["params"]["url"]);
  const auto codes = run.RpcCalls("set-auth-code");
  ASSERT_EQ(1u, codes.size());
  EXPECT_EQ(kCode, codes[0]["payload"]["params"]["code"]);
  // The host goes on once the service has answered "popup-closed".
  EXPECT_TRUE(qelv_test::WaitFor([&] { return IsWindowEnabled(*main); }, 5000));
  EXPECT_TRUE(qelv_test::WaitFor([&] { return !IsWindow(popup); }, 5000));
  const auto logins = run.RpcCalls("get-login-url");
  ASSERT_EQ(1u, logins.size());
  EXPECT_EQ(true, logins[0]["payload"]["params"]["starting-up"]);

  // The main page heard of the popup's life, and of its failed page. The
  // renderer records what it heard as it handles it, which on a busy machine
  // can trail the service's messages.
  EXPECT_TRUE(scripts.WaitForPageEvent(
      [](const json& e) {
        return e["event"] == "message_received" &&
               e["name"] == "popup_on_close";
      },
      15000));
  std::vector<json> heard;
  for (const json& e : scripts.PageEvents("message_received")) {
    if (e["name"].get<std::string>().rfind("popup_on_", 0) == 0)
      heard.push_back({e["name"], e["arguments"]});
  }
  EXPECT_THAT(heard, ElementsAre(json({"popup_on_open", json::array()}),
                                 json({"popup_on_error", {404}}),
                                 json({"popup_on_close", json::array()})));

  // The banner shows its text as text.
  EXPECT_TRUE(scripts.WaitForPageEvent(
      [](const json& e) {
        return e["event"] == "script" &&
               e["code"].get<std::string>().find("devmode") !=
                   std::string::npos;
      },
      15000));
  std::string banner;
  for (const json& e : scripts.PageEvents("script")) {
    const std::string code = e["code"];
    if (code.find("devmode") != std::string::npos)
      banner = code;
  }
  EXPECT_THAT(banner, HasSubstr("span.textContent = \"dev-mode | start-url="
                                "http://127.0.0.1:" +
                                std::to_string(web_port) +
                                " | \\u0027\\u003Cimg src=x onerror=alert(1)"
                                "\\u003E\";"));
  EXPECT_THAT(banner, Not(HasSubstr("innerHTML")));
  EXPECT_THAT(banner, Not(HasSubstr("<img")));
  ASSERT_TRUE(run.WaitForDoubleExit(10000));
}

}  // namespace
