#pragma once

// The renderer role of the stand-in.

#include "include/cef_app.h"

namespace cef_internal {

// Browser process: called by CefInitialize after it asked for the GPU
// process. Makes the renderer pipe and asks for the renderer process, which
// starts on the process launcher thread.
void StartRendererProcess();

// Browser process: called by CefShutdown before the subprocesses are ended.
// Closes the renderer pipe; the renderer then ends.
void StopRendererProcess();

// Renderer process: called by CefExecuteProcess for "--type=renderer". Runs
// the renderer until the browser process ends; returns the exit code.
int RunRendererProcess(const CefMainArgs& args, CefRefPtr<CefApp> app);

}  // namespace cef_internal
