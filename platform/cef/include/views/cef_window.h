#pragma once

// A top-level Views window. Methods must be called on the browser process's
// UI thread.

#include <vector>

#include <windows.h>

#include "include/views/cef_panel.h"
#include "include/views/cef_window_delegate.h"

class CefBrowserView;

class CefWindow : public CefPanel {
 public:
  // Creates the native window at once (hidden) and calls |delegate|'s
  // OnWindowCreated before returning.
  static CefRefPtr<CefWindow> CreateTopLevelWindow(
      CefRefPtr<CefWindowDelegate> delegate);

  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Centres the window on the primary screen at |size|.
  virtual void CenterWindow(const CefSize& size) = 0;
  // Asks the delegate's CanClose first.
  virtual void Close() = 0;
  virtual bool IsClosed() = 0;
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  virtual bool IsActive() = 0;
  virtual void BringToTop() = 0;
  virtual void SetAlwaysOnTop(bool on_top) = 0;
  virtual bool IsAlwaysOnTop() = 0;
  virtual void Maximize() = 0;
  virtual void Minimize() = 0;
  virtual void Restore() = 0;
  virtual void SetFullscreen(bool fullscreen) = 0;
  virtual bool IsMaximized() = 0;
  virtual bool IsMinimized() = 0;
  virtual bool IsFullscreen() = 0;
  virtual void SetTitle(const CefString& title) = 0;
  virtual CefString GetTitle() = 0;

  // Areas of the client area, in window coordinates, that drag the window
  // like its caption. Replaces the earlier regions.
  virtual void SetDraggableRegions(
      const std::vector<CefDraggableRegion>& regions) = 0;

  virtual HWND GetWindowHandle() = 0;
};
