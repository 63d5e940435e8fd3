#pragma once

// The browser client in the test process: CEF started once (this thread is
// its UI thread), the one ClientManager, a launcher service and a page
// server on loopback ports, and a fixture that opens the main window with a
// fresh LauncherClient the way BrowserApp does.

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "include/cef_browser.h"

#include "app/qelvcef/client_minimal.h"
#include "tests/support/cef_pump.h"

namespace client_test {

// The pump of tests/support, which in this executable takes every quit of
// CEF's loop (the test process runs no CefRunMessageLoop) and counts it.
using qelv_test::RunFor;
using qelv_test::RunUntil;
// How often the browser list asked CEF's loop to end during this test.
inline int QuitRequests() {
  return qelv_test::TakenLoopQuits();
}

// The launcher service. Answers each message by its "method": the JSON
// text set with SetAnswer, else "" for "get-login-url" and true otherwise.
// An answer of "!drop" closes the connection without answering, "!error"
// is a JSON-RPC error answer.
void SetAnswer(const std::string& method, const std::string& result_json);
void ClearAnswers();
// The payloads the service received (of one method, or all), in order.
std::vector<nlohmann::json> Messages(const std::string& method = "");
void ClearMessages();

// An address of the page server, which serves a small page with the title
// "Page <path>" for every path; "/framed.html" has two iframes in its HTML,
// "/fast.html" and "/slow.html", which takes about two seconds to come.
std::string PageUrl(const std::string& path_and_query);
int WebPort();
// The start URL of every test: PageUrl("/main.html") and a page hash.
std::string StartUrl();

// What this process has logged so far (warnings and above).
std::string LogText();

// A fresh LauncherClient and settings for every test; the main window, when
// a test opens it, is closed with every other browser at the end.
class ClientTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the main window on |url| and waits for its first load end.
  ::testing::AssertionResult OpenMainWindow(const std::string& url);
  ::testing::AssertionResult OpenMainWindow() {
    return OpenMainWindow(StartUrl());
  }

  // The browser whose native window is |window|, among the open ones.
  static CefRefPtr<CefBrowser> BrowserOfWindow(HWND window);
  // The open browsers that have no browser view (popups), in order.
  static std::vector<CefRefPtr<CefBrowser>> NativeBrowsers();

  CefRefPtr<LauncherClient> client_;
};

}  // namespace client_test
