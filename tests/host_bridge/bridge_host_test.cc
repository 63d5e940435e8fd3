// The pages' bridge through the real executable under the launcher double:
// pages played in the real renderer with "--cef-test-page-script", their
// browsers watched with "--cef-test-browser-script". The environment and
// the token only for pages of the start URL's origin, the numbered
// secondary windows with their registry and forwarding, the popup, the
// load-test report, and a table of hostile messages.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/debug_output_monitor.h"
#include "tests/support/host_scripts.h"
#include "tests/support/launcher_double_run.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/process_util.h"

using Json = nlohmann::json;
using qelv_test::LauncherDoubleOptions;
using qelv_test::LauncherDoubleRun;
using qelv_test::WaitFor;

namespace {

constexpr unsigned kWaitMs = 15000;

Json Function(const std::string& name) {
  return {{"$function", name}};
}

// A page step: |call| a native function with |args| when |on| happens in a
// frame whose address contains |url_contains|.
// (A vector, so that one argument that is itself an array stays one.)
Json CallStep(const std::string& url_contains,
              const std::string& call,
              const std::vector<Json>& args,
              int times = 1) {
  return {{"on", "context_created"},
          {"url_contains", url_contains},
          {"times", times},
          {"call", call},
          {"args", Json(args)}};
}

Json WindowOptions(const std::string& url, int x, int y, int w, int h) {
  return {{"x", x},
          {"y", y},
          {"width", w},
          {"height", h},
          {"url", url},
          {"windowType", ""},
          {"fixedSize", true},
          {"chromed", false},
          {"onComplete", Function("onComplete")}};
}

// open_popup_window's options: a fixed-size popup at |url| whose page
// hears of its opening and its failed loads.
Json PopupOptions(const std::string& url) {
  return {{"x", 50},
          {"y", 60},
          {"width", 300},
          {"height", 200},
          {"url", url},
          {"fixedSize", true},
          {"onOpen", Function("onOpen")},
          {"onError", Function("onError")}};
}

// One run of the host with its page and browser scripts, and what they
// recorded; the host is ended when it goes.
class BridgeRun {
 public:
  BridgeRun() : web_port_(qelv_test::FreeLoopbackPort()) {}
  ~BridgeRun() { run_.Kill(); }

  void PrintEvents() const {
    std::printf("--- page results ---\n");
    for (const Json& line : scripts_.PageEvents())
      std::printf("%s\n", line.dump().c_str());
    std::printf("--- browser results ---\n");
    for (const Json& line : scripts_.BrowserEvents())
      std::printf("%s\n", line.dump().c_str());
  }

  // The start URL is this address: the launcher's page hash is empty.
  std::string Url(const std::string& suffix = "") const {
    return "http://127.0.0.1:" + std::to_string(web_port_) + "/main.html" +
           suffix;
  }

  ::testing::AssertionResult Start(const Json& page_steps,
                                   Json browser_script,
                                   LauncherDoubleOptions options = {}) {
    const std::vector<std::wstring> script_args =
        scripts_.HostArgs(browser_script, {{"steps", page_steps}});
    if (!scripts_.written())
      return ::testing::AssertionFailure() << "scripts not written";
    if (!options.script.contains("answers"))
      options.script["answers"] = Json::object();
    options.script["answers"]["get-page-hash"] = "";
    options.double_args.push_back(L"--web-port=" + std::to_wstring(web_port_));
    // The load test opens the page beside the executable, whatever the
    // start URL.
    const bool load_test = !options.host_args.empty() &&
                           options.host_args[0] == L"--run-load-test";
    bool own_start_url = false;
    for (const std::wstring& arg : options.host_args)
      own_start_url = own_start_url || arg.rfind(L"--start-url=", 0) == 0;
    if (!load_test && !own_start_url)
      options.double_args.push_back(L"--start-page=main.html");
    options.host_args.insert(options.host_args.end(), script_args.begin(),
                             script_args.end());
    return run_.Start(options);
  }

  std::vector<Json> Page(const std::string& event) const {
    return scripts_.PageEvents(event);
  }
  std::vector<Json> Browser(const std::string& event) const {
    return scripts_.BrowserEvents(event);
  }

  // Lines of |event| that satisfy |predicate|.
  static std::function<bool(const Json&)> OfEvent(
      const std::string& event,
      const std::function<bool(const Json&)>& predicate) {
    return [event, predicate](const Json& line) {
      return line.value("event", "") == event && predicate(line);
    };
  }
  // Wait for the first line of |event| that satisfies |predicate|.
  std::optional<Json> WaitForPage(
      const std::string& event,
      const std::function<bool(const Json&)>& predicate,
      unsigned timeout_ms = kWaitMs) const {
    return scripts_.WaitForPageEvent(OfEvent(event, predicate), timeout_ms);
  }
  std::optional<Json> WaitForBrowser(
      const std::string& event,
      const std::function<bool(const Json&)>& predicate,
      unsigned timeout_ms = kWaitMs) const {
    return scripts_.WaitForBrowserEvent(OfEvent(event, predicate), timeout_ms);
  }

  // The calls of the page callback |function|.
  std::vector<Json> Callbacks(const std::string& function) const {
    std::vector<Json> calls;
    for (const Json& line : Page("callback")) {
      if (line["function"] == function)
        calls.push_back(line);
    }
    return calls;
  }

