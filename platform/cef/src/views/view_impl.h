/*
 * A template base that gives a CEF view interface the view state and behaviour shared by every
 * view: id, group id, validity, delegate, and cached visibility, enabled, focusable and background
 * colour. Subclasses supply only NativeHandle and IsTopLevel. The geometry methods read and write
 * that native window through Win32, converting between DIP and pixels at Dpi(). While there is no
 * native window, setters only record flags and getters return the cached flag or an empty rect.
 * Each public method starts with CheckObjectCall, and calls to the delegate go through
 * CheckedDelegate.
 */
#pragma once

// What every view of the stand-in's Views shares: identity, delegate,
// bounds and visibility, on top of the view's native window. Sizes and
// positions are DIP, as in CEF (src/views/dip.h). UI thread.

#include <windows.h>

#include <string>

#include "include/views/cef_view.h"
#include "include/views/cef_window.h"
#include "src/common/shutdown_checker.h"
#include "src/views/dip.h"

namespace cef_internal {

// Interface is the CEF interface being implemented, such as CefBrowserView; this class fills in
// its CefView part.
template <class Interface>
class ViewImpl : public Interface {
 public:
  explicit ViewImpl(CefRefPtr<CefViewDelegate> delegate)
      : delegate_(delegate) {}
  ~ViewImpl() override {
    // The delegate is the application's: its end is the application's code.
    ScopedApplicationCode application_code;
    delegate_ = nullptr;
  }
  ViewImpl(const ViewImpl&) = delete;
  ViewImpl& operator=(const ViewImpl&) = delete;

  // The view's native window; null while it has none.
  virtual HWND NativeHandle() = 0;
  // A window's bounds are in screen coordinates, a child's in its parent's
  // client coordinates.
  virtual bool IsTopLevel() = 0;

  // CefView methods:
  CefString ToString(bool include_children) override {
    CheckObjectCall();
    // Reads id_ directly rather than GetID, so an invalidated view still prints its last id;
    // include_children is ignored.
    return "<" + this->GetTypeString().ToString() +
           " id=" + std::to_string(id_) + ">";
  }
  bool IsValid() override {
    CheckObjectCall();
    return valid_;
  }
  bool IsSame(CefRefPtr<CefView> that) override {
    CheckObjectCall();
    // Pointer identity after conversion to CefView*, so a null `that` never matches.
    return that.get() == static_cast<CefView*>(this);
  }
  CefRefPtr<CefViewDelegate> GetDelegate() override {
    CheckObjectCall();
    return delegate_;
  }
  // As CEF's views: once a view has let go of its Views object (a window
  // destroyed, a browser view torn down with its window), it has no id and
  // takes none.
  int GetID() override {
    CheckObjectCall();
    return valid_ ? id_ : 0;
  }
  void SetID(int id) override {
    CheckObjectCall();
    if (valid_)
      id_ = id;
  }
  int GetGroupID() override {
    CheckObjectCall();
    return valid_ ? group_id_ : 0;
  }
  void SetGroupID(int group_id) override {
    CheckObjectCall();
    if (valid_)
      group_id_ = group_id;
  }
  CefRefPtr<CefView> GetViewForID(int id) override {
    CheckObjectCall();
    // Only this view itself is searched, since no children are kept; a valid view whose id is 0
    // answers a lookup of 0.
    return valid_ && id == id_ ? CefRefPtr<CefView>(this) : nullptr;
  }

