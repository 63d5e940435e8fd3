/*
 * Test helpers that make a browser act as if its page or user did something: open a popup,
 * navigate, add a frame, push history state, middle-click a link, set a title or go full screen.
 * Each helper that takes a browser or frame does nothing, or returns an empty result, when it is
 * null. Some call the browser host implementation directly; others pass the browser and frame
 * identifiers to cef_internal page-event functions. The remaining helpers look up windows, open
 * browsers, page lines and shown context menus, or set a simulated certificate error. The
 * page-event helpers and HoldBrowserClose check with CEF_REQUIRE_UI_THREAD that they run on the UI
 * thread.
 */
#include "cef_testing/browser_controls.h"

#include "include/wrapper/cef_helpers.h"
#include "src/browser/browser_list.h"
#include "src/browser/browser_registry.h"
#include "src/views/browser_view_impl.h"
#include "src/views/window_impl.h"

namespace cef_testing {

namespace {

// Every browser of the browser process is the stand-in's.
cef_internal::BrowserHostImpl* Impl(CefRefPtr<CefBrowser> browser) {
  // Precondition: the object really is a BrowserHostImpl, because static_cast does not check this.
  return static_cast<cef_internal::BrowserHostImpl*>(browser.get());
}

}  // namespace

void OpenPopupFromPage(CefRefPtr<CefBrowser> browser,
                       const std::string& url,
                       bool user_gesture) {
  CEF_REQUIRE_UI_THREAD();
  if (browser) {
    // A popup requested by the browser itself passes no frame, an empty second string and a new
    // foreground tab as its disposition.
    Impl(browser)->PageRequestsPopup(nullptr, url, std::string(),
                                     WOD_NEW_FOREGROUND_TAB, user_gesture);
  }
}

void OpenPopupFromPage(CefRefPtr<CefFrame> frame,
                       const std::string& url,
                       bool user_gesture) {
  CEF_REQUIRE_UI_THREAD();
  // The browser comes from the frame, so a frame whose GetBrowser returns null makes the call a
  // no-op.
  CefRefPtr<CefBrowser> browser = frame ? frame->GetBrowser() : nullptr;
  if (browser) {
    // Here the frame is passed as the requesting frame, cast to FrameImpl without a check.
    Impl(browser)->PageRequestsPopup(
        static_cast<cef_internal::FrameImpl*>(frame.get()), url, std::string(),
        WOD_NEW_FOREGROUND_TAB, user_gesture);
  }
}

void NavigateFromPage(CefRefPtr<CefBrowser> browser,
                      const std::string& url,
                      const std::string& referrer,
                      bool user_gesture) {
  CEF_REQUIRE_UI_THREAD();
  // Page navigation always targets the main frame; a browser without one does nothing.
  CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
  if (frame) {
    cef_internal::PageNavigates(browser->GetIdentifier(),
                                frame->GetIdentifier(), url, referrer,
                                user_gesture);
  }
}

void LoadFrameFromPage(CefRefPtr<CefFrame> frame, const std::string& url) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefBrowser> browser = frame ? frame->GetBrowser() : nullptr;
  if (browser) {
    cef_internal::PageAddsFrame(browser->GetIdentifier(),
                                frame->GetIdentifier(), url);
  }
}

void PushStateFromPage(CefRefPtr<CefFrame> frame,
                       const std::string& url,
                       bool replace) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefBrowser> browser = frame ? frame->GetBrowser() : nullptr;
  if (browser) {
    // replace is forwarded unchanged, and the frame's own identifier names the frame that changes
    // its URL.
    cef_internal::PageNavigatesInDocument(browser->GetIdentifier(),
                                          frame->GetIdentifier(), url, replace);
  }
}

void MiddleClickLink(CefRefPtr<CefBrowser> browser, const std::string& url) {
  CEF_REQUIRE_UI_THREAD();
  if (browser)
    Impl(browser)->PageOpensUrlFromTab(url, true);
}

void SetPageTitle(CefRefPtr<CefBrowser> browser, const std::string& title) {
  CEF_REQUIRE_UI_THREAD();
  if (browser)
    cef_internal::PageTitleChanged(browser->GetIdentifier(), title);
}

void RequestFullscreen(CefRefPtr<CefBrowser> browser, bool fullscreen) {
  CEF_REQUIRE_UI_THREAD();
  if (browser)
    cef_internal::PageRequestsFullscreen(browser->GetIdentifier(), fullscreen);
}

void SimulateCertificateError(const std::string& host, cef_errorcode_t error) {
  // Unlike the page helpers, this one has no UI-thread check and needs no browser.
  cef_internal::SetSimulatedCertificateError(host, error);
}

std::vector<CefDraggableRegion> GetDraggableRegions(HWND window) {
  // Draggable regions belong to the top-level window, so any child HWND is first mapped to its
  // root with GetAncestor(GA_ROOT); a window with no WindowImpl gives an empty list.
  cef_internal::WindowImpl* impl =
      cef_internal::WindowImpl::FromHandle(GetAncestor(window, GA_ROOT));
  return impl ? impl->draggable_regions() : std::vector<CefDraggableRegion>();
}

BrowserWindows FindBrowserWindows(CefRefPtr<CefBrowser> browser) {
  BrowserWindows windows;
  if (browser) {
    // With a null browser both handles keep their default values.
    windows.window = Impl(browser)->window();
    windows.page = Impl(browser)->page();
  }
  return windows;
}

CefRefPtr<CefBrowser> GetBrowserForWindow(HWND window) {
  // get() turns the found reference into a CefBrowser one; a null result stays null.
  return cef_internal::FindBrowserForWindow(window).get();
}

std::vector<CefRefPtr<CefBrowser>> GetOpenBrowsers() {
  std::vector<CefRefPtr<CefBrowser>> browsers;
  // The list is copied into CefBrowser references, so callers never see the internal type.
  for (const auto& browser : cef_internal::GetAllBrowsers())
    browsers.push_back(browser.get());
  return browsers;
}

std::vector<std::string> GetPageLines(CefRefPtr<CefBrowser> browser) {
  return browser ? Impl(browser)->GetPageLines() : std::vector<std::string>();
}

std::vector<std::vector<std::string>> GetShownContextMenus() {
  return cef_internal::GetShownContextMenus();
}

void HoldBrowserClose(CefRefPtr<CefBrowser> browser, bool hold) {
  CEF_REQUIRE_UI_THREAD();
  // hold is forwarded to HoldClose; the browser script's "never_close" action passes true in the
  // same way.
  if (browser)
    static_cast<cef_internal::BrowserHostImpl*>(browser.get())->HoldClose(hold);
}

}  // namespace cef_testing
