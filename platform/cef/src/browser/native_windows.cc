/*
 * Creates and runs the Win32 windows that host a browser: an outer window of kBrowserWindowClass
 * with a single page child of kPageWindowClass that fills its client area. RegisterClasses
 * registers both classes before any window is made. SetWindowBrowser stores a BrowserHostImpl
 * pointer on a window as a property, and the window procedures read it back through BrowserOf;
 * both procedures remove it on WM_NCDESTROY, and the page procedure also tells the browser its
 * window is gone. The page procedure paints the browser's page lines, takes focus on clicks, turns
 * right-button releases into context menus and turns draggable regions into caption hits that move
 * the top-level window. The outer procedure keeps the page sized and focused, and asks the browser
 * before it closes.
 */
#include "src/browser/native_windows.h"

#include <string>
#include <vector>

#include "include/base/cef_logging.h"
#include "src/browser/browser_host_impl.h"
#include "src/views/window_impl.h"

namespace cef_internal {

// BrowserWindowProc finds the page child by this class name, so every page window must be made
// with it.
const wchar_t kPageWindowClass[] = L"Chrome_RenderWidgetHostHWND";
const wchar_t kBrowserWindowClass[] = L"CefBrowserWindow";

namespace {

// Name of the window property that holds the raw BrowserHostImpl pointer on either kind of window;
// both window procedures remove it on WM_NCDESTROY.
const wchar_t kBrowserProperty[] = L"CefStandInBrowser";

// Null when no browser was set or the property has already been removed; no reference is taken
// here.
BrowserHostImpl* BrowserOf(HWND window) {
  return static_cast<BrowserHostImpl*>(GetPropW(window, kBrowserProperty));
}

// Mouse coordinates are signed 16-bit halves, and casting through short keeps negative values: for
// an LPARAM of 0x0005FFFE, LOWORD 0xFFFE becomes x = -2 and HIWORD gives y = 5.
POINT PointFromLParam(LPARAM lparam) {
  return POINT{static_cast<short>(LOWORD(lparam)),
               static_cast<short>(HIWORD(lparam))};
}

// Fills the whole client area with white, then draws each of the browser's page lines on its own
// single-line row, 8 px in from the left, top and right edges, ending in an ellipsis when it is
// too long. Without a browser only the white is painted.
void PaintPage(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client = {};
  GetClientRect(window, &client);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (BrowserHostImpl* browser = BrowserOf(window)) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0x20, 0x20, 0x20));
    HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    // Row height is the font height plus external leading plus 4 px; with tmHeight 13 and no
    // leading, rows start at y = 8, 25, 42 and so on.
    const int line_height = metrics.tmHeight + metrics.tmExternalLeading + 4;
    int y = 8;
    for (const std::string& line : browser->GetPageLines()) {
      const std::wstring text = CefString(line).ToWString();
      RECT rect = {8, y, client.right - 8, y + line_height};
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
                DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      y += line_height;
    }
    // The previous font is put back before EndPaint releases the DC.
    SelectObject(dc, old_font);
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK PageWindowProc(HWND window,
                                UINT message,
                                WPARAM wparam,
                                LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      PaintPage(window);
      return 0;
    // WM_PAINT fills the whole client area itself, so reporting the background as erased skips a
    // separate erase that would only flicker.
    case WM_ERASEBKGND:
      return 1;
    case WM_NCHITTEST: {
      // Draggable regions of the page drag its window, as its caption does.
      if (IsInDraggableRegion(GetAncestor(window, GA_ROOT),
                              PointFromLParam(lparam))) {
        return HTCAPTION;
      }
      return HTCLIENT;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // A caption of the page is the caption of its top-level window:
      // dragging it moves that window, not the page inside it.
      if (wparam == HTCAPTION) {
        HWND root = GetAncestor(window, GA_ROOT);
        // Checking root != window stops a page window that is itself the root from sending the
        // message to itself again.
        if (root && root != window)
          return SendMessageW(root, message, wparam, lparam);
      }
      break;
    // Clicking the page activates its top-level window and still delivers the click.
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // Any button press gives the page keyboard focus; the press is then consumed without
      // DefWindowProcW.
      if (GetFocus() != window)
        SetFocus(window);
      return 0;
    case WM_RBUTTONUP: {
      // A counted reference holds the browser for the whole call; the point is in the page
      // window's client coordinates.
      CefRefPtr<BrowserHostImpl> browser = BrowserOf(window);
      if (browser) {
        const POINT point = PointFromLParam(lparam);
        browser->ShowContextMenu(point.x, point.y);
      }
      return 0;
    }
    case WM_NCDESTROY: {
      CefRefPtr<BrowserHostImpl> browser = BrowserOf(window);
      // The property goes before the browser hears of the destruction, so nothing reached through
      // this window afterwards finds the browser; the local reference keeps the browser alive
      // through the callback.
      RemovePropW(window, kBrowserProperty);
      if (browser)
        browser->OnPageWindowDestroyed();
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK BrowserWindowProc(HWND window,
                                   UINT message,
                                   WPARAM wparam,
                                   LPARAM lparam) {
  switch (message) {
    case WM_SIZE: {
      // WM_SIZE carries the new client width and height in lparam's low and high words, so an
      // 800x600 client area gets an 800x600 page at 0,0; only the first page child is moved.
      HWND page = FindWindowExW(window, nullptr, kPageWindowClass, nullptr);
      if (page)
        MoveWindow(page, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
      return 0;
    }
    case WM_CLOSE: {
      // The window goes only once its browser has agreed to close.
      if (!BrowserWindowMayClose(BrowserOf(window)))
        return 0;
      // Breaking lets DefWindowProcW destroy the window.
      break;
    }
    // Focus given to the outer window passes straight on to the page, which takes the keyboard
    // input.
    case WM_SETFOCUS: {
      HWND page = FindWindowExW(window, nullptr, kPageWindowClass, nullptr);
      if (page)
        SetFocus(page);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    // Only the property is removed here; the browser is notified only from the page window's
    // WM_NCDESTROY.
    case WM_NCDESTROY:
      RemovePropW(window, kBrowserProperty);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The browser class copies every setting of the page class except the procedure and the name. The
// static flag is set only after both registrations succeed, so later calls skip registration
// entirely.
bool RegisterClasses() {
  static bool registered = false;
  if (registered)
    return true;
  WNDCLASSEXW page_class = {};
  page_class.cbSize = sizeof(page_class);
  // CS_DBLCLKS makes double clicks arrive as double-click messages, which the page procedure
  // forwards when they land on a caption area.
  page_class.style = CS_DBLCLKS;
  page_class.lpfnWndProc = PageWindowProc;
  page_class.hInstance = GetModuleHandleW(nullptr);
  page_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  page_class.lpszClassName = kPageWindowClass;
  WNDCLASSEXW browser_class = page_class;
  browser_class.lpfnWndProc = BrowserWindowProc;
  browser_class.lpszClassName = kBrowserWindowClass;
  if (!RegisterClassExW(&page_class) || !RegisterClassExW(&browser_class)) {
    LOG(ERROR) << "Could not register the browser window classes";
    return false;
  }
  registered = true;
  return true;
}

}  // namespace

// The page is sized to the parent's client area once, at creation; afterwards only the browser
// window's WM_SIZE resizes it. Returns null, with a log line, when registration or creation fails.
HWND CreatePageWindow(HWND parent) {
  if (!RegisterClasses())
    return nullptr;
  RECT client = {};
  GetClientRect(parent, &client);
  HWND page = CreateWindowExW(
      0, kPageWindowClass, L"",
      WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP, 0,
      0, client.right, client.bottom, parent, nullptr,
      GetModuleHandleW(nullptr), nullptr);
  if (!page)
    LOG(ERROR) << "Could not create a page window";
  return page;
}

HWND CreateBrowserWindow(const CefWindowInfo& window_info, HWND* page) {
  *page = nullptr;
  // *page has already been cleared, so it is null on every failure path below.
  if (!RegisterClasses())
    return nullptr;
  // A child style without a parent window is refused before any window is made.
  if ((window_info.style & WS_CHILD) && !window_info.parent_window) {
    LOG(ERROR) << "A child browser window needs a parent window";
    return nullptr;
  }
  const CefRect& bounds = window_info.bounds;
  HWND window = CreateWindowExW(
      window_info.ex_style, kBrowserWindowClass,
      window_info.window_name.ToWString().c_str(), window_info.style, bounds.x,
      bounds.y, bounds.width, bounds.height, window_info.parent_window,
      window_info.menu, GetModuleHandleW(nullptr), nullptr);
  if (!window) {
    LOG(ERROR) << "Could not create a browser window";
    return nullptr;
  }
  *page = CreatePageWindow(window);
  // Without a page the outer window is destroyed, so the caller never gets a browser window that
  // has no page inside.
  if (!*page) {
    DestroyWindow(window);
    return nullptr;
  }
  return window;
}

// A null browser removes the property, so BrowserOf returns null afterwards and the window paints
// only white and shows no context menu.
void SetWindowBrowser(HWND window, BrowserHostImpl* browser) {
  if (browser)
    SetPropW(window, kBrowserProperty, browser);
  else
    RemovePropW(window, kBrowserProperty);
}

}  // namespace cef_internal
