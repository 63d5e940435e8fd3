#pragma once

// The renderer process's CefBrowser and CefFrame. The stand-in's pages have
// one frame, the main frame, which is also the focused one. Navigation
// state comes from the browser process; navigation itself cannot be started
// from the renderer. All methods run on the renderer's main thread.

#include <cstdint>
#include <string>

#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_v8.h"

namespace cef_internal {

class RendererBrowser;

class RendererFrame : public CefFrame {
 public:
  RendererFrame(CefRefPtr<RendererBrowser> browser, int64_t id);
  RendererFrame(const RendererFrame&) = delete;
  RendererFrame& operator=(const RendererFrame&) = delete;

  int browser_id() const { return browser_id_; }
  int64_t id() const { return id_; }
  void set_url(const std::string& url) { url_ = url; }
  const std::string& url() const { return url_; }
  CefRefPtr<CefV8Context> context() const { return context_; }
  void set_context(CefRefPtr<CefV8Context> context) { context_ = context; }
  // The frame is gone (replaced, or its browser destroyed).
  void Detach();

  // CefFrame methods:
  bool IsValid() override { return browser_ != nullptr; }
  void Undo() override {}
  void Redo() override {}
  void Cut() override {}
  void Copy() override {}
  void Paste() override {}
  void Delete() override {}
  void SelectAll() override {}
  void LoadRequest(CefRefPtr<CefRequest> request) override;
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code,
                         const CefString& script_url,
                         int start_line) override;
  bool IsMain() override { return true; }
  bool IsFocused() override { return true; }
  CefString GetName() override { return CefString(); }
  int64_t GetIdentifier() override { return browser_ ? id_ : -1; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override { return url_; }
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefV8Context> GetV8Context() override { return context_; }
  void SendProcessMessage(CefProcessId target_process,
                          CefRefPtr<CefProcessMessage> message) override;

 private:
  CefRefPtr<RendererBrowser> browser_;  // null once detached
  const int browser_id_;
  const int64_t id_;
  std::string url_;
  CefRefPtr<CefV8Context> context_;

  IMPLEMENT_REFCOUNTING(RendererFrame);
};

class RendererBrowser : public CefBrowser {
 public:
  explicit RendererBrowser(int id) : id_(id) {}
  RendererBrowser(const RendererBrowser&) = delete;
  RendererBrowser& operator=(const RendererBrowser&) = delete;

  CefRefPtr<RendererFrame> main_frame() const { return main_frame_; }
  // The main frame of id `frame_id`: the current one, or a new one that
  // replaces it (the old one is detached).
  CefRefPtr<RendererFrame> UseMainFrame(int64_t frame_id);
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

 private:
  const int id_;
  bool can_go_back_ = false;
  bool can_go_forward_ = false;
  bool frame_focused_ = true;
  CefRefPtr<RendererFrame> main_frame_;

  IMPLEMENT_REFCOUNTING(RendererBrowser);
};

}  // namespace cef_internal
