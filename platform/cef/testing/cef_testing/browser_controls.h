#pragma once

// Test controls of the CEF stand-in's browsers: play what a page or its
// user would do, and look at the native windows. Tests only. Every function
// must be called on the browser process's UI thread.

#include <string>
#include <vector>

#include <windows.h>

#include "include/cef_browser.h"
#include "include/internal/cef_types_browser.h"
#include "include/internal/cef_types_geometry.h"

namespace cef_testing {

// The page of |browser|'s main frame calls window.open(|url|): the
// client's OnBeforePopup decides, and when it lets the popup open, a popup
// browser opens at |url|.
void OpenPopupFromPage(CefRefPtr<CefBrowser> browser,
                       const std::string& url,
                       bool user_gesture = true);
// The same from the page of |frame|, an iframe's too: OnBeforePopup gets
// that frame, and |url| is relative to its page.
void OpenPopupFromPage(CefRefPtr<CefFrame> frame,
                       const std::string& url,
                       bool user_gesture = true);

// The page follows a link to |url| in its main frame with |referrer| as the
// referrer (empty for none): OnBeforeBrowse sees the request and the
// navigation runs like any other.
void NavigateFromPage(CefRefPtr<CefBrowser> browser,
                      const std::string& url,
                      const std::string& referrer,
                      bool user_gesture = true);

// The page of |frame| adds an iframe that loads |url| (relative to the
// page): a sub-frame of |frame| comes to be and loads as CEF loads
// sub-frames (OnBeforeBrowse with the sub-frame, then OnLoadStart and
// OnLoadEnd, or OnLoadError, with it), and the renderer makes it a context
// of its own.
void LoadFrameFromPage(CefRefPtr<CefFrame> frame, const std::string& url);

// The page of |frame| calls history.pushState with |url| (relative to the
// page), or replaceState with |replace|: the document stays, its address
// changes (a main frame's with OnAddressChange and a history entry).
void PushStateFromPage(CefRefPtr<CefFrame> frame,
                       const std::string& url,
                       bool replace = false);

// The user middle-clicks a link to |url|: OnOpenURLFromTab decides, then,
// unless cancelled, the link loads in the browser's main frame (through
// OnBeforeBrowse), as CEF does.
void MiddleClickLink(CefRefPtr<CefBrowser> browser, const std::string& url);

// The page sets document.title.
void SetPageTitle(CefRefPtr<CefBrowser> browser, const std::string& title);

// The page asks for full-screen mode (or leaves it).
void RequestFullscreen(CefRefPtr<CefBrowser> browser, bool fullscreen);

// Every later fetch from |host| (any scheme and port) first meets the
// certificate error |error|: the client's OnCertificateError decides as for
// a real one. Continue fetches the address as it is (an https address then
// without checking the server's certificate). An empty |host| clears every
// simulated error.
void SimulateCertificateError(const std::string& host, cef_errorcode_t error);

// The next |count| calls of CefBrowserHost::CreateBrowser answer false, as
// CEF does when it cannot start a creation (0 ends the refusals).
void RefuseBrowserCreations(int count);

// The draggable regions last set on the Views window |window| (empty for a
// window that is not one).
std::vector<CefDraggableRegion> GetDraggableRegions(HWND window);

// A browser's native windows: its own window (the value of
// CefBrowserHost::GetWindowHandle) and the page window inside it, which
// receives the page's mouse and keyboard input.
struct BrowserWindows {
  HWND window = nullptr;
  HWND page = nullptr;
};
BrowserWindows FindBrowserWindows(CefRefPtr<CefBrowser> browser);

// The open browser that owns |window| (its own window or its page window),
// or null.
CefRefPtr<CefBrowser> GetBrowserForWindow(HWND window);

// Every open browser, in the order of creation.
std::vector<CefRefPtr<CefBrowser>> GetOpenBrowsers();

// The lines that |browser|'s page window paints: the address, the title and
// the load status.
std::vector<std::string> GetPageLines(CefRefPtr<CefBrowser> browser);

// The context menus that page windows have shown so far, oldest first: the
// labels of their items, "-" for a separator. A menu that the handler
// emptied is not shown and not listed.
std::vector<std::vector<std::string>> GetShownContextMenus();

// As a page whose unload handler never answers (or a hung renderer): while
// |hold| is true, a close of |browser| (CloseBrowser, TryCloseBrowser, its
// window's close) stays under way and never ends; false lets it go on. UI
// thread.
void HoldBrowserClose(CefRefPtr<CefBrowser> browser, bool hold);

}  // namespace cef_testing
