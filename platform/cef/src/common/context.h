#pragma once

// What CefInitialize set up in the browser process, for the stand-in's
// units. Set by CefInitialize and cleared by CefShutdown, both on the UI
// thread; read from any thread through a copy.

#include <string>

#include "include/cef_app.h"

namespace cef_internal {

struct BrowserContext {
  CefSettings settings;
  CefRefPtr<CefApp> app;
  // Log settings in force, handed on to subprocesses as switches.
  std::wstring log_file;
  std::string log_severity;  // a "log-severity" value; empty: the default
};

// False outside CefInitialize..CefShutdown.
bool GetBrowserContext(BrowserContext* context);

// Any thread. Whether the context is what CEF calls valid: CefInitialize
// has set it up and CefShutdown has not begun.
bool IsBrowserContextValid();

}  // namespace cef_internal
