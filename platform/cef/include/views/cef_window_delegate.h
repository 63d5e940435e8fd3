#pragma once

// Callbacks of a top-level Views window. Called on the browser process's UI
// thread.

#include "include/internal/cef_types_browser.h"
#include "include/views/cef_panel_delegate.h"

class CefWindow;

class CefWindowDelegate : public CefPanelDelegate {
 public:
  // The native window exists; add the window's views here.
  virtual void OnWindowCreated(CefRefPtr<CefWindow> window) {}
  // The native window has gone: release every reference to |window| here.
  virtual void OnWindowDestroyed(CefRefPtr<CefWindow> window) {}
  virtual void OnWindowActivationChanged(CefRefPtr<CefWindow> window,
                                         bool active) {}

  // The window's first position and size in screen coordinates. An empty
  // rectangle centres the window at its preferred size on the primary
  // screen.
  virtual CefRect GetInitialBounds(CefRefPtr<CefWindow> window) {
    return CefRect();
  }
  virtual cef_show_state_t GetInitialShowState(CefRefPtr<CefWindow> window) {
    return CEF_SHOW_STATE_NORMAL;
  }

  // True for a window without the system's caption and border.
  virtual bool IsFrameless(CefRefPtr<CefWindow> window) { return false; }
  virtual bool CanResize(CefRefPtr<CefWindow> window) { return true; }
  virtual bool CanMaximize(CefRefPtr<CefWindow> window) { return true; }
  virtual bool CanMinimize(CefRefPtr<CefWindow> window) { return true; }
  // Asked on every close request (the system menu, Alt+F4, Close()).
  // Return false to keep the window.
  virtual bool CanClose(CefRefPtr<CefWindow> window) { return true; }

  // A shortcut registered with SetAccelerator was pressed.
  virtual bool OnAccelerator(CefRefPtr<CefWindow> window, int command_id) {
    return false;
  }
};
