#include "src/renderer/renderer_browser.h"

#include "include/base/cef_logging.h"
#include "include/cef_process_message.h"
#include "src/renderer/renderer.h"

namespace cef_internal {

RendererBrowser::~RendererBrowser() {
  Detach();
}

void RendererBrowser::FrameLoad(const std::string& url,
                                const std::string& referrer) {
  LOG(WARNING) << "Loading from a frame is not supported in the renderer "
                  "process of this CEF stand-in; ignored";
}

void RendererBrowser::FrameExecuteJavaScript(int64_t frame_id,
                                             const std::string& code,
                                             const std::string& script_url) {
  if (Renderer* renderer = Renderer::Current())
    renderer->ExecuteJavaScript(id_, frame_id, code, script_url);
}

void RendererBrowser::FrameSendProcessMessage(
    int64_t frame_id,
    CefProcessId target_process,
    CefRefPtr<CefProcessMessage> message) {
  if (target_process != PID_BROWSER) {
    LOG(ERROR) << "A renderer frame sends process messages to the browser "
                  "process only; message dropped";
    return;
  }
  Renderer* renderer = Renderer::Current();
  if (!renderer) {
    LOG(WARNING) << "Process message from a frame that is gone; dropped";
    return;
  }
  renderer->SendToBrowser(id_, frame_id, message);
}

CefRefPtr<FrameImpl> RendererBrowser::UseMainFrame(int64_t frame_id) {
  if (main_frame_ && main_frame_->id() == frame_id)
    return main_frame_;
  if (main_frame_)
    main_frame_->Detach();
  main_frame_ = new FrameImpl(this, id_, frame_id);
  return main_frame_;
}

void RendererBrowser::Detach() {
  if (main_frame_)
    main_frame_->Detach();
  main_frame_ = nullptr;
}

void RendererBrowser::GoBack() {
  LOG(WARNING) << "CefBrowser::GoBack is not supported in the renderer "
                  "process of this CEF stand-in; ignored";
}

void RendererBrowser::GoForward() {
  LOG(WARNING) << "CefBrowser::GoForward is not supported in the renderer "
                  "process of this CEF stand-in; ignored";
}

void RendererBrowser::Reload() {
  LOG(WARNING) << "CefBrowser::Reload is not supported in the renderer "
                  "process of this CEF stand-in; ignored";
}

void RendererBrowser::ReloadIgnoreCache() {
  Reload();
}

CefRefPtr<CefFrame> RendererBrowser::GetFrame(int64_t identifier) {
  if (main_frame_ && main_frame_->GetIdentifier() == identifier)
    return main_frame_;
  return nullptr;
}

CefRefPtr<CefFrame> RendererBrowser::GetFrame(const CefString& name) {
  return name.empty() ? main_frame_ : nullptr;
}

void RendererBrowser::GetFrameIdentifiers(std::vector<int64_t>& identifiers) {
  if (main_frame_)
    identifiers.push_back(main_frame_->GetIdentifier());
}

void RendererBrowser::GetFrameNames(std::vector<CefString>& names) {
  if (main_frame_)
    names.push_back(CefString());
}

}  // namespace cef_internal
