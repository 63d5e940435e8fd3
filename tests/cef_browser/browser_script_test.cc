// The stand-in's test switch "--cef-test-browser-script": a real process
// (this executable in its helper mode) plays page actions from a script and
// reports what its browsers and windows did.

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "win/scoped_handle.h"
#include "include/internal/cef_string.h"
#include "tests/cef_browser/browser_test_util.h"

using testing::ElementsAre;

namespace {

// Runs this executable in its helper mode on |page| with the two scripts,
// and waits up to 20 seconds for it to end. False (the process ended) when
// it did not end in time; |exit_code| gets its exit code.
bool RunScriptedBrowser(const std::string& page,
                        const std::string& script_path,
                        const std::string& page_script_path,
                        DWORD* exit_code = nullptr) {
  std::wstring command =
      L"\"" + browser_test::SelfPath() + L"\" --" +
      CefString(browser_test::kScriptedBrowserUrl).ToWString() + L"=\"" +
      CefString(page).ToWString() + L"\" --cef-test-browser-script=\"" +
      CefString(script_path).ToWString() + L"\" --cef-test-page-script=\"" +
      CefString(page_script_path).ToWString() + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    return false;
  }
  ScopedHandle thread(process.hThread);
  ScopedHandle child(process.hProcess);
  const DWORD waited = WaitForSingleObject(child.Get(), 20000);
  if (exit_code)
    GetExitCodeProcess(child.Get(), exit_code);
  if (waited != WAIT_OBJECT_0)
    TerminateProcess(child.Get(), 1);
  return waited == WAIT_OBJECT_0;
}

TEST(BrowserScriptTest, TheSwitchPlaysPageActionsAndReportsWhatHappened) {
  browser_test::TempDir dir;
  const std::string page = dir.Write("page.html", "<title>First</title>");
  dir.Write("other.html", "<title>Second</title>");
  const std::string results = dir.path() + "\\results.jsonl";
  const nlohmann::json script = {
      {"results", results},
      {"steps",
       {{{"on", "load_end"},
         {"url_contains", "page.html"},
         {"do", "set_title"},
         {"title", "Scripted"}},
        {{"on", "title"},
         {"do", "navigate"},
         {"url", "other.html"},
         {"referrer", "https://referrer.test/"}},
        {{"on", "load_end"},
         {"url_contains", "other.html"},
         {"do", "middle_click"},
         {"url", "https://elsewhere.test/"}}}}};
  const std::string script_path = dir.Write("script.json", script.dump());
  // The renderer's side reports what it got, and answers the second page's
  // "ping" with "done", which closes the browser: a renderer ends with its
  // browser process, as in CEF, so the close waits for the renderer to have
  // handled everything the browser sent before, however slow it runs.
  const std::string page_results = dir.path() + "\\page_results.jsonl";
  const std::string page_script_path = dir.Write(
      "page_script.json",
      nlohmann::json({{"results", page_results},
                      {"steps",
                       {{{"on", "message_received"},
                         {"name", "ping"},
                         {"url_contains", "other.html"},
                         {"send", "done"},
                         {"args", nlohmann::json::array()}}}}})
          .dump());

  DWORD exit_code = 99;
  ASSERT_TRUE(RunScriptedBrowser(page, script_path, page_script_path,
                                 &exit_code));
  EXPECT_EQ(0u, exit_code);

  std::ifstream file(CefString(results).ToWString().c_str());
  std::vector<nlohmann::json> lines;
  std::vector<std::string> events;
  for (std::string line; std::getline(file, line);) {
    lines.push_back(nlohmann::json::parse(line));
    events.push_back(lines.back()["event"]);
  }
  // The middle click is not cancelled: its link loads in the browser (its
  // load error may come before or after the close, which the second page
  // started too), and no popup is asked for.
  ASSERT_GE(events.size(), 7u);
  EXPECT_THAT(std::vector<std::string>(events.begin(), events.begin() + 6),
              ElementsAre("browser_created", "draggable_regions", "load_end",
                          "title", "load_end", "open_url_from_tab"));
  EXPECT_EQ("browser_closed", events.back());
  EXPECT_THAT(events, testing::Not(testing::Contains("popup_requested")));
  EXPECT_EQ(true, lines[0]["view"]);
  EXPECT_NE(0, lines[0]["window"].get<int64_t>());
  EXPECT_EQ(lines[0]["window"], lines[1]["window"]);
  EXPECT_EQ(20, lines[1]["regions"][0]["height"]);
  EXPECT_EQ("First", lines[2]["title"]);
  EXPECT_EQ(200, lines[2]["status"]);
  EXPECT_EQ("Scripted", lines[3]["title"]);
  EXPECT_NE(std::string::npos,
            lines[4]["url"].get<std::string>().find("other.html"));
  EXPECT_EQ("Second", lines[4]["title"]);
  EXPECT_EQ("https://elsewhere.test/", lines[5]["target_url"]);
  EXPECT_EQ(false, lines[5]["cancelled"]);

  // The renderer got a fresh context for the first page, the script the
  // browser ran there and the message it sent, all for the same browser.
  std::ifstream renderer_file(CefString(page_results).ToWString().c_str());
  std::vector<std::string> renderer_events;
  bool first_ping_seen = false;
  for (std::string line; std::getline(renderer_file, line);) {
    const nlohmann::json event = nlohmann::json::parse(line);
    if (event.value("url", std::string()).find("page.html") ==
            std::string::npos &&
        event.value("name", std::string()) != "ping") {
      continue;
    }
    renderer_events.push_back(event["event"]);
    if (event["event"] == "context_created") {
      EXPECT_EQ(lines[0]["browser"], event["browser"]);
    }
    if (event["event"] == "script") {
      EXPECT_EQ("window.loaded = true;", event["code"]);
    }
    // The first page's load end; the middle click's link, which does not
    // load here, ends later at Chromium's error page with 0.
    if (event["event"] == "message_received" && !first_ping_seen) {
      first_ping_seen = true;
      EXPECT_EQ(nlohmann::json::array({200}), event["arguments"]);
    }
  }
  EXPECT_THAT(
      renderer_events,
      testing::IsSupersetOf({"context_created", "script", "message_received"}));
}

