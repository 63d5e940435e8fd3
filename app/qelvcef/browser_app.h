#pragma once

#include <string>

#include "include/cef_app.h"

// The browser process's application object. Built with the start URL, which
// already ends with the page hash.
CefRefPtr<CefApp> CreateBrowserApp(const std::string& start_url);

#include "include/cef_client.h"

// Opens a Views top-level window with a browser view on |url|: the main
// window, or the overlay window for "about:blank".
void CreateMainWindow(CefRefPtr<CefClient> client,
                      const CefString& url,
                      const CefBrowserSettings& settings);
