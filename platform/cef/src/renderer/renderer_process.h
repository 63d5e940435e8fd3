#pragma once

// The renderer role of the stand-in.

#include "include/cef_app.h"

namespace cef_internal {

// Browser process: called by CefInitialize after the GPU process started.
// Makes the renderer pipe and starts the renderer process.
void StartRendererProcess();

// Browser process: called by CefShutdown before the subprocesses are ended.
// Closes the renderer pipe; the renderer then ends.
void StopRendererProcess();

// Renderer process: called by CefExecuteProcess for "--type=renderer". Runs
// the renderer until the browser process ends; returns the exit code.
int RunRendererProcess(const CefMainArgs& args, CefRefPtr<CefApp> app);

}  // namespace cef_internal
