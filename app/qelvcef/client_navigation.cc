// The main client handler's request handling: which navigations the main
// window, the popup and the overlay window may make, the navigations that
// CEF offers to open elsewhere (all cancelled), and the one certificate
// exception.
//
// The rule: the start URL's origin is always allowed; a navigation whose
// referrer has the start URL's origin may go anywhere, and its target's
// origin is trusted from then on; a navigation with another referrer may go
// only to a trusted origin; one without a referrer only to the start URL's
// origin. For a "file:" or "data:" start URL, whose origin every local file
// or every such address shares, the start page alone stands for that origin
// (IsStartUrlOrigin). The host's own pages (the main window's chosen address
// and the overlay's blank page) are allowed as well.

#include <windows.h>

#include <mutex>

#include "include/cef_request.h"
#include "include/wrapper/cef_helpers.h"

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/client_minimal.h"
#include "app/shared/browser_util.h"
#include "app/shared/scrambled_text.h"

// The one certificate exception: its scheme and host, built from scrambled
// bytes the first time a certificate error needs them and zeroed at exit.
char g_trusted_cert_scheme[6];
char g_trusted_cert_host[10];

namespace {

// The overlay window's page; it never leaves the process.
constexpr char kAboutBlank[] = "about:blank";

constexpr auto kScrambledScheme = scrambled::Scramble("https");
constexpr auto kScrambledHost = scrambled::Scramble("localhost");
static_assert(decltype(kScrambledScheme)::kLength <
              sizeof(g_trusted_cert_scheme));
static_assert(decltype(kScrambledHost)::kLength < sizeof(g_trusted_cert_host));

// Zeroes the exception's texts when the process's static objects go.
struct TrustedCertTextsEraser {
  ~TrustedCertTextsEraser() {
    SecureZeroMemory(g_trusted_cert_scheme, sizeof(g_trusted_cert_scheme));
    SecureZeroMemory(g_trusted_cert_host, sizeof(g_trusted_cert_host));
  }
} g_trusted_cert_texts_eraser;

void BuildTrustedCertTexts() {
  static std::once_flag built;
  std::call_once(built, [] {
    scrambled::UnscrambleInto(kScrambledScheme, g_trusted_cert_scheme);
    scrambled::UnscrambleInto(kScrambledHost, g_trusted_cert_host);
  });
}

}  // namespace

bool LauncherClient::IsNavigationAllowed(const std::string& url,
                                         const std::string& referrer) {
  CefURLParts target;
  if (!ParseUrl(g_app_settings.start_url, nullptr) || !ParseUrl(url, &target))
    return false;
  const std::string target_origin = GetUrlOrigin(target);
  if (IsStartUrlOrigin(url) || IsMainWindowAddress(url))
    return true;
  if (referrer.empty() || !ParseUrl(referrer, nullptr))
    return false;
  if (IsStartUrlOrigin(referrer)) {
    std::lock_guard<std::mutex> lock(origins_mutex_);
    trusted_origins_[target_origin] = true;
    return true;
  }
  std::lock_guard<std::mutex> lock(origins_mutex_);
  return trusted_origins_.count(target_origin) != 0;
}

bool LauncherClient::OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefRequest> request,
                                    bool user_gesture,
                                    bool is_redirect) {
  CEF_REQUIRE_UI_THREAD();
  if (!browser || !frame || !request)
    return true;
  const std::string url = request->GetURL().ToString();
  const std::string referrer = request->GetReferrerURL().ToString();
  if (url.empty())
    return true;
  if (url == kAboutBlank)
    return false;
  if (referrer.empty() && !IsTrustedPageAddress(url))
    return true;
  return !IsNavigationAllowed(url, referrer);
}

bool LauncherClient::OnOpenURLFromTab(
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    const CefString& target_url,
    CefRequestHandler::WindowOpenDisposition target_disposition,
    bool user_gesture) {
  CEF_REQUIRE_UI_THREAD();
  // A link opened with a middle click or a modifier key goes nowhere: not
  // cancelled, CEF would load it in this browser in place of the page.
  return true;
}

bool LauncherClient::OnCertificateError(CefRefPtr<CefBrowser> browser,
                                        cef_errorcode_t cert_error,
                                        const CefString& request_url,
                                        CefRefPtr<CefSSLInfo> ssl_info,
                                        CefRefPtr<CefCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  CefURLParts parts;
  if (!ParseUrl(request_url.ToString(), &parts) || !callback)
    return false;
  BuildTrustedCertTexts();
  if (CefString(&parts.scheme).ToString() != g_trusted_cert_scheme ||
      CefString(&parts.host).ToString() != g_trusted_cert_host) {
    return false;
  }
  callback->Continue();
  return true;
}
