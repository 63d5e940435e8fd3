#pragma once

// Events of a renderer process. Methods run on the renderer's main thread
// unless stated otherwise.

#include "include/cef_base.h"

class CefRenderProcessHandler : public virtual CefBaseRefCounted {
 public:
  // The renderer's JavaScript engine is ready; JavaScript extensions are
  // registered here.
  virtual void OnWebKitInitialized() {}
};
