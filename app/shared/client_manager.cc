#include "app/shared/client_manager.h"

#include <shellapi.h>
#include <windows.h>

#include "include/cef_app.h"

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
  // The UTF-8 bytes go through unchanged as narrow text.
  ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
