// Page loading of the CEF stand-in's browsers: the order of the load
// callbacks for files and HTTP, redirects, cancelled and failed loads (before
// their commit, with Chromium's error page, and after it), same-document
// navigations, certificate errors, what a page does (popups, links, titles,
// full screen, process messages), and the iframes of a page.

#include <windows.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cef_testing/browser_controls.h"
#include "include/cef_browser.h"
#include "include/cef_process_message.h"
#include "include/cef_request_context.h"
#include "src/browser/browser_registry.h"
#include "tests/cef_browser/browser_test_util.h"
#include "tests/support/loopback_http_server.h"

using browser_test::RecordingClient;
using browser_test::RunFor;
using browser_test::RunUntil;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// A top-level browser window made with CefBrowserHost::CreateBrowser.
CefRefPtr<CefBrowser> OpenBrowser(CefRefPtr<RecordingClient> client,
                                  const std::string& url) {
  CefWindowInfo window_info;
  window_info.SetAsPopup(nullptr, "load test");
  window_info.bounds.Set(50, 50, 400, 300);
  EXPECT_TRUE(CefBrowserHost::CreateBrowser(
      window_info, client, url, CefBrowserSettings(), nullptr, nullptr));
  EXPECT_TRUE(RunUntil([client]() { return client->browser() != nullptr; }));
  return client->browser();
}

void CloseAll(CefRefPtr<RecordingClient> client) {
  for (const auto& browser : client->browsers)
    browser->GetHost()->CloseBrowser(true);
  const size_t count = client->browsers.size();
  EXPECT_TRUE(RunUntil([client, count]() {
    size_t closed = 0;
    for (const std::string& event : client->events)
      closed += event == "BeforeClose";
    return closed == count;
  }));
}

std::string PathOf(const qelv_test::HttpRequest& request) {
  const size_t start = request.head.find(' ') + 1;
  return request.head.substr(start, request.head.find(' ', start) - start);
}

// A small site: pages with titles, a missing page, redirects.
qelv_test::HttpReply Site(const qelv_test::HttpRequest& request) {
  const std::string path = PathOf(request);
  qelv_test::HttpReply reply;
  if (path == "/page") {
    reply.bytes = qelv_test::HttpAnswer(
        "<html><head><title>Page title</title></head><body>page</body>"
        "</html>",
        "Content-Type: text/html\r\n");
  } else if (path == "/other") {
    reply.bytes = qelv_test::HttpAnswer("<title>Other &amp; more</title>",
                                        "Content-Type: text/html\r\n");
  } else if (path == "/framed") {
    // Iframes in the page's HTML: one in a comment, one without an
    // address, which CEF does not load.
    reply.bytes = qelv_test::HttpAnswer(
        "<title>Framed</title><!-- <iframe src=\"/commented\"> -->"
        "<IFRAME id=a SRC = '/page'></IFRAME><iframe name=x></iframe>"
        "<iframe\nsrc=\"/cancelled\"/>",
        "Content-Type: text/html\r\n");
  } else if (path == "/redirect") {
    reply.bytes =
        qelv_test::HttpAnswer("", "Location: /page\r\n", "HTTP/1.1 302 Found");
  } else if (path == "/stalled") {
    // The page commits; its iframe never comes.
    reply.bytes = qelv_test::HttpAnswer(
        "<title>Stalled</title><iframe src=\"/never\"></iframe>",
        "Content-Type: text/html\r\n");
  } else if (path == "/broken") {
    // The head promises more than comes: the connection ends mid-body.
    reply.bytes = qelv_test::HttpAnswer("<title>Broken</title>",
                                        "Content-Type: text/html\r\n"
                                        "Content-Length: 5000\r\n",
                                        "HTTP/1.1 200 OK", false);
    reply.action = qelv_test::HttpReply::Action::kSendAndClose;
  } else if (path == "/never") {
    reply.action = qelv_test::HttpReply::Action::kHold;
  } else if (path == "/loop") {
    reply.bytes =
        qelv_test::HttpAnswer("", "Location: /loop\r\n", "HTTP/1.1 302 Found");
  } else {
    reply.bytes = qelv_test::HttpAnswer("<title>Not here</title>",
                                        "Content-Type: text/html\r\n",
                                        "HTTP/1.1 404 Not Found");
  }
  return reply;
}

class LoadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.listening());
    server_.SetHandler(&Site);
  }
  void TearDown() override { CloseAll(client_); }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }

  qelv_test::LoopbackHttpServer server_;
  CefRefPtr<RecordingClient> client_ = new RecordingClient();
};