std::vector<nlohmann::json> ReadLines(const std::string& path) {
  std::ifstream file(CefString(path).ToWString().c_str());
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(file, line);)
    lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// A page's history.pushState (the page script's "push_state") keeps its
// document: the renderer makes no new context and its frame has the new
// address at once; the browser reports the address and no new load.
TEST(BrowserScriptTest, APushedStateKeepsThePageAndItsContext) {
  browser_test::TempDir dir;
  const std::string page = dir.Write("page.html", "<title>First</title>");
  const std::string results = dir.path() + "\\results.jsonl";
  const std::string page_results = dir.path() + "\\page_results.jsonl";
  const std::string script_path = dir.Write(
      "script.json", nlohmann::json({{"results", results},
                                     {"steps",
                                      {{{"on", "same_document_navigation"},
                                        {"do", "close"},
                                        {"delay_ms", 300}}}}})
                         .dump());
  const std::string page_script_path =
      dir.Write("page_script.json",
                nlohmann::json({{"results", page_results},
                                {"steps",
                                 {{{"on", "context_created"},
                                   {"url_contains", "page.html"},
                                   {"push_state", "pushed.html?step=1"}},
                                  {{"on", "message_received"},
                                   {"name", "ping"},
                                   {"url_contains", "pushed.html"},
                                   {"send", "pinged"},
                                   {"args", nlohmann::json::array()}}}}})
                    .dump());
  ASSERT_TRUE(RunScriptedBrowser(page, script_path, page_script_path));

  std::vector<std::string> events;
  std::string pushed_url;
  for (const nlohmann::json& line : ReadLines(results)) {
    events.push_back(line["event"]);
    if (line["event"] == "same_document_navigation")
      pushed_url = line["url"];
  }
  EXPECT_THAT(events,
              ElementsAre("browser_created", "draggable_regions", "load_end",
                          "same_document_navigation", "browser_closed"));
  EXPECT_NE(std::string::npos, pushed_url.find("/pushed.html?step=1"));

  int contexts = 0;
  bool pinged_from_pushed_address = false;
  for (const nlohmann::json& line : ReadLines(page_results)) {
    if (line["event"] == "context_created")
      ++contexts;
    if (line["event"] == "message_sent" && line["name"] == "pinged") {
      pinged_from_pushed_address = line["url"].get<std::string>() == pushed_url;
    }
  }
  EXPECT_EQ(1, contexts);
  EXPECT_TRUE(pinged_from_pushed_address);
}

}  // namespace
