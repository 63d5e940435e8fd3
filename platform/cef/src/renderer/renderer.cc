/*
 * Keeps the renderer process's browsers and frames in step with what the browser process reports,
 * and hands each event to the application's render process handler first and then to the
 * registered observers. Wire frames enter through HandleWireFrame, which calls one method per
 * kind. A page load first releases the old page's contexts and then creates and announces a fresh
 * one. In that release, deeper sub-frames go before shallower ones, and in each frame the isolated
 * worlds go before the page's own context. browsers_ and browser_order_ change together, in
 * BrowserCreated and BrowserDestroyed only. Traffic toward the browser process leaves through
 * SendToBrowser and the two optional sinks.
 */
#include "src/renderer/renderer.h"

#include <algorithm>

#include "include/base/cef_logging.h"
#include "src/browser/relative_url.h"
#include "src/common/process_message_impl.h"
#include "src/common/url_util.h"
#include "src/renderer/renderer_browser.h"
#include "src/renderer/v8_impl.h"

namespace cef_internal {
namespace {

// The renderer of this process: set by Renderer's constructor, cleared by
// its destructor, both on the renderer's main thread.
Renderer* g_renderer = nullptr;

}  // namespace

Renderer::Renderer(CefRefPtr<CefApp> app, BrowserSink sink)
    : app_(app), sink_(std::move(sink)) {
  // A second live Renderer would overwrite g_renderer; debug builds stop here instead.
  DCHECK(!g_renderer);
  // With no app, handler_ stays null and every handler call below is skipped.
  if (app_)
    handler_ = app_->GetRenderProcessHandler();
  g_renderer = this;
}

Renderer::~Renderer() {
  // Browsers are ended while this renderer is still Current(), so code that reaches the renderer
  // during the release still finds it.
  DestroyAllBrowsers();
  // The global is cleared only if it points here, so it never wipes another renderer's entry.
  if (g_renderer == this)
    g_renderer = nullptr;
}

// static
Renderer* Renderer::Current() {
  return g_renderer;
}

void Renderer::AddObserver(RendererObserver* observer) {
  observers_.push_back(observer);
}

void Renderer::RemoveObserver(RendererObserver* observer) {
  // Erase-remove drops every copy of the pointer, so an observer added twice goes with one call;
  // observers are never deleted here.
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer),
                   observers_.end());
}

void Renderer::WebKitInitialized() {
  if (handler_)
    handler_->OnWebKitInitialized();
  for (auto* observer : observers_)
    observer->OnWebKitInitialized();
}

void Renderer::BrowserCreated(int browser_id) {
  // A duplicate id leaves the existing browser and its frames untouched.
  if (browsers_.count(browser_id)) {
    LOG(ERROR) << "Renderer: browser " << browser_id
               << " was already created; ignored";
    return;
  }
  // The browser starts with no frames; its main frame appears on the first ContextCreated for it.
  CefRefPtr<RendererBrowser> browser = new RendererBrowser(browser_id);
  browsers_[browser_id] = browser;
  browser_order_.push_back(browser_id);
  if (handler_)
    handler_->OnBrowserCreated(browser.get(), nullptr);
}

void Renderer::ReleaseFrameContext(RendererBrowser* browser,
                                   CefRefPtr<FrameImpl> frame) {
  // A frame without a context has no page to release, and CreateIsolatedWorld never gives such a
  // frame worlds.
  CefRefPtr<CefV8Context> context = frame->context();
  if (!context)
    return;
  // The tools' worlds go with the page, before its own.
  std::vector<CefRefPtr<CefV8Context>> contexts;
  // The worlds are moved out and their map entry erased, so a reloaded page starts with none.
  auto worlds = isolated_worlds_.find({frame->browser_id(), frame->id()});
  if (worlds != isolated_worlds_.end()) {
    contexts = std::move(worlds->second);
    isolated_worlds_.erase(worlds);
  }
  // The page's own context goes last: for a frame with worlds A then B, the handler sees A, B and
  // then the page.
  contexts.push_back(context);
  for (const auto& released : contexts) {
    if (handler_) {
      // The handler runs inside the released context, matching AnnounceContext; without a handler
      // there is no Enter, but the context is still released.
      released->Enter();
      handler_->OnContextReleased(browser, frame.get(), released);
      released->Exit();
    }
    ReleaseV8Context(released);
  }
  // Cleared last, so HasDocument and CreateIsolatedWorld see no page from here on.
  frame->set_context(nullptr);
}

