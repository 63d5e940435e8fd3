#pragma once

#include <list>
#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/views/cef_browser_view.h"

#include "app/shared/external_url.h"

// A client handler that holds browsers of its own (or what keeps one
// alive), and lets go of them when the host ends.
class ShutdownObserver {
 public:
  // The host has begun to end (ClientManager::BeginShutdown): the list
  // closes every browser in it next. Let go of what the observer keeps for
  // its own use (CEF's objects among it: CefShutdown stops at any still
  // held); from now on nothing it does calls the launcher service, messages
  // a page or opens a window.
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

  // Once the host is ending, a browser that comes is closed at once.
  void AddBrowser(CefRefPtr<CefBrowser> browser);
  void RemoveBrowser(CefRefPtr<CefBrowser> browser);

  // A native popup browser that the host has asked for and CEF has not
  // made yet (CefBrowserHost::CreateBrowser answered true, and the browser
  // comes later, from CEF's loop), until a browser without a view comes.
  // The end waits for it. (A Views browser needs no such record: CEF makes
  // it inside AddChildView, before the window's creation returns.)
  void AddPendingPopupBrowser();

  // An observer is told once, at BeginShutdown; one that goes first leaves.
  void AddShutdownObserver(ShutdownObserver* observer);
  void RemoveShutdownObserver(ShutdownObserver* observer);

  // The one place where the host begins to end, once CEF's message loop has
  // ended on any road: the observers are told, and every browser in the
  // list is closed, unheard by the launcher service and the pages; no link
  // is handed over any more. Once.
  void BeginShutdown();
  bool shutting_down() const { return shutting_down_; }

  // BeginShutdown, then CEF's message loop until the last browser's
  // OnBeforeClose has come (and none is on its way), at most |wait_ms|.
  // True when every browser has closed, so that CefShutdown may follow;
  // otherwise logs an error that names how many are still open.
  bool CloseAllBrowsers(int wait_ms);

  // The links on their way to the system's handler (OpenExternalUrl).
  ExternalUrlHandOver& external_urls() { return external_urls_; }

 private:
  bool AllClosed() const;

  std::list<CefRefPtr<CefBrowser>> browser_list_;
  int pending_popups_ = 0;
  std::vector<ShutdownObserver*> shutdown_observers_;
  bool shutting_down_ = false;
  bool waiting_for_closes_ = false;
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
