#pragma once

// Browser creation, popups and closing. Methods are called on the browser
// process's UI thread unless stated.

#include "include/cef_base.h"
#include "include/cef_browser.h"

class CefClient;
class CefDictionaryValue;

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_window_open_disposition_t WindowOpenDisposition;

  // A page asks for a new browser (window.open, a link with a target).
  // |target_url| may be empty. Return true to cancel the popup; to let it
  // open, return false, optionally after changing |windowInfo|, |client|,
  // |settings|, |extra_info| and |no_javascript_access| (which, set to true,
  // keeps the opener's scripts out of the popup).
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser,
                             CefRefPtr<CefFrame> frame,
                             const CefString& target_url,
                             const CefString& target_frame_name,
                             WindowOpenDisposition target_disposition,
                             bool user_gesture,
                             const CefPopupFeatures& popupFeatures,
                             CefWindowInfo& windowInfo,
                             CefRefPtr<CefClient>& client,
                             CefBrowserSettings& settings,
                             CefRefPtr<CefDictionaryValue>& extra_info,
                             bool* no_javascript_access) {
    return false;
  }

  // The browser exists, with its window.
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}

  // The browser's close has been allowed by its page. Return false to let
  // the stand-in close the browser's window (which then reaches
  // OnBeforeClose), or true when the application closes the window itself.
  // For a Views window, return false: the window asks its delegate's
  // CanClose, which calls TryCloseBrowser.
  virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }

  // Last call for |browser|: release every reference to it here.
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};