TEST_F(LoadTest, FileLoadRunsCefsOrderFromADriveLetterPath) {
  browser_test::TempDir dir;
  const std::string path = dir.Write(
      "page.html", "<html><head><title>  File\n page </title></head></html>");
  std::string url = "file:///" + path;
  for (char& c : url) {
    if (c == '\\')
      c = '/';
  }

  CefRefPtr<CefBrowser> browser = OpenBrowser(client_, path);
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));

  EXPECT_THAT(client_->events,
              ElementsAre("AfterCreated", "LoadingState 1",
                          "BeforeBrowse " + url + " redirect=0 referrer=",
                          "Address " + url, "LoadStart 1", "Title File page",
                          "LoadEnd 200", "LoadingState 0"));
  EXPECT_EQ(url, browser->GetMainFrame()->GetURL().ToString());
  EXPECT_TRUE(browser->HasDocument());
  EXPECT_FALSE(browser->IsLoading());
  // The page window shows what the page is.
  EXPECT_THAT(cef_testing::GetPageLines(browser),
              ElementsAre(url, "File page", "Loaded, status 200"));
}

TEST_F(LoadTest, HttpLoadAndALinkWithItsReferrer) {
  CefRefPtr<CefBrowser> browser = OpenBrowser(client_, Url("/page"));
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  EXPECT_THAT(
      client_->EventsFrom("LoadingState"),
      ElementsAre("LoadingState 1",
                  "BeforeBrowse " + Url("/page") + " redirect=0 referrer=",
                  "Address " + Url("/page"), "LoadStart 1", "Title Page title",
                  "LoadEnd 200", "LoadingState 0"));
  EXPECT_FALSE(browser->CanGoBack());

  client_->events.clear();
  cef_testing::NavigateFromPage(browser, "/other", Url("/page"));
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  EXPECT_THAT(
      client_->events,
      ElementsAre("LoadingState 1",
                  "BeforeBrowse " + Url("/other") +
                      " redirect=0 referrer=" + Url("/page"),
                  "Address " + Url("/other"), "LoadStart 0",
                  "Title Other & more", "LoadEnd 200", "LoadingState 0"));
  EXPECT_TRUE(browser->CanGoBack());
  // The server saw the referrer too.
  const auto requests = server_.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(std::string::npos,
            requests.back().head.find("Referer: " + Url("/page")));

  // Back and reload go through the same road.
  client_->events.clear();
  browser->GoBack();
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  EXPECT_EQ(Url("/page"), browser->GetMainFrame()->GetURL().ToString());
  EXPECT_TRUE(browser->CanGoForward());
}

struct LoadCase {
  const char* name;
  std::string url;                    // "/x" is a path of the test site
  std::vector<std::string> cancel;    // OnBeforeBrowse cancels these
  std::vector<std::string> expected;  // events from the first LoadingState
  std::string committed;              // the main frame's address afterwards
};

