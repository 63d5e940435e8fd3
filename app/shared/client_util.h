#pragma once

// Window helpers of the browser process's client handlers. UI thread.

#include <windows.h>

#include "include/cef_browser.h"

// Shows |title| as the title of the window that holds |browser|: the Views
// window of a browser view, or the browser's own native window.
void SetBrowserWindowTitle(CefRefPtr<CefBrowser> browser,
                           const CefString& title);

// The DPI by which CEF scales the sizes of |window|: its monitor's (the
// host is DPI aware). Views sizes and positions are density-independent
// pixels (DIP); Win32 calls on the windows take pixels.
int GetWindowDpi(HWND window);

// |dip| density-independent pixels as pixels of |window|, rounded up as
// Chromium rounds sizes, saturated to the range of int.
int DipToWindowPixels(int dip, HWND window);

// Shows |title| as the window text of a browser in a native window of its
// own (a popup).
void SetNativeWindowTitle(CefRefPtr<CefBrowser> browser,
                          const CefString& title);
