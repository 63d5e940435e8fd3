/*
 * Sets up the browser-client test process: a loopback page server, a launcher service stub that
 * answers JSON-RPC calls by method from a locked map, and the ClientManager. These are registered
 * as gtest global environments in the order launcher service, ClientEnvironment, InProcessCef, so
 * gtest tears them down in the reverse order. ClientTest resets the global settings and state
 * before each test. It opens the main window through CreateMainWindow, pumping CEF until g_client
 * becomes the fixture's client, and force-closes every open browser afterwards.
 */
#include "tests/browser_client/client_test_env.h"

#include <memory>
#include <mutex>

#include "cef_testing/browser_controls.h"
#include "include/cef_app.h"
#include "include/views/cef_browser_view.h"

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/browser_app.h"
#include "app/shared/browser_util.h"
#include "app/shared/client_manager.h"
#include "tests/support/in_process_cef.h"
#include "tests/support/launcher_service.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/process_util.h"

namespace client_test {

namespace {

using qelv_test::HttpAnswer;
using qelv_test::HttpReply;
using qelv_test::HttpRequest;
using qelv_test::LoopbackHttpServer;
using qelv_test::ReplyWithResult;

using qelv_test::LauncherService;

LoopbackHttpServer* g_web = nullptr;
ClientManager* g_test_manager = nullptr;

std::mutex g_answers_lock;
std::map<std::string, std::string> g_answers;

// Runs on the service's handler, so the answers map is read only under g_answers_lock. Parsing
// does not throw: a payload that fails to parse, or has no "method", gives an empty method, which
// falls through to the default answer "true".
HttpReply Answer(const HttpRequest& request) {
  const auto payload = nlohmann::json::parse(request.Payload(), nullptr, false);
  const std::string method = payload.is_object() && payload.contains("method")
                                 ? payload["method"].get<std::string>()
                                 : std::string();
  std::string result;
  {
    std::lock_guard<std::mutex> lock(g_answers_lock);
    auto it = g_answers.find(method);
    result = it != g_answers.end()
                 ? it->second
                 : (method == "get-login-url" ? "\"\"" : "true");
  }
  // A "!drop" answer makes the server close the connection without replying.
  if (result == "!drop") {
    HttpReply reply;
    reply.action = HttpReply::Action::kClose;
    return reply;
  }
  // A "!error" answer echoes the request's JSON-RPC id, so the client can match the error to its
  // call.
  if (result == "!error") {
    HttpReply reply;
    reply.bytes = qelv_test::HttpAnswer(
        "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(request.JsonRpcId()) +
            ",\"error\":{\"code\":-32000,\"message\":\"busy\"}}",
        "Content-Type: application/json-rpc\r\n");
    return reply;
  }
  return ReplyWithResult(request, result);
}

HttpReply ServePage(const HttpRequest& request) {
  // Takes the path from the request line, between its first and last spaces. For "GET /b.html
  // HTTP/1.1", start is 4 and the last space is at 11, so the path is "/b.html".
  const std::string line = request.head.substr(0, request.head.find("\r\n"));
  const size_t start = line.find(' ') + 1;
  const std::string path = line.substr(start, line.rfind(' ') - start);
  // A page with two iframes in its HTML, the second of which comes
  // slowly (for about two seconds).
  const std::string body =
      path == "/framed.html"
          ? "<iframe src=\"/fast.html\"></iframe><iframe src=\"/slow.html\">"
            "</iframe>"
          : "<p>" + path + "</p>";
  HttpReply reply;
  reply.bytes =
      HttpAnswer("<!DOCTYPE html><html><head><title>Page " + path +
                     "</title></head><body>" + body + "</body></html>",
                 "Content-Type: text/html; charset=utf-8\r\n");
  if (path == "/slow.html")
    reply.drip_ms = 2000 / static_cast<int>(reply.bytes.size());
  return reply;
}

// The page server and the one ClientManager, made after the launcher
// service and before CEF starts, gone after CEF has shut down.
class ClientEnvironment : public testing::Environment {
 public:
  // The server must be listening before its port can go into PageUrl. Resetting the loop-quit
  // count here keeps quits from before the tests out of QuitRequests.
  void SetUp() override {
    g_web = new LoopbackHttpServer();
    ASSERT_TRUE(g_web->listening());
    LauncherService()->SetHandler(Answer);
    g_web->SetHandler(ServePage);
    g_test_manager = new ClientManager();
    qelv_test::TakeLoopQuits(true);
  }
  void TearDown() override {
    delete g_test_manager;
    delete g_web;
  }
};

// Started in this order, ended in the reverse.
testing::Environment* const g_service_environment =
    testing::AddGlobalTestEnvironment(
        new qelv_test::LauncherServiceEnvironment());
testing::Environment* const g_client_environment =
    testing::AddGlobalTestEnvironment(new ClientEnvironment());
// The shutdown callback uses g_test_manager. That is valid because ClientEnvironment is registered
// first, so it sets up before CEF and tears down after it.
qelv_test::InProcessCef* const g_cef_environment =
    new qelv_test::InProcessCef(L"browser_client_test.log",
                                LOGSEVERITY_WARNING,
                                // As RunMain ends.
                                [] { g_test_manager->CloseAllBrowsers(10000); });
testing::Environment* const g_cef_registered =
    testing::AddGlobalTestEnvironment(g_cef_environment);

}  // namespace

void SetAnswer(const std::string& method, const std::string& result_json) {
  std::lock_guard<std::mutex> lock(g_answers_lock);
  g_answers[method] = result_json;
}

void ClearAnswers() {
  std::lock_guard<std::mutex> lock(g_answers_lock);
  g_answers.clear();
}

// Collects requests in the order they were received. Payloads that are not JSON objects are
// skipped, and an empty method keeps all the rest.
std::vector<nlohmann::json> Messages(const std::string& method) {
  std::vector<nlohmann::json> messages;
  for (const HttpRequest& request : LauncherService()->requests()) {
    auto payload = nlohmann::json::parse(request.Payload(), nullptr, false);
    if (!payload.is_object())
      continue;
    if (method.empty() || payload.value("method", "") == method)
      messages.push_back(payload);
  }
  return messages;
}

void ClearMessages() {
  LauncherService()->ClearRequests();
}

std::string PageUrl(const std::string& path_and_query) {
  return "http://127.0.0.1:" + std::to_string(g_web->port()) + path_and_query;
}

int WebPort() {
  return g_web->port();
}

std::string StartUrl() {
  return PageUrl("/main.html") + "#hash";
}

std::string LogText() {
  return qelv_test::ReadSharedFile(g_cef_environment->log_path());
}

void ClientTest::SetUp() {
  // Each test starts from default settings, pointed at this process's launcher service and page
  // server.
  g_app_settings = AppSettings();
  g_app_settings.launcher_ipc = LauncherService()->port();
  g_app_settings.start_url = StartUrl();
  SetMainWindowAddress(StartUrl());
  ClearAnswers();
  ClearMessages();
  // Clearing these lets OpenMainWindow detect the new client's first load end by g_client changing
  // to it.
  g_client = nullptr;
  g_main_browser = nullptr;
  qelv_test::TakeLoopQuits(true);  // none kept from before, counted from 0
  client_ = new LauncherClient();
}

void ClientTest::TearDown() {
  // Force-closes every browser, then pumps CEF for up to ten seconds until CEF reports none open,
  // so the next test starts with no windows.
  for (CefRefPtr<CefBrowser> browser : cef_testing::GetOpenBrowsers())
    browser->GetHost()->CloseBrowser(true);
  EXPECT_TRUE(
      RunUntil([] { return cef_testing::GetOpenBrowsers().empty(); }, 10000));
  g_client = nullptr;
  g_main_browser = nullptr;
  client_ = nullptr;
}

::testing::AssertionResult ClientTest::OpenMainWindow(const std::string& url) {
  CreateMainWindow(client_.get(), url, CefBrowserSettings());
  // g_client is set to the client only at its window's first load end, so this waits for that load
  // and fails after ten seconds.
  if (!RunUntil([&] { return g_client == client_.get(); }, 10000))
    return ::testing::AssertionFailure() << "no first load end of " << url;
  return ::testing::AssertionSuccess();
}

CefRefPtr<CefBrowser> ClientTest::BrowserOfWindow(HWND window) {
  for (CefRefPtr<CefBrowser> browser : cef_testing::GetOpenBrowsers()) {
    if (browser->GetHost()->GetWindowHandle() == window)
      return browser;
  }
  return nullptr;
}

std::vector<CefRefPtr<CefBrowser>> ClientTest::NativeBrowsers() {
  std::vector<CefRefPtr<CefBrowser>> browsers;
  for (CefRefPtr<CefBrowser> browser : cef_testing::GetOpenBrowsers()) {
    // Browsers without a CefBrowserView have a native window of their own, such as popups, and
    // only those are kept.
    if (!CefBrowserView::GetForBrowser(browser))
      browsers.push_back(browser);
  }
  return browsers;
}

}  // namespace client_test
