#pragma once

// What a secure connection reported about its certificate.

#include "include/cef_base.h"
#include "include/internal/cef_types_browser.h"

class CefSSLInfo : public virtual CefBaseRefCounted {
 public:
  // The certificate's status bits (cef_cert_status_t values).
  virtual cef_cert_status_t GetCertStatus() = 0;
};

// True when |status| holds an error bit (as opposed to informational bits).
bool CefIsCertStatusError(cef_cert_status_t status);
