#pragma once

// The browser process's side of the link to the renderer process: what the
// browsers tell the renderer about their pages, and process messages to it.
// Every function is called on the browser process's UI thread. Before the
// renderer has connected (its process may not even have started yet), what
// is sent waits for it, in order; without a renderer process (it could not
// be started, or it ended) it is dropped with a log line.
//
// The other way, the renderer's process messages reach the browsers through
// cef_internal::DeliverProcessMessageToBrowser, and a page's new iframe
// through cef_internal::PageAddsFrame (browser_registry.h), posted to the UI
// thread.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "include/cef_process_message.h"
#include "src/common/values_impl.h"

namespace cef_internal {

// A browser now exists: the renderer makes its browser object and calls
// CefRenderProcessHandler::OnBrowserCreated.
void RendererBrowserCreated(int browser_id);

// A page load of the browser's main frame `frame_id` commits at `url`: the
// renderer releases the contexts of the frame's sub-frames, which go, and of
// the frame itself (OnContextReleased) and makes a fresh one
// (OnContextCreated). Call once per load.
void RendererContextCreated(int browser_id,
                            int64_t frame_id,
                            const std::string& url);

// The same for sub-frame `frame_id` (named `name`) of frame
// `parent_frame_id`: the renderer makes the frame the first time, and
// otherwise releases the contexts of its own sub-frames and its own.
void RendererSubFrameCommitted(int browser_id,
                               int64_t frame_id,
                               int64_t parent_frame_id,
                               const std::string& url,
                               const std::string& name);

// The document of frame `frame_id` stays and has the address `url` now (a
// same-document navigation): no context is released or made.
void RendererNavigatedInDocument(int browser_id,
                                 int64_t frame_id,
                                 const std::string& url);

// CefFrame::ExecuteJavaScript in the browser process: the script is handed
// to the frame in the renderer, which records it (it runs no JavaScript).
void RendererExecuteJavaScript(int browser_id,
                               int64_t frame_id,
                               const std::string& code,
                               const std::string& script_url);

// The browser's history changed: what CefBrowser::CanGoBack and
// CanGoForward answer in the renderer from now on. Call whenever the
// browser's navigation state changes (with OnLoadingStateChange).
void RendererNavigationStateChanged(int browser_id,
                                    bool can_go_back,
                                    bool can_go_forward);

// The browser closed: the renderer releases its contexts and calls
// CefRenderProcessHandler::OnBrowserDestroyed.
void RendererBrowserDestroyed(int browser_id);

// CefFrame::SendProcessMessage(PID_RENDERER, ...) in the browser process.
// Takes the message's arguments (the message is invalid afterwards, as in
// CEF). False for an invalid message or when no renderer process is there
// to receive it; the renderer hands it to OnProcessMessageReceived of the
// frame `frame_id`, or drops it (logged) when it knows no such frame.
bool SendProcessMessageToRenderer(int browser_id,
                                  int64_t frame_id,
                                  CefRefPtr<CefProcessMessage> message);
// The same with a message already taken apart (by CefFrame's send).
bool SendProcessMessageToRenderer(int browser_id,
                                  int64_t frame_id,
                                  const std::u16string& name,
                                  std::shared_ptr<ListData> arguments);

}  // namespace cef_internal

namespace cef_internal {

// Browser process, CefInitialize: makes the pipe, so that what is sent from
// here on waits for the renderer, and asks for the renderer process, which
// starts on the process launcher thread (once per CefInitialize; a link
// left from before is closed).
void StartRendererLink();
// Browser process, CefShutdown: closes the pipe (nothing is sent or
// delivered afterwards).
void StopRendererLink();

// Tests of the link itself.
// Messages from the renderer go to `hook` (on the UI thread) instead of the
// browsers while it is set; an empty hook restores the browsers.
using RendererMessageHook = std::function<
    void(int browser_id, int64_t frame_id, CefRefPtr<CefProcessMessage>)>;
void SetRendererMessageHookForTesting(RendererMessageHook hook);
// Waits until the renderer has connected and proven itself; false after
// timeout_ms or when the link has ended.
bool WaitForRendererConnectionForTesting(DWORD timeout_ms);
// The renderer process's id, once its launch is decided (waits up to 10 s
// for that); 0 when none was started.
DWORD RendererProcessIdForTesting();
// Writes bytes to the renderer as they are (malformed frames).
bool SendRawToRendererForTesting(const std::string& bytes);

}  // namespace cef_internal
