// Through the real executable: the pages' links that open outside the host,
// the navigation rule, middle clicks and the certificate exception; the
// road out when the last browser closes; and what odd pages and odd answers
// of the launcher service leave of the host (it runs on).

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/shared/window_messages.h"
#include "tests/support/host_scripts.h"
#include "tests/support/host_windows.h"
#include "tests/support/launcher_double_run.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/process_util.h"
#include "tests/support/url_handler.h"

namespace {

using host_test::HostScripts;
using nlohmann::json;
using qelv_test::LauncherDoubleOptions;
using qelv_test::LauncherDoubleRun;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A step of the browser script on the first |event| whose address holds
// |url_part|. Steps on the same event run in their order, as UI tasks.
json On(const std::string& event, const std::string& url_part, json action) {
  action["on"] = event;
  action["url_contains"] = url_part;
  return action;
}

// A step of the browser script on the main page's first load end.
json OnMainPage(json action) {
  return On("load_end", "main.html", std::move(action));
}

std::vector<json> EventsOf(const HostScripts& scripts,
                           const std::string& event,
                           const std::string& url_part) {
  std::vector<json> found;
  for (const json& e : scripts.BrowserEvents(event)) {
    const std::string url = e.value("target_url", e.value("url", ""));
    if (url.find(url_part) != std::string::npos)
      found.push_back(e);
  }
  return found;
}

TEST(HostPolicyTest, LinksNavigationsAndCertificateErrors) {
  qelv_test::ScopedUrlRecorder recorder;
  ASSERT_TRUE(recorder.ok());
  HostScripts scripts;
  int web_port = 0;
  auto started = host_test::StartOnWebPort(
      [&](int port) {
        const std::string start = "http://127.0.0.1:" + std::to_string(port);
        // Each navigation starts once the one before it has ended (a new
        // one would cut the last one short).
        const json browser_script = {
            {"certificate_errors", {{"localhost", -202}, {"127.0.0.2", -202}}},
            {"steps", json::array({
                          OnMainPage({{"do", "window_open"},
                                      {"url", "https://example.test/a?b=1"}}),
                          OnMainPage({{"do", "window_open"},
                                      {"url", "ftp://example.test/f"}}),
                          OnMainPage({{"do", "middle_click"},
                                      {"url", "https://example.test/tab"}}),
                          // No referrer: only the start origin.
                          OnMainPage({{"do", "navigate"},
                                      {"url", "https://elsewhere.test/"}}),
                          // From the start origin anywhere; a certificate error
                          // only for the exception's scheme and host.
                          On("navigation_cancelled", "elsewhere",
                             {{"do", "navigate"},
                              {"url", "http://localhost:1/plain"},
                              {"referrer", start + "/main.html"}}),
                          On("load_error", "/plain",
                             {{"do", "navigate"},
                              {"url", "https://localhost:1/cert"},
                              {"referrer", start + "/main.html"}}),
                          // Let through once, the same certificate error of
                          // that host is not asked about again.
                          On("load_error", "localhost:1/cert",
                             {{"do", "navigate"},
                              {"url", "https://localhost:2/again"},
                              {"referrer", start + "/main.html"}}),
                          On("load_error", "localhost:2/again",
                             {{"do", "navigate"},
                              {"url", "https://127.0.0.2/x"},
                              {"referrer", start + "/main.html"}}),
                      })}};
        LauncherDoubleOptions options;
        options.double_args = {L"--start-page=main.html"};
        options.host_args = scripts.HostArgs(browser_script);
        return options;
      },
      &web_port);
  ASSERT_TRUE(started);
  LauncherDoubleRun& run = *started;

  ASSERT_TRUE(scripts.WaitForBrowserEvent(
      [](const json& e) {
        return e["event"] == "certificate_error" &&
               e["url"].get<std::string>().find("127.0.0.2") !=
                   std::string::npos;
      },
      15000));

  // The one link in an allowed scheme was asked about and opened outside.
  ASSERT_TRUE(recorder.WaitForUrls(1, 5000));
  EXPECT_THAT(recorder.Urls(), ElementsAre("https://example.test/a?b=1"));
  const auto asked = run.RpcCalls("should-open-popup");
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ("https://example.test/a?b=1", asked[0]["payload"]["params"]["url"]);
  EXPECT_EQ("request", asked[0]["type"]);
  for (const json& e : scripts.BrowserEvents("popup_requested"))
    EXPECT_EQ(true, e["cancelled"]) << e.dump();

  // The middle click went nowhere.
  const auto tab = EventsOf(scripts, "open_url_from_tab", "/tab");
  ASSERT_EQ(1u, tab.size());
  EXPECT_EQ(true, tab[0]["cancelled"]);
  EXPECT_EQ(1u, scripts.BrowserEvents("browser_created").size());

  EXPECT_EQ(1u, EventsOf(scripts, "navigation_cancelled", "elsewhere").size());
  const auto cert = EventsOf(scripts, "certificate_error", "localhost:1/cert");
  ASSERT_EQ(1u, cert.size());
  EXPECT_EQ(true, cert[0]["continued"]);
  EXPECT_EQ(true, cert[0]["asked"]);
  const auto again = EventsOf(scripts, "certificate_error", "/again");
  ASSERT_EQ(1u, again.size());
  EXPECT_EQ(true, again[0]["continued"]);
  EXPECT_EQ(false, again[0]["asked"]);
  const auto plain = EventsOf(scripts, "certificate_error", "/plain");
  ASSERT_EQ(1u, plain.size());
  EXPECT_EQ(false, plain[0]["continued"]);
  const auto other = EventsOf(scripts, "certificate_error", "127.0.0.2");
  ASSERT_EQ(1u, other.size());
  EXPECT_EQ(false, other[0]["continued"]);
  run.Kill();
}

// Wine's shell crashes the process that hands it a link of about 1,000
// characters or more, or ends the calling thread and leaves the process
// hanging; the links stay within what Windows takes. Each such link opens or
// is logged as not opened, and a link that follows, with a quote that would
// split it into arguments, shows the hand-over still working through the
// real executable.
TEST(HostPolicyTest, LinksThatBreakTheShellLeaveTheHostServingTheLauncher) {
  qelv_test::ScopedUrlRecorder recorder;
  ASSERT_TRUE(recorder.ok());
  const std::string long_link = "https://example.test/";
  HostScripts scripts;
  // The three links one after the other, as fast as the page asks.
  json steps = json::array();
  for (size_t length : {1040, 1500}) {
    std::string url = long_link;
    url.resize(length, 'x');
    steps.push_back(OnMainPage({{"do", "window_open"}, {"url", url}}));
  }
  steps.push_back(OnMainPage(
      {{"do", "window_open"}, {"url", "steam://run/1\" --evil \"x"}}));
  const std::wstring log = qelv_test::TempFilePath(L"host_log");
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  options.double_args = {L"--start-page=main.html"};
  options.host_args = scripts.HostArgs({{"steps", steps}});
  options.host_args.push_back(L"--log-file=" + log);
  ASSERT_TRUE(run.Start(options));
  auto window = run.WaitForMainWindowHandle(15000);
  ASSERT_TRUE(window);

  ASSERT_TRUE(run.WaitForRpc("should-open-popup", 15000, 3));
  // The steam link comes through as one argument, whatever became of the
  // long links before it: no hand-over holds up the next.
  const std::vector<std::string> steam_call = {
      "steam://run/1%22%20--evil%20%22x"};
  EXPECT_TRUE(qelv_test::WaitFor(
      [&] {
        const auto calls = recorder.Calls();
        return std::find(calls.begin(), calls.end(), steam_call) != calls.end();
      },
      10000));
  // Each long link reached the handler or was logged as not opened (its
  // hand-over process crashed, was refused, or overstayed and was ended).
  std::string log_text;
  size_t handled = 0;
  qelv_test::WaitFor(
      [&] {
        log_text = qelv_test::ReadSharedFile(log);
        size_t not_opened = 0;
        for (size_t at = log_text.find("Link not opened");
             at != std::string::npos;
             at = log_text.find("Link not opened", at + 1)) {
          ++not_opened;
        }
        const std::vector<std::string> urls = recorder.Urls();
        handled = not_opened +
                  std::count_if(urls.begin(), urls.end(),
                                [&](const std::string& url) {
                                  return url.find(long_link) == 0;
                                });
        return handled >= 2;
      },
      40000);
  EXPECT_EQ(2u, handled) << log_text;

  EXPECT_EQ(
      1, qelv_test::SendToWindow(*window, WM_APP_BRING_TO_FRONT, 0, 0, 5000));
  EXPECT_TRUE(run.HostRunning());
  run.Kill();
  DeleteFileW(log.c_str());
}

TEST(HostPolicyTest, TheLastBrowserClosingEndsTheHost) {
  HostScripts scripts;
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  options.double_args = {L"--start-page=main.html"};
  options.host_args = scripts.HostArgs(
      {{"steps", json::array({OnMainPage({{"do", "close"}})})}});
  ASSERT_TRUE(run.Start(options));
  auto code = run.WaitForHostExit(15000);
  ASSERT_TRUE(code);
  EXPECT_EQ(0u, *code);
  EXPECT_EQ(1u, scripts.BrowserEvents("browser_closed").size());
}

TEST(HostPolicyTest, TheMainBrowserClosingWhileThePopupIsOpenIsNotTheEnd) {
  host_test::WebRoot web_root({"main.html", "login.html"});
  HostScripts scripts;
  int web_port = 0;
  auto started = host_test::StartOnWebPort(
      [&](int port) {
        LauncherDoubleOptions options;
        options.double_args = {L"--start-page=main.html", web_root.DoubleArg()};
        options.script = {
            {"answers",
             {{"get-login-url",
               "http://127.0.0.1:" + std::to_string(port) + "/login.html"}}}};
        // The main browser (1) closes once the popup (2) has loaded; the
        // popup closes after the main browser.
        options.host_args = scripts.HostArgs(
            {{"steps", json::array({On("load_end", "login.html",
                                       {{"do", "close"}, {"browser", 1}}),
                                    // The window in which the host must run on.
                                    {{"on", "browser_closed"},
                                     {"url_contains", "main.html"},
                                     {"browser", 2},
                                     {"delay_ms", 1500},
                                     {"do", "close"}}})}});
        return options;
      },
      &web_port);
  ASSERT_TRUE(started);
  LauncherDoubleRun& run = *started;

  ASSERT_TRUE(scripts.WaitForBrowserEvent(
      [](const json& e) {
        return e["event"] == "browser_closed" &&
               e["url"].get<std::string>().find("main.html") !=
                   std::string::npos;
      },
      15000));
  // Nothing reports a host that does not end: a while for a wrong end.
  Sleep(500);
  EXPECT_TRUE(run.HostRunning());
  auto code = run.WaitForHostExit(15000);
  ASSERT_TRUE(code);
  EXPECT_EQ(0u, *code);
  EXPECT_EQ(2u, scripts.BrowserEvents("browser_closed").size());
  // Without the main page the popup's end is not reported.
  EXPECT_THAT(run.RpcCalls("popup-closed"), IsEmpty());
}

TEST(HostPolicyTest, OddPagesAndAnswersLeaveBothProcessesRunning) {
  qelv_test::ScopedUrlRecorder recorder;
  ASSERT_TRUE(recorder.ok());
  const std::string huge(200000, 'a');
  HostScripts scripts;
  // One after the other, in this order, as fast as the page asks.
  json steps = json::array();
  auto add = [&](json action) {
    steps.push_back(OnMainPage(std::move(action)));
  };
  for (const std::string& url :
       {"https://x.test/" + huge, std::string("https://x.test/\xC3\xA9"),
        std::string("javascript:alert(1)"), std::string(""),
        std::string("steam://"), std::string("https://"),
        std::string("http://[::1"), std::string("https://x.test/1"),
        std::string("https://x.test/2"), std::string("https://x.test/3"),
        std::string("https://x.test/4"), std::string("https://x.test/5"),
        std::string("https://x.test/6")}) {
    add({{"do", "window_open"}, {"url", url}});
  }
  for (const std::string& title :
       {huge, std::string(""), std::string("\x01\x02\r\n\t"),
        std::string("\xF0\x9F\x8E\xAE game")}) {
    add({{"do", "set_title"}, {"title", title}});
  }
  add({{"do", "fullscreen"}, {"value", true}});
  add({{"do", "fullscreen"}, {"value", true}});
  add({{"do", "fullscreen"}, {"value", false}});
  add({{"do", "middle_click"}, {"url", ""}});
  add({{"do", "navigate"}, {"url", "::::"}});
  add({{"do", "navigate"}, {"url", "https://x.test/" + huge}});
  // The last one: the host still answers pages.
  add({{"do", "window_open"}, {"url", "https://final.test/"}});

  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  options.double_args = {L"--start-page=main.html"};
  options.script = {
      {"answers",
       {{"get-login-url",
         {123, "", {{"error", {{"code", 1}, {"message", "x"}}}}}},
        {"set-window-handle", {{"error", {{"code", -1}, {"message", "no"}}}}},
        {"on-page-changed", {{"drop", true}}},
        {"should-open-popup",
         json::array(
             {{{"result", {{"bool", true}}}},
              "{\"bool\":true,\"args\":\"target=\"}",
              {{"error", {{"code", 1}, {"message", "x"}}}},
              {{"drop", true}},
              {{"status", 500}},
              {{"body", "not json"}},
              huge,
              "{\"bool\":true,\"args\":\"" + huge + "\"}",
              "{\"bool\":true,\"args\":\"\\u0000\"}",
              {{"id", 999}},
              {{"raw", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nxyz"}},
              true})}}}};
  options.host_args = scripts.HostArgs({{"steps", steps}});
  ASSERT_TRUE(run.Start(options));

  ASSERT_TRUE(run.WaitForLine(
      [](const json& line) {
        return line.value("method", json()) == "should-open-popup" &&
               line["payload"]["params"]["url"] == "https://final.test/";
      },
      30000));
  // Nothing reports a process that does not fall: a while for a late fall.
  Sleep(300);
  EXPECT_TRUE(run.HostRunning());
  EXPECT_FALSE(run.WaitForDoubleExit(0));
  // An empty or odd login address opened nothing.
  EXPECT_EQ(1u, scripts.BrowserEvents("browser_created").size());
  run.Kill();
}

}  // namespace
