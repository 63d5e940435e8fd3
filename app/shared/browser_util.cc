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

bool IsStartUrlOrigin(const std::string& url) {
  if (url.empty())
    return false;
  CefURLParts start;
  CefURLParts target;
  if (!ParseUrl(g_app_settings.start_url, &start) || !ParseUrl(url, &target))
    return false;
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
  if (GetUrlOrigin(own) != GetUrlOrigin(target))
    return false;
  // Every local file shares one origin, and so does every address without
  // a host ("data:"): only the page itself is the host's own.
  if (Part(CefString(&own.scheme)) == "file")
    return Part(CefString(&own.path)) == Part(CefString(&target.path));
  if (Part(CefString(&own.host)).empty())
    return Part(CefString(&own.spec)) == Part(CefString(&target.spec));
  return true;
}

bool IsTrustedPageAddress(const std::string& url) {
  return IsStartUrlOrigin(url) || IsMainWindowAddress(url);
}
