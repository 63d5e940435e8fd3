#pragma once

// The browser process's entry points for what a renderer reports about its
// pages. Every function runs on the browser process's UI thread (post to it
// with cef_internal::PostToUiThread) and ignores a browser id that names no
// open browser, or a frame id that names no frame of it.

#include <cstdint>
#include <string>

#include "include/cef_base.h"

class CefProcessMessage;

namespace cef_internal {

// A renderer sent |message| from frame |frame_id| of browser |browser_id|:
// hands it to the browser's client (CefClient::OnProcessMessageReceived with
// PID_RENDERER).
void DeliverProcessMessageToBrowser(int browser_id,
                                    int64_t frame_id,
                                    CefRefPtr<CefProcessMessage> message);

// The page of frame |frame_id| (the main frame or an iframe) asked for a
// new window (window.open or a link with a target): the client's
// OnBeforePopup decides, with that frame; when it allows the popup, a popup
// browser opens at |target_url| (relative to that page).
void PageRequestsPopup(int browser_id,
                       int64_t frame_id,
                       const std::string& target_url,
                       const std::string& target_frame_name,
                       bool user_gesture);

// The page of frame |frame_id| adds an iframe that loads |url| (relative to
// the page): a sub-frame of that frame comes to be and loads as CEF loads
// sub-frames (OnBeforeBrowse with the sub-frame, which may cancel; then
// OnLoadStart and OnLoadEnd, or OnLoadError, with it).
void PageAddsFrame(int browser_id, int64_t frame_id, const std::string& url);

// A page navigates its frame itself (a link, location.href) with |referrer|
// as the referrer (empty for none). A link to another fragment of the page
// stays in its document.
void PageNavigates(int browser_id,
                   int64_t frame_id,
                   const std::string& url,
                   const std::string& referrer,
                   bool user_gesture);

// The page of frame |frame_id| changed its address without leaving its
// document (history.pushState; replaceState with |replace|), to |url|
// (relative to the page). An address of another origin, which no page can
// push, is dropped with a log line.
void PageNavigatesInDocument(int browser_id,
                             int64_t frame_id,
                             const std::string& url,
                             bool replace);

// A link is to open elsewhere than in the current tab (a middle click):
// the client's OnOpenURLFromTab decides, with the main frame; when it does
// not cancel, the link loads in the browser's main frame, as a navigation
// that OnBeforeBrowse sees.
void PageOpensUrlFromTab(int browser_id,
                         int64_t frame_id,
                         const std::string& url,
                         bool user_gesture);

// The page set document.title.
void PageTitleChanged(int browser_id, const std::string& title);

// The page asked to enter (or leave) full-screen mode.
void PageRequestsFullscreen(int browser_id, bool fullscreen);

}  // namespace cef_internal
