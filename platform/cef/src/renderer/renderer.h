#pragma once

// The renderer process's model of its browsers: it makes the renderer-side
// browser and frame objects (main frames and the sub-frames of their pages),
// a fresh V8 context for every page load in a frame, tells its observers of
// the scripts that reach each frame (no JavaScript runs, and nothing of a
// script is kept: a renderer lives as long as the host), and calls the
// application's CefRenderProcessHandler. It is driven by the browser process
// over the renderer pipe (renderer_process.cc) or, in tests, by the test
// controls. All methods run on the renderer's main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_render_process_handler.h"
#include "src/common/frame_impl.h"
#include "src/common/renderer_wire.h"
#include "src/common/values_impl.h"

namespace cef_internal {

class RendererBrowser;

// Sees what happens in a renderer (test page scripts, test controls).
class RendererObserver {
 public:
  virtual ~RendererObserver() = default;
  virtual void OnWebKitInitialized() {}
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) {}
  virtual void OnScriptExecuted(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                const std::string& code,
                                const std::string& script_url) {}
  // After the handler saw the message; `message` is a copy.
  virtual void OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                        CefRefPtr<CefFrame> frame,
                                        CefRefPtr<CefProcessMessage> message,
                                        bool handled) {}
  virtual void OnProcessMessageSent(int browser_id,
                                    int64_t frame_id,
                                    const std::u16string& name,
                                    const ListData& arguments) {}
};

class Renderer {
 public:
  // Carries a message of a renderer frame to the browser process.
  using BrowserSink = std::function<void(int browser_id,
                                         int64_t frame_id,
                                         const std::u16string& name,
                                         std::shared_ptr<ListData> arguments)>;

  // Carries a page's new iframe to the browser process, which loads it.
  using FrameRequestSink = std::function<
      void(int browser_id, int64_t frame_id, const std::string& url)>;

  // `app` may be null (no handler then). One renderer at a time per
  // process: it becomes Current() until destroyed.
  Renderer(CefRefPtr<CefApp> app, BrowserSink sink);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The renderer of this process, or null.
  static Renderer* Current();

  void AddObserver(RendererObserver* observer);
  void RemoveObserver(RendererObserver* observer);

  // What the browser process reports (see renderer_link.h).
  void WebKitInitialized();
  void BrowserCreated(int browser_id);
  void ContextCreated(int browser_id, int64_t frame_id, const std::string& url);
  // The frame's document stays, at a new address (same-document
  // navigation): no context goes or comes.
  void NavigatedInDocument(int browser_id,
                           int64_t frame_id,
                           const std::string& url);
  void SubFrameCommitted(int browser_id,
                         int64_t frame_id,
                         int64_t parent_frame_id,
                         const std::string& url,
                         const std::string& name);
  void ExecuteJavaScript(int browser_id,
                         int64_t frame_id,
                         const std::string& code,
                         const std::string& script_url);
  void NavigationStateChanged(int browser_id,
                              bool can_go_back,
                              bool can_go_forward);
  void BrowserDestroyed(int browser_id);
  // Returns what the handler's OnProcessMessageReceived returned (false
  // when the message was dropped).
  bool ProcessMessageReceived(int browser_id,
                              int64_t frame_id,
                              CefRefPtr<CefProcessMessage> message);
  // A tool makes an isolated world in the frame's current page (a
  // DevTools or extension script world): a context of its own, made and
  // released with the page's, which is not the frame's GetV8Context. CEF
  // calls OnContextCreated for it as for the page's own. Null when the
  // frame has no page.
  CefRefPtr<CefV8Context> CreateIsolatedWorld(int browser_id,
                                              int64_t frame_id);
  // A frame from the browser process; bad ones are dropped with a log line.
  void HandleWireFrame(const WireFrame& frame);
  // Ends every browser (process end): contexts released, browsers
  // destroyed, in order.
  void DestroyAllBrowsers();

  CefRefPtr<CefBrowser> GetBrowser(int browser_id);
  std::vector<CefRefPtr<CefBrowser>> GetBrowsers();

  // From the renderer's frames: sends a message, taken out of the one the
  // page's code sent, to the browser process.
  void SendToBrowser(int browser_id,
                     int64_t frame_id,
                     const std::u16string& name,
                     std::shared_ptr<ListData> arguments);
  // The page of frame `frame_id` adds an iframe that loads `url`: the
  // browser process hears of it (through the sink) and loads it.
  void PageAddsFrame(int browser_id, int64_t frame_id, const std::string& url);
  void set_frame_request_sink(FrameRequestSink sink) {
    frame_request_sink_ = std::move(sink);
  }
  // The page of frame `frame_id` pushes `url` (relative to the page) as its
  // address, or replaces its address with it, as history.pushState and
  // replaceState do: the document and its context stay, the frame's
  // address changes at once, and the browser process hears of it (through
  // the sink). An address of another origin changes nothing (the page
  // would get a SecurityError).
  using SameDocumentSink = std::function<void(int browser_id,
                                              int64_t frame_id,
                                              const std::string& url,
                                              bool replace)>;
  void PageNavigatesInDocument(int browser_id,
                               int64_t frame_id,
                               const std::string& url,
                               bool replace);
  void set_same_document_sink(SameDocumentSink sink) {
    same_document_sink_ = std::move(sink);
  }

 private:
  RendererBrowser* FindBrowser(int browser_id);
  // The frame of a browser this renderer knows; null otherwise.
  CefRefPtr<FrameImpl> FindFrame(int browser_id, int64_t frame_id);
  // The page of `frame` goes: the contexts of the frames below it are
  // released, those frames go, and then its own context is released.
  void ReleasePage(RendererBrowser* browser, CefRefPtr<FrameImpl> frame);
  void ReleaseFrameContext(RendererBrowser* browser,
                           CefRefPtr<FrameImpl> frame);
  // A fresh context for `frame`'s new page at `url` (OnContextCreated).
  void CreatePage(RendererBrowser* browser,
                  CefRefPtr<FrameImpl> frame,
                  const std::string& url);
  // Tells the handler (inside `context`) and then the observers of a new
  // context of `frame`'s: its page's or an isolated world's.
  void AnnounceContext(RendererBrowser* browser,
                       CefRefPtr<FrameImpl> frame,
                       CefRefPtr<CefV8Context> context);

  CefRefPtr<CefApp> app_;
  CefRefPtr<CefRenderProcessHandler> handler_;
  BrowserSink sink_;
  FrameRequestSink frame_request_sink_;
  SameDocumentSink same_document_sink_;
  std::map<int, CefRefPtr<RendererBrowser>> browsers_;
  std::vector<int> browser_order_;
  std::vector<RendererObserver*> observers_;
  // The isolated worlds of each frame's current page, by browser and frame.
  std::map<std::pair<int, int64_t>, std::vector<CefRefPtr<CefV8Context>>>
      isolated_worlds_;
};

}  // namespace cef_internal
