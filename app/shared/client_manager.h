#pragma once

#include <list>
#include <string>

#include "include/cef_browser.h"

// Every browser that the client handlers have seen created and not yet seen
// closed. The removal that leaves the list empty ends CEF's message loop.
// One instance lives on RunMain's stack in the browser process; all methods
// run on the UI thread.
class ClientManager {
 public:
  ClientManager();
  ~ClientManager();
  ClientManager(const ClientManager&) = delete;
  ClientManager& operator=(const ClientManager&) = delete;

  void AddBrowser(CefRefPtr<CefBrowser> browser);
  void RemoveBrowser(CefRefPtr<CefBrowser> browser);

 private:
  std::list<CefRefPtr<CefBrowser>> browser_list_;
};

// The one ClientManager: set by its constructor, cleared by its destructor.
extern ClientManager* g_manager;

// Hands a UTF-8 address to the system's default handler, escaped so that
// the handler gets it as one argument, without waiting for it; one that is
// longer than Windows' URL limit (2083 characters) once escaped is logged
// and dropped (app/shared/external_url.h).
void OpenExternalUrl(const std::string& url);
