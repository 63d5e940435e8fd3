#pragma once

// CEF's structures as C++ records. Every field starts zero or empty, and
// `size` holds the record's size, as CEF's own wrappers set it.

#include <cstddef>

#include "include/internal/cef_string.h"
#include "include/internal/cef_types.h"

// Global settings handed to CefInitialize. Most of them can also be given as
// Chromium command-line switches, which win over the field when both are set
// (unless command_line_args_disabled is set).
struct CefSettings {
  size_t size = sizeof(CefSettings);

  // Runs without the sandbox.
  int no_sandbox = 0;
  // Executable started for subprocesses; empty: this process's executable.
  CefString browser_subprocess_path;
  // macOS only.
  CefString framework_dir_path;
  CefString main_bundle_path;
  // Chrome's user interface in place of CEF's Alloy runtime.
  int chrome_runtime = 0;
  // Runs the browser's UI thread apart from the main thread. Not supported
  // by the stand-in: CefRunMessageLoop must run on the main thread.
  int multi_threaded_message_loop = 0;
  // The host pumps with CefDoMessageLoopWork when told to.
  int external_message_pump = 0;
  int windowless_rendering_enabled = 0;
  // Ignores the process command line's Chromium switches.
  int command_line_args_disabled = 0;
  // Folder of the global browser cache; empty: in memory.
  CefString cache_path;
  CefString root_cache_path;
  CefString user_data_path;
  int persist_session_cookies = 0;
  int persist_user_preferences = 0;
  // Whole User-Agent header; empty: the default one.
  CefString user_agent;
  // Product part of the default User-Agent header.
  CefString user_agent_product;
  // Locale, e.g. "en-US"; switch "lang".
  CefString locale;
  // Log file; empty: "debug.log" in the executable's folder. Switch
  // "log-file".
  CefString log_file;
  // Lowest severity logged; switch "log-severity".
  cef_log_severity_t log_severity = LOGSEVERITY_DEFAULT;
  // Flags for V8; switch "js-flags".
  CefString javascript_flags;
  CefString resources_dir_path;
  CefString locales_dir_path;
  int pack_loading_disabled = 0;
  // Port of the remote debugger, 1024 to 65535; 0: off.
  int remote_debugging_port = 0;
  // Frames of the stack trace kept for uncaught exceptions; 0: none.
  int uncaught_exception_stack_size = 0;
  // Background colour (ARGB) shown before a page paints; alpha 0 means the
  // default white.
  cef_color_t background_color = 0;
  // Comma-separated languages of the Accept-Language header.
  CefString accept_language_list;
  CefString cookieable_schemes_list;
  int cookieable_schemes_exclude_defaults = 0;
  CefString application_client_id_for_file_scanning;
};
