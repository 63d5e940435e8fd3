#pragma once

// Window helpers of the browser process's client handlers. UI thread.

#include "include/cef_browser.h"

// Shows |title| as the title of the window that holds |browser|: the Views
// window of a browser view, or the browser's own native window.
void SetBrowserWindowTitle(CefRefPtr<CefBrowser> browser,
                           const CefString& title);

// Shows |title| as the window text of a browser in a native window of its
// own (a popup).
void SetNativeWindowTitle(CefRefPtr<CefBrowser> browser,
                          const CefString& title);
