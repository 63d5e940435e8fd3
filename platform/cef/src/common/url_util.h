#pragma once

// URL parsing and fix-up shared by the stand-in's parts (CefParseURL, the
// browser's address handling).

#include <string>

namespace cef_internal {

// The canonical components of a URL (UTF-8). has_query and has_fragment tell
// an empty query or fragment ("http://a/?") from none.
struct ParsedUrl {
  std::string spec;
  std::string scheme;
  std::string username;
  std::string password;
  std::string host;
  std::string port;
  std::string origin;
  std::string path;
  std::string query;
  std::string fragment;
  bool has_query = false;
  bool has_fragment = false;
};

// Chromium's rules for URLs without a base: the scheme must be given.
// Standard schemes (http, https, ws, wss, ftp, file and Chromium's own) get
// a host, and lose their default port; other schemes are path URLs. False
// for an empty text or an invalid URL.
bool ParseUrl(const std::string& text, ParsedUrl* out);

// What a browser makes of an address it is given, as CEF does: a Windows
// path ("C:\dir\page.html", "\\server\share\page.html") becomes a "file:"
// URL, a text without a scheme ("example.com/x", "localhost:8080") gets
// "http://", and a valid URL becomes canonical. Anything else comes back
// unchanged.
std::string FixupUrl(const std::string& address);

// Decodes every well-formed %XX escape; a '%' not followed by two hex digits
// stays as it is.
std::string PercentDecode(const std::string& text);

}  // namespace cef_internal
