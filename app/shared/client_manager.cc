#include "app/shared/client_manager.h"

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
  HandOverExternalUrl(link);
}