TEST_F(LoadTest, OutcomesOfALoad) {
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(qelv_test::FreeLoopbackPort()) + "/";
  const std::string missing = "file:///C:/no/such/page.html";
  // A navigation starts loading before OnBeforeBrowse is asked. One that
  // fails before its commit has only OnLoadError; unless it was cancelled,
  // Chromium's error page then commits at the failed address, whose load
  // end comes with status 0 and no OnLoadStart or OnAddressChange.
  const std::vector<LoadCase> cases = {
      {"status 404",
       "/missing",
       {},
       {"LoadingState 1",
        "BeforeBrowse " + Url("/missing") + " redirect=0 referrer=",
        "Address " + Url("/missing"), "LoadStart 1", "Title Not here",
        "LoadEnd 404", "LoadingState 0"},
       Url("/missing")},
      {"redirect",
       "/redirect",
       {},
       {"LoadingState 1",
        "BeforeBrowse " + Url("/redirect") + " redirect=0 referrer=",
        "BeforeBrowse " + Url("/page") + " redirect=1 referrer=",
        "Address " + Url("/page"), "LoadStart 1", "Title Page title",
        "LoadEnd 200", "LoadingState 0"},
       Url("/page")},
      {"redirect cancelled",
       "/redirect",
       {Url("/page")},
       {"LoadingState 1",
        "BeforeBrowse " + Url("/redirect") + " redirect=0 referrer=",
        "BeforeBrowse " + Url("/page") + " redirect=1 referrer=",
        "LoadError -3 " + Url("/page"), "LoadingState 0"},
       ""},
      {"navigation cancelled",
       "/cancelled",
       {Url("/cancelled")},
       {"LoadingState 1",
        "BeforeBrowse " + Url("/cancelled") + " redirect=0 referrer=",
        "LoadError -3 " + Url("/cancelled"), "LoadingState 0"},
       ""},
      {"connection refused",
       refused,
       {},
       {"LoadingState 1", "BeforeBrowse " + refused + " redirect=0 referrer=",
        "LoadError -102 " + refused, "Title 127.0.0.1", "LoadEnd 0",
        "LoadingState 0"},
       refused},
      {"missing file",
       "C:\\no\\such\\page.html",
       {},
       {"LoadingState 1", "BeforeBrowse " + missing + " redirect=0 referrer=",
        "LoadError -6 " + missing, "Title " + missing, "LoadEnd 0",
        "LoadingState 0"},
       missing},
      {"about:blank",
       "about:blank",
       {},
       {"LoadingState 1",
        "BeforeBrowse about:blank redirect=0 referrer=", "Address about:blank",
        "LoadStart 1", "Title about:blank", "LoadEnd 0", "LoadingState 0"},
       "about:blank"},
  };
  for (const LoadCase& load : cases) {
    SCOPED_TRACE(load.name);
    CefRefPtr<RecordingClient> client = new RecordingClient();
    client->cancel_urls.insert(load.cancel.begin(), load.cancel.end());
    const std::string url = load.url[0] == '/' ? Url(load.url) : load.url;
    CefRefPtr<CefBrowser> browser = OpenBrowser(client, url);
    const std::string last = load.expected.back();
    ASSERT_TRUE(client->WaitFor(last));
    browser_test::RunFor(50);  // nothing may follow
    EXPECT_THAT(client->EventsFrom("LoadingState"),
                ElementsAreArray(load.expected));
    EXPECT_EQ(load.committed, browser->GetMainFrame()->GetURL().ToString());
    EXPECT_EQ(!load.committed.empty(), browser->HasDocument());
    CloseAll(client);
  }
  // The cancelled navigation never reached the server.
  for (const auto& request : server_.requests())
    EXPECT_EQ(std::string::npos, request.head.find("GET /cancelled"));
}

TEST_F(LoadTest, EndlessRedirectsFail) {
  OpenBrowser(client_, Url("/loop"));
  ASSERT_TRUE(client_->WaitFor("LoadingState 0", 10000));
  EXPECT_THAT(client_->EventsFrom("LoadError"),
              ElementsAre("LoadError -310 " + Url("/loop"), "Title 127.0.0.1",
                          "LoadEnd 0", "LoadingState 0"));
}

// A certificate error let through once for a host, certificate and error
// is let through again without asking, in every browser and frame of the
// request context, as Chromium's SSL host state decisions do; another
// certificate of the same host is asked about again.
TEST_F(LoadTest, SimulatedCertificateErrorContinuedOrCancelled) {
  cef_testing::SimulateCertificateError("127.0.0.1", ERR_CERT_DATE_INVALID);
  CefRefPtr<CefBrowser> browser = OpenBrowser(client_, Url("/page"));
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  EXPECT_THAT(client_->EventsFrom("CertificateError"),
              ElementsAre("CertificateError -201 " + Url("/page"),
                          "Address " + Url("/page"), "LoadStart 1",
                          "Title Page title", "LoadEnd 200", "LoadingState 0"));
  // An iframe of the same host: let through unasked.
  client_->events.clear();
  cef_testing::LoadFrameFromPage(browser->GetMainFrame(), "/other");
  ASSERT_TRUE(client_->WaitFor("LoadEnd 200 in sub-frame"));
  EXPECT_FALSE(client_->Has("CertificateError -201 " + Url("/other")));

  CefRefPtr<RecordingClient> cancelling = new RecordingClient();
  cancelling->certificate_answer = RecordingClient::CertificateAnswer::kCancel;
  OpenBrowser(cancelling, Url("/page"));
  ASSERT_TRUE(cancelling->WaitFor("LoadingState 0"));
  EXPECT_FALSE(cancelling->Has("CertificateError -201 " + Url("/page")));
  EXPECT_TRUE(cancelling->Has("LoadEnd 200"));

  // The server's next certificate: asked again, and cancelled.
  cef_testing::SimulateCertificateError("127.0.0.1", ERR_CERT_DATE_INVALID);
  cancelling->events.clear();
  cancelling->browser()->GetMainFrame()->LoadURL(Url("/other"));
  ASSERT_TRUE(cancelling->WaitFor("LoadingState 0"));
  cef_testing::SimulateCertificateError(std::string(), ERR_NONE);
  EXPECT_THAT(cancelling->EventsFrom("CertificateError"),
              ElementsAre("CertificateError -201 " + Url("/other"),
                          "LoadError -201 " + Url("/other"), "Title 127.0.0.1",
                          "LoadEnd 0", "LoadingState 0"));
  CloseAll(cancelling);
}