  // The browser whose page loaded an address with |url_part|: its id and
  // its window.
  std::optional<Json> LoadEnd(const std::string& url_part,
                              unsigned timeout_ms = kWaitMs) const {
    return WaitForBrowser(
        "load_end",
        [&](const Json& l) {
          return l["url"].get<std::string>().find(url_part) !=
                 std::string::npos;
        },
        timeout_ms);
  }
  HWND WindowOfBrowser(int browser_id) const {
    for (const Json& line : Browser("browser_created")) {
      if (line["browser"] == browser_id)
        return host_test::HandleOf(line);
    }
    return nullptr;
  }
  bool Closed(int browser_id, unsigned timeout_ms = kWaitMs) const {
    return WaitForBrowser(
               "browser_closed",
               [&](const Json& l) { return l["browser"] == browser_id; },
               timeout_ms)
        .has_value();
  }

  // The environment scripts that reached the main frame of |browser_id|
  // (the main page also gets a banner, for its start URL off localhost).
  std::vector<std::string> EnvScripts(int browser_id) const {
    std::vector<std::string> codes;
    for (const Json& line : Page("script")) {
      const std::string code = line["code"];
      if (line["browser"] == browser_id &&
          code.find("__launcher__") != std::string::npos)
        codes.push_back(code);
    }
    return codes;
  }

  LauncherDoubleRun run_;
  const int web_port_;
  host_test::HostScripts scripts_;
};

class BridgeHostTest : public ::testing::Test, protected BridgeRun {
 protected:
  ~BridgeHostTest() override {
    if (HasFailure())
      PrintEvents();
  }
};

// One run along the main road, shared by the tests below: the environment
// and the token for the start URL's pages and for no other; a window opened
// hidden and shown at its rectangle at its load end, reported to the main
// page's onComplete; a page in window 100 that opens and closes window 101
// (through the registry, from inside the registry's own callbacks); the
// regions of the main window from both pages; the forwarding of window
// 100's callbacks; and window 100 closed by close_window.
class BridgeMainRoadTest : public ::testing::Test {
 protected:
  // What the run left, and what of window 100 was read while it lived.
  struct Road {
    BridgeRun bridge;
    std::string other_origin;
    std::optional<HWND> main_handle;
    std::optional<Json> window_load;
    HWND window = nullptr;
    bool window_shown = false;
    RECT window_rect = {};
    std::optional<std::wstring> window_title;
    bool window_closed = false;
    bool data_loaded = false;
  };