CefRefPtr<CefV8Context> Renderer::CreateIsolatedWorld(int browser_id,
                                                      int64_t frame_id) {
  RendererBrowser* browser = FindBrowser(browser_id);
  CefRefPtr<FrameImpl> frame = browser ? browser->FindFrame(frame_id) : nullptr;
  // A world needs a current page to be released with, so frames without one are refused.
  if (!frame || !frame->context()) {
    LOG(ERROR) << "Renderer: an isolated world for frame " << frame_id
               << " of browser " << browser_id << ", which has no page; "
               << "ignored";
    return nullptr;
  }
  CefRefPtr<CefV8Context> context = CreateV8Context(browser, frame.get());
  // Appended, so ReleaseFrameContext releases worlds in the order they were made.
  isolated_worlds_[{browser_id, frame_id}].push_back(context);
  AnnounceContext(browser, frame, context);
  return context;
}

void Renderer::ReleasePage(RendererBrowser* browser,
                           CefRefPtr<FrameImpl> frame) {
  if (!frame)
    return;
  // Collected before any frame is removed, since FramesBelow finds descendants by walking parent
  // links among the current sub-frames.
  const std::vector<CefRefPtr<FrameImpl>> below = browser->FramesBelow(frame);
  // The innermost frames first.
  for (auto it = below.rbegin(); it != below.rend(); ++it)
    ReleaseFrameContext(browser, *it);
  // The sub-frames are detached and forgotten but `frame` stays, so the caller can reuse it for
  // the next page.
  browser->RemoveFrames(below);
  ReleaseFrameContext(browser, frame);
}

void Renderer::CreatePage(RendererBrowser* browser,
                          CefRefPtr<FrameImpl> frame,
                          const std::string& url) {
  // The address is set before the context is made, so the handler and observers see the new URL.
  frame->SetURL(url);
  CefRefPtr<CefV8Context> context = CreateV8Context(browser, frame.get());
  frame->set_context(context);
  AnnounceContext(browser, frame, context);
}

void Renderer::AnnounceContext(RendererBrowser* browser,
                               CefRefPtr<FrameImpl> frame,
                               CefRefPtr<CefV8Context> context) {
  // CEF calls OnContextCreated inside the new context.
  context->Enter();
  if (handler_)
    handler_->OnContextCreated(browser, frame.get(), context);
  context->Exit();
  for (auto* observer : observers_)
    observer->OnContextCreated(browser, frame.get(), context);
}

void Renderer::ContextCreated(int browser_id,
                              int64_t frame_id,
                              const std::string& url) {
  RendererBrowser* browser = FindBrowser(browser_id);
  if (!browser) {
    LOG(ERROR) << "Renderer: a page load for browser " << browser_id
               << ", which it does not know; ignored";
    return;
  }
  CefRefPtr<FrameImpl> frame = browser->FindFrame(frame_id);
  // Only the main frame loads through here; an id naming a sub-frame is refused rather than
  // promoted.
  if (frame && !frame->IsMain()) {
    LOG(ERROR) << "Renderer: a main-frame page load for sub-frame " << frame_id
               << " of browser " << browser_id << "; ignored";
    return;
  }
  // With no main frame yet, ReleasePage returns at once; otherwise the old page and every
  // sub-frame go first.
  ReleasePage(browser, browser->main_frame());
  // UseMainFrame keeps the FrameImpl when the id matches and makes a new one otherwise.
  CreatePage(browser, browser->UseMainFrame(frame_id), url);
}

void Renderer::NavigatedInDocument(int browser_id,
                                   int64_t frame_id,
                                   const std::string& url) {
  CefRefPtr<FrameImpl> frame = FindFrame(browser_id, frame_id);
  if (!frame) {
    LOG(ERROR) << "Renderer: a same-document navigation of frame " << frame_id
               << " of browser " << browser_id
               << ", which it does not know; ignored";
    return;
  }
  // Taken as given and not reported back, unlike PageNavigatesInDocument, since this change comes
  // from the browser process.
  frame->SetURL(url);
}