// A real TLS server whose certificate no authority signed.
class CertificateTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new browser_test::TlsServer();
    server_->Serve("page.html",
                   "<html><head><title>Secure page</title></head></html>");
    started_ = server_->Start(&error_);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!started_)
      GTEST_SKIP() << "No TLS server: " << error_;
    // Each test is asked about the server's certificate afresh.
    CefRequestContext::GetGlobalContext()->ClearCertificateExceptions(nullptr);
  }

  static browser_test::TlsServer* server_;
  static bool started_;
  static std::string error_;
};

browser_test::TlsServer* CertificateTest::server_ = nullptr;
bool CertificateTest::started_ = false;
std::string CertificateTest::error_;

TEST_F(CertificateTest, UntrustedCertificateContinuedLoadsThePage) {
  CefRefPtr<RecordingClient> client = new RecordingClient();
  const std::string url = server_->Url("/page.html");
  OpenBrowser(client, url);
  ASSERT_TRUE(client->WaitFor("LoadingState 0", 10000))
      << testing::PrintToString(client->events);
  EXPECT_THAT(client->EventsFrom("LoadingState"),
              ElementsAre("LoadingState 1",
                          "BeforeBrowse " + url + " redirect=0 referrer=",
                          "CertificateError -202 " + url, "Address " + url,
                          "LoadStart 1", "Title Secure page", "LoadEnd 200",
                          "LoadingState 0"));

  // The same certificate again: let through unasked, until the request
  // context forgets it.
  for (bool cleared : {false, true}) {
    if (cleared) {
      CefRequestContext::GetGlobalContext()->ClearCertificateExceptions(
          nullptr);
    }
    client->events.clear();
    client->browser()->Reload();
    ASSERT_TRUE(client->WaitFor("LoadEnd 200", 10000))
        << testing::PrintToString(client->events);
    EXPECT_EQ(cleared, client->Has("CertificateError -202 " + url));
  }
  CloseAll(client);
}

TEST_F(CertificateTest, UntrustedCertificateCancelledOrRefusedFailsTheLoad) {
  for (auto answer : {RecordingClient::CertificateAnswer::kCancel,
                      RecordingClient::CertificateAnswer::kRefuse}) {
    CefRefPtr<RecordingClient> client = new RecordingClient();
    client->certificate_answer = answer;
    const std::string url = server_->Url("/page.html");
    OpenBrowser(client, url);
    ASSERT_TRUE(client->WaitFor("LoadingState 0", 10000))
        << testing::PrintToString(client->events);
    EXPECT_THAT(
        client->EventsFrom("CertificateError"),
        ElementsAre("CertificateError -202 " + url, "LoadError -202 " + url,
                    "Title localhost", "LoadEnd 0", "LoadingState 0"));
    CloseAll(client);
  }
}

