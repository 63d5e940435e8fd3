#pragma once

// Names and argument keys of the CEF process messages between the renderer
// processes and the browser process, shared by both roles. Names are
// compared whole and case-sensitively; arguments are read by position.

#include <cstddef>
#include <string>

namespace process_message {

// Renderer to browser. A native function's message bears its own name. The
// browser acts on them only when they come through a main frame.
// 0: int request id. Every new JavaScript context of a main frame.
constexpr char kGetEnv[] = "get_env";
constexpr char kLoadTest[] = "load_test";
constexpr char kGetPort[] = "get_port";                   // 0: int request id
constexpr char kSetDragRegion[] = "set_drag_region";      // region dictionaries
constexpr char kOpenPopupWindow[] = "open_popup_window";  // window dictionary
constexpr char kClosePopupWindow[] = "close_popup_window";
constexpr char kOpenWindow[] = "open_window";    // window dictionary
constexpr char kCloseWindow[] = "close_window";  // 0: int window id
// Both ways: 0: int direction (-1 back, +1 forward); the browser's answer
// echoes it.
constexpr char kCanGo[] = "can_go";

// The messages of the eight native functions.
constexpr const char* kNativeFunctionMessages[] = {
    kLoadTest,         kGetPort,    kSetDragRegion, kOpenPopupWindow,
    kClosePopupWindow, kOpenWindow, kCloseWindow,   kCanGo};

// Whether |name| (any text comparable with a C string, CefString included)
// is the message of one of the native functions.
template <typename Text>
bool IsNativeFunctionMessage(const Text& name) {
  for (const char* native : kNativeFunctionMessages) {
    if (name == native)
      return true;
  }
  return false;
}

// Browser to renderer. Answers name the request they answer; the renderer
// runs them only in the document that asked, in the frame they arrive in.
// The two that carry the launcher's secrets also name the page the browser
// judged (PageOriginKey of the address it knew for the frame): the browser
// may judge by the previous document, since a renderer's message is not
// ordered with the commit of the document that sent it, so the renderer
// hands them only to a document of that origin.
// 0: int port, 1: string token, 2: int request id of the "get_port",
// 3: string, the judged origin.
constexpr char kSetPort[] = "set_port";
constexpr size_t kSetPortArguments = 4;
// 0: int request id of the "get_env", 1: string, the environment as JSON
// text (checked by the browser), 2: string, the judged origin.
constexpr char kSetEnv[] = "set_env";
constexpr size_t kSetEnvArguments = 3;
// 0: int window id, 1: int 0. The newest secondary window exists.
constexpr char kGenericWindowComplete[] = "generic_window_complete";
constexpr char kPopupOnOpen[] = "popup_on_open";
constexpr char kPopupOnClose[] = "popup_on_close";
constexpr char kPopupOnError[] = "popup_on_error";  // 0: int HTTP status

}  // namespace process_message

// The script that hands a page its environment, |json| (JSON text the
// browser has checked); pages read it as window.__launcher__.env.
inline std::string EnvironmentAssignment(const std::string& json) {
  return "window.__launcher__.env=" + json + ";";
}

// Keys of the window dictionary ("open_popup_window" carries the first six,
// "open_window" all eight) and of a region dictionary (the first four).
namespace window_key {
constexpr char kX[] = "x";
constexpr char kY[] = "y";
constexpr char kWidth[] = "width";
constexpr char kHeight[] = "height";
constexpr char kUrl[] = "url";
constexpr char kFixedSize[] = "fixedSize";
constexpr char kWindowType[] = "windowType";
constexpr char kChromed[] = "chromed";
}  // namespace window_key

// Pages hand over arrays of any size; a longer one than this is refused
// with a logged error rather than copied into a message, by the renderer
// that reads it and again by the browser that receives it. (Of an options
// object only its known keys are read, whatever it holds.)
constexpr size_t kMaxDragRegionElements = 256;
