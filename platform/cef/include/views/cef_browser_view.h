#pragma once

// A view that holds a browser. Methods must be called on the browser
// process's UI thread.

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/views/cef_browser_view_delegate.h"
#include "include/views/cef_view.h"

class CefDictionaryValue;

class CefBrowserView : public CefView {
 public:
  // A view whose browser loads |url| once the view has been added to a
  // window. |delegate| may be null.
  static CefRefPtr<CefBrowserView> CreateBrowserView(
      CefRefPtr<CefClient> client,
      const CefString& url,
      const CefBrowserSettings& settings,
      CefRefPtr<CefDictionaryValue> extra_info,
      CefRefPtr<CefRequestContext> request_context,
      CefRefPtr<CefBrowserViewDelegate> delegate);

  // The view that holds |browser|, or null when it has none.
  static CefRefPtr<CefBrowserView> GetForBrowser(CefRefPtr<CefBrowser> browser);

  // Null until the view has been added to a window and after its browser
  // has closed.
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;

  // Whether accelerators go to the window before the page sees the keys.
  virtual void SetPreferAccelerators(bool prefer_accelerators) = 0;
};
