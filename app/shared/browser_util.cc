#include "app/shared/browser_util.h"

#include <cctype>

#include "app/qelvcef/app_settings.h"

namespace {

// Where the start URL's origin text ends: the first '/' from here on.
constexpr size_t kOriginSearchStart = 8;

std::string& MainWindowAddress() {
  static std::string address;
  return address;
}

// A drive path ("C:/dir/page.html") as the file URL that CEF makes of it.
std::string AsFileUrl(const std::string& address) {
  if (address.size() >= 3 &&
      std::isalpha(static_cast<unsigned char>(address[0])) &&
      address[1] == ':' && (address[2] == '/' || address[2] == '\\')) {
    return "file:///" + address;
  }
  return address;
}

std::string Part(const CefString& part) {
  return part.ToString();
}

// Whether every page of parsed |parts|' kind has the same scheme, host and
// port, so that its origin tells no page from another: every local file
// (Chromium makes such origins opaque), and every address without a host
// ("data:").
bool HasSharedOrigin(const CefURLParts& parts) {
  return Part(CefString(&parts.scheme)) == "file" ||
         Part(CefString(&parts.host)).empty();
}

// Whether parsed |own| and |target| are the same page where their origin is
// shared: the same file, or, without a host, the same address up to its
// fragment. Elsewhere the same origin.
bool IsSamePage(const CefURLParts& own, const CefURLParts& target) {
  if (GetUrlOrigin(own) != GetUrlOrigin(target))
    return false;
  const auto path = [](const CefURLParts& parts) {
    return Part(CefString(&parts.path));
  };
  const auto query = [](const CefURLParts& parts) {
    return Part(CefString(&parts.query));
  };
  if (Part(CefString(&own.scheme)) == "file")
    return path(own) == path(target);
  if (Part(CefString(&own.host)).empty())
    return path(own) == path(target) && query(own) == query(target);
  return true;
}

}  // namespace

bool ParseUrl(const std::string& url, CefURLParts* parts) {
  if (url.empty())
    return false;
  CefURLParts local;
  return CefParseURL(CefString(url), parts ? *parts : local);
}

std::string GetUrlOrigin(const CefURLParts& parts) {
  std::string origin =
      Part(CefString(&parts.scheme)) + "://" + Part(CefString(&parts.host));
  const std::string port = Part(CefString(&parts.port));
  if (!port.empty())
    origin += ":" + port;
  return origin;
}

std::string PageOriginKey(const std::string& url) {
  CefURLParts parts;
  if (!ParseUrl(url, &parts))
    return std::string();
  std::string key = GetUrlOrigin(parts);
  if (!HasSharedOrigin(parts))
    return key;
  key += Part(CefString(&parts.path));
  if (Part(CefString(&parts.scheme)) != "file")
    key += "?" + Part(CefString(&parts.query));
  return key;
}

bool IsStartUrlOrigin(const std::string& url) {
  if (url.empty())
    return false;
  CefURLParts start;
  CefURLParts target;
  if (!ParseUrl(g_app_settings.start_url, &start) || !ParseUrl(url, &target))
    return false;
  // A start page whose origin every local file (or every "data:" address)
  // shares stands for itself alone.
  if (HasSharedOrigin(start))
    return IsSamePage(start, target);
  return CefString(&start.scheme) == CefString(&target.scheme) &&
         CefString(&start.host) == CefString(&target.host) &&
         CefString(&start.port) == CefString(&target.port);
}

std::string GetStartUrlOrigin() {
  const std::string& start_url = g_app_settings.start_url;
  if (start_url.size() <= kOriginSearchStart)
    return start_url;
  return start_url.substr(0, start_url.find('/', kOriginSearchStart));
}

void SetMainWindowAddress(const std::string& address) {
  MainWindowAddress() = address;
}

bool IsMainWindowAddress(const std::string& url) {
  CefURLParts own;
  CefURLParts target;
  if (!ParseUrl(AsFileUrl(MainWindowAddress()), &own) ||
      !ParseUrl(url, &target)) {
    return false;
  }
  // Of a local file or an address without a host, only the page itself is
  // the host's own.
  return IsSamePage(own, target);
}

bool IsTrustedPageAddress(const std::string& url) {
  return IsStartUrlOrigin(url) || IsMainWindowAddress(url);
}
