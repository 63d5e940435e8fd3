#pragma once

// The application object and the functions that start, run and end CEF.

#include "include/cef_base.h"
#include "include/cef_browser_process_handler.h"
#include "include/cef_command_line.h"
#include "include/cef_render_process_handler.h"
#include "include/internal/cef_types_wrappers.h"
#include "include/internal/cef_win.h"

class CefApp;

// Runs a subprocess role. Returns -1 in the browser process (no "type"
// switch); in a subprocess, runs the role to its end and returns its exit
// code. windows_sandbox_info comes from cef_sandbox_info_create or is null.
int CefExecuteProcess(const CefMainArgs& args,
                      CefRefPtr<CefApp> application,
                      void* windows_sandbox_info);

// Starts CEF in the browser process; call on the main thread, which becomes
// the UI thread. Returns false when CEF could not start.
bool CefInitialize(const CefMainArgs& args,
                   const CefSettings& settings,
                   CefRefPtr<CefApp> application,
                   void* windows_sandbox_info);

// Ends CEF: call on the UI thread after the message loop has returned.
void CefShutdown();

// Runs one pass of the message loop and returns (external pumps only).
void CefDoMessageLoopWork();

// Runs the message loop on the UI thread until CefQuitMessageLoop.
void CefRunMessageLoop();

// Makes CefRunMessageLoop return. May be called from any thread, also
// before the loop runs (the loop then returns at once).
void CefQuitMessageLoop();

// Tells CEF that a modal loop of the system (a menu, a dialog) runs.
void CefSetOSModalLoop(bool osModalLoop);

// Makes the process aware of each monitor's DPI. Call first in main().
void CefEnableHighDPISupport();

// The application object: one per process, handed to CefExecuteProcess and
// CefInitialize.
class CefApp : public virtual CefBaseRefCounted {
 public:
  // The command line CEF and Chromium will read, before they read it; may
  // be changed. process_type is empty in the browser process.
  virtual void OnBeforeCommandLineProcessing(
      const CefString& process_type,
      CefRefPtr<CefCommandLine> command_line) {}

  // Browser process only.
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() {
    return nullptr;
  }

  // Renderer processes only.
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() {
    return nullptr;
  }
};
