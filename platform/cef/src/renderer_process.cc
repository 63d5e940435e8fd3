/*
 * The renderer needs no start step; running it returns RunSubprocessUntilBrowserEnds("renderer"),
 * ignoring args and app.
 */
#include "renderer_process.h"

#include "subprocess.h"

namespace cef_internal {

void StartRendererProcess() {}

int RunRendererProcess(const CefMainArgs& args, CefRefPtr<CefApp> app) {
  return RunSubprocessUntilBrowserEnds("renderer");
}

}  // namespace cef_internal
