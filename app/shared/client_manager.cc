#include "app/shared/client_manager.h"

#include <algorithm>

#include "include/cef_app.h"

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
}

void ClientManager::RemoveBrowser(CefRefPtr<CefBrowser> browser) {
  for (auto it = browser_list_.begin(); it != browser_list_.end(); ++it) {
    if ((*it)->IsSame(browser)) {
      browser_list_.erase(it);
      break;
    }
  }
  if (browser_list_.empty())
    CefQuitMessageLoop();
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
  shutting_down_ = true;
  external_urls_.Stop();
  browser_list_.clear();
  // One at a time, each while it is still there: an observer may end, and
  // leave, as another lets go of what kept it.
  while (!shutdown_observers_.empty()) {
    ShutdownObserver* observer = shutdown_observers_.front();
    shutdown_observers_.erase(shutdown_observers_.begin());
    observer->OnHostShutdown();
  }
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
