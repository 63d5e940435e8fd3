#pragma once

// A view that holds a browser: the browser's page window, created with the
// browser when the view is added to a window. UI thread.

#include <windows.h>

#include "include/views/cef_browser_view.h"
#include "src/browser/browser_host_impl.h"
#include "src/common/shutdown_checker.h"
#include "src/views/view_impl.h"

namespace cef_internal {

class WindowImpl;

class BrowserViewImpl : public ViewImpl<CefBrowserView> {
 public:
  BrowserViewImpl(const BrowserHostImpl::CreateParams& params,
                  CefRefPtr<CefBrowserViewDelegate> delegate);
  ~BrowserViewImpl() override;

  // The delegate, for a call to it (CheckHandlerCall).
  CefRefPtr<CefBrowserViewDelegate> browser_view_delegate() const {
    if (browser_view_delegate_)
      CheckHandlerCall();
    return browser_view_delegate_;
  }
  HWND page() const { return page_; }

  // The view joins |window|: the first time, its page window and browser
  // are created; later, the page window moves into the new window.
  void AttachToWindow(WindowImpl* window);
  // The view left its window (the window keeps no page window of it).
  void DetachFromWindow();
  // The view's window is being torn down. As CEF's browser view does
  // (CefBrowserViewImpl::Detach) before its browser is destroyed, the view
  // lets go of its Views object: from now on it is invalid, with no id, no
  // window and no browser, and its browser has no window handle. So the
  // browser's close (the view delegate's OnBrowserDestroyed, the client's
  // OnBeforeClose) finds neither.
  void Detach();
  // The browser for the view has been made (called by the browser, before
  // it tells its client).
  void BrowserCreated(CefRefPtr<BrowserHostImpl> browser) {
    browser_ = browser;
  }
  // The browser has closed (called by the browser, after it told the
  // view's delegate and its client).
  void OnBrowserDestroyed();

  // ViewImpl methods:
  HWND NativeHandle() override { return page_; }
  bool IsTopLevel() override { return false; }

  // CefView methods:
  CefRefPtr<CefBrowserView> AsBrowserView() override {
    CheckObjectCall();
    return this;
  }
  CefRefPtr<CefPanel> AsPanel() override {
    CheckObjectCall();
    return nullptr;
  }
  CefString GetTypeString() override {
    CheckObjectCall();
    return "BrowserView";
  }
  bool IsAttached() override {
    CheckObjectCall();
    return window_ != nullptr;
  }
  CefRefPtr<CefWindow> GetWindow() override;
  CefRefPtr<CefView> GetParentView() override;
  void RequestFocus() override;

  // CefBrowserView methods:
  CefRefPtr<CefBrowser> GetBrowser() override;
  void SetPreferAccelerators(bool prefer_accelerators) override {
    CheckObjectCall();
  }

 private:
  // Makes the page window and the browser in the view's window.
  void CreateBrowserNow();

  // What the browser is made from; empty once it is made.
  BrowserHostImpl::CreateParams params_;
  CefRefPtr<CefBrowserViewDelegate> browser_view_delegate_;
  WindowImpl* window_ = nullptr;  // the window that holds the view
  HWND page_ = nullptr;
  CefRefPtr<BrowserHostImpl> browser_;  // null until created, and once gone

  IMPLEMENT_CEF_OBJECT_REFCOUNTING(BrowserViewImpl);
};

}  // namespace cef_internal
