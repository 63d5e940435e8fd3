#include "src/common/frame_impl.h"

#include "include/base/cef_logging.h"
#include "include/cef_request.h"
#include "include/cef_task.h"
#include "src/common/process_message_impl.h"

namespace cef_internal {

FrameImpl::FrameImpl(FrameOwner* owner,
                     CefProcessId process,
                     int browser_id,
                     int64_t id,
                     CefRefPtr<FrameImpl> parent,
                     const std::string& name)
    : process_(process),
      browser_id_(browser_id),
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
  const bool in_renderer = process_ == PID_RENDERER;
  if (in_renderer && !CefCurrentlyOn(TID_RENDERER)) {
    NOTREACHED() << "called on invalid thread";
    return;
  }
  // As in CEF: a frame sends to the other process, and a message goes
  // once. Sending takes its arguments away, so a message sent twice (or
  // used again after its send) is no valid message any more.
  DCHECK_EQ(in_renderer ? PID_BROWSER : PID_RENDERER, target_process);
  DCHECK(message && message->IsValid());
  if (!message || !message->IsValid())
    return;
  CefRefPtr<CefBrowser> keep_alive;
  FrameOwner* owner = LockOwner(&keep_alive);
  // The browser process takes the arguments at once, whether or not the
  // frame is still there; a renderer takes them only when it sends, so
  // there a message for a detached frame stays as it was.
  std::u16string name;
  std::shared_ptr<ListData> arguments;
  if (owner || !in_renderer)
    TakeProcessMessage(message, &name, &arguments);
  if (!owner) {
    LOG(WARNING) << "SendProcessMessage sent to detached "
                 << (in_renderer ? "" : (parent_ ? "sub" : "main")) << "frame "
                 << id_ << " will be ignored";
    return;
  }
  owner->FrameSendProcessMessage(id_, name, std::move(arguments));
}

}  // namespace cef_internal
