#pragma once

// The renderer process's CefBrowser, and what its frames (FrameImpls: the
// main frame and the sub-frames of its page) do in this process. The main
// frame has the focus unless tests move it. Navigation state comes from the
// browser process; navigation itself cannot be started from the renderer.
// All methods run on the renderer's main thread.

#include <cstdint>
#include <string>
#include <vector>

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
  // replaces it (the old one is detached; drop its sub-frames first).
  CefRefPtr<FrameImpl> UseMainFrame(int64_t frame_id);
  // The main frame or a sub-frame of id `frame_id`, or null.
  CefRefPtr<FrameImpl> FindFrame(int64_t frame_id) const;
  // A new sub-frame of `parent`.
  CefRefPtr<FrameImpl> AddSubFrame(int64_t frame_id,
                                   CefRefPtr<FrameImpl> parent,
                                   const std::string& name);
  // The sub-frames below `frame`, in the order they came (a frame's own
  // sub-frames after it).
  std::vector<CefRefPtr<FrameImpl>> FramesBelow(
      const CefRefPtr<FrameImpl>& frame) const;
  // The frames have gone with their page: detached and forgotten.
  void RemoveFrames(const std::vector<CefRefPtr<FrameImpl>>& frames);

  void SetNavigationState(bool can_go_back, bool can_go_forward) {
    can_go_back_ = can_go_back;
    can_go_forward_ = can_go_forward;
  }
  // Which frame has the focus: kMainFrameFocused (the default), a frame's
  // id, or kNoFrameFocused (GetFocusedFrame then gives null).
  static constexpr int64_t kMainFrameFocused = -1;
  static constexpr int64_t kNoFrameFocused = 0;
  void set_focused_frame(int64_t frame_id) { focused_frame_id_ = frame_id; }
  // The browser is gone: its frames are detached.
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
  CefRefPtr<CefFrame> GetFocusedFrame() override;
  CefRefPtr<CefFrame> GetFrame(int64_t identifier) override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  size_t GetFrameCount() override;
  void GetFrameIdentifiers(std::vector<int64_t>& identifiers) override;
  void GetFrameNames(std::vector<CefString>& names) override;

  // FrameOwner methods:
  CefRefPtr<CefBrowser> FrameBrowser() override { return this; }
  void FrameLoad(int64_t frame_id,
                 const std::string& url,
                 const std::string& referrer) override;
  void FrameExecuteJavaScript(int64_t frame_id,
                              const std::string& code,
                              const std::string& script_url) override;
  void FrameSendProcessMessage(int64_t frame_id,
                               const std::u16string& name,
                               std::shared_ptr<ListData> arguments) override;
  bool FrameIsFocused(int64_t frame_id) override;

 private:
  const int id_;
  bool can_go_back_ = false;
  bool can_go_forward_ = false;
  int64_t focused_frame_id_ = kMainFrameFocused;
  CefRefPtr<FrameImpl> main_frame_;
  std::vector<CefRefPtr<FrameImpl>> sub_frames_;  // in the order they came

  IMPLEMENT_REFCOUNTING(RendererBrowser);
};

}  // namespace cef_internal
