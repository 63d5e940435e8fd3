#pragma once

// The frames that the browser process and the renderer process exchange
// over their pipe. A frame is a little-endian 32-bit length followed by that
// many payload bytes (pipe_channel.h adds and strips the length); the
// payload is a kind byte and the kind's fields. Process-message arguments
// keep their CEF types, nested dictionaries and lists included; strings
// travel as UTF-16 so that every CefString comes back unchanged.

#include <cstdint>
#include <memory>
#include <string>

#include "src/common/values_impl.h"

namespace cef_internal {

enum class WireKind : uint8_t {
  // Renderer to browser, first: proves that the renderer is the process the
  // browser started (text = the token it was given).
  kHello = 1,
  // Browser to renderer.
  kBrowserCreated = 2,     // browser_id
  kContextCreated = 3,     // browser_id, frame_id, text = URL
  kExecuteJavaScript = 4,  // browser_id, frame_id, text = code,
                           // text2 = script URL
  kNavigationState = 5,    // browser_id, flag = back, flag2 = forward
  kBrowserDestroyed = 6,   // browser_id
  // Both ways.
  kProcessMessage = 7,  // browser_id, frame_id, name, arguments
  // Browser to renderer: a page load commits in a sub-frame (a new one, or
  // one that navigates again).
  kSubFrameCommitted = 8,  // browser_id, frame_id, parent_frame_id,
                           // text = URL, text2 = the frame's name
  // Renderer to browser: the page of a frame adds an iframe.
  kPageAddsFrame = 9,  // browser_id, frame_id = the page's frame,
                       // text = the iframe's address as the page wrote it
  // Browser to renderer: the frame's document has a new address and stays
  // (a fragment, a pushed state, a step through its history entries).
  kNavigatedInDocument = 10,  // browser_id, frame_id, text = URL
  // Renderer to browser: the page changed its address itself
  // (history.pushState; replaceState with flag).
  kPageNavigatesInDocument = 11,  // browser_id, frame_id, text = URL,
                                  // flag = replace
};

struct WireFrame {
  WireKind kind = WireKind::kHello;
  int32_t browser_id = 0;
  int64_t frame_id = 0;
  int64_t parent_frame_id = 0;
  std::string text;
  std::string text2;
  bool flag = false;
  bool flag2 = false;
  std::u16string name;
  std::shared_ptr<ListData> arguments;
};

std::string EncodeWireFrame(const WireFrame& frame);

// False, with the reason in `error`, for a payload that is not a whole,
// well-formed frame of a known kind.
bool DecodeWireFrame(const std::string& payload,
                     WireFrame* frame,
                     std::string* error);

}  // namespace cef_internal
