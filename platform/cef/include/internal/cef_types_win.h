#pragma once

// Windows-specific plain types of CEF's API.

#include <windows.h>

typedef HWND cef_window_handle_t;
typedef HCURSOR cef_cursor_handle_t;
typedef MSG* cef_event_handle_t;

// Arguments of the process entry point.
typedef struct _cef_main_args_t {
  HINSTANCE instance;
} cef_main_args_t;