  static void SetUpTestSuite() {
    road_ = std::make_unique<Road>();
    BridgeRun& bridge = road_->bridge;
    road_->other_origin =
        "http://localhost:" + std::to_string(bridge.web_port_) +
        "/main.html?other";
    const std::string data_page = "data:text/html,<title>d</title>x";
    const Json steps = Json::array({
        CallStep("main.html", "get_port", {Function("onPortMain")}),
        CallStep(
            "main.html", "set_drag_region",
            {Json::array({{{"x", 0}, {"y", 0}, {"width", 100}, {"height", 30}},
                          5,
                          Json::object()})}),
        CallStep("main.html", "open_window",
                 {WindowOptions("?w=1", 200, 150, 400, 300)}),
        CallStep("?w=1", "get_port", {Function("onPortWindow")}),
        CallStep(
            "?w=1", "set_drag_region",
            {Json::array({{{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}})}),
        // The lock road: a secondary page opens a window and closes it.
        CallStep("?w=1", "open_window",
                 {WindowOptions("?w=2", 300, 200, 320, 240)}),
        CallStep("?w=1", "close_window", {101}),
        CallStep("?other", "get_port", {Function("onPortOther")}),
        CallStep("data:", "get_port", {Function("onPortData")}),
        CallStep("data:", "close_window", {100}),
    });
    // Window 100's page leaves once its callbacks are through: the first
    // browser to close is window 101, closed by that page after the
    // messages before it (the browser handles a page's messages in order),
    // and its navigation runs after the tasks queued at its load end.
    const Json browser_script = {
        {"steps", Json::array({
                      {{"on", "load_end"},
                       {"url_contains", "?w=1"},
                       {"do", "right_click"}},
                      {{"on", "load_end"},
                       {"url_contains", "?w=1"},
                       {"do", "set_title"},
                       {"title", "T"}},
                      {{"on", "load_end"},
                       {"url_contains", "?w=1"},
                       {"do", "window_open"},
                       {"url", "https://x.test/"}},
                      {{"on", "browser_closed"},
                       {"do", "navigate"},
                       {"browser", 2},
                       {"url", road_->other_origin}},
                      // Nothing tells when the browser has turned down the
                      // get_port of the page of another origin: the page stays
                      // a while, so that a wrong answer would reach it.
                      {{"on", "load_end"},
                       {"url_contains", "?other"},
                       {"delay_ms", 300},
                       {"do", "navigate"},
                       {"url", data_page}},
                  })}};
    LauncherDoubleOptions options;
    options.script = {
        {"answers",
         {{"get-env-vars", Json::array({"{\"lang\":\"en\"}", "not json"})}}}};
    if (!bridge.Start(steps, browser_script, options))
      return;
    road_->main_handle = bridge.run_.WaitForMainWindowHandle(kWaitMs);
    road_->window_load = bridge.LoadEnd("?w=1");
    if (!road_->window_load)
      return;
    const int window_browser = (*road_->window_load)["browser"];
    road_->window = bridge.WindowOfBrowser(window_browser);
    road_->window_shown =
        WaitFor([&] { return IsWindowVisible(road_->window) != FALSE; }, 5000);
    GetWindowRect(road_->window, &road_->window_rect);
    // The title the page set, once it was set, while the window lives.
    if (bridge.WaitForBrowser(
            "title", [](const Json& l) { return l["title"] == "T"; })) {
      wchar_t title[64] = {};
      GetWindowTextW(road_->window, title, 64);
      road_->window_title = title;
    }
    road_->window_closed = bridge.Closed(window_browser);
    road_->data_loaded = bridge.LoadEnd("data:").has_value();
  }

  static void TearDownTestSuite() { road_.reset(); }

  void TearDown() override {
    if (HasFailure() && !events_printed_) {
      events_printed_ = true;
      road_->bridge.PrintEvents();
    }
  }

  static const BridgeRun& Bridge() { return road_->bridge; }
  static int WindowBrowser() { return (*road_->window_load)["browser"]; }
  // The main page's browser, from the context of the start URL.
  static int MainBrowser() {
    int main_browser = 0;
    for (const Json& line : Bridge().Page("context_created")) {
      if (line["url"] == Bridge().Url())
        main_browser = line["browser"];
    }
    return main_browser;
  }

  static std::unique_ptr<Road> road_;
  static bool events_printed_;
};

std::unique_ptr<BridgeMainRoadTest::Road> BridgeMainRoadTest::road_;
bool BridgeMainRoadTest::events_printed_ = false;

// Window 100: hidden until its load end, then at its rectangle.
TEST_F(BridgeMainRoadTest, SecondaryWindowShowsAtItsRectangle) {
  ASSERT_TRUE(road_->main_handle);
  ASSERT_TRUE(road_->window_load);
  ASSERT_NE(nullptr, road_->window);
  EXPECT_TRUE(road_->window_shown);
  const RECT& rect = road_->window_rect;
  EXPECT_EQ(200, rect.left);
  EXPECT_EQ(150, rect.top);
  EXPECT_EQ(400, rect.right - rect.left);
  EXPECT_EQ(300, rect.bottom - rect.top);
}

// It goes away by close_window, called from its last page.
TEST_F(BridgeMainRoadTest, SecondaryWindowClosedByItsLastPage) {
  ASSERT_TRUE(road_->window_load);
  EXPECT_TRUE(road_->window_closed);
}

// The newest window at each creation: 100, then 101 opened by window
// 100's page; both reported to the main page, whose own onComplete hears
// of them there. One renderer serves every page, yet window 100's page's
// onComplete is its own and does not take the main page's place.
TEST_F(BridgeMainRoadTest, NewestWindowsReportedToTheStoredOnComplete) {
  ASSERT_TRUE(road_->window_load);
  ASSERT_TRUE(road_->window_closed);
  const int main_browser = MainBrowser();
  ASSERT_NE(0, main_browser);
  const auto completes = Bridge().Callbacks("onComplete");
  ASSERT_EQ(2u, completes.size());
  EXPECT_EQ(Json::array({100, 0}), completes[0]["arguments"]);
  EXPECT_EQ(Json::array({101, 0}), completes[1]["arguments"]);
  EXPECT_EQ(main_browser, completes[0]["browser"]);
  EXPECT_EQ(main_browser, completes[1]["browser"]);
}

// Window 101 was opened and closed by window 100's page.
TEST_F(BridgeMainRoadTest, SecondaryPageOpensAndClosesAWindow) {
  ASSERT_TRUE(road_->window_load);
  ASSERT_TRUE(road_->window_closed);
  const int main_browser = MainBrowser();
  ASSERT_NE(0, main_browser);
  std::optional<int> second_browser;
  for (const Json& line : Bridge().Browser("browser_created")) {
    const int id = line["browser"];
    if (id != main_browser && id != WindowBrowser() && line["view"] == true)
      second_browser = id;
  }
  ASSERT_TRUE(second_browser);
  EXPECT_TRUE(Bridge().Closed(*second_browser, 5000));
}

// The token and the port go to the page that asked, through its own main
// frame.
TEST_F(BridgeMainRoadTest, TokenAndPortGoToTheAskingPage) {
  ASSERT_TRUE(road_->window_load);
  ASSERT_TRUE(road_->window_closed);
  const int main_browser = MainBrowser();
  ASSERT_NE(0, main_browser);
  const std::regex token("[0-9a-f]{40}");
  const auto main_port = Bridge().Callbacks("onPortMain");
  ASSERT_EQ(1u, main_port.size());
  EXPECT_EQ(Bridge().run_.start_line()["socket_port"],
            main_port[0]["arguments"][0]);
  EXPECT_TRUE(
      std::regex_match(main_port[0]["arguments"][1].get<std::string>(), token));
  EXPECT_EQ(main_browser, main_port[0]["browser"]);
  const auto window_port = Bridge().Callbacks("onPortWindow");
  ASSERT_EQ(1u, window_port.size());
  EXPECT_EQ(WindowBrowser(), window_port[0]["browser"]);
  EXPECT_EQ(main_port[0]["arguments"], window_port[0]["arguments"]);
  // Each answer names the origin the browser judged the asking page by.
  const std::string url = Bridge().Url();
  const std::string origin = url.substr(0, url.find('/', 8));
  int answers = 0;
  for (const Json& line : Bridge().Page("message_received")) {
    if (line["name"] != "set_port")
      continue;
    ++answers;
    EXPECT_EQ(origin, line["arguments"][3]) << line;
  }
  EXPECT_GE(answers, 2);
}

// Another origin and a data: page in the same window get no token...
TEST_F(BridgeMainRoadTest, OtherOriginAndDataPagesGetNoToken) {
  ASSERT_TRUE(road_->data_loaded);
  EXPECT_TRUE(Bridge().Callbacks("onPortOther").empty());
  EXPECT_TRUE(Bridge().Callbacks("onPortData").empty());
}

// ...and no environment: "get-env-vars" is asked once for each context of
// a start-origin page, and its answer (or {} for no JSON) reaches that
// page's main frame only.
TEST_F(BridgeMainRoadTest, EnvironmentOnlyForStartOriginPages) {
  ASSERT_TRUE(road_->data_loaded);
  const int main_browser = MainBrowser();
  ASSERT_NE(0, main_browser);
  int start_origin_contexts = 0;
  for (const Json& line : Bridge().Page("context_created")) {
    if (line["url"].get<std::string>().rfind(Bridge().Url(), 0) == 0)
      ++start_origin_contexts;
  }
  EXPECT_EQ(start_origin_contexts,
            Bridge().run_.RpcCalls("get-env-vars").size());
  EXPECT_EQ(
      std::vector<std::string>{"window.__launcher__.env={\"lang\":\"en\"};"},
      Bridge().EnvScripts(main_browser));
  EXPECT_EQ(std::vector<std::string>{"window.__launcher__.env={};"},
            Bridge().EnvScripts(WindowBrowser()));
  for (const Json& line : Bridge().Page("script")) {
    const std::string url = line["url"];
    EXPECT_EQ(0u, url.rfind(Bridge().Url(), 0)) << url;
  }
}

// set_drag_region from both pages set the main window's regions; window
// 100 kept its title strip.
TEST_F(BridgeMainRoadTest, DragRegionsOfBothPagesGoToTheMainWindow) {
  ASSERT_TRUE(road_->main_handle);
  ASSERT_NE(nullptr, road_->window);
  ASSERT_TRUE(road_->window_closed);
  const auto main_hwnd_value =
      static_cast<int64_t>(reinterpret_cast<intptr_t>(*road_->main_handle));
  std::vector<Json> main_regions;
  std::vector<Json> window_regions;
  for (const Json& line : Bridge().Browser("draggable_regions")) {
    if (line["window"] == main_hwnd_value)
      main_regions.push_back(line["regions"]);
    if (line["window"] ==
        static_cast<int64_t>(reinterpret_cast<intptr_t>(road_->window)))
      window_regions.push_back(line["regions"]);
  }
  const Json strip = {
      {"x", 0}, {"y", 0}, {"width", 400}, {"height", 20}, {"draggable", true}};
  EXPECT_EQ(std::vector<Json>{Json::array({strip})}, window_regions);
  ASSERT_EQ(2u, main_regions.size());
  EXPECT_EQ((Json::array({{{"x", 0},
                           {"y", 0},
                           {"width", 100},
                           {"height", 30},
                           {"draggable", true}},
                          {{"x", 0},
                           {"y", 0},
                           {"width", 0},
                           {"height", 0},
                           {"draggable", true}}})),
            main_regions[0]);
  EXPECT_EQ((Json::array({{{"x", 1},
                           {"y", 2},
                           {"width", 3},
                           {"height", 4},
                           {"draggable", true}}})),
            main_regions[1]);
}

// Window 100's forwarding: no context menu, its title kept, navigation to
// any origin, popups through the external-link policy, page changes to the
// launcher service; and the host runs on.
TEST_F(BridgeMainRoadTest, SecondaryWindowForwardsItsPagesEvents) {
  ASSERT_TRUE(road_->data_loaded);
  EXPECT_FALSE(Bridge().Browser("context_menu_suppressed").empty());
  EXPECT_TRUE(Bridge().Browser("context_menu").empty());
  EXPECT_TRUE(Bridge().Browser("navigation_cancelled").empty());
  // Its page titled itself "T": the window keeps no title.
  ASSERT_TRUE(road_->window_title);
  EXPECT_EQ(std::wstring(), *road_->window_title);
  const auto popup = Bridge().Browser("popup_requested");
  ASSERT_EQ(1u, popup.size());
  EXPECT_EQ(true, popup[0]["cancelled"]);
  const auto should_open = Bridge().run_.RpcCalls("should-open-popup");
  ASSERT_EQ(1u, should_open.size());
  EXPECT_EQ("https://x.test/", should_open[0]["payload"]["params"]["url"]);
  std::set<std::string> changed;
  for (const Json& call : Bridge().run_.RpcCalls("on-page-changed"))
    changed.insert(call["payload"]["params"]["url"]);
  EXPECT_TRUE(changed.count(Bridge().Url("?w=1")));
  EXPECT_TRUE(changed.count(road_->other_origin));
  EXPECT_TRUE(Bridge().run_.HostRunning());
}

// Two iframes in the main page, one of the start URL's origin and one of
// another, share its renderer: neither gets the token or the environment,
// through the bridge or by sending the messages as any renderer could, nor
// takes the main page's answer, which the main page still gets.
TEST_F(BridgeHostTest, IframesGetNeitherTokenNorEnvironment) {
  const std::string port = std::to_string(web_port_);
  const std::string own = "http://127.0.0.1:" + port + "/test.html?frame=own";
  const std::string foreign =
      "http://localhost:" + port + "/test.html?frame=foreign";
  Json load_own = {{"url_contains", "main.html"}, {"load_frame", own}};
  Json load_foreign = {{"url_contains", "main.html"}, {"load_frame", foreign}};
  auto in_frames = [](Json step) {
    step["on"] = "context_created";
    step["url_contains"] = "frame=";
    step["times"] = 2;
    return step;
  };
  const Json steps = Json::array({
      load_own,
      load_foreign,
      CallStep("main.html", "get_port", {Function("onPortMain")}),
      CallStep("frame=", "get_port", {Function("onPortFrame")}, 2),
      in_frames({{"send", "get_port"}}),
      in_frames({{"send", "get_env"}}),
      in_frames({{"send", "can_go"}, {"args", Json::array({1})}}),
      // The main page's, answered after the messages before it.
      in_frames({{"call", "can_go"},
                 {"in_main_frame", true},
                 {"args", Json::array({1, Function("onCanGo")})}}),
  });
  ASSERT_TRUE(Start(steps, Json::object()));

  // Both iframes loaded (the navigation rule let them in) and made their
  // contexts; the browser went through their messages.
  for (const std::string& url : {own, foreign}) {
    EXPECT_TRUE(WaitForBrowser("frame_load_end", [&](const Json& l) {
      return l["url"] == url;
    })) << url;
  }
  EXPECT_TRUE(
      WaitFor([&] { return Callbacks("onCanGo").size() == 2; }, kWaitMs));
  // The iframes' own went unanswered.
  int echoes = 0;
  for (const Json& line : Page("message_received"))
    echoes += line["name"] == "can_go";
  EXPECT_EQ(2, echoes);
  ASSERT_TRUE(WaitFor([&] { return !Callbacks("onPortMain").empty(); }, 5000));

  std::optional<Json> main_page;
  std::set<int64_t> iframes;
  for (const Json& line : Page("context_created")) {
    if (line["main"] == true && line["url"] == Url())
      main_page = line;
    if (line["main"] == false)
      iframes.insert(line["frame"].get<int64_t>());
  }
  ASSERT_TRUE(main_page);
  EXPECT_EQ(2u, iframes.size());
  const auto main_port = Callbacks("onPortMain");
  ASSERT_EQ(1u, main_port.size());
  EXPECT_EQ((*main_page)["frame"], main_port[0]["frame"]);
  EXPECT_TRUE(Callbacks("onPortFrame").empty());
  int set_ports = 0;
  for (const Json& line : Page("message_received"))
    set_ports += line["name"] == "set_port";
  EXPECT_EQ(1, set_ports);
  // The environment was asked once, for the main page, and went there only.
  EXPECT_EQ(1u, run_.RpcCalls("get-env-vars").size());
  EXPECT_EQ(1u, EnvScripts((*main_page)["browser"]).size());
  for (const Json& line : Page("script"))
    EXPECT_EQ(0u, iframes.count(line["frame"].get<int64_t>()));
  EXPECT_TRUE(run_.HostRunning());
}

// A page's iframes act for nobody. An iframe of another origin (another
// port of the start URL's host) asks for a popup at a start-origin address
// that carries a login code, for a secondary window and for draggable
// regions, through the bridge and as raw messages; another iframe, of
// another site, then takes the focus, and a third tries to close the
// popup the main page opened. None of it happens, and the main page's own
// calls, made while the focus is in the iframe (where the renderer has no
// focused frame), all work.
TEST_F(BridgeHostTest, IframesActForNobody) {
  qelv_test::LoopbackHttpServer other_server;
  ASSERT_TRUE(other_server.listening());
  other_server.SetHandler([](const qelv_test::HttpRequest&) {
    qelv_test::HttpReply reply;
    reply.bytes = qelv_test::HttpAnswer("<title>frame</title>",
                                        "Content-Type: text/html\r\n");
    return reply;
  });
  const std::string port = std::to_string(web_port_);
  const std::string attack =
      "http://127.0.0.1:" + std::to_string(other_server.port()) +
      "/frame.html?frame=attack";
  const std::string code = "0123456789abcdefghijklmnopqrstuv";
  Json code_popup = PopupOptions(Url("?login&code=" + code));
  code_popup["onOpen"] = Function("onOpenFrame");
  Json frame_window = WindowOptions("?w=frame", 0, 0, 200, 100);
  frame_window["onComplete"] = Function("onCompleteFrame");
  const Json frame_regions =
      Json::array({{{"x", 66}, {"y", 0}, {"width", 10}, {"height", 10}}});
  const Json main_regions =
      Json::array({{{"x", 7}, {"y", 0}, {"width", 50}, {"height", 20}}});
  auto in_frame = [](const std::string& frame, Json step) {
    step["on"] = "context_created";
    step["url_contains"] = "frame=" + frame;
    step["times"] = 1;
    return step;
  };
  // A raw message carries the window dictionary without callbacks.
  auto dictionary = [](Json options) {
    for (const char* key : {"onOpen", "onError", "onComplete"})
      options.erase(key);
    return options;
  };
  const Json steps = Json::array({
      {{"url_contains", "main.html"}, {"times", 1}, {"load_frame", attack}},
      in_frame("attack", {{"call", "open_popup_window"},
                          {"args", Json::array({code_popup})}}),
      in_frame("attack", {{"send", "open_popup_window"},
                          {"args", Json::array({dictionary(code_popup)})}}),
      in_frame("attack", {{"call", "open_window"},
                          {"args", Json::array({frame_window})}}),
      in_frame("attack", {{"send", "open_window"},
                          {"args", Json::array({dictionary(frame_window)})}}),
      in_frame("attack", {{"call", "set_drag_region"},
                          {"args", Json::array({frame_regions})}}),
      in_frame("attack",
               {{"send", "set_drag_region"}, {"args", frame_regions}}),
      in_frame("attack", {{"in_main_frame", true},
                          {"load_frame", "http://localhost:" + port +
                                             "/test.html?frame=focus"}}),
      // The focus in an iframe of another site; the main page then calls.
      in_frame("focus", {{"focus", true}}),
      in_frame("focus", {{"in_main_frame", true},
                         {"call", "set_drag_region"},
                         {"args", Json::array({main_regions})}}),
      in_frame(
          "focus",
          {{"in_main_frame", true},
           {"call", "open_window"},
           {"args", Json::array({WindowOptions("?w=main", 0, 0, 200, 100)})}}),
      {{"on", "message_received"},
       {"name", "generic_window_complete"},
       {"times", 1},
       {"call", "open_popup_window"},
       {"args", Json::array({PopupOptions(Url("?popup"))})}},
      {{"on", "message_received"},
       {"name", "popup_on_open"},
       {"times", 1},
       {"load_frame", "http://localhost:" + port + "/test.html?frame=closer"}},
      in_frame("closer", {{"call", "close_popup_window"}}),
      in_frame("closer", {{"send", "close_popup_window"}}),
      // Answered after the messages before it.
      in_frame("closer", {{"in_main_frame", true},
                          {"call", "can_go"},
                          {"args", Json::array({1, Function("onCanGo")})}}),
  });
  ASSERT_TRUE(Start(steps, Json::object()));
  const std::optional<HWND> main_window = run_.WaitForMainWindowHandle(kWaitMs);
  ASSERT_TRUE(main_window);
  // What follows is checked even when the main page's calls did not all
  // come through.
  EXPECT_TRUE(WaitFor([&] { return !Callbacks("onCanGo").empty(); }, kWaitMs));

  // The iframes' calls were refused in the renderer.
  int frame_calls = 0;
  for (const Json& line : Page("native_call")) {
    if (line["url"].get<std::string>().find("frame=") == std::string::npos)
      continue;
    ++frame_calls;
    EXPECT_EQ(false, line["value"]) << line;
  }
  EXPECT_EQ(4, frame_calls);
  // No login code reached the service; the one popup is the main page's,
  // and it is still open.
  EXPECT_TRUE(run_.RpcCalls("set-auth-code").empty());
  std::vector<int> popups;
  for (const Json& line : Browser("browser_created")) {
    if (line["view"] == false)
      popups.push_back(line["browser"]);
  }
  ASSERT_EQ(1u, popups.size());
  for (const Json& line : Browser("load_end"))
    EXPECT_EQ(std::string::npos, line["url"].get<std::string>().find("code="));
  EXPECT_FALSE(Closed(popups[0], 1000));
  EXPECT_EQ(1u, Callbacks("onOpen").size());
  EXPECT_TRUE(Callbacks("onOpenFrame").empty());
  // One window, the main page's, reported to its own onComplete.
  for (const Json& line : Browser("load_end"))
    EXPECT_EQ(std::string::npos,
              line["url"].get<std::string>().find("w=frame"));
  const auto completes = Callbacks("onComplete");
  ASSERT_EQ(1u, completes.size());
  EXPECT_EQ(Json::array({100, 0}), completes[0]["arguments"]);
  EXPECT_TRUE(Callbacks("onCompleteFrame").empty());
  // The main window's regions are the main page's alone.
  std::vector<Json> regions;
  for (const Json& line : Browser("draggable_regions")) {
    if (line["window"] ==
        static_cast<int64_t>(reinterpret_cast<intptr_t>(*main_window)))
      regions.push_back(line["regions"]);
  }
  ASSERT_EQ(1u, regions.size());
  EXPECT_EQ(7, regions[0][0]["x"]);
  EXPECT_TRUE(run_.HostRunning());
}

// Every local file has the same empty host and port, yet with a start page
// on disk another file is no page of the start URL's origin: the
// navigation rule keeps the main window off it (Chromium sends no referrer
// from a file), and the start page alone gets the token and environment.
TEST_F(BridgeHostTest, AFileStartUrlIsItsOwnPageOnly) {
  host_test::WebRoot files({"start.html", "other.html"});
  const Json steps = Json::array({
      CallStep("start.html", "get_port", {Function("onPortStart")}),
      CallStep("other.html", "get_port", {Function("onPortOther")}),
      CallStep("win.ini", "get_port", {Function("onPortIni")}),
  });
  const Json browser_script = {{"steps", Json::array({
                                             {{"on", "load_end"},
                                              {"url_contains", "start.html"},
                                              {"do", "navigate"},
                                              {"url", "other.html"}},
                                             {{"on", "navigation_cancelled"},
                                              {"url_contains", "other.html"},
                                              {"do", "navigate"},
                                              {"url", "C:/windows/win.ini"}},
                                         })}};
  LauncherDoubleOptions options;
  options.host_args = {L"--start-url=" +
                       tools_common::Wide(files.FileUrl("start.html"))};
  ASSERT_TRUE(Start(steps, browser_script, options));

  EXPECT_TRUE(WaitForBrowser("navigation_cancelled", [](const Json& l) {
    return l["url"].get<std::string>().find("win.ini") != std::string::npos;
  }));
  ASSERT_TRUE(WaitFor([&] { return !Callbacks("onPortStart").empty(); }, 5000));
  EXPECT_EQ(1u, Callbacks("onPortStart").size());
  EXPECT_TRUE(Callbacks("onPortOther").empty());
  EXPECT_TRUE(Callbacks("onPortIni").empty());
  for (const Json& line : Page("context_created")) {
    EXPECT_NE(std::string::npos,
              line["url"].get<std::string>().find("start.html"))
        << line;
  }
  EXPECT_EQ(1u, run_.RpcCalls("get-env-vars").size());
}

// The modal popup: opened for the page, refused while it is open, and its
// onError hears of a 404 in the popup and in a secondary window.
TEST_F(BridgeHostTest, PopupIsRefusedWhileOpenAndHearsOf404s) {
  const Json popup = PopupOptions(Url("/nothing"));
  Json second_popup = popup;
  second_popup["url"] = Url("?second");
  const Json steps = Json::array({
      CallStep("main.html", "open_popup_window", {popup}),
      {{"on", "message_received"},
       {"name", "popup_on_open"},
       {"call", "open_popup_window"},
       {"args", Json::array({second_popup})}},
      {{"on", "message_received"},
       {"name", "popup_on_open"},
       {"call", "open_window"},
       {"args", Json::array({WindowOptions("/missing", 0, 0, 200, 100)})}},
  });
  ASSERT_TRUE(Start(steps, Json::object()));

  ASSERT_TRUE(LoadEnd("/missing"));
  EXPECT_TRUE(
      WaitFor([&] { return Callbacks("onError").size() == 2; }, kWaitMs));
  for (const Json& call : Callbacks("onError"))
    EXPECT_EQ(Json::array({404}), call["arguments"]);
  EXPECT_EQ(1u, Callbacks("onOpen").size());
  int popups = 0;
  for (const Json& line : Browser("browser_created"))
    popups += line["view"] == false;
  EXPECT_EQ(1, popups);
  for (const Json& line : Browser("load_end"))
    EXPECT_EQ(std::string::npos, line["url"].get<std::string>().find("second"));
}

// The load-test page beside the executable reports once, on the standard
// output and the debugger output.
TEST_F(BridgeHostTest, LoadTestPageReportsOnce) {
  qelv_test::DebugOutputMonitor debug_output;
  ASSERT_TRUE(debug_output.ok());
  LauncherDoubleOptions options;
  options.host_args = {L"--run-load-test"};
  ASSERT_TRUE(Start(
      Json::array({CallStep("resources/main/test.html", "load_test", {})}),
      Json::object(), options));
  ASSERT_TRUE(WaitForPage("native_call", [](const Json& l) {
    return l["function"] == "load_test";
  }));
  std::string stdout_text;
  EXPECT_TRUE(WaitFor(
      [&] {
        stdout_text = run_.HostStdout();
        return stdout_text.find(" ms]\n") != std::string::npos;
      },
      5000));
  const std::string prefix =
      "LOAD_TEST_FINISHED PID[" + std::to_string(run_.host_pid()) + "] [" +
      run_.start_line()["host_command_line"].get<std::string>() + "] [";
  // Exactly one line: the prefix, the milliseconds, " ms]" and a line feed.
  ASSERT_EQ(0u, stdout_text.rfind(prefix, 0)) << stdout_text;
  const std::string rest = stdout_text.substr(prefix.size());
  EXPECT_TRUE(std::regex_match(rest, std::regex("[0-9]+ ms\\]\n"))) << rest;
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const std::string& text : debug_output.TextsOf(run_.host_pid())) {
          if (text == stdout_text)
            return true;
        }
        return false;
      },
      5000));
}