  void SetBounds(const CefRect& bounds) override {
    CheckObjectCall();
    HWND hwnd = NativeHandle();
    // Without a native window the bounds are dropped, not stored, so a SetBounds made before the
    // window exists has no later effect.
    if (!hwnd)
      return;
    // For example, (10, 10, 480, 272) DIP at 144 DPI becomes (15, 15, 720, 408) pixels.
    const CefRect pixels = DipToPixelRect(bounds, Dpi());
    SetWindowPos(hwnd, nullptr, pixels.x, pixels.y, pixels.width,
                 pixels.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  CefRect GetBounds() override {
    CheckObjectCall();
    HWND hwnd = NativeHandle();
    RECT rect = {};
    if (!hwnd || !GetWindowRect(hwnd, &rect))
      return CefRect();
    // GetWindowRect gives screen pixels; the RECT's two corners are mapped as two POINTs into the
    // parent's client area.
    if (!IsTopLevel()) {
      MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&rect),
                      2);
    }
    // Sizes round up: a 721-pixel width at 144 DPI is ceil(721 * 96 / 144) = 481 DIP.
    return PixelToDipRect(CefRect(rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top),
                          Dpi());
  }
  CefRect GetBoundsInScreen() override {
    CheckObjectCall();
    HWND hwnd = NativeHandle();
    RECT rect = {};
    if (!hwnd || !GetWindowRect(hwnd, &rect))
      return CefRect();
    return PixelToDipRect(CefRect(rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top),
                          Dpi());
  }
  void SetSize(const CefSize& size) override {
    CheckObjectCall();
    // The position is read back from the window. With no window, GetBounds is empty and SetBounds
    // returns early, so nothing changes.
    const CefRect bounds = GetBounds();
    SetBounds(CefRect(bounds.x, bounds.y, size.width, size.height));
  }
  CefSize GetSize() override {
    CheckObjectCall();
    const CefRect bounds = GetBounds();
    return CefSize(bounds.width, bounds.height);
  }
  void SetPosition(const CefPoint& position) override {
    CheckObjectCall();
    const CefRect bounds = GetBounds();
    SetBounds(CefRect(position.x, position.y, bounds.width, bounds.height));
  }
  CefPoint GetPosition() override {
    CheckObjectCall();
    const CefRect bounds = GetBounds();
    return CefPoint(bounds.x, bounds.y);
  }
  CefSize GetPreferredSize() override {
    CheckObjectCall();
    if (delegate_) {
      // An empty size from the delegate falls back to DefaultPreferredSize, which is empty unless
      // a subclass overrides it.
      const CefSize size = CheckedDelegate()->GetPreferredSize(this);
      if (!size.IsEmpty())
        return size;
    }
    return DefaultPreferredSize();
  }
  void SizeToPreferredSize() override {
    CheckObjectCall();
    SetSize(GetPreferredSize());
  }
  CefSize GetMinimumSize() override {
    CheckObjectCall();
    return delegate_ ? CheckedDelegate()->GetMinimumSize(this) : CefSize();
  }
  CefSize GetMaximumSize() override {
    CheckObjectCall();
    return delegate_ ? CheckedDelegate()->GetMaximumSize(this) : CefSize();
  }
  int GetHeightForWidth(int width) override {
    CheckObjectCall();
    const int height =
        delegate_ ? CheckedDelegate()->GetHeightForWidth(this, width) : 0;
    // A zero or negative answer from the delegate falls back to the preferred height.
    return height > 0 ? height : GetPreferredSize().height;
  }
  void InvalidateLayout() override { CheckObjectCall(); }

