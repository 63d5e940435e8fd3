#pragma once

// A browser (one page and its frames) and, in the browser process, its host.

#include <cstdint>
#include <vector>

#include "include/cef_base.h"
#include "include/cef_frame.h"
#include "include/cef_request_context.h"
#include "include/internal/cef_types_browser.h"
#include "include/internal/cef_window_info_win.h"

class CefBrowserHost;
class CefClient;
class CefDictionaryValue;

typedef HWND CefWindowHandle;

// Usable in both processes. In the renderer process GetHost() answers null
// and the navigation methods ask the browser process.
class CefBrowser : public virtual CefBaseRefCounted {
 public:
  // Browser process only.
  virtual CefRefPtr<CefBrowserHost> GetHost() = 0;

  virtual bool CanGoBack() = 0;
  virtual void GoBack() = 0;
  virtual bool CanGoForward() = 0;
  virtual void GoForward() = 0;
  virtual bool IsLoading() = 0;
  virtual void Reload() = 0;
  virtual void ReloadIgnoreCache() = 0;
  virtual void StopLoad() = 0;

  // Unique in the process, from 1 up; the same in both processes.
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
  virtual bool IsPopup() = 0;
  virtual bool HasDocument() = 0;

  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFocusedFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFrame(int64_t identifier) = 0;
  virtual CefRefPtr<CefFrame> GetFrame(const CefString& name) = 0;
  virtual size_t GetFrameCount() = 0;
  virtual void GetFrameIdentifiers(std::vector<int64_t>& identifiers) = 0;
  virtual void GetFrameNames(std::vector<CefString>& names) = 0;
};

// The browser process's side of a browser: its window, focus and closing.
// Methods must be called on the browser process's UI thread unless stated.
class CefBrowserHost : public virtual CefBaseRefCounted {
 public:
  // Creates a browser in a native window described by |windowInfo| and
  // loads |url|. The browser is created asynchronously on the UI thread
  // (CefLifeSpanHandler::OnAfterCreated tells when); returns false when the
  // creation cannot start. May be called on any thread.
  static bool CreateBrowser(const CefWindowInfo& windowInfo,
                            CefRefPtr<CefClient> client,
                            const CefString& url,
                            const CefBrowserSettings& settings,
                            CefRefPtr<CefDictionaryValue> extra_info,
                            CefRefPtr<CefRequestContext> request_context);

  // The same, at once; UI thread only. Null on failure.
  static CefRefPtr<CefBrowser> CreateBrowserSync(
      const CefWindowInfo& windowInfo,
      CefRefPtr<CefClient> client,
      const CefString& url,
      const CefBrowserSettings& settings,
      CefRefPtr<CefDictionaryValue> extra_info,
      CefRefPtr<CefRequestContext> request_context);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;

  // Asks the browser to close. Without |force_close| the page's unload
  // handlers may keep it open; otherwise CefLifeSpanHandler::DoClose and
  // then the window's destruction and OnBeforeClose follow.
  virtual void CloseBrowser(bool force_close) = 0;

  // Closes the browser unless its page keeps it open. Returns true when the
  // close has finished (or the browser has already closed) and false while
  // it is still going on: then the window's close should be held back.
  virtual bool TryCloseBrowser() = 0;

  virtual void SetFocus(bool focus) = 0;

  // The browser's own native window: the window made from CreateBrowser's
  // window info, or the Views window that holds the browser's view.
  virtual CefWindowHandle GetWindowHandle() = 0;
  // The window of the browser that opened this one, if any.
  virtual CefWindowHandle GetOpenerWindowHandle() = 0;
  // True when the browser is hosted in a CefBrowserView.
  virtual bool HasView() = 0;
  virtual CefRefPtr<CefClient> GetClient() = 0;
  virtual CefRefPtr<CefRequestContext> GetRequestContext() = 0;

  // Tells the browser that its window was resized or moved.
  virtual void WasResized() = 0;
  virtual void NotifyMoveOrResizeStarted() = 0;
};
