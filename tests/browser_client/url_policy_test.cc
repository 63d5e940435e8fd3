// The URL policies of the main client handler: the start URL's origin, the
// navigation rule with its trusted origins, links opened with a middle
// click, the one certificate exception, and the pages' popup requests that
// become links opened by the system's handler after the launcher service
// agreed.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cef_testing/browser_controls.h"
#include "include/cef_callback.h"
#include "include/cef_request.h"
#include "include/cef_values.h"

#include "app/qelvcef/app_settings.h"
#include "app/shared/browser_util.h"
#include "tests/browser_client/client_test_env.h"
#include "tests/support/url_handler.h"

namespace client_test {
namespace {

// A link reaches the recorder through two process starts (the host's
// hand-over process, then the handler), each slow on a busy machine.
constexpr DWORD kLinkWaitMs = 15000;

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct OriginCase {
  const char* start_url;
  const char* url;
  bool same_origin;
};

template <size_t N>
void ExpectStartUrlOrigins(const OriginCase (&cases)[N]) {
  for (const OriginCase& c : cases) {
    g_app_settings.start_url = c.start_url;
    EXPECT_EQ(c.same_origin, IsStartUrlOrigin(c.url))
        << c.start_url << " / " << c.url;
  }
}

TEST(StartUrlOriginTest, SchemeHostAndPortOnly) {
  const OriginCase cases[] = {
      {"https://localhost:8080/#h", "https://localhost:8080/other?q#f", true},
      {"https://localhost:8080/#h", "https://LOCALHOST:8080/", true},
      {"https://localhost:8080/#h", "https://localhost:8081/", false},
      {"https://localhost:8080/#h", "http://localhost:8080/", false},
      {"https://localhost:8080/#h", "https://localhost/", false},
      {"https://localhost/", "https://localhost:443/", true},
      {"https://localhost:8080/#h", "", false},
      {"https://localhost:8080/#h", "no url", false},
      {"", "https://localhost:8080/", false},
  };
  ExpectStartUrlOrigins(cases);
}

// Every local file has the same empty host and port, and every "data:"
// address has neither: such a start URL stands for its own page alone.
TEST(StartUrlOriginTest, AFileOrDataStartUrlIsItsOwnPageOnly) {
  const OriginCase cases[] = {
      {"file:///C:/app/start.html#h1", "file:///C:/app/start.html", true},
      {"file:///C:/app/start.html#h1", "file:///C:/app/start.html?x#y", true},
      {"file:///C:/app/start.html#h1", "file:///C:/app/other.html", false},
      {"file:///C:/app/start.html#h1", "file:///C:/windows/win.ini", false},
      {"file:///C:/app/start.html#h1", "file://server/C:/app/start.html",
       false},
      {"file:///C:/app/start.html#h1", "http://localhost/C:/app/start.html",
       false},
      {"file://server/share/start.html", "file://server/share/start.html",
       true},
      {"file://server/share/start.html", "file://server/share/other.html",
       false},
      {"data:text/html,%3Cp%3Ehi#h", "data:text/html,%3Cp%3Ehi", true},
      {"data:text/html,%3Cp%3Ehi#h", "data:text/html,%3Cp%3Ehi#x", true},
      {"data:text/html,%3Cp%3Ehi#h", "data:text/html,%3Cp%3Ehi?x", false},
      {"data:text/html,%3Cp%3Ehi#h", "data:text/html,%3Cscript%3E", false},
      {"data:text/html,%3Cp%3Ehi#h", "about:blank", false},
  };
  ExpectStartUrlOrigins(cases);
}

TEST(StartUrlOriginTest, TextUpToTheFirstSlashFromIndexEight) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://localhost:8080/#h", "https://localhost:8080"},
      {"https://example.test/a/b", "https://example.test"},
      {"https://example.test#/a", "https://example.test#"},
      {"http://a", "http://a"},        // 8 characters: the whole text
      {"file:///C:/x", "file:///C:"},  // the third slash stands before 8
      {"", ""},
  };
  for (const auto& [start_url, origin] : cases) {
    g_app_settings.start_url = start_url;
    EXPECT_EQ(origin, GetStartUrlOrigin()) << start_url;
  }
}

// OnBeforeBrowse on the main window's browser, with requests made up here.
class NavigationRuleTest : public ClientTest {
 protected:
  // Whether the navigation may go ahead.
  bool Allowed(const std::string& url, const std::string& referrer = "") {
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    if (!referrer.empty())
      request->SetReferrer(referrer, REFERRER_POLICY_DEFAULT);
    return !client_->OnBeforeBrowse(
        g_main_browser, g_main_browser->GetMainFrame(), request, true, false);
  }
};

