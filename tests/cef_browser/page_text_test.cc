// Rules of the page loading that need no browser: addresses relative to a
// page (redirects, links) and a page's title.

#include <string>

#include <gtest/gtest.h>

#include "src/browser/fetcher.h"
#include "src/browser/relative_url.h"

namespace {

// Each case resolves location against base as a redirect or link would; e.g. "../up" from
// /dir/page climbs out of dir to /up, and an empty location gives the base back.
TEST(PageTextTest, RelativeAddresses) {
  struct Case {
    const char* base;
    const char* location;
    const char* expected;
  };
  // A scheme-relative location keeps the base's https scheme but drops its port, and scheme and
  // host come out lowercased with a "/" path added.
  const Case cases[] = {
      {"http://a.test/dir/page?x=1#f", "other", "http://a.test/dir/other"},
      {"http://a.test/dir/page", "/top", "http://a.test/top"},
      {"http://a.test/dir/page", "../up", "http://a.test/up"},
      {"http://a.test/dir/page", "?q=2", "http://a.test/dir/page?q=2"},
      {"http://a.test/dir/page?x=1", "#here",
       "http://a.test/dir/page?x=1#here"},
      {"https://a.test:8443/p", "//b.test/q", "https://b.test/q"},
      {"https://a.test:8443/p", "HTTP://B.TEST", "http://b.test/"},
      {"http://a.test:8080/dir/", "x y", "http://a.test:8080/dir/x%20y"},
      {"file:///C:/pages/main.html", "other.html",
       "file:///C:/pages/other.html"},
      {"http://a.test/p", "", "http://a.test/p"},
  };
  for (const Case& c : cases) {
    // One EXPECT serves every case, so the trace names the failing base and location.
    SCOPED_TRACE(std::string(c.base) + " + " + c.location);
    EXPECT_EQ(c.expected, cef_internal::ResolveUrl(c.base, c.location));
  }
}

TEST(PageTextTest, TitleOfAPage) {
  struct Case {
    const char* html;
    const char* expected;
  };
  // Runs of whitespace collapse to one space and are trimmed; "<titles>" is skipped; no title
  // gives empty text, and an unclosed one gives the rest.
  const Case cases[] = {
      {"<html><head><title>Simple</title></head></html>", "Simple"},
      {"<TITLE lang=en>\n  Spread\tover  lines\n</TITLE>", "Spread over lines"},
      {"<title>A &amp; B &lt;C&gt; &#65;&#x42; &quot;q&quot;</title>",
       "A & B <C> AB \"q\""},
      {"<title>caf&#233;</title>", "caf\xC3\xA9"},
      {"<titles>no</titles><title>yes</title>", "yes"},
      {"<body>no title</body>", ""},
      {"<title>unterminated", "unterminated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(c.expected, cef_internal::FindHtmlTitle(c.html));
  }
}

}  // namespace
