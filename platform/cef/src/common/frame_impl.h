#pragma once

// The stand-in's CefFrame, in the browser process and in the renderer
// process alike. Every browser has a main frame, without name and parent;
// a page may add sub-frames (iframes), each with its parent and a unique
// name made from its place among its parent's frames, as Chromium names an
// iframe that has no name of its own. What a frame does beyond that (loading,
// running script, sending process messages, knowing whether it has the focus)
// depends on the process it lives in: its browser does it, as the frame's
// FrameOwner. A frame may be used on any thread; its browser detaches it when
// the frame, its parent's page or the browser goes.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"
#include "src/common/shutdown_checker.h"
#include "src/common/values_impl.h"

namespace cef_internal {

// What a frame's browser does for it. Each call comes from a frame that is
// still attached, with the owner kept alive through the call.
class FrameOwner {
 public:
  // The browser as CEF hands it out (the owner itself).
  virtual CefRefPtr<CefBrowser> FrameBrowser() = 0;
  virtual void FrameLoad(int64_t frame_id,
                         const std::string& url,
                         const std::string& referrer) = 0;
  virtual void FrameExecuteJavaScript(int64_t frame_id,
                                      const std::string& code,
                                      const std::string& script_url) = 0;
  // A process message for the other process, already taken out of the
  // message the application sent.
  virtual void FrameSendProcessMessage(
      int64_t frame_id,
      const std::u16string& name,
      std::shared_ptr<ListData> arguments) = 0;
  virtual bool FrameIsFocused(int64_t frame_id) = 0;

 protected:
  ~FrameOwner() = default;
};

class FrameImpl : public CefFrame {
 public:
  // A main frame when |parent| is null, otherwise a sub-frame of |parent|
  // named |name|. |process| is the process the frame lives in (PID_BROWSER
  // or PID_RENDERER): its messages go to the other one.
  FrameImpl(FrameOwner* owner,
            CefProcessId process,
            int browser_id,
            int64_t id,
            CefRefPtr<FrameImpl> parent = nullptr,
            const std::string& name = std::string());
  FrameImpl(const FrameImpl&) = delete;
  FrameImpl& operator=(const FrameImpl&) = delete;

  int browser_id() const { return browser_id_; }
  int64_t id() const { return id_; }
  // Null for a main frame.
  CefRefPtr<FrameImpl> parent() const { return parent_; }
  const std::string& name() const { return name_; }
  // The frame is gone (replaced, or its browser destroyed): it becomes
  // invalid, reaches its browser no more and lets go of its context.
  void Detach();
  void SetURL(const std::string& url);
  // Renderer process: the V8 context of the frame's current page.
  CefRefPtr<CefV8Context> context();
  void set_context(CefRefPtr<CefV8Context> context);

  // CefFrame methods:
  bool IsValid() override;
  void Undo() override { CheckObjectCall(); }
  void Redo() override { CheckObjectCall(); }
  void Cut() override { CheckObjectCall(); }
  void Copy() override { CheckObjectCall(); }
  void Paste() override { CheckObjectCall(); }
  void Delete() override { CheckObjectCall(); }
  void SelectAll() override { CheckObjectCall(); }
  void LoadRequest(CefRefPtr<CefRequest> request) override;
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code,
                         const CefString& script_url,
                         int start_line) override;
  bool IsMain() override {
    CheckObjectCall();
    return !parent_;
  }
  bool IsFocused() override;
  CefString GetName() override {
    CheckObjectCall();
    return name_;
  }
  int64_t GetIdentifier() override {
    CheckObjectCall();
    return id_;
  }
  CefRefPtr<CefFrame> GetParent() override {
    CheckObjectCall();
    return parent_.get();
  }
  CefString GetURL() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefV8Context> GetV8Context() override {
    CheckObjectCall();
    return context();
  }
  void SendProcessMessage(CefProcessId target_process,
                          CefRefPtr<CefProcessMessage> message) override;

 private:
  // The owner, and a reference that keeps it alive while it is used; both
  // null once detached.
  FrameOwner* LockOwner(CefRefPtr<CefBrowser>* keep_alive);

  const CefProcessId process_;
  const int browser_id_;
  const int64_t id_;
  const CefRefPtr<FrameImpl> parent_;
  const std::string name_;
  std::mutex lock_;
  FrameOwner* owner_;  // null once detached
  std::string url_;
  CefRefPtr<CefV8Context> context_;

  IMPLEMENT_CEF_OBJECT_REFCOUNTING(FrameImpl);
};

}  // namespace cef_internal