TEST_F(LoadTest, WhatAPageAsksForReachesTheHandlers) {
  CefRefPtr<CefBrowser> browser = OpenBrowser(client_, Url("/page"));
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));

  // window.open: cancelled by the handler, nothing opens.
  client_->events.clear();
  cef_testing::OpenPopupFromPage(browser, "/other");
  EXPECT_THAT(client_->events,
              ElementsAre("BeforePopup " + Url("/other") + " 3 gesture"));
  EXPECT_EQ(1u, client_->browsers.size());

  // A middle click: OnOpenURLFromTab first; cancelled there, nothing
  // happens. Not cancelled, CEF loads the link in this browser, through
  // OnBeforeBrowse with the page's referrer; no popup.
  client_->events.clear();
  client_->cancel_open_from_tab = true;
  cef_testing::MiddleClickLink(browser, "/other");
  RunFor(200);
  EXPECT_THAT(client_->events,
              ElementsAre("OpenURLFromTab " + Url("/other") + " 4"));
  client_->cancel_open_from_tab = false;
  client_->events.clear();
  cef_testing::MiddleClickLink(browser, "/other");
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  EXPECT_THAT(client_->events,
              ElementsAre("OpenURLFromTab " + Url("/other") + " 4",
                          "LoadingState 1",
                          "BeforeBrowse " + Url("/other") +
                              " redirect=0 referrer=" + Url("/page"),
                          "Address " + Url("/other"),
                          "LoadStart 0", "Title Other & more", "LoadEnd 200",
                          "LoadingState 0"));
  EXPECT_EQ(1u, client_->browsers.size());

  // Title and full screen.
  client_->events.clear();
  cef_testing::SetPageTitle(browser, "New title");
  cef_testing::RequestFullscreen(browser, true);
  cef_testing::RequestFullscreen(browser, true);
  cef_testing::RequestFullscreen(browser, false);
  EXPECT_THAT(client_->events,
              ElementsAre("Title New title", "Fullscreen 1", "Fullscreen 0"));
  EXPECT_EQ("New title", cef_testing::GetPageLines(browser)[1]);

  // A popup that the handler lets open is a browser of its own.
  client_->cancel_popups = false;
  cef_testing::OpenPopupFromPage(browser, "/other");
  ASSERT_TRUE(RunUntil([this]() { return client_->browsers.size() == 2; }));
  CefRefPtr<CefBrowser> popup = client_->browsers[1];
  EXPECT_TRUE(popup->IsPopup());
  EXPECT_FALSE(browser->IsPopup());
  EXPECT_EQ(browser->GetIdentifier() + 1, popup->GetIdentifier());
  EXPECT_EQ(browser->GetHost()->GetWindowHandle(),
            popup->GetHost()->GetOpenerWindowHandle());
  EXPECT_TRUE(RunUntil([popup]() {
    return popup->GetMainFrame()->GetURL().ToString().find("/other") !=
           std::string::npos;
  }));
}

TEST_F(LoadTest, ProcessMessagesFromTheRendererReachTheClient) {
  CefRefPtr<CefBrowser> browser = OpenBrowser(client_, "about:blank");
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  const int64_t frame_id = browser->GetMainFrame()->GetIdentifier();

  cef_internal::DeliverProcessMessageToBrowser(
      browser->GetIdentifier(), frame_id, CefProcessMessage::Create("hello"));
  // Unknown browsers and frames drop theirs.
  cef_internal::DeliverProcessMessageToBrowser(
      browser->GetIdentifier() + 100, frame_id,
      CefProcessMessage::Create("lost"));
  cef_internal::DeliverProcessMessageToBrowser(
      browser->GetIdentifier(), frame_id + 1,
      CefProcessMessage::Create("lost"));

  EXPECT_THAT(client_->EventsFrom("ProcessMessage"),
              ElementsAre("ProcessMessage hello from renderer"));
  ASSERT_TRUE(client_->message_frame);
  EXPECT_EQ(frame_id, client_->message_frame->GetIdentifier());
  EXPECT_TRUE(client_->message_frame->IsMain());
}

