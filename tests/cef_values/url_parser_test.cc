#include "include/cef_parser.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
  const char* input;
  const char* spec;
  const char* scheme;
  const char* host;
  const char* port;
  const char* origin;
  const char* path;
  const char* query;
  const char* fragment;
};

// What Chromium's parser makes of each text.
const UrlCase kValidUrls[] = {
    {"https://localhost:8080/#abc", "https://localhost:8080/#abc", "https",
     "localhost", "8080", "https://localhost:8080/", "/", "", "abc"},
    {"http://example.com", "http://example.com/", "http", "example.com", "",
     "http://example.com/", "/", "", ""},
    {"HTTPS://Example.COM:443/A/b?Q=1#F", "https://example.com/A/b?Q=1#F",
     "https", "example.com", "", "https://example.com/", "/A/b", "Q=1", "F"},
    {"http://example.com:80/x", "http://example.com/x", "http", "example.com",
     "", "http://example.com/", "/x", "", ""},
    {"http://example.com:0080/", "http://example.com/", "http", "example.com",
     "", "http://example.com/", "/", "", ""},
    {"http://example.com:443/", "http://example.com:443/", "http",
     "example.com", "443", "http://example.com:443/", "/", "", ""},
    {"https://example.com:80/", "https://example.com:80/", "https",
     "example.com", "80", "https://example.com:80/", "/", "", ""},
    {"ws://h:80/s", "ws://h/s", "ws", "h", "", "ws://h/", "/s", "", ""},
    {"wss://h:443", "wss://h/", "wss", "h", "", "wss://h/", "/", "", ""},
    {"ftp://files.example.com:21/pub", "ftp://files.example.com/pub", "ftp",
     "files.example.com", "", "ftp://files.example.com/", "/pub", "", ""},
    {"http://h:/p", "http://h/p", "http", "h", "", "http://h/", "/p", "", ""},
    {"  http://h/a b\t\n  ", "http://h/a%20b", "http", "h", "", "http://h/",
     "/a%20b", "", ""},
    {"http://h/a/./b/../c", "http://h/a/c", "http", "h", "", "http://h/",
     "/a/c", "", ""},
    {"http:\\\\h\\a\\b", "http://h/a/b", "http", "h", "", "http://h/", "/a/b",
     "", ""},
    {"http://127.0.0.1:9000/", "http://127.0.0.1:9000/", "http", "127.0.0.1",
     "9000", "http://127.0.0.1:9000/", "/", "", ""},
    {"http://0x7f.1/", "http://127.0.0.1/", "http", "127.0.0.1", "",
     "http://127.0.0.1/", "/", "", ""},
    {"http://[::1]:8080/", "http://[::1]:8080/", "http", "[::1]", "8080",
     "http://[::1]:8080/", "/", "", ""},
    {"http://[2001:DB8:0:0:0:0:0:1]/", "http://[2001:db8::1]/", "http",
     "[2001:db8::1]", "", "http://[2001:db8::1]/", "/", "", ""},
    {"http://h/?", "http://h/?", "http", "h", "", "http://h/", "/", "", ""},
    {"http://h/p?a=\"b\"#x y", "http://h/p?a=%22b%22#x%20y", "http", "h", "",
     "http://h/", "/p", "a=%22b%22", "x%20y"},
    {"file:///C:/dir/page.html", "file:///C:/dir/page.html", "file", "", "",
     "file:///", "/C:/dir/page.html", "", ""},
    {"file:///c|/x/../y", "file:///C:/y", "file", "", "", "file:///", "/C:/y",
     "", ""},
    {"FILE://Server/share/a.txt", "file://server/share/a.txt", "file", "server",
     "", "file://server/", "/share/a.txt", "", ""},
    // Three slashes leave the host empty, four make a UNC path.
    {"file:///dir/page.html", "file:///dir/page.html", "file", "", "",
     "file:///", "/dir/page.html", "", ""},
    {"file:c---:", "file:///c---:", "file", "", "", "file:///", "/c---:", "",
     ""},
    {"file:////server/share", "file://server/share", "file", "server", "",
     "file://server/", "/share", "", ""},
    {"steam://run/123", "steam://run/123", "steam", "", "", "", "//run/123", "",
     ""},
    {"about:blank", "about:blank", "about", "", "", "", "blank", "", ""},
    {"data:text/html,<p>hi</p>", "data:text/html,<p>hi</p>", "data", "", "", "",
     "text/html,<p>hi</p>", "", ""},
    {"Mailto:someone@example.com?subject=x",
     "mailto:someone@example.com?subject=x", "mailto", "", "", "",
     "someone@example.com", "subject=x", ""},
};

