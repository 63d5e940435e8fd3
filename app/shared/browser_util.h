#pragma once

// URL helpers of the browser process's policies (navigation, popups, the
// banner). URL components always come from CEF's parser; an origin is the
// scheme, "://" and the host, followed by ":" and the port only when the URL
// names one, and origins are compared as exact texts.

#include <string>

#include "include/cef_parser.h"

// Parses the UTF-8 |url| with CEF's parser into |parts| (which may be null
// when only the test is wanted). An empty text does not parse.
bool ParseUrl(const std::string& url, CefURLParts* parts);

// The origin text of parsed URL parts: scheme "://" host [":" port].
std::string GetUrlOrigin(const CefURLParts& parts);

// Whether |url| has the start URL's scheme, host and port. For a start URL
// whose origin every page of its kind shares (a local file: all of them
// have the same empty host and port; a "data:" address), only the start
// page itself counts: the same file, or the same address up to its
// fragment.
bool IsStartUrlOrigin(const std::string& url);

// The start URL up to, not including, the first '/' at or after index 8:
// its scheme, "://", host and port; the whole text when there is no such
// '/' or the text is no longer than 8 characters.
std::string GetStartUrlOrigin();

// The address the main window was opened on, as BrowserApp chose it: the
// start URL, a page file beside the executable (a drive path with '/'
// separators) or the built-in default. The navigation policy lets the main
// window go back to it whatever its origin, since the host chose it itself.
void SetMainWindowAddress(const std::string& address);
// Whether |url| is the main window's own address: the same origin, and for
// a local file the same file, for an address without a host the same
// address up to its fragment.
bool IsMainWindowAddress(const std::string& url);

// What the trust of a page at |url| is judged by, as a text: its origin;
// where every page of its kind shares the origin (a local file, an address
// without a host), the page itself: its origin and path, and without a host
// its query too (never the fragment). Empty when |url| does not parse. The
// browser sends it with the launcher's secrets, and the renderer hands them
// only to a document whose address gives the same text.
std::string PageOriginKey(const std::string& url);

// Whether a page at |url| is one of the host's own: a page of the start
// URL's origin, or the page the host opened in its main window itself. Such
// a page may navigate without a referrer and may have the launcher's secrets
// (the socket token and the environment).
bool IsTrustedPageAddress(const std::string& url);