TEST_F(NavigationRuleTest, TrustGrowsOnlyFromTheStartOrigin) {
  ASSERT_TRUE(OpenMainWindow());
  const std::string start = PageUrl("/main.html");
  const std::string port = std::to_string(WebPort());
  const std::string other_port =
      "http://127.0.0.1:" + std::to_string(WebPort() + 1) + "/";

  // The start origin, whatever the path, query or fragment.
  EXPECT_TRUE(Allowed(PageUrl("/other.html?q=1#f")));
  EXPECT_TRUE(Allowed(PageUrl("/")));
  // The same host with another port or scheme, without a referrer.
  EXPECT_FALSE(Allowed(other_port));
  EXPECT_FALSE(Allowed("https://127.0.0.1:" + port + "/"));

  // Not yet trusted: B from a referrer that is not the start origin.
  EXPECT_FALSE(Allowed("https://b.test/x", "https://c.test/"));
  // From the start origin anywhere, and B is trusted from then on.
  EXPECT_TRUE(Allowed("https://b.test/x", start));
  EXPECT_TRUE(Allowed("https://b.test/y", "https://b.test/x"));
  EXPECT_TRUE(Allowed("https://b.test/z", "https://unrelated.test/"));
  // A third origin that no page of the start origin went to.
  EXPECT_FALSE(Allowed("https://d.test/", "https://b.test/x"));
  // A trusted origin still needs a referrer.
  EXPECT_FALSE(Allowed("https://b.test/z"));
  // Only B itself: another port of B's host is another origin.
  EXPECT_FALSE(Allowed("https://b.test:8443/", "https://b.test/x"));

  // A referrer that does not parse matters only off the start origin.
  EXPECT_TRUE(Allowed(PageUrl("/a"), "::"));
  EXPECT_FALSE(Allowed("https://b.test/x", "::"));
  // Nothing to go to.
  EXPECT_FALSE(Allowed(""));
  EXPECT_FALSE(Allowed("not a url", start));
  EXPECT_TRUE(client_->OnBeforeBrowse(
      g_main_browser, g_main_browser->GetMainFrame(), nullptr, true, false));
}

TEST_F(NavigationRuleTest, TheHostsOwnPagesAreAllowed) {
  ASSERT_TRUE(OpenMainWindow());
  // The overlay's page never leaves the process.
  EXPECT_TRUE(Allowed("about:blank"));
  EXPECT_FALSE(Allowed("about:blank#x"));
  EXPECT_FALSE(Allowed("about:version"));

  // The page file beside the executable, when the main window opened it.
  SetMainWindowAddress("C:/host/resources/main/main.html");
  EXPECT_TRUE(Allowed("file:///C:/host/resources/main/main.html"));
  EXPECT_FALSE(Allowed("file:///C:/host/resources/main/other.html"));
  EXPECT_FALSE(Allowed("file:///C:/Windows/win.ini"));
  // The built-in page: that page only, not every data address.
  SetMainWindowAddress("data:text/html,%3Cp%3Ehi");
  EXPECT_TRUE(Allowed("data:text/html,%3Cp%3Ehi"));
  EXPECT_FALSE(Allowed("data:text/html,%3Cscript%3E"));
}

// With a start page on disk, another local file is no page of the start
// URL's origin: it cannot be reached without a referrer (Chromium sends none
// from a file), nor does a link from it trust anything.
TEST_F(NavigationRuleTest, AFileStartUrlAllowsItsOwnPageOnly) {
  ASSERT_TRUE(OpenMainWindow());
  g_app_settings.start_url = "file:///C:/app/start.html#h1";
  SetMainWindowAddress("C:/host/resources/main/main.html");
  EXPECT_TRUE(Allowed("file:///C:/app/start.html"));
  EXPECT_TRUE(Allowed("file:///C:/host/resources/main/main.html"));
  EXPECT_FALSE(Allowed("file:///C:/app/other.html"));
  EXPECT_FALSE(Allowed("file:///C:/windows/win.ini"));
  EXPECT_FALSE(Allowed("https://b.test/", "file:///C:/app/other.html"));
  EXPECT_FALSE(Allowed("https://b.test/"));
  EXPECT_TRUE(Allowed("https://b.test/", "file:///C:/app/start.html"));
  EXPECT_TRUE(Allowed("https://b.test/x", "https://b.test/"));
}