// The main window closes first: the secondary window goes on working (its
// callbacks reach the main client handler through LauncherHandler), and
// the host ends when it closes.
TEST_F(BridgeHostTest, SecondaryWindowOutlivesTheMainWindow) {
  const Json steps = Json::array({
      CallStep("main.html", "open_window",
               {WindowOptions("?w=1", 10, 10, 300, 200)}),
      CallStep("?w=2", "get_port", {Function("onPort")}),
      CallStep("?w=2", "close_window", {100}),
  });
  const Json browser_script = {
      {"steps", Json::array({{{"on", "load_end"},
                              {"url_contains", "?w=1"},
                              {"do", "close"},
                              {"browser", 1}},
                             {{"on", "browser_closed"},
                              {"url_contains", "main.html"},
                              {"do", "navigate"},
                              {"url", "?w=2"},
                              {"browser", 2}}})}};
  LauncherDoubleOptions options;
  ASSERT_TRUE(Start(steps, browser_script, options));
  ASSERT_TRUE(Closed(1));
  ASSERT_TRUE(Closed(2));
  auto code = run_.WaitForHostExit(kWaitMs);
  ASSERT_TRUE(code);
  EXPECT_EQ(0u, *code);
  // After the main window had gone: a page change reported, the token
  // answered, and window 100 closed by its page.
  EXPECT_TRUE(run_.WaitForLine(
      [&](const Json& l) {
        return l.value("method", Json()) == "on-page-changed" &&
               l["payload"]["params"]["url"] == Url("?w=2");
      },
      1000));
  ASSERT_EQ(1u, Callbacks("onPort").size());
  EXPECT_EQ(2, Callbacks("onPort")[0]["browser"]);
}

