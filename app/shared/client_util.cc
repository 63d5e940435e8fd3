#include "app/shared/client_util.h"

#include <windows.h>

#include <string>

#include "include/views/cef_browser_view.h"
#include "include/views/cef_window.h"

void SetBrowserWindowTitle(CefRefPtr<CefBrowser> browser,
                           const CefString& title) {
  if (!browser)
    return;
  if (CefRefPtr<CefBrowserView> view = CefBrowserView::GetForBrowser(browser)) {
    // A view that has left its window keeps no title.
    if (CefRefPtr<CefWindow> window = view->GetWindow())
      window->SetTitle(title);
    return;
  }
  SetNativeWindowTitle(browser, title);
}

void SetNativeWindowTitle(CefRefPtr<CefBrowser> browser,
                          const CefString& title) {
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  if (!host)
    return;
  const std::wstring text = title.ToWString();
  SetWindowTextW(host->GetWindowHandle(), text.c_str());
}
