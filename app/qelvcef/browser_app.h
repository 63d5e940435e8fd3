#pragma once

#include <string>

#include "include/cef_app.h"

// The browser process's application object. Built with the start URL, which
// already ends with the page hash.
CefRefPtr<CefApp> CreateBrowserApp(const std::string& start_url);
