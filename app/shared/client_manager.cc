#include "app/shared/client_manager.h"

#include <windows.h>

#include <algorithm>

#include "include/cef_app.h"
#include "include/views/cef_browser_view.h"

#include "app/shared/external_url.h"
#include "app/shared/host_logging.h"

namespace {

constexpr char kLogSource[] = "app/shared/client_manager";

// INTERNET_MAX_URL_LENGTH: scheme, "://" and path, with the terminator.
constexpr size_t kMaxExternalUrlSize = 32 + 4 + 2048;

}  // namespace

ClientManager* g_manager = nullptr;

ClientManager::ClientManager() {
  g_manager = this;
}

ClientManager::~ClientManager() {
  g_manager = nullptr;
}

void ClientManager::AddBrowser(CefRefPtr<CefBrowser> browser) {
  browser_list_.push_back(browser);
  if (!CefBrowserView::GetForBrowser(browser) && pending_popups_ > 0)
    --pending_popups_;
  if (shutting_down_)
    browser->GetHost()->CloseBrowser(true);
}

void ClientManager::RemoveBrowser(CefRefPtr<CefBrowser> browser) {
  for (auto it = browser_list_.begin(); it != browser_list_.end(); ++it) {
    if ((*it)->IsSame(browser)) {
      browser_list_.erase(it);
      break;
    }
  }
  // While the host ends, its own wait quits the loop, and only once no
  // browser is on its way either.
  if (shutting_down_) {
    if (waiting_for_closes_ && AllClosed())
      CefQuitMessageLoop();
    return;
  }
  if (browser_list_.empty())
    CefQuitMessageLoop();
}

void ClientManager::AddPendingPopupBrowser() {
  ++pending_popups_;
}

void ClientManager::AddShutdownObserver(ShutdownObserver* observer) {
  shutdown_observers_.push_back(observer);
}

void ClientManager::RemoveShutdownObserver(ShutdownObserver* observer) {
  shutdown_observers_.erase(std::remove(shutdown_observers_.begin(),
                                        shutdown_observers_.end(), observer),
                            shutdown_observers_.end());
}

void ClientManager::BeginShutdown() {
  if (shutting_down_)
    return;
  shutting_down_ = true;
  external_urls_.Stop();
  // One at a time, each while it is still there: an observer may end, and
  // leave, as another lets go of what kept it.
  while (!shutdown_observers_.empty()) {
    ShutdownObserver* observer = shutdown_observers_.front();
    shutdown_observers_.erase(shutdown_observers_.begin());
    observer->OnHostShutdown();
  }
  // A copy: a close may come back to the list.
  const std::list<CefRefPtr<CefBrowser>> browsers = browser_list_;
  for (const CefRefPtr<CefBrowser>& browser : browsers)
    browser->GetHost()->CloseBrowser(true);
}

bool ClientManager::AllClosed() const {
  return browser_list_.empty() && pending_popups_ == 0;
}

namespace {

// The wait for the browsers' closes has lasted long enough.
void CALLBACK EndCloseWait(HWND, UINT, UINT_PTR, DWORD) {
  CefQuitMessageLoop();
}

}  // namespace

bool ClientManager::CloseAllBrowsers(int wait_ms) {
  BeginShutdown();
  if (!AllClosed()) {
    // A thread timer of this thread, which CEF's loop runs: no task of
    // CEF's, which CefShutdown would run. The control window's quit does
    // not end this loop (it ends only the loop that the host runs).
    const UINT_PTR timer =
        SetTimer(nullptr, 0, static_cast<UINT>(wait_ms), &EndCloseWait);
    waiting_for_closes_ = true;
    if (timer)
      CefRunMessageLoop();
    waiting_for_closes_ = false;
    if (timer)
      KillTimer(nullptr, timer);
  }
  if (AllClosed())
    return true;
  HOST_LOG(kLogSource, ERROR)
      << browser_list_.size() << " browser(s) still open and "
      << pending_popups_ << " on their way " << wait_ms
      << " ms after the host began to end";
  return false;
}

bool IsHostShuttingDown() {
  return g_manager && g_manager->shutting_down();
}

void OpenExternalUrl(const std::string& url) {
  // Whatever a page or the launcher service put in the link, the handler
  // gets it as one argument.
  const std::string link = EscapeExternalHandlerValue(url);
  // Windows' shell takes URLs of up to INTERNET_MAX_URL_LENGTH characters
  // (terminator included); a longer one is no link it can open.
  if (link.size() >= kMaxExternalUrlSize) {
    HOST_LOG(kLogSource, ERROR) << "Link not opened (" << link.size()
                                << " characters): longer than the system takes";
    return;
  }
  // No browser list: the host's main function has ended.
  if (!g_manager) {
    HOST_LOG(kLogSource, ERROR) << "Link dropped (" << link.size()
                                << " characters): the host is ending";
    return;
  }
  g_manager->external_urls().HandOver(link);
}
