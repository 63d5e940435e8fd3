#include "src/views/browser_view_impl.h"

#include "include/cef_values.h"
#include "src/browser/native_windows.h"
#include "src/views/window_impl.h"

namespace cef_internal {

BrowserViewImpl::BrowserViewImpl(const BrowserHostImpl::CreateParams& params,
                                 CefRefPtr<CefBrowserViewDelegate> delegate)
    : ViewImpl<CefBrowserView>(delegate.get()),
      params_(params),
      browser_view_delegate_(delegate) {}

BrowserViewImpl::~BrowserViewImpl() {
  if (browser_)
    browser_->ClearView();
  // The delegate and a client not handed on yet are the application's.
  ScopedApplicationCode application_code;
  browser_view_delegate_ = nullptr;
  params_ = BrowserHostImpl::CreateParams();
}

void BrowserViewImpl::AttachToWindow(WindowImpl* window) {
  window_ = window;
  if (page_) {
    const HWND top_level = window->GetWindowHandle();
    // The view moves on, with its browser, into another window.
    SetParent(page_, top_level);
    ShowWindow(page_, SW_SHOWNA);
    if (browser_)
      browser_->SetWindow(top_level);
    return;
  }
  if (browser_ || !valid_)
    return;  // the browser has come and gone already
  // As in CEF, the browser comes inside AddChildView, at once.
  CreateBrowserNow();
}

void BrowserViewImpl::CreateBrowserNow() {
  if (!BrowserCreationAllowed())
    return;
  HWND top_level = window_->GetWindowHandle();
  page_ = CreatePageWindow(top_level);
  if (!page_)
    return;
  params_.view = this;
  browser_ = BrowserHostImpl::Create(params_, top_level, page_);
  // As CEF drops its pending creation parameters: the view holds no
  // reference to the client any more, only the browser does.
  params_ = BrowserHostImpl::CreateParams();
  if (browser_ && browser_view_delegate_)
    browser_view_delegate()->OnBrowserCreated(this, browser_.get());
}

void BrowserViewImpl::DetachFromWindow() {
  window_ = nullptr;
  if (page_ && IsWindow(page_)) {
    // Parked until the view joins a window again.
    ShowWindow(page_, SW_HIDE);
    SetParent(page_, HWND_MESSAGE);
    if (browser_)
      browser_->SetWindow(nullptr);
  }
}

void BrowserViewImpl::Detach() {
  valid_ = false;
  window_ = nullptr;
  if (browser_)
    browser_->SetWindow(nullptr);
}

void BrowserViewImpl::OnBrowserDestroyed() {
  // The delegate heard of it from the browser already, before OnBeforeClose
  // as in CEF; this only lets the browser go.
  browser_ = nullptr;
  page_ = nullptr;
  valid_ = false;
}

CefRefPtr<CefWindow> BrowserViewImpl::GetWindow() {
  CheckObjectCall();
  if (!valid_ || !window_ || window_->destroyed())
    return nullptr;
  return window_;
}

CefRefPtr<CefView> BrowserViewImpl::GetParentView() {
  CheckObjectCall();
  return GetWindow().get();
}

void BrowserViewImpl::RequestFocus() {
  CheckObjectCall();
  if (window_ && page_)
    window_->FocusChild(page_);
}

CefRefPtr<CefBrowser> BrowserViewImpl::GetBrowser() {
  CheckObjectCall();
  if (!valid_)
    return nullptr;
  return browser_.get();
}

}  // namespace cef_internal

// Public functions -----------------------------------------------------------

CefRefPtr<CefBrowserView> CefBrowserView::CreateBrowserView(
    CefRefPtr<CefClient> client,
    const CefString& url,
    const CefBrowserSettings& settings,
    CefRefPtr<CefDictionaryValue> extra_info,
    CefRefPtr<CefRequestContext> request_context,
    CefRefPtr<CefBrowserViewDelegate> delegate) {
  return new cef_internal::BrowserViewImpl(
      cef_internal::BrowserHostImpl::CreateParams::FromEmbedder(
          client, url, settings, request_context),
      delegate);
}

CefRefPtr<CefBrowserView> CefBrowserView::GetForBrowser(
    CefRefPtr<CefBrowser> browser) {
  cef_internal::CheckObjectCall();
  if (!browser)
    return nullptr;
  // Every browser of the browser process is the stand-in's.
  auto* impl = static_cast<cef_internal::BrowserHostImpl*>(browser.get());
  return impl->view();
}