// Iframes load as CEF loads sub-frames: OnBeforeBrowse with the sub-frame
// and the referrer Chromium gives, then OnLoadStart and OnLoadEnd with it
// (no loading state, address or title of their own); a certificate error
// fails them unasked. Their messages arrive with them, and the main frame's
// next page takes them away.
TEST_F(LoadTest, SubFramesLoadAsCefsAndGoWithTheirPage) {
  CefRefPtr<CefBrowser> browser = OpenBrowser(client_, Url("/page"));
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  CefRefPtr<CefFrame> main = browser->GetMainFrame();
  const std::string cross =
      "http://localhost:" + std::to_string(server_.port()) + "/other";
  client_->cancel_urls.insert(Url("/cancelled"));
  const struct {
    std::string url;
    std::vector<std::string> events;
  } loads[] = {
      {"/redirect",
       {"BeforeBrowse " + Url("/redirect") +
            " redirect=0 referrer=" + Url("/page") + " in sub-frame",
        "BeforeBrowse " + Url("/page") +
            " redirect=1 referrer=" + Url("/page") + " in sub-frame",
        "LoadStart 3 in sub-frame", "LoadEnd 200 in sub-frame"}},
      {cross,
       {"BeforeBrowse " + cross + " redirect=0 referrer=" + Url("/") +
            " in sub-frame",
        "LoadStart 3 in sub-frame", "LoadEnd 200 in sub-frame"}},
      {"/cancelled",
       {"BeforeBrowse " + Url("/cancelled") +
            " redirect=0 referrer=" + Url("/page") + " in sub-frame",
        "LoadError -3 " + Url("/cancelled") + " in sub-frame"}},
  };
  for (const auto& load : loads) {
    client_->events.clear();
    cef_testing::LoadFrameFromPage(main, load.url);
    ASSERT_TRUE(RunUntil([&] {
      return client_->events.size() == load.events.size();
    })) << testing::PrintToString(client_->events);
    RunFor(100);
    EXPECT_THAT(client_->events, ElementsAreArray(load.events)) << load.url;
  }
  cef_testing::SimulateCertificateError("localhost", ERR_CERT_DATE_INVALID);
  client_->events.clear();
  cef_testing::LoadFrameFromPage(main, cross);
  // Chromium's error page takes the iframe's place, at the failed address.
  ASSERT_TRUE(client_->WaitFor("LoadEnd 0 in sub-frame"));
  cef_testing::SimulateCertificateError(std::string(), ERR_NONE);
  EXPECT_THAT(client_->events,
              ElementsAre("BeforeBrowse " + cross + " redirect=0 referrer=" +
                              Url("/") + " in sub-frame",
                          "LoadError -201 " + cross + " in sub-frame",
                          "LoadEnd 0 in sub-frame"));

  // Four iframes of the main frame's page, the cancelled and the failed
  // ones too, as Chromium keeps an iframe whose load failed.
  std::vector<int64_t> ids;
  browser->GetFrameIdentifiers(ids);
  ASSERT_EQ(5u, ids.size());
  EXPECT_EQ(5u, browser->GetFrameCount());
  EXPECT_EQ(main->GetIdentifier(), ids[0]);
  CefRefPtr<CefFrame> sub = browser->GetFrame(ids[1]);
  ASSERT_TRUE(sub);
  EXPECT_FALSE(sub->IsMain());
  EXPECT_FALSE(sub->IsFocused());
  EXPECT_EQ(main->GetIdentifier(), sub->GetParent()->GetIdentifier());
  EXPECT_EQ(Url("/page"), sub->GetURL().ToString());
  EXPECT_EQ(ids[1], browser->GetFrame(sub->GetName())->GetIdentifier());
  EXPECT_NE(sub->GetName(), browser->GetFrame(ids[2])->GetName());
  EXPECT_EQ(main->GetIdentifier(), browser->GetFocusedFrame()->GetIdentifier());

  // The renderer's messages through an iframe arrive with it.
  cef_internal::DeliverProcessMessageToBrowser(
      browser->GetIdentifier(), ids[2], CefProcessMessage::Create("hello"));
  ASSERT_TRUE(client_->message_frame);
  EXPECT_EQ(ids[2], client_->message_frame->GetIdentifier());
  EXPECT_TRUE(client_->Has("ProcessMessage hello from renderer in sub-frame"));
  // So does its window.open, relative to its own page.
  client_->events.clear();
  cef_testing::OpenPopupFromPage(browser->GetFrame(ids[2]), "next");
  EXPECT_THAT(client_->events,
              ElementsAre("BeforePopup http://localhost:" +
                          std::to_string(server_.port()) +
                          "/next 3 gesture in sub-frame"));

  // An iframe of an iframe.
  client_->events.clear();
  cef_testing::LoadFrameFromPage(sub, "/other");
  ASSERT_TRUE(client_->WaitFor("LoadEnd 200 in sub-frame"));
  EXPECT_EQ(6u, browser->GetFrameCount());

  cef_testing::NavigateFromPage(browser, "/other", Url("/page"));
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  EXPECT_EQ(1u, browser->GetFrameCount());
  EXPECT_FALSE(sub->IsValid());
  EXPECT_FALSE(browser->GetFrame(ids[1]));
  client_->message_frame = nullptr;
  cef_internal::DeliverProcessMessageToBrowser(
      browser->GetIdentifier(), ids[2], CefProcessMessage::Create("late"));
  EXPECT_FALSE(client_->message_frame);
  // What the browser sends through a frame that has gone is used up all
  // the same, as in CEF: it cannot be sent again elsewhere.
  CefRefPtr<CefProcessMessage> late = CefProcessMessage::Create("late");
  late->GetArgumentList()->SetInt(0, 1);
  sub->SendProcessMessage(PID_RENDERER, late);
  EXPECT_FALSE(late->IsValid());
}

