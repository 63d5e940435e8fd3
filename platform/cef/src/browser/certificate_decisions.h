#pragma once

// Chromium's SSL host state decisions, as CEF keeps them per request
// context (CefSSLHostStateDelegate): once the client has let a certificate
// error through (CefCallback::Continue) for a host, a certificate and an
// error, the same error of the same certificate from that host is let
// through again without asking, for every frame of every browser of that
// context. A refusal is not remembered. The decisions last until
// CefRequestContext::ClearCertificateExceptions or CefShutdown. Any thread.

#include <string>

#include "include/cef_request_context.h"
#include "include/internal/cef_types_browser.h"

namespace cef_internal {

// |certificate| identifies the certificate the server showed (its DER
// bytes; for a simulated error, the simulation's own name).
void AllowCertificate(CefRefPtr<CefRequestContext> context,
                      const std::string& host,
                      const std::string& certificate,
                      cef_errorcode_t error);
bool IsCertificateAllowed(CefRefPtr<CefRequestContext> context,
                          const std::string& host,
                          const std::string& certificate,
                          cef_errorcode_t error);
// Forgets the decisions of |context|, or of every context when it is null.
void ClearCertificateDecisions(CefRefPtr<CefRequestContext> context);

}  // namespace cef_internal
