/*
 * Shows titles on either kind of browser window and converts density-independent sizes into pixels
 * of a given window's DPI; SetBrowserWindowTitle hands browsers without a view to
 * SetNativeWindowTitle.
 */
#include "app/shared/client_util.h"

#include <windows.h>

#include <algorithm>
#include <climits>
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

int GetWindowDpi(HWND window) {
  // Looked up, not linked: older systems have one DPI, the screen's.
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Static, so the lookup runs once per process; null where user32 lacks the function.
  static const GetDpiForWindowFn get_dpi_for_window =
      reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi_for_window && window) {
    // A zero answer falls back to the screen's DPI below.
    if (const UINT dpi = get_dpi_for_window(window))
      return static_cast<int>(dpi);
  }
  int dpi = 0;
  if (HDC dc = GetDC(nullptr)) {
    dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
  }
  // 96 when the screen's DPI cannot be read either.
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int DipToWindowPixels(int dip, HWND window) {
  const long long scaled = static_cast<long long>(dip) * GetWindowDpi(window);
  // Rounded up for either sign.
  long long pixels = scaled / USER_DEFAULT_SCREEN_DPI;
  // Division truncates toward zero, so only a positive remainder adds one: 3 DIP at 144 DPI gives
  // 432 / 96 = 4 remainder 48, so 5; -3 gives -4.
  if (scaled % USER_DEFAULT_SCREEN_DPI > 0)
    ++pixels;
  return static_cast<int>(
      std::min<long long>(std::max<long long>(pixels, INT_MIN), INT_MAX));
}

void SetNativeWindowTitle(CefRefPtr<CefBrowser> browser,
                          const CefString& title) {
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  if (!host)
    return;
  const std::wstring text = title.ToWString();
  // The wide call takes the UTF-16 form of the title.
  SetWindowTextW(host->GetWindowHandle(), text.c_str());
}