void Renderer::PageNavigatesInDocument(int browser_id,
                                       int64_t frame_id,
                                       const std::string& url,
                                       bool replace) {
  CefRefPtr<FrameImpl> frame = FindFrame(browser_id, frame_id);
  if (!frame) {
    LOG(WARNING) << "Renderer: a pushed address for frame " << frame_id
                 << " of browser " << browser_id
                 << ", which it does not know; dropped";
    return;
  }
  const std::string target = ResolveInOrigin(frame->GetURL().ToString(), url);
  // An empty result means `url` resolved outside the page's origin; the frame keeps its address.
  if (target.empty()) {
    LOG(WARNING) << "Renderer: a page cannot push an address of another "
                    "origin; dropped";
    return;
  }
  // Set before the sink runs; with no sink only the renderer's view of the address changes.
  frame->SetURL(target);
  if (same_document_sink_)
    same_document_sink_(browser_id, frame_id, target, replace);
}

void Renderer::SubFrameCommitted(int browser_id,
                                 int64_t frame_id,
                                 int64_t parent_frame_id,
                                 const std::string& url,
                                 const std::string& name) {
  RendererBrowser* browser = FindBrowser(browser_id);
  CefRefPtr<FrameImpl> parent =
      browser ? browser->FindFrame(parent_frame_id) : nullptr;
  if (!parent) {
    LOG(ERROR) << "Renderer: a sub-frame page load under frame "
               << parent_frame_id << " of browser " << browser_id
               << ", which it does not know; ignored";
    return;
  }
  CefRefPtr<FrameImpl> frame = browser->FindFrame(frame_id);
  // An existing id under another parent is refused, so a frame never moves in the tree.
  if (frame && frame->parent() != parent) {
    LOG(ERROR) << "Renderer: frame " << frame_id << " of browser " << browser_id
               << " is no sub-frame of frame " << parent_frame_id
               << "; page load ignored";
    return;
  }
  // A known sub-frame keeps its FrameImpl and loses its page and descendants; a new id is appended
  // to sub_frames_, after its parent.
  if (frame)
    ReleasePage(browser, frame);
  else
    frame = browser->AddSubFrame(frame_id, parent, name);
  CreatePage(browser, frame, url);
}

void Renderer::ExecuteJavaScript(int browser_id,
                                 int64_t frame_id,
                                 const std::string& code,
                                 const std::string& script_url) {
  RendererBrowser* browser = FindBrowser(browser_id);
  CefRefPtr<CefFrame> frame = browser ? browser->GetFrame(frame_id) : nullptr;
  if (!frame) {
    LOG(WARNING) << "Renderer: script for frame " << frame_id << " of browser "
                 << browser_id << ", which it does not know; dropped";
    return;
  }
  // Nothing runs here: code and URL reach the observers only, and with none they are dropped
  // silently.
  for (auto* observer : observers_)
    observer->OnScriptExecuted(browser, frame, code, script_url);
}

void Renderer::NavigationStateChanged(int browser_id,
                                      bool can_go_back,
                                      bool can_go_forward) {
  RendererBrowser* browser = FindBrowser(browser_id);
  // An unknown browser is ignored without a log line.
  if (browser)
    browser->SetNavigationState(can_go_back, can_go_forward);
}

void Renderer::BrowserDestroyed(int browser_id) {
  auto it = browsers_.find(browser_id);
  if (it == browsers_.end()) {
    LOG(WARNING) << "Renderer: end of browser " << browser_id
                 << ", which it does not know; ignored";
    return;
  }
  // The local reference keeps the browser alive after the erase below.
  CefRefPtr<RendererBrowser> browser = it->second;
  // Contexts are released before OnBrowserDestroyed, so the handler hears every release for this
  // browser first.
  ReleasePage(browser.get(), browser->main_frame());
  if (handler_)
    handler_->OnBrowserDestroyed(browser.get());
  browser->Detach();
  browsers_.erase(it);
  browser_order_.erase(
      std::remove(browser_order_.begin(), browser_order_.end(), browser_id),
      browser_order_.end());
}

void Renderer::DestroyAllBrowsers() {
  // Copied because BrowserDestroyed erases from browser_order_ during the loop; browsers end in
  // creation order.
  std::vector<int> ids = browser_order_;
  for (int id : ids)
    BrowserDestroyed(id);
}

