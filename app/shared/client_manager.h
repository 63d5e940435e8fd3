#pragma once

#include <list>
#include <string>
#include <vector>

#include "include/cef_browser.h"

#include "app/shared/external_url.h"

// A client handler that holds browsers of its own (or what keeps one
// alive), and lets go of them when the host shuts down.
class ShutdownObserver {
 public:
  // The message loop has ended; CefShutdown follows and destroys the
  // browsers still open. Let go of every browser now: no reference may
  // outlive CEF. The closes that CefShutdown reports next are the host's
  // own end, which nobody is told of.
  virtual void OnHostShutdown() = 0;

 protected:
  virtual ~ShutdownObserver() = default;
};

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

  // An observer is told once, at BeginShutdown; one that goes first leaves.
  void AddShutdownObserver(ShutdownObserver* observer);
  void RemoveShutdownObserver(ShutdownObserver* observer);

  // RunMain calls it once the message loop has ended, right before
  // CefShutdown: the list and every observer let go of their browsers, and
  // no link is handed over any more.
  void BeginShutdown();
  bool shutting_down() const { return shutting_down_; }

  // The links on their way to the system's handler (OpenExternalUrl).
  ExternalUrlHandOver& external_urls() { return external_urls_; }

 private:
  std::list<CefRefPtr<CefBrowser>> browser_list_;
  std::vector<ShutdownObserver*> shutdown_observers_;
  bool shutting_down_ = false;
  ExternalUrlHandOver external_urls_;
};

// The one ClientManager: set by its constructor, cleared by its destructor.
extern ClientManager* g_manager;

// Whether the host is shutting down (ClientManager::BeginShutdown).
bool IsHostShuttingDown();

// Hands a UTF-8 address to the system's default handler, escaped so that
// the handler gets it as one argument, without waiting for it; one that is
// longer than Windows' URL limit (2083 characters) once escaped is logged
// and dropped, and so is one that finds too many links waiting or the host
// ending (app/shared/external_url.h).
void OpenExternalUrl(const std::string& url);
