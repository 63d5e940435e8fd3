#pragma once

// A view that holds child views, laid out to fill it. Methods must be
// called on the browser process's UI thread.

#include "include/views/cef_panel_delegate.h"
#include "include/views/cef_view.h"

class CefWindow;

class CefPanel : public CefView {
 public:
  virtual CefRefPtr<CefWindow> AsWindow() = 0;

  // Children fill the panel; a later child covers an earlier one.
  virtual void Layout() = 0;
  virtual void AddChildView(CefRefPtr<CefView> view) = 0;
  virtual void AddChildViewAt(CefRefPtr<CefView> view, int index) = 0;
  virtual void ReorderChildView(CefRefPtr<CefView> view, int index) = 0;
  virtual void RemoveChildView(CefRefPtr<CefView> view) = 0;
  virtual void RemoveAllChildViews() = 0;
  virtual size_t GetChildViewCount() = 0;
  virtual CefRefPtr<CefView> GetChildViewAt(int index) = 0;
};
