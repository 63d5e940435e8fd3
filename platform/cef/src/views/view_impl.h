#pragma once

// What every view of the stand-in's Views shares: identity, delegate,
// bounds and visibility, on top of the view's native window. UI thread.

#include <windows.h>

#include <string>

#include "include/views/cef_view.h"
#include "include/views/cef_window.h"

namespace cef_internal {

template <class Interface>
class ViewImpl : public Interface {
 public:
  explicit ViewImpl(CefRefPtr<CefViewDelegate> delegate)
      : delegate_(delegate) {}
  ViewImpl(const ViewImpl&) = delete;
  ViewImpl& operator=(const ViewImpl&) = delete;

  // The view's native window; null while it has none.
  virtual HWND NativeHandle() = 0;
  // A window's bounds are in screen coordinates, a child's in its parent's
  // client coordinates.
  virtual bool IsTopLevel() = 0;

  // CefView methods:
  CefString ToString(bool include_children) override {
    return "<" + this->GetTypeString().ToString() +
           " id=" + std::to_string(id_) + ">";
  }
  bool IsValid() override { return valid_; }
  bool IsSame(CefRefPtr<CefView> that) override {
    return that.get() == static_cast<CefView*>(this);
  }
  CefRefPtr<CefViewDelegate> GetDelegate() override { return delegate_; }
  int GetID() override { return id_; }
  void SetID(int id) override { id_ = id; }
  int GetGroupID() override { return group_id_; }
  void SetGroupID(int group_id) override { group_id_ = group_id; }
  CefRefPtr<CefView> GetViewForID(int id) override {
    return id == id_ ? CefRefPtr<CefView>(this) : nullptr;
  }

  void SetBounds(const CefRect& bounds) override {
    HWND hwnd = NativeHandle();
    if (!hwnd)
      return;
    SetWindowPos(hwnd, nullptr, bounds.x, bounds.y, bounds.width, bounds.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  CefRect GetBounds() override {
    HWND hwnd = NativeHandle();
    RECT rect = {};
    if (!hwnd || !GetWindowRect(hwnd, &rect))
      return CefRect();
    if (!IsTopLevel()) {
      MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&rect),
                      2);
    }
    return CefRect(rect.left, rect.top, rect.right - rect.left,
                   rect.bottom - rect.top);
  }
  CefRect GetBoundsInScreen() override {
    HWND hwnd = NativeHandle();
    RECT rect = {};
    if (!hwnd || !GetWindowRect(hwnd, &rect))
      return CefRect();
    return CefRect(rect.left, rect.top, rect.right - rect.left,
                   rect.bottom - rect.top);
  }
  void SetSize(const CefSize& size) override {
    const CefRect bounds = GetBounds();
    SetBounds(CefRect(bounds.x, bounds.y, size.width, size.height));
  }
  CefSize GetSize() override {
    const CefRect bounds = GetBounds();
    return CefSize(bounds.width, bounds.height);
  }
  void SetPosition(const CefPoint& position) override {
    const CefRect bounds = GetBounds();
    SetBounds(CefRect(position.x, position.y, bounds.width, bounds.height));
  }
  CefPoint GetPosition() override {
    const CefRect bounds = GetBounds();
    return CefPoint(bounds.x, bounds.y);
  }
  CefSize GetPreferredSize() override {
    if (delegate_) {
      const CefSize size = delegate_->GetPreferredSize(this);
      if (!size.IsEmpty())
        return size;
    }
    return DefaultPreferredSize();
  }
  void SizeToPreferredSize() override { SetSize(GetPreferredSize()); }
  CefSize GetMinimumSize() override {
    return delegate_ ? delegate_->GetMinimumSize(this) : CefSize();
  }
  CefSize GetMaximumSize() override {
    return delegate_ ? delegate_->GetMaximumSize(this) : CefSize();
  }
  int GetHeightForWidth(int width) override {
    const int height =
        delegate_ ? delegate_->GetHeightForWidth(this, width) : 0;
    return height > 0 ? height : GetPreferredSize().height;
  }
  void InvalidateLayout() override {}

  void SetVisible(bool visible) override {
    visible_ = visible;
    if (HWND hwnd = NativeHandle())
      ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
  }
  bool IsVisible() override {
    HWND hwnd = NativeHandle();
    return hwnd ? (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0
                : visible_;
  }
  bool IsDrawn() override {
    HWND hwnd = NativeHandle();
    return hwnd && IsWindowVisible(hwnd);
  }
  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    if (HWND hwnd = NativeHandle())
      EnableWindow(hwnd, enabled);
  }
  bool IsEnabled() override {
    HWND hwnd = NativeHandle();
    return hwnd ? IsWindowEnabled(hwnd) != FALSE : enabled_;
  }
  void SetFocusable(bool focusable) override { focusable_ = focusable; }
  bool IsFocusable() override { return focusable_; }
  bool IsAccessibilityFocusable() override { return focusable_; }

  void SetBackgroundColor(cef_color_t color) override {
    background_color_ = color;
    if (HWND hwnd = NativeHandle())
      InvalidateRect(hwnd, nullptr, TRUE);
  }
  cef_color_t GetBackgroundColor() override { return background_color_; }

  bool ConvertPointToScreen(CefPoint& point) override {
    if (!NativeHandle())
      return false;
    const CefRect bounds = GetBoundsInScreen();
    point.x += bounds.x;
    point.y += bounds.y;
    return true;
  }
  bool ConvertPointFromScreen(CefPoint& point) override {
    if (!NativeHandle())
      return false;
    const CefRect bounds = GetBoundsInScreen();
    point.x -= bounds.x;
    point.y -= bounds.y;
    return true;
  }
  // Window coordinates: the top-level window's client area.
  bool ConvertPointToWindow(CefPoint& point) override {
    if (!ConvertPointToScreen(point))
      return false;
    POINT p = {point.x, point.y};
    ScreenToClient(GetAncestor(NativeHandle(), GA_ROOT), &p);
    point.Set(p.x, p.y);
    return true;
  }
  bool ConvertPointFromWindow(CefPoint& point) override {
    HWND hwnd = NativeHandle();
    if (!hwnd)
      return false;
    POINT p = {point.x, point.y};
    ClientToScreen(GetAncestor(hwnd, GA_ROOT), &p);
    point.Set(p.x, p.y);
    return ConvertPointFromScreen(point);
  }

 protected:
  virtual CefSize DefaultPreferredSize() { return CefSize(); }

  CefRefPtr<CefViewDelegate> delegate_;
  int id_ = 0;
  int group_id_ = 0;
  bool valid_ = true;
  bool visible_ = true;
  bool enabled_ = true;
  bool focusable_ = true;
  cef_color_t background_color_ = 0xFFFFFFFF;
};

}  // namespace cef_internal