bool Renderer::ProcessMessageReceived(int browser_id,
                                      int64_t frame_id,
                                      CefRefPtr<CefProcessMessage> message) {
  RendererBrowser* browser = FindBrowser(browser_id);
  CefRefPtr<CefFrame> frame = browser ? browser->GetFrame(frame_id) : nullptr;
  // A null message is dropped with the same log line as an unknown frame.
  if (!frame || !message) {
    LOG(WARNING) << "Renderer: process message for frame " << frame_id
                 << " of browser " << browser_id
                 << ", which it does not know; dropped";
    return false;
  }
  bool handled = false;
  if (handler_)
    handled = handler_->OnProcessMessageReceived(browser, frame, PID_BROWSER,
                                                 message);
  if (!observers_.empty()) {
    // One copy, taken after the handler returned, is shared by all observers, and none is made
    // when there are no observers.
    CefRefPtr<CefProcessMessage> copy = message->Copy();
    for (auto* observer : observers_)
      observer->OnProcessMessageReceived(browser, frame, copy, handled);
  }
  return handled;
}

void Renderer::HandleWireFrame(const WireFrame& frame) {
  switch (frame.kind) {
    case WireKind::kBrowserCreated:
      BrowserCreated(frame.browser_id);
      break;
    case WireKind::kContextCreated:
      ContextCreated(frame.browser_id, frame.frame_id, frame.text);
      break;
    case WireKind::kSubFrameCommitted:
      SubFrameCommitted(frame.browser_id, frame.frame_id, frame.parent_frame_id,
                        frame.text, frame.text2);
      break;
    case WireKind::kNavigatedInDocument:
      NavigatedInDocument(frame.browser_id, frame.frame_id, frame.text);
      break;
    case WireKind::kExecuteJavaScript:
      ExecuteJavaScript(frame.browser_id, frame.frame_id, frame.text,
                        frame.text2);
      break;
    case WireKind::kNavigationState:
      NavigationStateChanged(frame.browser_id, frame.flag, frame.flag2);
      break;
    case WireKind::kBrowserDestroyed:
      BrowserDestroyed(frame.browser_id);
      break;
    case WireKind::kProcessMessage:
      // A nameless message is dropped before any CefProcessMessage is built from it.
      if (frame.name.empty()) {
        LOG(WARNING) << "Renderer: process message without a name; dropped";
        break;
      }
      ProcessMessageReceived(
          frame.browser_id, frame.frame_id,
          MakeReceivedProcessMessage(frame.name, frame.arguments));
      break;
    default:
      LOG(WARNING) << "Renderer: unexpected frame of kind "
                   << static_cast<int>(frame.kind) << "; dropped";
      break;
  }
}

CefRefPtr<CefBrowser> Renderer::GetBrowser(int browser_id) {
  return FindBrowser(browser_id);
}

std::vector<CefRefPtr<CefBrowser>> Renderer::GetBrowsers() {
  std::vector<CefRefPtr<CefBrowser>> result;
  // Creation order; operator[] inserts nothing, since an id is in browser_order_ only while it is
  // in browsers_.
  for (int id : browser_order_)
    result.push_back(browsers_[id].get());
  return result;
}

void Renderer::SendToBrowser(int browser_id,
                             int64_t frame_id,
                             const std::u16string& name,
                             std::shared_ptr<ListData> arguments) {
  // A null list becomes an empty one, so observers always get a list to read and the sink a
  // non-null one.
  if (!arguments)
    arguments = std::make_shared<ListData>();
  // Observers hear of the message even when no sink is set.
  for (auto* observer : observers_)
    observer->OnProcessMessageSent(browser_id, frame_id, name, *arguments);
  if (sink_)
    sink_(browser_id, frame_id, name, std::move(arguments));
}

void Renderer::PageAddsFrame(int browser_id,
                             int64_t frame_id,
                             const std::string& url) {
  RendererBrowser* browser = FindBrowser(browser_id);
  // The frame must be known, but the URL is passed on unchecked.
  if (!browser || !browser->FindFrame(frame_id)) {
    LOG(WARNING) << "Renderer: an iframe for frame " << frame_id
                 << " of browser " << browser_id
                 << ", which it does not know; dropped";
    return;
  }
  if (!frame_request_sink_) {
    LOG(WARNING) << "Renderer: no browser process loads iframes here; "
                    "dropped";
    return;
  }
  frame_request_sink_(browser_id, frame_id, url);
}

RendererBrowser* Renderer::FindBrowser(int browser_id) {
  auto it = browsers_.find(browser_id);
  return it == browsers_.end() ? nullptr : it->second.get();
}

CefRefPtr<FrameImpl> Renderer::FindFrame(int browser_id, int64_t frame_id) {
  RendererBrowser* browser = FindBrowser(browser_id);
  return browser ? browser->FindFrame(frame_id) : nullptr;
}

}  // namespace cef_internal
