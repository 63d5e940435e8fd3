#pragma once

// Windows-specific records of CEF's API.

#include <windows.h>

#include "include/internal/cef_types_win.h"

// Arguments of the process entry point: the module instance handle.
class CefMainArgs : public cef_main_args_t {
 public:
  CefMainArgs() { instance = nullptr; }
  explicit CefMainArgs(HINSTANCE hInstance) { instance = hInstance; }
};
