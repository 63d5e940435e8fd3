#include "src/renderer/renderer_browser.h"

#include "include/base/cef_logging.h"
#include "include/cef_process_message.h"
#include "src/renderer/renderer.h"

namespace cef_internal {

RendererFrame::RendererFrame(CefRefPtr<RendererBrowser> browser, int64_t id)
    : browser_(browser), browser_id_(browser->GetIdentifier()), id_(id) {}

void RendererFrame::Detach() {
  browser_ = nullptr;
  context_ = nullptr;
}

void RendererFrame::LoadRequest(CefRefPtr<CefRequest> request) {
  LOG(WARNING) << "CefFrame::LoadRequest is not supported in the renderer "
                  "process of this CEF stand-in; ignored";
}

void RendererFrame::LoadURL(const CefString& url) {
  LOG(WARNING) << "CefFrame::LoadURL is not supported in the renderer "
                  "process of this CEF stand-in; ignored";
}

void RendererFrame::ExecuteJavaScript(const CefString& code,
                                      const CefString& script_url,
                                      int start_line) {
  Renderer* renderer = Renderer::Current();
  if (!browser_ || !renderer)
    return;
  renderer->ExecuteJavaScript(browser_id_, id_, code.ToString(),
                              script_url.ToString());
}

CefRefPtr<CefBrowser> RendererFrame::GetBrowser() {
  return browser_;
}

void RendererFrame::SendProcessMessage(CefProcessId target_process,
                                       CefRefPtr<CefProcessMessage> message) {
  if (target_process != PID_BROWSER) {
    LOG(ERROR) << "A renderer frame sends process messages to the browser "
                  "process only; message dropped";
    return;
  }
  Renderer* renderer = Renderer::Current();
  if (!browser_ || !renderer) {
    LOG(WARNING) << "Process message from a frame that is gone; dropped";
    return;
  }
  renderer->SendToBrowser(browser_id_, id_, message);
}

CefRefPtr<RendererFrame> RendererBrowser::UseMainFrame(int64_t frame_id) {
  if (main_frame_ && main_frame_->GetIdentifier() == frame_id)
    return main_frame_;
  if (main_frame_)
    main_frame_->Detach();
  main_frame_ = new RendererFrame(this, frame_id);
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
