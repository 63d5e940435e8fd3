#pragma once

// Fetches a page's address off the UI thread: http and https through
// WinHTTP (redirects and certificate errors are handed back, not followed),
// file addresses from disk, "about:" addresses as empty pages.

#include <functional>
#include <string>
#include <vector>

#include "include/internal/cef_types_browser.h"

namespace cef_internal {

struct FetchRequest {
  std::string url;  // canonical
  std::string referrer;
  // The user (or the handler) accepted the server's certificate.
  bool ignore_certificate_errors = false;
  // Test control: report this certificate error, of this certificate,
  // before fetching anything.
  cef_errorcode_t simulated_certificate_error = ERR_NONE;
  std::string simulated_certificate;
};

struct FetchResult {
  enum Kind {
    kResponse,          // status and body are set (status 0 for "about:")
    kRedirect,          // status and location are set
    kCertificateError,  // error is the certificate's error
    kFailed,            // error says why
  };
  Kind kind = kFailed;
  int status = 0;
  std::string location;
  cef_errorcode_t error = ERR_FAILED;
  std::string body;
  // kResponse: the body broke off after the response's head came (the body
  // holds what came before), or ERR_NONE.
  cef_errorcode_t body_error = ERR_NONE;
  // kCertificateError: the certificate the server showed (its DER bytes),
  // as far as it was read.
  std::string certificate;
};

// Blocking: fetches |request| on the calling thread.
FetchResult Fetch(const FetchRequest& request);

// Fetches on a background thread; |done| then runs on the UI thread (it is
// dropped when the UI thread has gone).
void StartFetch(const FetchRequest& request,
                std::function<void(const FetchResult&)> done);

// The text of an HTML page's <title>, entities decoded and white space
// collapsed; empty when the page has none.
std::string FindHtmlTitle(const std::string& html);

// The addresses ("src", entities decoded, as written) of the iframes of an
// HTML page, in the page's order; iframes without a "src" (or an empty one)
// and those inside comments are left out.
std::vector<std::string> FindHtmlIframes(const std::string& html);

// Chromium's name of a network error ("ERR_FILE_NOT_FOUND").
std::string ErrorCodeName(cef_errorcode_t error);

// The file path of a "file:" address, or empty.
std::wstring FileUrlToPath(const std::string& url);

}  // namespace cef_internal
