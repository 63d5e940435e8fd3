#pragma once

// A top-level Views window: a native top-level window whose client area
// its child views fill. UI thread.

#include <windows.h>

#include <vector>

#include "include/views/cef_browser_view.h"
#include "include/views/cef_window.h"
#include "src/common/shutdown_checker.h"
#include "src/views/view_impl.h"

namespace cef_internal {

class BrowserViewImpl;

class WindowImpl : public ViewImpl<CefWindow> {
 public:
  static CefRefPtr<WindowImpl> Create(CefRefPtr<CefWindowDelegate> delegate);
  // The stand-in's Views window whose native window is |hwnd|, or null.
  static WindowImpl* FromHandle(HWND hwnd);

  // Whether |client_point| (client coordinates, pixels) lies in a draggable
  // region.
  bool IsDraggableAt(POINT client_point) const;
  const std::vector<CefDraggableRegion>& draggable_regions() const {
    return draggable_regions_;
  }
  // Gives |target| (a child view's window) the focus now when the window is
  // active, and whenever it becomes active.
  void FocusChild(HWND target);
  // Lays the child views out over the client area.
  void LayoutChildren();
  // Whether the native window is gone (IsClosed is true already once a
  // Close went through).
  bool destroyed() const { return closed_; }

  // ViewImpl methods:
  HWND NativeHandle() override { return closed_ ? nullptr : hwnd_; }
  bool IsTopLevel() override { return true; }

  // CefView methods:
  CefRefPtr<CefBrowserView> AsBrowserView() override {
    CheckObjectCall();
    return nullptr;
  }
  CefRefPtr<CefPanel> AsPanel() override {
    CheckObjectCall();
    return this;
  }
  CefString GetTypeString() override {
    CheckObjectCall();
    return "Window";
  }
  bool IsAttached() override {
    CheckObjectCall();
    return false;
  }
  CefRefPtr<CefWindow> GetWindow() override {
    CheckObjectCall();
    return closed_ ? nullptr : this;
  }
  CefRefPtr<CefView> GetParentView() override {
    CheckObjectCall();
    return nullptr;
  }
  CefRefPtr<CefView> GetViewForID(int id) override;
  void RequestFocus() override;

  // CefPanel methods:
  CefRefPtr<CefWindow> AsWindow() override {
    CheckObjectCall();
    return this;
  }
  void Layout() override {
    CheckObjectCall();
    LayoutChildren();
  }
  void AddChildView(CefRefPtr<CefView> view) override;
  void AddChildViewAt(CefRefPtr<CefView> view, int index) override;
  void ReorderChildView(CefRefPtr<CefView> view, int index) override;
  void RemoveChildView(CefRefPtr<CefView> view) override;
  void RemoveAllChildViews() override;
  size_t GetChildViewCount() override {
    CheckObjectCall();
    return children_.size();
  }
  CefRefPtr<CefView> GetChildViewAt(int index) override;

  // CefWindow methods:
  void Show() override;
  void Hide() override;
  void CenterWindow(const CefSize& size) override;
  void Close() override;
  bool IsClosed() override {
    CheckObjectCall();
    return closed_ || closing_;
  }
  void Activate() override;
  void Deactivate() override;
  bool IsActive() override;
  void BringToTop() override;
  void SetAlwaysOnTop(bool on_top) override;
  bool IsAlwaysOnTop() override;
  void Maximize() override;
  void Minimize() override;
  void Restore() override;
  void SetFullscreen(bool fullscreen) override;
  bool IsMaximized() override;
  bool IsMinimized() override;
  bool IsFullscreen() override {
    CheckObjectCall();
    return fullscreen_;
  }
  void SetTitle(const CefString& title) override;
  CefString GetTitle() override;
  void SetDraggableRegions(
      const std::vector<CefDraggableRegion>& regions) override;
  HWND GetWindowHandle() override {
    CheckObjectCall();
    return hwnd_;
  }

 protected:
  CefSize DefaultPreferredSize() override;

 private:
  explicit WindowImpl(CefRefPtr<CefWindowDelegate> delegate);
  ~WindowImpl() override;

  static LRESULT CALLBACK WindowProc(HWND hwnd,
                                     UINT message,
                                     WPARAM wparam,
                                     LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  LRESULT OnNcHitTest(LPARAM lparam);
  void OnNcDestroy();
  // Client size (DIP) to window size (pixels) for the window's current
  // styles and DPI.
  SIZE WindowSizeForDipClient(const CefSize& client) const;
  void AttachChild(CefRefPtr<CefView> view, int index);
  BrowserViewImpl* AsStandInBrowserView(CefRefPtr<CefView> view);

  // The delegate, for a call to it (CheckHandlerCall).
  CefWindowDelegate* CheckedWindowDelegate() const {
    CheckHandlerCall();
    return window_delegate_.get();
  }

  CefRefPtr<CefWindowDelegate> window_delegate_;
  HWND hwnd_ = nullptr;
  bool closed_ = false;   // the native window is gone
  bool closing_ = false;  // Close went through; the window goes next
  bool shown_ = false;
  bool fullscreen_ = false;
  LONG_PTR style_before_fullscreen_ = 0;
  WINDOWPLACEMENT placement_before_fullscreen_ = {};
  std::vector<CefRefPtr<CefView>> children_;
  std::vector<CefDraggableRegion> draggable_regions_;
  // The view that RequestFocus chose; focused whenever the window activates.
  HWND focus_target_ = nullptr;
  // CEF keeps a window alive while its native window exists.
  CefRefPtr<WindowImpl> self_;

  IMPLEMENT_CEF_OBJECT_REFCOUNTING(WindowImpl);
};

// Whether |screen_point| falls in a draggable region of the Views window
// |top_level| (false for any other window).
bool IsInDraggableRegion(HWND top_level, POINT screen_point);

}  // namespace cef_internal
