#pragma once

// CEF's plain types. Further types join this header as the stand-in grows.

#include <cstdint>

#include "include/base/cef_basictypes.h"
#include "include/internal/cef_types_win.h"

// 32-bit ARGB colour: alpha in the top byte, blue in the lowest.
typedef uint32_t cef_color_t;

#define CefColorGetA(color) (((color) >> 24) & 0xFF)
#define CefColorGetR(color) (((color) >> 16) & 0xFF)
#define CefColorGetG(color) (((color) >> 8) & 0xFF)
#define CefColorGetB(color) (((color) >> 0) & 0xFF)
#define CefColorSetARGB(a, r, g, b)                                         \
  static_cast<cef_color_t>(                                                 \
      (static_cast<unsigned>(a) << 24) | (static_cast<unsigned>(r) << 16) | \
      (static_cast<unsigned>(g) << 8) | (static_cast<unsigned>(b) << 0))

typedef enum {
  LOGSEVERITY_DEFAULT,
  LOGSEVERITY_VERBOSE,
  LOGSEVERITY_DEBUG = LOGSEVERITY_VERBOSE,
  LOGSEVERITY_INFO,
  LOGSEVERITY_WARNING,
  LOGSEVERITY_ERROR,
  LOGSEVERITY_FATAL,
  LOGSEVERITY_DISABLE = 99
} cef_log_severity_t;

// Threads of the browser and renderer processes that tasks can be posted to.
typedef enum {
  // Browser process: the main thread, which runs the message loop.
  TID_UI,
  // Browser process: background threads for blocking work.
  TID_FILE_BACKGROUND,
  TID_FILE = TID_FILE_BACKGROUND,
  TID_FILE_USER_VISIBLE,
  TID_FILE_USER_BLOCKING,
  // Browser process: launches and ends subprocesses.
  TID_PROCESS_LAUNCHER,
  // Browser process: inter-process and network messages.
  TID_IO,
  // Renderer process: the main thread.
  TID_RENDERER,
} cef_thread_id_t;

// The process a process message comes from or goes to.
typedef enum {
  PID_BROWSER,
  PID_RENDERER,
} cef_process_id_t;

// Tri-state of browser settings.
typedef enum {
  STATE_DEFAULT = 0,
  STATE_ENABLED,
  STATE_DISABLED,
} cef_state_t;
