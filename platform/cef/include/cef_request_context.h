#pragma once

// The context that a browser's requests share (cookies, cache). This
// stand-in has one global context; browsers created with no context use it.

#include "include/cef_base.h"
#include "include/cef_callback.h"

class CefRequestContext : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefRequestContext> GetGlobalContext();

  virtual bool IsSame(CefRefPtr<CefRequestContext> other) = 0;
  virtual bool IsGlobal() = 0;

  // Forgets the certificate errors let through in this context
  // (CefRequestHandler::OnCertificateError answered with Continue), so that
  // the handler is asked about them again. |callback|, when given, runs on
  // the UI thread once they are gone.
  virtual void ClearCertificateExceptions(
      CefRefPtr<CefCompletionCallback> callback) = 0;
};