// Objects no renderer may be ended by, passed by the main page in the real
// renderer: Proxies whose key listing, "in" test or reads throw, as draggable
// regions and inside options. The renderer lives on (the page still gets its
// port), and options the page's object inherits count: the window opens at
// the address its prototype gives.
TEST_F(BridgeHostTest, HostileObjectsNeverEndTheRenderer) {
  const Json region = {{"x", 1}, {"y", 2}, {"width", 30}, {"height", 40}};
  const Json keys_throw = {{"$proxy", region},
                           {"$throwing_traps", {"ownKeys", "has"}}};
  const Json all_throw = {{"$proxy", region},
                          {"$throwing_traps", {"ownKeys", "has", "get"}}};
  Json inherited = WindowOptions("?inherited", 0, 0, 100, 80);
  const Json steps = Json::array({
      CallStep("main.html", "set_drag_region",
               {Json::array({keys_throw, all_throw})}),
      CallStep("main.html", "open_window",
               {{{"$prototype", inherited}, {"own", keys_throw}}}),
      CallStep("main.html", "get_port", {Function("onPortAfter")}),
  });
  ASSERT_TRUE(Start(steps, Json::object()));
  EXPECT_TRUE(LoadEnd("?inherited"));
  EXPECT_TRUE(
      WaitFor([&] { return !Callbacks("onPortAfter").empty(); }, kWaitMs));
  EXPECT_TRUE(run_.HostRunning());
}

