#pragma once

// URL parsing with Chromium's rules.

#include "include/cef_base.h"

// The components of a URL, canonical as Chromium writes them. A component
// the URL lacks is empty.
struct CefURLParts {
  // The whole canonical URL.
  CefString spec;
  // Lower case, without ':' ("http", "steam").
  CefString scheme;
  CefString username;
  CefString password;
  // Lower case; IPv6 addresses keep their brackets.
  CefString host;
  // Only a port the URL names that is not its scheme's default ("8080");
  // empty otherwise.
  CefString port;
  // "scheme://host[:port]/" for URLs with a host ("file:///" for local
  // files); empty for other schemes ("about:", "data:", "steam:").
  CefString origin;
  // Starts with '/' for URLs with a host; everything after "scheme:" (up to
  // the query) for other schemes.
  CefString path;
  // Without '?'.
  CefString query;
  // Without '#'.
  CefString fragment;
};

// Splits `url` into its canonical parts. False, with `parts` untouched, for
// an empty text or one that is no valid URL (no scheme, a standard scheme
// without a host, a bad port or host).
bool CefParseURL(const CefString& url, CefURLParts& parts);

// Builds a URL from `parts`: their spec when set, otherwise scheme,
// credentials, host, port, path, query and fragment. False when the result
// is no valid URL.
bool CefCreateURL(const CefURLParts& parts, CefString& url);
