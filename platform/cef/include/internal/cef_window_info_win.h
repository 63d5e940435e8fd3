#pragma once

// How a browser made with CefBrowserHost::CreateBrowser gets its native
// window on Windows.

#include <windows.h>

#include "include/internal/cef_string.h"
#include "include/internal/cef_types_geometry.h"

struct CefWindowInfo {
  // CreateWindowEx's arguments.
  DWORD ex_style = 0;
  CefString window_name;
  DWORD style = 0;
  // Initial position and size, in screen pixels for a top-level window and
  // in the parent's client coordinates for a child.
  CefRect bounds;
  HWND parent_window = nullptr;
  HMENU menu = nullptr;

  // Off-screen rendering: not supported by this stand-in, kept for callers.
  int windowless_rendering_enabled = 0;
  int shared_texture_enabled = 0;
  int external_begin_frame_enabled = 0;

  // The browser's window once it exists (set by the browser).
  HWND window = nullptr;

  // A child window of |parent| at |windowBounds|.
  void SetAsChild(HWND parent, const CefRect& windowBounds) {
    style =
        WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VISIBLE;
    parent_window = parent;
    bounds = windowBounds;
  }

  // A top-level window owned by |parent| (may be null), at the system's
  // default position and size.
  void SetAsPopup(HWND parent, const CefString& windowName) {
    style =
        WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE;
    parent_window = parent;
    bounds.Set(CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    window_name = windowName;
  }

  void SetAsWindowless(HWND parent) {
    windowless_rendering_enabled = 1;
    parent_window = parent;
  }
};