// The iframes of a page's HTML load as its sub-frames and end their loads,
// or fail them, before the page's main frame ends its load.
TEST_F(LoadTest, IframesOfThePagesHtmlEndBeforeItsMainFrame) {
  client_->cancel_urls.insert(Url("/cancelled"));
  CefRefPtr<CefBrowser> browser = OpenBrowser(client_, Url("/framed"));
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  EXPECT_THAT(
      client_->EventsFrom("LoadingState"),
      ElementsAre(
          "LoadingState 1",
          "BeforeBrowse " + Url("/framed") + " redirect=0 referrer=",
          "Address " + Url("/framed"), "LoadStart 1", "Title Framed",
          "BeforeBrowse " + Url("/page") +
              " redirect=0 referrer=" + Url("/framed") + " in sub-frame",
          "BeforeBrowse " + Url("/cancelled") +
              " redirect=0 referrer=" + Url("/framed") + " in sub-frame",
          "LoadError -3 " + Url("/cancelled") + " in sub-frame",
          "LoadStart 3 in sub-frame", "LoadEnd 200 in sub-frame", "LoadEnd 200",
          "LoadingState 0"));
  EXPECT_EQ(3u, browser->GetFrameCount());
}

// A page that has committed but still loads (its iframe never comes) fails
// its load when it is stopped: CEF reports Chromium's DidFailLoad as an
// error and a load end with the error as the status, after the iframe's own
// abort; nothing comes of the iframe afterwards.
TEST_F(LoadTest, AStoppedPageThatHasCommittedEndsWithItsError) {
  CefRefPtr<CefBrowser> browser = OpenBrowser(client_, Url("/stalled"));
  ASSERT_TRUE(client_->WaitFor("Title Stalled"));
  ASSERT_TRUE(RunUntil([&] { return browser->GetFrameCount() == 2; }));
  RunFor(100);
  EXPECT_TRUE(browser->IsLoading());
  client_->events.clear();
  browser->StopLoad();
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  RunFor(100);
  EXPECT_THAT(client_->events,
              ElementsAre("LoadError -3 " + Url("/never") + " in sub-frame",
                          "LoadError -3 " + Url("/stalled"), "LoadEnd -3",
                          "LoadingState 0"));
  EXPECT_EQ(Url("/stalled"), browser->GetMainFrame()->GetURL().ToString());
}

// A body that breaks off after the response's head has come fails the page
// after its commit (Chromium commits at the head), with Chromium's
// ERR_CONTENT_LENGTH_MISMATCH.
TEST_F(LoadTest, ABodyThatBreaksOffFailsThePageAfterItsCommit) {
  CefRefPtr<CefBrowser> browser = OpenBrowser(client_, Url("/broken"));
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  EXPECT_THAT(client_->EventsFrom("Address"),
              ElementsAre("Address " + Url("/broken"), "LoadStart 1",
                          "Title Broken", "LoadError -354 " + Url("/broken"),
                          "LoadEnd -354", "LoadingState 0"));
}

// In an iframe too: a body that breaks off fails it after its commit, and a
// pushed state changes its address with no callback at all.
TEST_F(LoadTest, AnIframeFailsAfterItsCommitAndKeepsItsDocument) {
  CefRefPtr<CefBrowser> browser = OpenBrowser(client_, Url("/page"));
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  client_->events.clear();
  cef_testing::LoadFrameFromPage(browser->GetMainFrame(), "/broken");
  ASSERT_TRUE(client_->WaitFor("LoadEnd -354 in sub-frame"));
  EXPECT_THAT(client_->EventsFrom("LoadStart"),
              ElementsAre("LoadStart 3 in sub-frame",
                          "LoadError -354 " + Url("/broken") + " in sub-frame",
                          "LoadEnd -354 in sub-frame"));

  std::vector<int64_t> ids;
  browser->GetFrameIdentifiers(ids);
  ASSERT_EQ(2u, ids.size());
  CefRefPtr<CefFrame> sub = browser->GetFrame(ids[1]);
  client_->events.clear();
  cef_testing::PushStateFromPage(sub, "/broken?pushed");
  RunFor(100);
  EXPECT_TRUE(client_->events.empty());
  EXPECT_EQ(Url("/broken?pushed"), sub->GetURL().ToString());
  EXPECT_EQ(Url("/page"), browser->GetMainFrame()->GetURL().ToString());
  EXPECT_FALSE(browser->CanGoBack());
}