TEST_F(NavigationRuleTest, APageOfTheStartOriginNavigatesThroughTheBrowser) {
  ASSERT_TRUE(OpenMainWindow());
  cef_testing::NavigateFromPage(g_main_browser, "https://b.test:1/", "");
  cef_testing::NavigateFromPage(g_main_browser, PageUrl("/next.html"), "");
  ASSERT_TRUE(RunUntil([] {
    return g_main_browser->GetMainFrame()->GetURL().ToString() ==
           PageUrl("/next.html");
  }));
  // The first was refused: as in CEF its loading still began and ended,
  // and the end reports the page that stayed; the page changed only to the
  // second.
  std::vector<std::string> pages;
  for (const auto& message : Messages("on-page-changed"))
    pages.push_back(message["params"]["url"]);
  EXPECT_THAT(
      pages, ElementsAreArray({StartUrl(), StartUrl(), PageUrl("/next.html")}));
}

TEST_F(NavigationRuleTest, MiddleClicksGoNowhere) {
  ASSERT_TRUE(OpenMainWindow());
  const size_t browsers = cef_testing::GetOpenBrowsers().size();
  cef_testing::MiddleClickLink(g_main_browser, PageUrl("/tab.html"));
  cef_testing::MiddleClickLink(g_main_browser, "https://example.test/");
  RunFor(300);
  EXPECT_EQ(browsers, cef_testing::GetOpenBrowsers().size());
  EXPECT_EQ(StartUrl(), g_main_browser->GetMainFrame()->GetURL().ToString());
  EXPECT_THAT(Messages("should-open-popup"), IsEmpty());
}

class RecordingCallback : public CefCallback {
 public:
  void Continue() override { ++continued; }
  void Cancel() override { ++cancelled; }
  int continued = 0;
  int cancelled = 0;

 private:
  IMPLEMENT_REFCOUNTING(RecordingCallback);
};

TEST_F(NavigationRuleTest, OneCertificateExceptionBySchemeAndHost) {
  ASSERT_TRUE(OpenMainWindow());
  const std::pair<const char*, bool> cases[] = {
      {"https://localhost:8443/a?b", true},
      {"https://localhost/", true},
      {"https://LocalHost:1/x", true},  // the parser's host is lower case
      {"http://localhost/", false},
      {"wss://localhost/", false},
      {"https://localhost.test/", false},
      {"https://127.0.0.1/", false},
      {"https://sub.localhost/", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& [url, excepted] : cases) {
    CefRefPtr<RecordingCallback> callback = new RecordingCallback();
    EXPECT_EQ(excepted, client_->OnCertificateError(
                            g_main_browser, ERR_CERT_AUTHORITY_INVALID, url,
                            nullptr, callback.get()))
        << url;
    EXPECT_EQ(excepted ? 1 : 0, callback->continued) << url;
    EXPECT_EQ(0, callback->cancelled) << url;
  }
}

// A page asks for a popup (window.open and the like); the service answers
// "should-open-popup"; the system's handler records what it gets.
class PopupPolicyTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_TRUE(recorder_.ok());
  }

  bool RequestPopup(const std::string& url) {
    return client_->OnBeforePopup(
        g_main_browser, g_main_browser->GetMainFrame(), url, "",
        WOD_NEW_FOREGROUND_TAB, true, CefPopupFeatures(), window_info_,
        client_out_, settings_, extra_info_, &no_script_access_);
  }

  qelv_test::ScopedUrlRecorder recorder_;
  CefWindowInfo window_info_;
  CefRefPtr<CefClient> client_out_;
  CefBrowserSettings settings_;
  CefRefPtr<CefDictionaryValue> extra_info_;
  bool no_script_access_ = false;
};

struct PopupCase {
  std::string url;
  // The result of "should-open-popup" as JSON; "!drop" for no answer,
  // "!error" for an error answer.
  std::string answer;
  bool asks_service;
  // What the system's handler gets; empty for nothing.
  std::string opened;
};

std::string Args(const std::string& json) {
  // The service's answer is a text holding JSON.
  return nlohmann::json(json).dump();
}

