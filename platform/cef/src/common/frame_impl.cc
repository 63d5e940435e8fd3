#include "src/common/frame_impl.h"

#include "include/base/cef_logging.h"
#include "include/cef_request.h"

namespace cef_internal {

FrameImpl::FrameImpl(FrameOwner* owner,
                     int browser_id,
                     int64_t id,
                     CefRefPtr<FrameImpl> parent,
                     const std::string& name)
    : browser_id_(browser_id),
      id_(id),
      parent_(parent),
      name_(name),
      owner_(owner) {}

void FrameImpl::Detach() {
  CefRefPtr<CefV8Context> context;
  {
    std::lock_guard<std::mutex> guard(lock_);
    owner_ = nullptr;
    context.swap(context_);
  }
  // The context goes outside the lock: its release may call back.
}

void FrameImpl::SetURL(const std::string& url) {
  std::lock_guard<std::mutex> guard(lock_);
  url_ = url;
}

CefRefPtr<CefV8Context> FrameImpl::context() {
  std::lock_guard<std::mutex> guard(lock_);
  return context_;
}

void FrameImpl::set_context(CefRefPtr<CefV8Context> context) {
  std::lock_guard<std::mutex> guard(lock_);
  context_ = context;
}

FrameOwner* FrameImpl::LockOwner(CefRefPtr<CefBrowser>* keep_alive) {
  std::lock_guard<std::mutex> guard(lock_);
  if (owner_)
    *keep_alive = owner_->FrameBrowser();
  return owner_;
}

bool FrameImpl::IsValid() {
  CheckObjectCall();
  std::lock_guard<std::mutex> guard(lock_);
  return owner_ != nullptr;
}

void FrameImpl::LoadRequest(CefRefPtr<CefRequest> request) {
  CheckObjectCall();
  CefRefPtr<CefBrowser> keep_alive;
  FrameOwner* owner = LockOwner(&keep_alive);
  if (request && owner) {
    owner->FrameLoad(id_, request->GetURL().ToString(),
                     request->GetReferrerURL().ToString());
  }
}

void FrameImpl::LoadURL(const CefString& url) {
  CheckObjectCall();
  CefRefPtr<CefBrowser> keep_alive;
  if (FrameOwner* owner = LockOwner(&keep_alive))
    owner->FrameLoad(id_, url.ToString(), std::string());
}

void FrameImpl::ExecuteJavaScript(const CefString& code,
                                  const CefString& script_url,
                                  int start_line) {
  CheckObjectCall();
  CefRefPtr<CefBrowser> keep_alive;
  if (FrameOwner* owner = LockOwner(&keep_alive))
    owner->FrameExecuteJavaScript(id_, code.ToString(), script_url.ToString());
}

bool FrameImpl::IsFocused() {
  CheckObjectCall();
  CefRefPtr<CefBrowser> keep_alive;
  FrameOwner* owner = LockOwner(&keep_alive);
  return owner && owner->FrameIsFocused(id_);
}

CefString FrameImpl::GetURL() {
  CheckObjectCall();
  std::lock_guard<std::mutex> guard(lock_);
  return url_;
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() {
  CheckObjectCall();
  CefRefPtr<CefBrowser> browser;
  LockOwner(&browser);
  return browser;
}

void FrameImpl::SendProcessMessage(CefProcessId target_process,
                                   CefRefPtr<CefProcessMessage> message) {
  CheckObjectCall();
  CefRefPtr<CefBrowser> keep_alive;
  FrameOwner* owner = LockOwner(&keep_alive);
  if (!owner) {
    LOG(WARNING) << "Process message from a frame that is gone; dropped";
    return;
  }
  if (message)
    owner->FrameSendProcessMessage(id_, target_process, message);
}

}  // namespace cef_internal
