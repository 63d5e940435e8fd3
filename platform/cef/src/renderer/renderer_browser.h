#pragma once

// The renderer process's CefBrowser, and what its frame (a FrameImpl, the
// main and focused one) does in this process. Navigation state comes from
// the browser process; navigation itself cannot be started from the
// renderer. All methods run on the renderer's main thread.

#include <cstdint>
#include <string>

#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_v8.h"
#include "src/common/frame_impl.h"

namespace cef_internal {

class RendererBrowser : public CefBrowser, public FrameOwner {
 public:
  explicit RendererBrowser(int id) : id_(id) {}
  ~RendererBrowser() override;
  RendererBrowser(const RendererBrowser&) = delete;
  RendererBrowser& operator=(const RendererBrowser&) = delete;

  CefRefPtr<FrameImpl> main_frame() const { return main_frame_; }
  // The main frame of id `frame_id`: the current one, or a new one that
  // replaces it (the old one is detached).
  CefRefPtr<FrameImpl> UseMainFrame(int64_t frame_id);
  void SetNavigationState(bool can_go_back, bool can_go_forward) {
    can_go_back_ = can_go_back;
    can_go_forward_ = can_go_forward;
  }
  // Whether the main frame is the focused one (tests can take the focus
  // away: GetFocusedFrame then gives null).
  void set_frame_focused(bool focused) { frame_focused_ = focused; }
  // The browser is gone: its frame is detached.
  void Detach();

  // CefBrowser methods:
  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  bool CanGoBack() override { return can_go_back_; }
  void GoBack() override;
  bool CanGoForward() override { return can_go_forward_; }
  void GoForward() override;
  bool IsLoading() override { return false; }
  void Reload() override;
  void ReloadIgnoreCache() override;
  void StopLoad() override {}
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override {
    return that && that->GetIdentifier() == id_;
  }
  bool IsPopup() override { return false; }
  bool HasDocument() override {
    return main_frame_ && main_frame_->context() != nullptr;
  }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_; }
  CefRefPtr<CefFrame> GetFocusedFrame() override {
    return frame_focused_ ? main_frame_ : nullptr;
  }
  CefRefPtr<CefFrame> GetFrame(int64_t identifier) override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  size_t GetFrameCount() override { return main_frame_ ? 1 : 0; }
  void GetFrameIdentifiers(std::vector<int64_t>& identifiers) override;
  void GetFrameNames(std::vector<CefString>& names) override;

  // FrameOwner methods:
  CefRefPtr<CefBrowser> FrameBrowser() override { return this; }
  void FrameLoad(const std::string& url, const std::string& referrer) override;
  void FrameExecuteJavaScript(int64_t frame_id,
                              const std::string& code,
                              const std::string& script_url) override;
  void FrameSendProcessMessage(int64_t frame_id,
                               CefProcessId target_process,
                               CefRefPtr<CefProcessMessage> message) override;

 private:
  const int id_;
  bool can_go_back_ = false;
  bool can_go_forward_ = false;
  bool frame_focused_ = true;
  CefRefPtr<FrameImpl> main_frame_;

  IMPLEMENT_REFCOUNTING(RendererBrowser);
};

}  // namespace cef_internal
