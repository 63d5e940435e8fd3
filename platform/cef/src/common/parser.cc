// CefParseURL and CefCreateURL on top of the stand-in's URL parser
// (src/common/url_parser.cc).

#include "include/cef_parser.h"

#include <string>

#include "src/common/url_util.h"

// Copies every field of the parsed URL into parts; an empty url or one that ParseUrl rejects
// returns false before any field is written, so parts is left as it was.
bool CefParseURL(const CefString& url, CefURLParts& parts) {
  cef_internal::ParsedUrl parsed;
  if (url.empty() || !cef_internal::ParseUrl(url.ToString(), &parsed))
    return false;
  parts.spec = parsed.spec;
  parts.scheme = parsed.scheme;
  parts.username = parsed.username;
  parts.password = parsed.password;
  parts.host = parsed.host;
  parts.port = parsed.port;
  parts.origin = parsed.origin;
  parts.path = parsed.path;
  parts.query = parsed.query;
  parts.fragment = parsed.fragment;
  return true;
}

// A non-empty spec wins and the other fields are ignored; otherwise the URL is assembled from the
// parts. Either way the text goes through ParseUrl, so url receives the parser's spec, and a parse
// failure returns false.
bool CefCreateURL(const CefURLParts& parts, CefString& url) {
  std::string text;
  if (!parts.spec.empty()) {
    text = parts.spec.ToString();
  } else {
    std::string scheme = parts.scheme.ToString();
    if (scheme.empty())
      return false;
    text = scheme + ":";
    bool with_host = scheme == "file" || !parts.host.empty();
    if (with_host) {
      text += "//";
      if (!parts.username.empty() || !parts.password.empty()) {
        text += parts.username.ToString();
        if (!parts.password.empty())
          text += ":" + parts.password.ToString();
        text += "@";
      }
      text += parts.host.ToString();
      if (!parts.port.empty())
        text += ":" + parts.port.ToString();
    }
    std::string path = parts.path.ToString();
    // A path without a leading slash gets one after the authority: host "h", path "p" gives
    // "//h/p".
    if (with_host && !path.empty() && path[0] != '/')
      text += "/";
    text += path;
    if (!parts.query.empty())
      text += "?" + parts.query.ToString();
    if (!parts.fragment.empty())
      text += "#" + parts.fragment.ToString();
  }
  cef_internal::ParsedUrl parsed;
  if (!cef_internal::ParseUrl(text, &parsed))
    return false;
  url = parsed.spec;
  return true;
}
