#pragma once

// The native windows of the browser process's browsers: the page window,
// which shows a page and takes its mouse and keyboard input, and the
// browser window that CefBrowserHost::CreateBrowser makes around it. UI
// thread.

#include <windows.h>

#include "include/internal/cef_window_info_win.h"

namespace cef_internal {

class BrowserHostImpl;

// Chromium's class name for the window that shows a page.
extern const wchar_t kPageWindowClass[];
// CEF's class name for the window of CefBrowserHost::CreateBrowser.
extern const wchar_t kBrowserWindowClass[];

// A page window that fills |parent|'s client area.
HWND CreatePageWindow(HWND parent);

// The window that |window_info| describes, with a page window inside.
// Null (logged) when it cannot be created.
HWND CreateBrowserWindow(const CefWindowInfo& window_info, HWND* page);

// Ties |window| (a page window or a browser window) to |browser|.
void SetWindowBrowser(HWND window, BrowserHostImpl* browser);

}  // namespace cef_internal
