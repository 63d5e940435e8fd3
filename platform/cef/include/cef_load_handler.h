#pragma once

// Page loading. Methods are called on the browser process's UI thread (the
// renderer's CefRenderProcessHandler has a copy of its own).

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"

class CefLoadHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_errorcode_t ErrorCode;
  typedef cef_transition_type_t TransitionType;

  // Called twice per navigation: loading is true when it begins, before any
  // OnLoadStart, and false when it ends (completion, cancellation or
  // failure), after every OnLoadEnd and OnLoadError.
  virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> browser,
                                    bool isLoading,
                                    bool canGoBack,
                                    bool canGoForward) {}

  // The navigation has committed and the frame starts loading. Not called
  // for navigations that fail or are cancelled before they commit.
  virtual void OnLoadStart(CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame,
                           TransitionType transition_type) {}

  // The frame has finished loading; |httpStatusCode| is the response's
  // status: 200 for a file that was read, 0 for "about:blank".
  virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame,
                         int httpStatusCode) {}

  // The navigation failed or was cancelled. Alone when that happened before
  // the commit, after OnLoadStart otherwise.
  virtual void OnLoadError(CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame,
                           ErrorCode errorCode,
                           const CefString& errorText,
                           const CefString& failedUrl) {}
};
