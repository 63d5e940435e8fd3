#pragma once

// The client of the numbered secondary windows, with the registry of the
// open ones. It handles the placement of a window at its load end and the
// context menu itself; every other life-span, load and process-message
// callback is looked up in the registry and passed on to the client that
// opened the window (the main client handler). All methods run on CEF's UI
// thread.

#include <map>
#include <shared_mutex>

#include "include/cef_client.h"
#include "include/internal/cef_types_wrappers.h"

// The parameters of one secondary window. Its registry entry and its window
// delegate each hold a reference.
class WindowParams : public virtual CefBaseRefCounted {
 public:
  WindowParams() = default;
  WindowParams(const WindowParams&) = delete;
  WindowParams& operator=(const WindowParams&) = delete;

  CefSize size;       // preferred size, and the size at the placement
  CefSize min_size;   // the same width and height
  CefPoint position;  // where the top-left corner goes at the placement
  CefDraggableRegion drag_region;  // the 20-pixel title strip
  bool frameless = true;           // not "chromed"

 private:
  IMPLEMENT_REFCOUNTING(WindowParams);
};

// The registry's record of one window.
struct WindowEntry {
  CefRefPtr<CefClient> client;    // the client that opened the window
  CefRefPtr<CefBrowser> browser;  // null until CEF reports it created
  CefRefPtr<WindowParams> params;
};

class LauncherHandler : public CefClient {
 public:
  LauncherHandler();
  ~LauncherHandler() override;
  LauncherHandler(const LauncherHandler&) = delete;
  LauncherHandler& operator=(const LauncherHandler&) = delete;

 private:
  // Guards windows_. Not re-entrant: a thread that holds it must not ask
  // for it again.
  std::shared_mutex windows_lock_;
  std::map<int, WindowEntry> windows_;

  IMPLEMENT_REFCOUNTING(LauncherHandler);
};
