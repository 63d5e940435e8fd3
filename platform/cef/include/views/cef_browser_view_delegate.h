#pragma once

// Callbacks of a browser view. Called on the browser process's UI thread.

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/views/cef_view_delegate.h"

class CefBrowserView;

class CefBrowserViewDelegate : public CefViewDelegate {
 public:
  // The view's browser exists (after CefLifeSpanHandler::OnAfterCreated).
  virtual void OnBrowserCreated(CefRefPtr<CefBrowserView> browser_view,
                                CefRefPtr<CefBrowser> browser) {}
  // The view's browser has gone (before OnBeforeClose).
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowserView> browser_view,
                                  CefRefPtr<CefBrowser> browser) {}

  // The delegate of a popup that this view's page opens as a browser view.
  virtual CefRefPtr<CefBrowserViewDelegate> GetDelegateForPopupBrowserView(
      CefRefPtr<CefBrowserView> browser_view,
      const CefBrowserSettings& settings,
      CefRefPtr<CefClient> client,
      bool is_devtools) {
    return this;
  }

  // A popup's browser view was created; return true after putting it into
  // a window of your own, false to let the stand-in make a default window.
  virtual bool OnPopupBrowserViewCreated(
      CefRefPtr<CefBrowserView> browser_view,
      CefRefPtr<CefBrowserView> popup_browser_view,
      bool is_devtools) {
    return false;
  }
};
