/*
 * Implements a browser as the renderer process sees it: one main frame and a flat list of
 * sub-frames in arrival order, each holding its parent, so the tree is found by walking parent
 * links. Renderer drives it through UseMainFrame, AddSubFrame, FramesBelow and RemoveFrames.
 * Frames call back through the FrameOwner methods, which reach the process's current Renderer.
 * Navigation requests are logged and ignored. The focused frame reads as null while it is on
 * another site than the main frame.
 */
#include "src/renderer/renderer_browser.h"

#include <algorithm>

#include "include/base/cef_logging.h"
#include "include/cef_process_message.h"
#include "src/common/url_util.h"
#include "src/renderer/renderer.h"

namespace cef_internal {
namespace {

// The site of a page's address, as site isolation groups pages into
// renderer processes: the scheme and the registrable domain, ports aside.
// Without a list of public suffixes the registrable domain is taken as the
// host's last two labels; an IP address or a one-label host is its own.
// Empty for an address without a host ("about:blank", "data:", local
// files): such a frame stays in the process of the page that made it.
std::string SiteOf(const std::string& url) {
  ParsedUrl parsed;
  if (!ParseUrl(url, &parsed) || parsed.host.empty())
    return std::string();
  std::string host = parsed.host;
  const bool ip = host.front() == '[' ||
                  host.find_first_not_of("0123456789.") == std::string::npos;
  const size_t last_dot = host.rfind('.');
  // "a.b.example.com": the dot before "com" and then the one before "example" give "example.com";
  // "example.com" has no earlier dot and stays whole.
  if (!ip && last_dot != std::string::npos && last_dot > 0) {
    const size_t dot = host.rfind('.', last_dot - 1);
    if (dot != std::string::npos)
      host = host.substr(dot + 1);
  }
  return parsed.scheme + "://" + host;
}

}  // namespace

RendererBrowser::~RendererBrowser() {
  // Frames are detached here too, even if BrowserDestroyed never ran for this browser.
  Detach();
}

void RendererBrowser::FrameLoad(int64_t frame_id,
                                const std::string& url,
                                const std::string& referrer) {
  LOG(WARNING) << "Loading from a frame is not supported in the renderer "
                  "process of this CEF stand-in; ignored";
}

void RendererBrowser::FrameExecuteJavaScript(int64_t frame_id,
                                             const std::string& code,
                                             const std::string& script_url) {
  // Routed through the current Renderer so its observers see the script; with no renderer it is
  // dropped without a log line.
  if (Renderer* renderer = Renderer::Current())
    renderer->ExecuteJavaScript(id_, frame_id, code, script_url);
}

void RendererBrowser::FrameSendProcessMessage(
    int64_t frame_id,
    const std::u16string& name,
    std::shared_ptr<ListData> arguments) {
  Renderer* renderer = Renderer::Current();
  if (!renderer) {
    LOG(WARNING) << "Process message from a frame that is gone; dropped";
    return;
  }
  renderer->SendToBrowser(id_, frame_id, name, std::move(arguments));
}

bool RendererBrowser::FrameIsFocused(int64_t frame_id) {
  // In the default state the main frame matches whatever its id; otherwise only the id given to
  // set_focused_frame matches.
  if (focused_frame_id_ == kMainFrameFocused)
    return main_frame_ && main_frame_->id() == frame_id;
  return focused_frame_id_ == frame_id;
}

CefRefPtr<FrameImpl> RendererBrowser::UseMainFrame(int64_t frame_id) {
  if (main_frame_ && main_frame_->id() == frame_id)
    return main_frame_;
  // The old main frame is detached but its sub-frames are not; ReleasePage removes them first when
  // ContextCreated comes through.
  if (main_frame_)
    main_frame_->Detach();
  main_frame_ = new FrameImpl(this, PID_RENDERER, id_, frame_id);
  return main_frame_;
}

CefRefPtr<FrameImpl> RendererBrowser::FindFrame(int64_t frame_id) const {
  if (main_frame_ && main_frame_->id() == frame_id)
    return main_frame_;
  for (const CefRefPtr<FrameImpl>& frame : sub_frames_) {
    if (frame->id() == frame_id)
      return frame;
  }
  return nullptr;
}

CefRefPtr<FrameImpl> RendererBrowser::AddSubFrame(int64_t frame_id,
                                                  CefRefPtr<FrameImpl> parent,
                                                  const std::string& name) {
  CefRefPtr<FrameImpl> frame =
      new FrameImpl(this, PID_RENDERER, id_, frame_id, parent, name);
  sub_frames_.push_back(frame);
  return frame;
}

std::vector<CefRefPtr<FrameImpl>> RendererBrowser::FramesBelow(
    const CefRefPtr<FrameImpl>& frame) const {
  std::vector<CefRefPtr<FrameImpl>> below;
  for (const CefRefPtr<FrameImpl>& candidate : sub_frames_) {
    // The walk starts at the candidate's parent, so a frame is never below itself; any ancestor
    // match counts, whatever the depth.
    for (CefRefPtr<FrameImpl> up = candidate->parent(); up; up = up->parent()) {
      if (up == frame) {
        below.push_back(candidate);
        break;
      }
    }
  }
  return below;
}

void RendererBrowser::RemoveFrames(
    const std::vector<CefRefPtr<FrameImpl>>& frames) {
  for (const CefRefPtr<FrameImpl>& frame : frames) {
    frame->Detach();
    sub_frames_.erase(
        std::remove(sub_frames_.begin(), sub_frames_.end(), frame),
        sub_frames_.end());
  }
}

void RendererBrowser::Detach() {
  // A copy, since RemoveFrames erases from sub_frames_ while iterating its argument.
  RemoveFrames(std::vector<CefRefPtr<FrameImpl>>(sub_frames_));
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

CefRefPtr<CefFrame> RendererBrowser::GetFocusedFrame() {
  if (focused_frame_id_ == kMainFrameFocused)
    return main_frame_;
  CefRefPtr<FrameImpl> focused = FindFrame(focused_frame_id_);
  // Unknown ids give null, and the main frame, or a browser without one, needs no site check.
  if (!focused || focused == main_frame_ || !main_frame_)
    return focused.get();
  // A renderer knows only its own frames: with site isolation an iframe of
  // another site lives in another process, and while it has the focus this
  // process has no focused frame (Chromium's WebView::FocusedFrame is
  // remote then).
  const std::string site = SiteOf(focused->GetURL().ToString());
  // A host-less iframe (empty site) counts as living in this process.
  if (!site.empty() && site != SiteOf(main_frame_->GetURL().ToString()))
    return nullptr;
  return focused.get();
}

CefRefPtr<CefFrame> RendererBrowser::GetFrame(int64_t identifier) {
  return FindFrame(identifier).get();
}

CefRefPtr<CefFrame> RendererBrowser::GetFrame(const CefString& name) {
  // An empty name means the main frame; otherwise the first sub-frame with that name, in arrival
  // order, wins.
  if (name.empty())
    return main_frame_;
  const std::string wanted = name.ToString();
  for (const CefRefPtr<FrameImpl>& frame : sub_frames_) {
    if (frame->name() == wanted)
      return frame.get();
  }
  return nullptr;
}

size_t RendererBrowser::GetFrameCount() {
  // Sub-frames are counted only while a main frame exists.
  return main_frame_ ? 1 + sub_frames_.size() : 0;
}

void RendererBrowser::GetFrameIdentifiers(std::vector<int64_t>& identifiers) {
  identifiers.clear();
  if (!main_frame_)
    return;
  identifiers.push_back(main_frame_->GetIdentifier());
  for (const CefRefPtr<FrameImpl>& frame : sub_frames_)
    identifiers.push_back(frame->id());
}

void RendererBrowser::GetFrameNames(std::vector<CefString>& names) {
  names.clear();
  if (!main_frame_)
    return;
  // The main frame comes first, with an empty name, matching GetFrame's lookup by name.
  names.push_back(CefString());
  for (const CefRefPtr<FrameImpl>& frame : sub_frames_)
    names.push_back(frame->name());
}

}  // namespace cef_internal