// A new page that commits while the old one still loads ends the old one's
// load the same way (inferred: Blink stops the old document's load), and
// the loading state stays on between them.
TEST_F(LoadTest, APageReplacedWhileItLoadsEndsWithAnAbort) {
  CefRefPtr<CefBrowser> browser = OpenBrowser(client_, Url("/stalled"));
  ASSERT_TRUE(client_->WaitFor("Title Stalled"));
  RunFor(100);
  client_->events.clear();
  browser->GetMainFrame()->LoadURL(Url("/page"));
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  EXPECT_THAT(
      client_->events,
      ElementsAre("BeforeBrowse " + Url("/page") + " redirect=0 referrer=",
                  "LoadError -3 " + Url("/never") + " in sub-frame",
                  "LoadError -3 " + Url("/stalled"), "LoadEnd -3",
                  "Address " + Url("/page"), "LoadStart 1", "Title Page title",
                  "LoadEnd 200", "LoadingState 0"));
}

// Chromium's error page is a document at the failed address: a reload
// loads that address again, and when it succeeds the page is there.
TEST_F(LoadTest, AnErrorPageReloadsItsAddress) {
  cef_testing::SimulateCertificateError("127.0.0.1", ERR_CERT_DATE_INVALID);
  client_->certificate_answer = RecordingClient::CertificateAnswer::kCancel;
  CefRefPtr<CefBrowser> browser = OpenBrowser(client_, Url("/page"));
  ASSERT_TRUE(client_->WaitFor("LoadEnd 0"));
  cef_testing::SimulateCertificateError(std::string(), ERR_NONE);
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  EXPECT_EQ(Url("/page"), browser->GetMainFrame()->GetURL().ToString());
  EXPECT_FALSE(browser->CanGoBack());
  client_->events.clear();
  browser->Reload();
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  EXPECT_THAT(
      client_->events,
      ElementsAre("LoadingState 1",
                  "BeforeBrowse " + Url("/page") + " redirect=0 referrer=",
                  "Address " + Url("/page"), "LoadStart 8", "Title Page title",
                  "LoadEnd 200", "LoadingState 0"));
}

// A navigation that stays in the document (another fragment, a pushed
// state) changes the address and the history, without OnBeforeBrowse,
// OnLoadStart or OnLoadEnd; one the browser starts turns the loading state
// on and off, one the page makes does not (ceftests' NavigationTest.SamePage).
TEST_F(LoadTest, SameDocumentNavigationsKeepThePage) {
  CefRefPtr<CefBrowser> browser = OpenBrowser(client_, Url("/page"));
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  client_->events.clear();
  browser->GetMainFrame()->LoadURL(Url("/page#part"));
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  EXPECT_THAT(client_->events,
              ElementsAre("LoadingState 1", "Address " + Url("/page#part"),
                          "LoadingState 0"));
  EXPECT_TRUE(browser->CanGoBack());

  client_->events.clear();
  cef_testing::PushStateFromPage(browser->GetMainFrame(), "/pushed?x=1");
  cef_testing::NavigateFromPage(browser, "#end", std::string());
  cef_testing::PushStateFromPage(browser->GetMainFrame(), "/replaced", true);
  // Another origin cannot be pushed.
  cef_testing::PushStateFromPage(browser->GetMainFrame(),
                                 "http://localhost:1/elsewhere");
  RunFor(100);
  EXPECT_THAT(client_->events, ElementsAre("Address " + Url("/pushed?x=1"),
                                           "Address " + Url("/pushed?x=1#end"),
                                           "Address " + Url("/replaced")));
  EXPECT_EQ(Url("/replaced"), browser->GetMainFrame()->GetURL().ToString());

  // Back through the document's entries stays in it; back to the page's
  // first entry too, since it is the same document.
  client_->events.clear();
  browser->GoBack();
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  EXPECT_THAT(client_->events,
              ElementsAre("LoadingState 1", "Address " + Url("/pushed?x=1"),
                          "LoadingState 0"));
  EXPECT_TRUE(browser->CanGoForward());

  // Only a new document loads: the server saw the page once.
  size_t page_requests = 0;
  for (const auto& request : server_.requests())
    page_requests += PathOf(request) == "/page";
  EXPECT_EQ(1u, page_requests);

  // A reload is a new document, whatever its address.
  client_->events.clear();
  browser->Reload();
  ASSERT_TRUE(client_->WaitFor("LoadingState 0"));
  EXPECT_TRUE(client_->Has("LoadStart 8"));
}

}  // namespace