TEST_F(PopupPolicyTest, LinksOpenOutsideAsTheServiceSays) {
  ASSERT_TRUE(OpenMainWindow());
  const std::string ref = Args(R"({"bool":true,"args":"ref=home"})");
  const std::string empty_args = Args(R"({"bool":true,"args":""})");
  const std::string target = Args(R"({"bool":true,"args":"target=/store/1"})");
  const std::string long_link = "https://host/" + std::string(2100, 'x');
  const std::string late_target =
      Args(R"({"bool":true,"args":"x=1&target=/a"})");
  const PopupCase cases[] = {
      // Other schemes are dropped without asking.
      {"ftp://host/x", "true", false, ""},
      {"file:///C:/Windows/win.ini", "true", false, ""},
      {"javascript:alert(1)", "true", false, ""},
      {"mailto:a@b.test", "true", false, ""},
      {"about:blank", "true", false, ""},
      {"", "true", false, ""},
      {"not a url", "true", false, ""},
      // The answer decides.
      {"https://host/page", "true", true, "https://host/page"},
      {"https://host/page", "false", true, ""},
      // No answer, or an error answer: the service did not agree.
      {"https://host/page", "!drop", true, ""},
      {"https://host/page", "!error", true, ""},
      {"https://host/page", "123", true, "https://host/page"},
      {"https://host/page", "null", true, "https://host/page"},
      {"http://host/page", "{\"bool\":false}", true, "http://host/page"},
      {"steam://run/1", "true", true, "steam://run/1"},
      // A text answer may add to the link.
      {"https://host/page", ref, true, "https://host/page?ref=home"},
      {"https://host/page?x=1", ref, true, "https://host/page?x=1&ref=home"},
      {"https://host/page?x=1&", ref, true, "https://host/page?x=1&ref=home"},
      {"https://host/page", empty_args, true, "https://host/page?"},
      // ... or replace its path, keeping scheme and host only.
      {"https://host:8443/a?b", target, true, "https://host/store/1"},
      {"https://host/page", late_target, true, "https://host1&target=/a"},
      // A text that is not the service's object leaves the link as it is.
      {"https://host/page", Args("false"), true, "https://host/page"},
      {"https://host/page", Args("{}"), true, "https://host/page"},
      {"https://host/page", Args(R"({"bool":true})"), true,
       "https://host/page"},
      {"https://host/page", Args(R"({"bool":"true","args":"a=1"})"), true,
       "https://host/page"},
      {"https://host/page", Args(R"({"bool":false,"args":"a=1"})"), true,
       "https://host/page"},
      {"https://host/page", Args("not json"), true, "https://host/page"},
      {"https://host/page", Args(R"({"bool":true,"args":"a=1"} // x)"), true,
       "https://host/page"},
      // What was checked is what opens: the link as CEF's parser reads it.
      {"HTTPS://Host/P%61ge ", "true", true, "https://host/Page"},
      {"https://host/\xC3\xBC", "true", true, "https://host/%C3%BC"},
      // Longer than Windows' URL limit: no link the shell can open.
      {long_link, "true", true, ""},
  };
  std::vector<std::string> expected;
  for (const PopupCase& c : cases) {
    ClearMessages();
    SetAnswer("should-open-popup", c.answer);
    EXPECT_TRUE(RequestPopup(c.url)) << c.url;
    // A call that gets no answer may go out twice (the client sends again
    // over a new connection when a kept one was closed).
    EXPECT_EQ(c.asks_service, !Messages("should-open-popup").empty()) << c.url;
    if (!c.opened.empty()) {
      expected.push_back(c.opened);
      // One at a time, so that the order holds.
      EXPECT_TRUE(recorder_.WaitForUrls(expected.size(), kLinkWaitMs))
          << c.url << " " << c.answer;
    }
  }
  RunFor(300);
  EXPECT_THAT(recorder_.Urls(), ElementsAreArray(expected));
  // Nothing ever opened inside the host.
  EXPECT_EQ(1u, cef_testing::GetOpenBrowsers().size());
}

struct HandlerCase {
  std::string url;
  std::string args;  // the service's "args"; empty for the answer true
  std::string opened;
};

