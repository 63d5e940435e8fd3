#pragma once

// The native functions of the pages' JavaScript extension. One handler
// serves every page and frame of a renderer process: it checks a call's
// arguments, keeps the callbacks and options the page passed, sends the
// matching process message to the browser process and gives the page an
// immediate value. The browser's answers come back later to
// ClientAppRenderer, which runs the callbacks kept here. All methods run on
// the renderer's main thread; nothing is locked.

#include <cstddef>
#include <cstdint>
#include <string>

#include "include/cef_v8.h"

// The options record of open_popup_window and open_window. Every options
// object is merged into it and it is never reset: a key that a later object
// lacks keeps its earlier value, callbacks included.
struct WindowOptions {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool fixed_size = true;
  bool chromed = false;
  std::string url;          // UTF-8
  std::string window_type;  // UTF-8
  // Kept only when the key holds a function.
  CefRefPtr<CefV8Value> on_error;
  CefRefPtr<CefV8Value> on_open;
  CefRefPtr<CefV8Value> on_close;
  CefRefPtr<CefV8Value> on_complete;
  // The calling context of the latest options object whose keys could be
  // read; all four callbacks run in it.
  CefRefPtr<CefV8Context> context;
};

class LauncherV8Handler : public CefV8Handler {
 public:
  LauncherV8Handler();
  ~LauncherV8Handler() override;
  LauncherV8Handler(const LauncherV8Handler&) = delete;
  LauncherV8Handler& operator=(const LauncherV8Handler&) = delete;

  // CefV8Handler methods:
  // The one entry point of the eight native functions. Never sets
  // |exception|: no native function throws.
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override;

  // Merges |options| into window_options(). False, and nothing changed,
  // when the object's keys cannot be read.
  bool ParseWindowOptions(CefRefPtr<CefV8Value> options);

  // What ClientAppRenderer reads when an answer arrives.
  CefRefPtr<CefV8Value> port_callback() const { return port_callback_; }
  CefRefPtr<CefV8Context> port_context() const { return port_context_; }
  CefRefPtr<CefV8Value> can_go_callback() const { return can_go_callback_; }
  CefRefPtr<CefV8Context> can_go_context() const { return can_go_context_; }
  const WindowOptions& window_options() const { return window_options_; }

 private:
  // The function of the latest accepted get_port call, and its context.
  CefRefPtr<CefV8Value> port_callback_;
  CefRefPtr<CefV8Context> port_context_;
  // The second argument of the latest accepted can_go call (whatever its
  // type), and its context.
  CefRefPtr<CefV8Value> can_go_callback_;
  CefRefPtr<CefV8Context> can_go_context_;
  WindowOptions window_options_;

  IMPLEMENT_REFCOUNTING(LauncherV8Handler);
};
