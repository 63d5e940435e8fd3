#pragma once

// The open browsers of the browser process, by identifier. UI thread only.
// A browser is in the list from its creation until its window has gone.

#include <windows.h>

#include <string>
#include <vector>

#include "include/internal/cef_types_browser.h"
#include "src/browser/browser_host_impl.h"
#include "src/browser/simple_objects.h"

namespace cef_internal {

// 1 for the first browser of the process, then one more for each.
int NextBrowserId();

void AddBrowser(CefRefPtr<BrowserHostImpl> browser);
void RemoveBrowser(int id);
CefRefPtr<BrowserHostImpl> FindBrowser(int id);
// The browser whose own window or page window is |window|, or holds it.
CefRefPtr<BrowserHostImpl> FindBrowserForWindow(HWND window);
std::vector<CefRefPtr<BrowserHostImpl>> GetAllBrowsers();

// CefShutdown: destroys every browser still open, in the order of creation,
// as CEF's browser-info manager does (BrowserHostImpl::DestroyBrowser), and
// checks that none is left.
void DestroyAllBrowsers();

// Test control: fetches from |host| meet |error| first (ERR_NONE removes
// it; an empty host clears every one), as from a server that now shows a
// new certificate with that error, named in |certificate|. Any thread.
void SetSimulatedCertificateError(const std::string& host,
                                  cef_errorcode_t error);
cef_errorcode_t GetSimulatedCertificateError(
    const std::string& url,
    std::string* certificate = nullptr);

// Test control: the labels of the context menus shown so far ("-" for a
// separator), the latest last. UI thread.
void RecordContextMenu(const std::vector<MenuModelImpl::Item>& items);
const std::vector<std::vector<std::string>>& GetShownContextMenus();

}  // namespace cef_internal