// The system's handler gets each link as one argument, whatever the page or
// the service put in it: quotes, spaces and control characters are
// percent-encoded, and what a URL needs stays as it is.
TEST_F(PopupPolicyTest, TheHandlerGetsEveryLinkAsOneArgument) {
  ASSERT_TRUE(OpenMainWindow());
  const HandlerCase cases[] = {
      // A quote in the page's own link: only a path URL keeps it raw.
      {"steam://run/1\" --evil \"x", "", "steam://run/1%22%20--evil%20%22x"},
      {"https://host/a\" --evil \"x", "", "https://host/a%22%20--evil%20%22x"},
      // ... in the arguments the service appends ...
      {"http://host/p", "a=\" --evil \"x",
       "http://host/p?a=%22%20--evil%20%22x"},
      {"steam://run/1", "a=\" -x", "steam://run/1?a=%22%20-x"},
      // ... or in the path it puts in place of the link's.
      {"https://host/p", "target=/q\" --evil \"x",
       "https://host/q%22%20--evil%20%22x"},
      {"steam://run/1", "target=/2\" -x", "steam:///2%22%20-x"},
      // Spaces and control characters.
      {"https://host/p", "a=b c", "https://host/p?a=b%20c"},
      {"http://host/p", "a=\t\n\x01\x7F", "http://host/p?a=%09%0A%01%7F"},
      {"steam://run/1", "target=/\r\n2", "steam:///%0D%0A2"},
      // What else a command line or a shell reads, and text that is no
      // ASCII.
      {"https://host/p", "a=<b>^`{|}\\",
       "https://host/p?a=%3Cb%3E%5E%60%7B%7C%7D%5C"},
      {"https://host/p", "n=\xC3\xBC", "https://host/p?n=%C3%BC"},
      // What a URL needs stays; a '%' that escapes nothing is escaped.
      {"https://host/p", "a=%41&b=c/d:e;f@g+h$i,j!k*l'm(n)o~p-q.r_s#t[u]",
       "https://host/p?a=%41&b=c/d:e;f@g+h$i,j!k*l'm(n)o~p-q.r_s#t[u]"},
      {"steam://run/1", "a=100%&b=%4", "steam://run/1?a=100%25&b=%254"},
  };
  size_t calls = 0;
  for (const HandlerCase& c : cases) {
    SetAnswer(
        "should-open-popup",
        c.args.empty()
            ? "true"
            : Args(nlohmann::json{{"bool", true}, {"args", c.args}}.dump()));
    EXPECT_TRUE(RequestPopup(c.url));
    ASSERT_TRUE(recorder_.WaitForUrls(++calls, kLinkWaitMs))
        << c.url << " " << c.args;
    EXPECT_THAT(recorder_.Calls().back(), ElementsAreArray({c.opened}))
        << c.url << " " << c.args;
  }
}

TEST_F(PopupPolicyTest, ThePageAsksThroughTheBrowser) {
  ASSERT_TRUE(OpenMainWindow());
  cef_testing::OpenPopupFromPage(g_main_browser, "https://example.test/a");
  ASSERT_TRUE(recorder_.WaitForUrls(1, kLinkWaitMs));
  EXPECT_THAT(recorder_.Urls(), ElementsAreArray({"https://example.test/a"}));
  const auto asked = Messages("should-open-popup");
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ("https://example.test/a", asked[0]["params"]["url"]);
  EXPECT_EQ(1u, cef_testing::GetOpenBrowsers().size());
}

// An iframe's window.open reaches the host with the iframe, and its link
// goes the way of every page's link: the service decides, whichever frame
// asked (an iframe's page got there by the same navigation rule as a main
// frame's).
TEST_F(PopupPolicyTest, AnIframesLinkGoesToTheServiceAsThePagesDo) {
  ASSERT_TRUE(OpenMainWindow());
  cef_testing::LoadFrameFromPage(g_main_browser->GetMainFrame(),
                                 PageUrl("/sub/frame.html"));
  std::vector<int64_t> ids;
  ASSERT_TRUE(RunUntil([&] {
    g_main_browser->GetFrameIdentifiers(ids);
    return ids.size() == 2 && g_main_browser->GetFrame(ids[1])->GetURL() ==
                                  PageUrl("/sub/frame.html");
  }));
  CefRefPtr<CefFrame> iframe = g_main_browser->GetFrame(ids[1]);
  ASSERT_FALSE(iframe->IsMain());

  ClearMessages();
  SetAnswer("should-open-popup", "false");
  cef_testing::OpenPopupFromPage(iframe, "https://example.test/refused");
  SetAnswer("should-open-popup", "true");
  cef_testing::OpenPopupFromPage(iframe, "other.html");
  ASSERT_TRUE(recorder_.WaitForUrls(1, kLinkWaitMs));
  RunFor(300);
  // Relative to the iframe's page.
  EXPECT_THAT(recorder_.Urls(), ElementsAreArray({PageUrl("/sub/other.html")}));
  std::vector<std::string> asked;
  for (const auto& message : Messages("should-open-popup"))
    asked.push_back(message["params"]["url"]);
  EXPECT_THAT(asked,
              ElementsAreArray(std::vector<std::string>{
                  "https://example.test/refused", PageUrl("/sub/other.html")}));
  EXPECT_EQ(1u, cef_testing::GetOpenBrowsers().size());
}

}  // namespace
}  // namespace client_test
