#pragma once

// Navigation decisions and certificate errors. Methods are called on the
// browser process's UI thread.

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_callback.h"
#include "include/cef_frame.h"
#include "include/cef_request.h"
#include "include/cef_ssl_info.h"

class CefRequestHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_termination_status_t TerminationStatus;
  typedef cef_window_open_disposition_t WindowOpenDisposition;

  // Before a frame navigates, and again for each server redirect
  // (|is_redirect| true). Return true to cancel the navigation: then
  // CefLoadHandler::OnLoadError follows with ERR_ABORTED; otherwise
  // OnLoadStart and OnLoadEnd follow.
  virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                              CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefRequest> request,
                              bool user_gesture,
                              bool is_redirect) {
    return false;
  }

  // A navigation to be opened elsewhere than the current tab (a middle
  // click, a link with a modifier key). Return true to cancel it; false
  // lets it go on as a popup (CefLifeSpanHandler::OnBeforePopup).
  virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                const CefString& target_url,
                                WindowOpenDisposition target_disposition,
                                bool user_gesture) {
    return false;
  }

  // A request met an invalid certificate. Return true and call
  // |callback|'s Continue or Cancel, now or later, to decide; return false
  // to cancel the request at once.
  virtual bool OnCertificateError(CefRefPtr<CefBrowser> browser,
                                  cef_errorcode_t cert_error,
                                  const CefString& request_url,
                                  CefRefPtr<CefSSLInfo> ssl_info,
                                  CefRefPtr<CefCallback> callback) {
    return false;
  }

  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                         TerminationStatus status) {}
};