  void SetVisible(bool visible) override {
    CheckObjectCall();
    // Stored so that IsVisible can answer while there is no window; once one exists, its style is
    // read instead.
    visible_ = visible;
    if (HWND hwnd = NativeHandle())
      ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
  }
  bool IsVisible() override {
    CheckObjectCall();
    HWND hwnd = NativeHandle();
    // WS_VISIBLE is the window's own flag, whereas IsDrawn's IsWindowVisible also needs every
    // ancestor to be shown.
    return hwnd ? (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0
                : visible_;
  }
  bool IsDrawn() override {
    CheckObjectCall();
    HWND hwnd = NativeHandle();
    return hwnd && IsWindowVisible(hwnd);
  }
  void SetEnabled(bool enabled) override {
    CheckObjectCall();
    enabled_ = enabled;
    if (HWND hwnd = NativeHandle())
      EnableWindow(hwnd, enabled);
  }
  bool IsEnabled() override {
    CheckObjectCall();
    HWND hwnd = NativeHandle();
    return hwnd ? IsWindowEnabled(hwnd) != FALSE : enabled_;
  }
  void SetFocusable(bool focusable) override {
    CheckObjectCall();
    focusable_ = focusable;
  }
  bool IsFocusable() override {
    CheckObjectCall();
    return focusable_;
  }
  bool IsAccessibilityFocusable() override {
    CheckObjectCall();
    return focusable_;
  }

  void SetBackgroundColor(cef_color_t color) override {
    CheckObjectCall();
    background_color_ = color;
    if (HWND hwnd = NativeHandle())
      InvalidateRect(hwnd, nullptr, TRUE);
  }
  cef_color_t GetBackgroundColor() override {
    CheckObjectCall();
    return background_color_;
  }

  bool ConvertPointToScreen(CefPoint& point) override {
    CheckObjectCall();
    if (!NativeHandle())
      return false;
    // Both the point and the origin are DIP, so the offset is added without scaling.
    const CefRect bounds = GetBoundsInScreen();
    point.x += bounds.x;
    point.y += bounds.y;
    return true;
  }
  bool ConvertPointFromScreen(CefPoint& point) override {
    CheckObjectCall();
    if (!NativeHandle())
      return false;
    const CefRect bounds = GetBoundsInScreen();
    point.x -= bounds.x;
    point.y -= bounds.y;
    return true;
  }
  // Window coordinates: the top-level window's client area.
  bool ConvertPointToWindow(CefPoint& point) override {
    CheckObjectCall();
    if (!ConvertPointToScreen(point))
      return false;
    // The point goes DIP to pixels, then to root-client pixels, then back to DIP. Positions floor
    // each way, so at 144 DPI, 1 DIP becomes pixel 1 and then 0 DIP; a round trip can move a point
    // by one.
    const int dpi = Dpi();
    POINT p = {DipToPixelPosition(point.x, dpi),
               DipToPixelPosition(point.y, dpi)};
    ScreenToClient(GetAncestor(NativeHandle(), GA_ROOT), &p);
    p = PixelToDipPoint(p, dpi);
    point.Set(p.x, p.y);
    return true;
  }
  bool ConvertPointFromWindow(CefPoint& point) override {
    CheckObjectCall();
    HWND hwnd = NativeHandle();
    if (!hwnd)
      return false;
    const int dpi = Dpi();
    POINT p = {DipToPixelPosition(point.x, dpi),
               DipToPixelPosition(point.y, dpi)};
    ClientToScreen(GetAncestor(hwnd, GA_ROOT), &p);
    p = PixelToDipPoint(p, dpi);
    point.Set(p.x, p.y);
    return ConvertPointFromScreen(point);
  }

  // The DPI that the view's sizes are scaled by: its window's monitor's.
  int Dpi() {
    HWND hwnd = NativeHandle();
    // The root ancestor's monitor is used, so a child scales like its top-level window; with no
    // handle, the primary monitor's DPI is used.
    return DpiForWindow(hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr);
  }

 protected:
  virtual CefSize DefaultPreferredSize() { return CefSize(); }
  // The delegate, for a call to it (CheckHandlerCall).
  CefViewDelegate* CheckedDelegate() const {
    // The raw pointer may be null, which is why callers test delegate_ first.
    CheckHandlerCall();
    return delegate_.get();
  }

  CefRefPtr<CefViewDelegate> delegate_;
  int id_ = 0;
  int group_id_ = 0;
  // Nothing in this class clears valid_; subclasses set it false when they let go of their Views
  // object.
  bool valid_ = true;
  bool visible_ = true;
  bool enabled_ = true;
  bool focusable_ = true;
  // Opaque white as ARGB. It is only stored and returned; setting it invalidates the window so
  // that it repaints.
  cef_color_t background_color_ = 0xFFFFFFFF;
};

}  // namespace cef_internal
