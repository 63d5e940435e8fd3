#pragma once

// The application objects of renderer_process_test: the browser side only
// hands the renderer a page script; the renderer side is a small bridge
// that echoes messages and keeps a page's callback.

#include <string>

#include "include/cef_app.h"

namespace renderer_test {

// The browser process's app: while a script is set, CefInitialize hands
// "--cef-test-page-script=<path>" to the renderer.
CefRefPtr<CefApp> CreateBrowserApp();
void SetPageScriptForBrowser(const std::string& path);

// The renderer process's app.
CefRefPtr<CefApp> CreateRendererApp();

}  // namespace renderer_test