// Tools (DevTools, extensions) make isolated worlds in a page, whose
// contexts CEF reports as it reports the page's own: they ask the launcher
// service nothing, and the page still gets its environment once.
TEST_F(BridgeHostTest, ToolsIsolatedWorldsAskNothing) {
  Json world = {{"on", "context_created"},
                {"url_contains", "main.html"},
                {"times", 1},
                {"isolated_world", true},
                {"repeat", 2}};
  const Json steps = Json::array(
      {world, CallStep("main.html", "get_port", {Function("onPort")})});
  ASSERT_TRUE(Start(steps, Json::object()));
  // The port's answer comes after the worlds' contexts were reported.
  ASSERT_TRUE(WaitFor([&] { return !Callbacks("onPort").empty(); }, kWaitMs));
  int worlds = 0;
  int main_browser = 0;
  for (const Json& line : Page("context_created")) {
    worlds += line["isolated_world"] == true;
    if (line["isolated_world"] == false && line["url"] == Url())
      main_browser = line["browser"];
  }
  EXPECT_EQ(2, worlds);
  EXPECT_EQ(1u, run_.RpcCalls("get-env-vars").size());
  EXPECT_EQ(1u, EnvScripts(main_browser).size());
}

// A table of hostile messages from a page (every name with missing,
// wrong-typed, huge and nested arguments, unknown names), then a flood of
// open_window: both processes stay up, the windows that opened are the
// ones the registry knows, and a window opened afterwards gets the next id.
TEST_F(BridgeHostTest, HostileMessagesLeaveBothProcessesAndTheRegistrySound) {
  Json nested_dict = 1;
  Json nested_list = 1;
  for (int i = 0; i < 40; ++i) {
    nested_dict = {{"x", nested_dict}, {"url", "n"}};
    nested_list = Json::array({nested_list, "n"});
  }
  Json huge_regions = Json::array();
  for (int i = 0; i < 3000; ++i)
    huge_regions.push_back({{"x", i}, {"y", 0}, {"width", 1}, {"height", 1}});
  const Json wrong_window = {
      {"x", "a"},          {"y", Json::array()}, {"width", Json::object()},
      {"height", nullptr}, {"url", 5},           {"windowType", 1},
      {"chromed", "yes"},  {"fixedSize", 0}};
  const std::vector<Json> variants = {
      Json::array(),
      Json::array({"str", 1.5, true, nullptr, {{"$binary", "00ff"}}}),
      huge_regions,
      Json::array({std::string(200000, 'a')}),
      Json::array({nested_dict, nested_list}),
      Json::array({wrong_window}),
  };
  const char* names[] = {"load_test",
                         "get_env",
                         "get_port",
                         "set_drag_region",
                         "open_popup_window",
                         "close_popup_window",
                         "open_window",
                         "close_window",
                         "can_go",
                         "set_port",
                         "generic_window_complete",
                         "popup_on_error",
                         "Open_window",
                         "open_window ",
                         "no_such_message"};
  Json steps = Json::array();
  auto send = [&](const std::string& url_contains, const std::string& name,
                  const Json& args) {
    steps.push_back({{"on", "context_created"},
                     {"url_contains", url_contains},
                     {"times", 1},
                     {"send", name},
                     {"args", args}});
  };
  for (const char* name : names) {
    for (const Json& args : variants)
      send("main.html", name, args);
  }
  // The wrong-typed window has all eight keys: it opens, as window 100.
  // Then the flood; the registry takes 31 more.
  const int kFlood = static_cast<int>(32 + 6);
  for (int i = 0; i < kFlood; ++i) {
    send("main.html", "open_window",
         Json::array({{{"x", 0},
                       {"y", 0},
                       {"width", 100},
                       {"height", 80},
                       {"url", "?f=" + std::to_string(i) + "&"},
                       {"windowType", ""},
                       {"chromed", false},
                       {"fixedSize", true}}}));
  }
  // Once the last window that fits is there, every id but its own is
  // closed (and a few that never were), and later it opens one more.
  for (int id : {99, -1, 5000}) {
    send("?f=30&", "close_window", Json::array({id}));
  }
  // Window 131 (?f=30) stays, to open the next one later.
  for (int id = 100; id < 131; ++id)
    send("?f=30&", "close_window", Json::array({id}));
  // Nothing reaches a page when other windows close: the last steps wait
  // long enough for the 31 closes to be through.
  Json again = CallStep("?f=30&", "open_window",
                        {WindowOptions("?after", 0, 0, 100, 80)});
  again["delay_ms"] = 2500;
  steps.push_back(again);
  Json port = CallStep("?f=30&", "get_port", {Function("onPortFinal")});
  port["delay_ms"] = 2500;
  steps.push_back(port);
  ASSERT_TRUE(Start(steps, Json::object()));

  ASSERT_TRUE(LoadEnd("?after", 30000));
  EXPECT_TRUE(
      WaitFor([&] { return !Callbacks("onPortFinal").empty(); }, kWaitMs));
  // The newest window is reported to the main page (whose raw messages
  // left no onComplete to run).
  EXPECT_TRUE(WaitForPage("message_received", [](const Json& l) {
    return l["name"] == "generic_window_complete" &&
           l["arguments"] == Json::array({132, 0});
  }));
  EXPECT_TRUE(Callbacks("onComplete").empty());

  // Windows ?f=0 to ?f=30 opened (ids 101 to 131), the rest were refused;
  // all of them but the last closed again.
  std::map<int, std::string> flood_browsers;
  for (const Json& line : Browser("load_end")) {
    const std::string url = line["url"];
    const size_t at = url.find("?f=");
    if (at != std::string::npos)
      flood_browsers[line["browser"]] = url.substr(at);
  }
  std::set<std::string> opened;
  for (const auto& item : flood_browsers)
    opened.insert(item.second);
  EXPECT_EQ(31u, opened.size());
  for (int i = 31; i < kFlood; ++i)
    EXPECT_EQ(0u, opened.count("?f=" + std::to_string(i) + "&")) << i;
  for (const auto& item : flood_browsers) {
    if (item.second != "?f=30&")
      EXPECT_TRUE(Closed(item.first, 5000)) << item.second;
  }
  EXPECT_TRUE(run_.HostRunning());
}

}  // namespace