TEST(CefParseUrlTest, CanonicalPartsFollowChromium) {
  for (const auto& c : kValidUrls) {
    CefURLParts parts;
    ASSERT_TRUE(CefParseURL(c.input, parts)) << c.input;
    EXPECT_EQ(c.spec, parts.spec.ToString()) << c.input;
    EXPECT_EQ(c.scheme, parts.scheme.ToString()) << c.input;
    EXPECT_EQ(c.host, parts.host.ToString()) << c.input;
    EXPECT_EQ(c.port, parts.port.ToString()) << c.input;
    EXPECT_EQ(c.origin, parts.origin.ToString()) << c.input;
    EXPECT_EQ(c.path, parts.path.ToString()) << c.input;
    EXPECT_EQ(c.query, parts.query.ToString()) << c.input;
    EXPECT_EQ(c.fragment, parts.fragment.ToString()) << c.input;
    // The canonical form reads back as itself.
    CefURLParts again;
    ASSERT_TRUE(CefParseURL(parts.spec, again)) << c.input;
    EXPECT_EQ(c.spec, again.spec.ToString()) << c.input;
    EXPECT_EQ(c.origin, again.origin.ToString()) << c.input;
  }
}

TEST(CefParseUrlTest, Credentials) {
  CefURLParts parts;
  ASSERT_TRUE(CefParseURL("https://user:pa%20ss@Host.example/x", parts));
  EXPECT_EQ("user", parts.username.ToString());
  EXPECT_EQ("pa%20ss", parts.password.ToString());
  EXPECT_EQ("host.example", parts.host.ToString());
  EXPECT_EQ("https://user:pa%20ss@host.example/x", parts.spec.ToString());
  EXPECT_EQ("https://host.example/", parts.origin.ToString());

  ASSERT_TRUE(CefParseURL("http://a@b@c/", parts));  // the last '@' counts
  EXPECT_EQ("c", parts.host.ToString());
  EXPECT_EQ("a%40b", parts.username.ToString());
  EXPECT_EQ("", parts.password.ToString());

  ASSERT_TRUE(CefParseURL("http://@h/", parts));
  EXPECT_EQ("http://h/", parts.spec.ToString());
}

TEST(CefParseUrlTest, RefusesTextsThatAreNoUrl) {
  const char* invalid[] = {
      "",
      "   ",
      "no scheme here",
      "localhost/path",
      "1http://h/",
      "://h/",
      "http://",
      "http:///",
      "https://exa mple.com/",
      "http://h:65536/",
      "http://h:8a/",
      "http://h:-1/",
      "http://[::1/",
      "http://[1:2:3]/",
      "http://a<b/",
      "http://256.0.0.1/",
      "http://caf\xC3\xA9.example/",  // would need IDN
  };
  for (const char* text : invalid) {
    CefURLParts parts;
    parts.spec = "untouched";
    EXPECT_FALSE(CefParseURL(text, parts)) << text;
    EXPECT_EQ("untouched", parts.spec.ToString()) << text;
  }
}

TEST(CefParseUrlTest, CreateUrlRoundTrips) {
  CefURLParts parts;
  ASSERT_TRUE(CefParseURL("https://h:8080/p?q#f", parts));
  CefString url;
  ASSERT_TRUE(CefCreateURL(parts, url));
  EXPECT_EQ("https://h:8080/p?q#f", url.ToString());

  CefURLParts built;
  built.scheme = "HTTP";
  built.host = "Example.com";
  built.port = "80";
  built.path = "a";
  ASSERT_TRUE(CefCreateURL(built, url));
  EXPECT_EQ("http://example.com/a", url.ToString());

  CefURLParts empty;
  EXPECT_FALSE(CefCreateURL(empty, url));
}

}  // namespace
