/*
 * Implements a top-level Views window on a native Win32 window. Create asks the delegate about the
 * frame, resizing, minimizing, maximizing and initial bounds, registers the window class once, and
 * creates the native window with this object as its creation parameter. WindowProc links the
 * native window to the object through a window property set on WM_NCCREATE, then passes messages
 * to HandleMessage. HandleMessage lays out children on WM_SIZE, applies size limits, answers hit
 * tests with sizing borders and draggable regions, and restores a chosen child's focus on
 * activation. Close hides the window and destroys it from a posted task; OnNcDestroy then marks it
 * closed, tells the delegate, detaches the children and drops self_, the reference that kept the
 * object alive.
 */
#include "src/views/window_impl.h"

#include <algorithm>

#include "include/base/cef_logging.h"
#include "src/common/message_loop.h"
#include "src/testing/browser_script.h"
#include "src/views/browser_view_impl.h"
#include "src/views/dip.h"

namespace cef_internal {

namespace {

// Chromium's class name for the top-level windows of Views.
const wchar_t kWindowClass[] = L"Chrome_WidgetWin_1";
// Name of the window property that holds the WindowImpl pointer: WindowProc sets it on
// WM_NCCREATE, FromHandle reads it and OnNcDestroy removes it.
const wchar_t kWindowProperty[] = L"CefStandInViewsWindow";

// Size (DIP) of a Views window whose delegate prefers none and whose
// children prefer none either.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// Width (DIP) of the sizing border that a frameless, resizable window
// answers in its hit test.
constexpr int kFramelessBorder = 4;

// Registers kWindowClass at most once per process. A failed registration leaves |registered|
// false, so the next Create tries again.
void RegisterWindowClass(WNDPROC procedure) {
  static bool registered = false;
  if (registered)
    return;
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  // CS_DBLCLKS makes the class receive double-click messages.
  window_class.style = CS_DBLCLKS;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&window_class)) {
    LOG(ERROR) << "Could not register the Views window class";
    return;
  }
  registered = true;
}

// Returns the work area (the monitor minus taskbars) of the monitor holding |window|, or of the
// primary monitor when |window| is null. Falls back to the system work area if the monitor query
// fails.
RECT MonitorWorkArea(HWND window) {
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  HMONITOR monitor =
      window ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
             : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (!GetMonitorInfoW(monitor, &info))
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
  return info.rcWork;
}

// Returns the full bounds of the window's monitor, which SetFullscreen covers. On failure it
// returns the primary screen's size at the origin.
RECT MonitorArea(HWND window) {
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY),
                       &info)) {
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN),
                GetSystemMetrics(SM_CYSCREEN)};
  }
  return info.rcMonitor;
}

}  // namespace

CefRefPtr<WindowImpl> WindowImpl::Create(
    CefRefPtr<CefWindowDelegate> delegate) {
  RegisterWindowClass(&WindowImpl::WindowProc);
  CefRefPtr<WindowImpl> window = new WindowImpl(delegate);

  // Without a delegate the window is framed and can be resized, maximized and minimized.
  const bool frameless = delegate && delegate->IsFrameless(window);
  const bool can_resize = !delegate || delegate->CanResize(window);
  const bool can_maximize = !delegate || delegate->CanMaximize(window);
  const bool can_minimize = !delegate || delegate->CanMinimize(window);
  DWORD style = WS_CLIPCHILDREN | WS_SYSMENU;
  // A frameless window gets WS_POPUP and never WS_THICKFRAME, even when it can resize; OnNcHitTest
  // supplies its sizing borders instead.
  if (frameless) {
    style |= WS_POPUP;
  } else {
    style |= WS_OVERLAPPED | WS_CAPTION;
    if (can_resize)
      style |= WS_THICKFRAME;
  }
  if (can_minimize)
    style |= WS_MINIMIZEBOX;
  if (can_maximize)
    style |= WS_MAXIMIZEBOX;

  // Bounds, in pixels: the delegate's initial bounds (DIP screen
  // coordinates, the whole window), or the preferred size (DIP, the client
  // area) centred on the primary screen's work area. The window opens on
  // the primary monitor, whose DPI scales it.
  const int dpi = DpiForWindow(nullptr);
  CefRect bounds = delegate ? delegate->GetInitialBounds(window) : CefRect();
  // An empty rectangle means the delegate gave no bounds, so the client size path below is used.
  if (!bounds.IsEmpty()) {
    bounds = DipToPixelRect(bounds, dpi);
  } else {
    CefSize client = window->GetPreferredSize();
    const CefSize minimum = window->GetMinimumSize();
    // The minimum size wins componentwise: a preferred 300x900 with a minimum of 400x200 gives a
    // 400x900 client.
    client.width = std::max(client.width, minimum.width);
    client.height = std::max(client.height, minimum.height);
    client = DipToPixelSize(client, dpi);
    const SIZE size =
        WindowSizeForClient(SIZE{client.width, client.height}, style, 0, dpi);
    const RECT work = MonitorWorkArea(nullptr);
    // Centres the window in the work area. Example: a 1920-wide work area at left 0 and a window
    // 1216 pixels wide give x = (1920 - 1216) / 2 = 352.
    bounds.Set(work.left + (work.right - work.left - size.cx) / 2,
               work.top + (work.bottom - work.top - size.cy) / 2, size.cx,
               size.cy);
  }

  // Passing the object as lpCreateParams lets WindowProc set hwnd_ and the property on
  // WM_NCCREATE. Messages sent before that find no property and go to DefWindowProcW.
  window->hwnd_ = CreateWindowExW(
      0, kWindowClass, L"", style, bounds.x, bounds.y, bounds.width,
      bounds.height, nullptr, nullptr, GetModuleHandleW(nullptr), window.get());
  // On failure the object is returned marked closed and invalid, so its methods return early. No
  // self_ reference is taken, so the caller holds the only one.
  if (!window->hwnd_) {
    LOG(ERROR) << "Could not create a Views window";
    window->closed_ = true;
    window->valid_ = false;
    return window;
  }
  // self_ keeps the object alive for as long as the native window exists; OnNcDestroy releases it.
  window->self_ = window;
  if (delegate)
    CheckHandlerCall();
  delegate->OnWindowCreated(window);
  return window;
}

// Returns null for a null handle and for any window that lacks the property, which is what makes
// IsInDraggableRegion false for other windows.
WindowImpl* WindowImpl::FromHandle(HWND hwnd) {
  return hwnd ? static_cast<WindowImpl*>(GetPropW(hwnd, kWindowProperty))
              : nullptr;
}

WindowImpl::WindowImpl(CefRefPtr<CefWindowDelegate> delegate)
    : ViewImpl<CefWindow>(delegate.get()), window_delegate_(delegate) {}

WindowImpl::~WindowImpl() {
  ScopedApplicationCode application_code;
  window_delegate_ = nullptr;
}

// Later regions win. Example: A draggable (0,0,800,40), then B not draggable (700,0,100,40). The
// DIP point (750,10) lies in both, so B decides and the result is false; (100,10) lies only in A,
// so true; a point outside every region gives false.
bool WindowImpl::IsDraggableAt(POINT client_point) const {
  // The regions are DIP, as every Views coordinate.
  client_point = PixelToDipPoint(client_point, DpiForWindow(hwnd_));
  // Later regions win: a non-draggable region carves a hole out of the
  // draggable ones before it, as in Chromium.
  bool draggable = false;
  for (const CefDraggableRegion& region : draggable_regions_) {
    if (CefRect(region.bounds).Contains(client_point.x, client_point.y))
      draggable = region.draggable != 0;
  }
  return draggable;
}

// Each browser view's page window is moved to cover the whole client rectangle, so children
// overlap rather than tile; a view without a page window is skipped. Runs on WM_SIZE, after each
// attach, and from Layout.
void WindowImpl::LayoutChildren() {
  if (closed_ || !hwnd_)
    return;
  RECT client = {};
  GetClientRect(hwnd_, &client);
  for (const auto& child : children_) {
    if (BrowserViewImpl* view = AsStandInBrowserView(child)) {
      if (view->page()) {
        MoveWindow(view->page(), 0, 0, client.right, client.bottom, TRUE);
      }
    }
  }
}

// Depth-first search: the window's own id first, then each child in order; the first match is
// returned.
CefRefPtr<CefView> WindowImpl::GetViewForID(int id) {
  CheckObjectCall();
  if (!valid_)
    return nullptr;
  if (id == id_)
    return this;
  for (const auto& child : children_) {
    CefRefPtr<CefView> found = child->GetViewForID(id);
    if (found)
      return found;
  }
  return nullptr;
}

void WindowImpl::RequestFocus() {
  CheckObjectCall();
  // Clearing the target means later activations leave the focus on the top-level window itself.
  focus_target_ = nullptr;
  if (!closed_ && IsWindowVisible(hwnd_))
    ::SetFocus(hwnd_);
}

// The target is remembered even while the window is inactive; WM_ACTIVATE and WM_SETFOCUS apply it
// later.
void WindowImpl::FocusChild(HWND target) {
  focus_target_ = target;
  if (!closed_ && GetActiveWindow() == hwnd_)
    ::SetFocus(target);
}

void WindowImpl::AddChildView(CefRefPtr<CefView> view) {
  CheckObjectCall();
  // Appending is the same as inserting at the current size.
  AttachChild(view, static_cast<int>(children_.size()));
}

void WindowImpl::AddChildViewAt(CefRefPtr<CefView> view, int index) {
  CheckObjectCall();
  AttachChild(view, index);
}

BrowserViewImpl* WindowImpl::AsStandInBrowserView(CefRefPtr<CefView> view) {
  if (!view)
    return nullptr;
  CefRefPtr<CefBrowserView> browser_view = view->AsBrowserView();
  // Every CefBrowserView of the process is the stand-in's.
  return static_cast<BrowserViewImpl*>(browser_view.get());
}

// Accepts only browser views. A view already in this window stays where it is, without reordering.
// A view in another window is first removed from it, which notifies that window's delegate.
void WindowImpl::AttachChild(CefRefPtr<CefView> view, int index) {
  if (closed_ || !view)
    return;
  BrowserViewImpl* browser_view = AsStandInBrowserView(view);
  if (!browser_view) {
    LOG(ERROR) << "Only browser views can be added to a window";
    return;
  }
  if (CefRefPtr<CefWindow> old_window = browser_view->GetWindow()) {
    if (old_window.get() == this)
      return;
    old_window->RemoveChildView(view);
  }
  // Clamps the index into [0, size]: with two children, -3 becomes 0 and 9 becomes 2, which
  // appends.
  index = std::max(0, std::min(index, static_cast<int>(children_.size())));
  children_.insert(children_.begin() + index, view);
  browser_view->AttachToWindow(this);
  LayoutChildren();
  if (window_delegate_)
    CheckedWindowDelegate()->OnChildViewChanged(this, true, view);
}

// The index counts positions in the list without the view, and an out-of-range index moves the
// view to the end: [A,B,C] with A at 5 becomes [B,C,A]. No layout or delegate call follows.
void WindowImpl::ReorderChildView(CefRefPtr<CefView> view, int index) {
  CheckObjectCall();
  auto it = std::find(children_.begin(), children_.end(), view);
  if (it == children_.end())
    return;
  children_.erase(it);
  if (index < 0 || index > static_cast<int>(children_.size()))
    index = static_cast<int>(children_.size());
  children_.insert(children_.begin() + index, view);
}

void WindowImpl::RemoveChildView(CefRefPtr<CefView> view) {
  CheckObjectCall();
  auto it = std::find(children_.begin(), children_.end(), view);
  // Removing a view that is not a child does nothing, and the delegate hears nothing.
  if (it == children_.end())
    return;
  children_.erase(it);
  if (BrowserViewImpl* browser_view = AsStandInBrowserView(view))
    browser_view->DetachFromWindow();
  if (window_delegate_)
    CheckedWindowDelegate()->OnChildViewChanged(this, false, view);
}

void WindowImpl::RemoveAllChildViews() {
  CheckObjectCall();
  // Each call finds and erases the last element, so the loop ends after one call per child.
  while (!children_.empty())
    RemoveChildView(children_.back());
}

CefRefPtr<CefView> WindowImpl::GetChildViewAt(int index) {
  CheckObjectCall();
  if (index < 0 || index >= static_cast<int>(children_.size()))
    return nullptr;
  return children_[index];
}

void WindowImpl::Show() {
  CheckObjectCall();
  if (closed_)
    return;
  // Only the first Show asks the delegate for the initial state; later calls show the window in
  // whatever state it has.
  if (!shown_) {
    shown_ = true;
    const cef_show_state_t state =
        window_delegate_ ? CheckedWindowDelegate()->GetInitialShowState(this)
                         : CEF_SHOW_STATE_NORMAL;
    switch (state) {
      case CEF_SHOW_STATE_MINIMIZED:
        ShowWindow(hwnd_, SW_SHOWMINIMIZED);
        return;
      case CEF_SHOW_STATE_MAXIMIZED:
        ShowWindow(hwnd_, SW_SHOWMAXIMIZED);
        return;
      case CEF_SHOW_STATE_FULLSCREEN:
        // Fullscreen is entered before the window appears, so it appears already covering the
        // monitor.
        SetFullscreen(true);
        ShowWindow(hwnd_, SW_SHOW);
        return;
      default:
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        return;
    }
  }
  ShowWindow(hwnd_, SW_SHOW);
}

void WindowImpl::Hide() {
  CheckObjectCall();
  if (!closed_)
    ShowWindow(hwnd_, SW_HIDE);
}

void WindowImpl::CenterWindow(const CefSize& size) {
  CheckObjectCall();
  if (closed_)
    return;
  // |size| is the whole window's, in DIP.
  const CefSize pixels = DipToPixelSize(size, DpiForWindow(hwnd_));
  const RECT work = MonitorWorkArea(hwnd_);
  // SWP_NOZORDER and SWP_NOACTIVATE keep the stacking order and activation unchanged. Example:
  // 800x600 pixels in a work area from (0,0) to (1920,1040) lands at (560,220).
  SetWindowPos(hwnd_, nullptr,
               work.left + (work.right - work.left - pixels.width) / 2,
               work.top + (work.bottom - work.top - pixels.height) / 2,
               pixels.width, pixels.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowImpl::Close() {
  CheckObjectCall();
  // Repeated calls, including the WM_CLOSE that follows a Close, return here once closing has
  // begun.
  if (closed_ || closing_)
    return;
  // Keep this object alive through the delegate's answer.
  CefRefPtr<WindowImpl> keep_alive(this);
  // A delegate that answers false keeps the window open and leaves closing_ false, so a later
  // Close asks again.
  if (window_delegate_ && !CheckedWindowDelegate()->CanClose(this))
    return;
  // The delegate's answer may have closed the window already (a browser
  // that agreed to close closes its window from inside it).
  if (closed_ || closing_)
    return;
  // As Chromium's widget: closed from now on (IsClosed), hidden at once,
  // and its native window destroyed afterwards, from a task, so that no
  // caller up the stack finds its window gone under it.
  closing_ = true;
  ShowWindow(hwnd_, SW_HIDE);
  // The lambda's copy of keep_alive holds the object until the task runs. The closed_ check skips
  // DestroyWindow when the window was destroyed meanwhile.
  PostToUiThread([keep_alive]() {
    if (!keep_alive->closed_)
      DestroyWindow(keep_alive->hwnd_);
  });
}

void WindowImpl::Activate() {
  CheckObjectCall();
  if (closed_)
    return;
  SetForegroundWindow(hwnd_);
  SetActiveWindow(hwnd_);
}

void WindowImpl::Deactivate() {
  CheckObjectCall();
  // Sends the window to the bottom of the z-order, without activating anything, and only while it
  // is the active window.
  if (!closed_ && GetActiveWindow() == hwnd_)
    SetWindowPos(hwnd_, HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool WindowImpl::IsActive() {
  CheckObjectCall();
  return !closed_ && GetActiveWindow() == hwnd_;
}

void WindowImpl::BringToTop() {
  CheckObjectCall();
  if (!closed_)
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void WindowImpl::SetAlwaysOnTop(bool on_top) {
  CheckObjectCall();
  if (!closed_) {
    SetWindowPos(hwnd_, on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

bool WindowImpl::IsAlwaysOnTop() {
  CheckObjectCall();
  // SetAlwaysOnTop's HWND_TOPMOST sets WS_EX_TOPMOST, which this reads back.
  return !closed_ &&
         (GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

void WindowImpl::Maximize() {
  CheckObjectCall();
  if (!closed_)
    ShowWindow(hwnd_, SW_MAXIMIZE);
}

void WindowImpl::Minimize() {
  CheckObjectCall();
  if (!closed_)
    ShowWindow(hwnd_, SW_MINIMIZE);
}

void WindowImpl::Restore() {
  CheckObjectCall();
  if (!closed_)
    ShowWindow(hwnd_, SW_RESTORE);
}

void WindowImpl::SetFullscreen(bool fullscreen) {
  CheckObjectCall();
  // A repeated call with the same value returns here, so the saved style and placement are never
  // overwritten by the fullscreen ones.
  if (closed_ || fullscreen == fullscreen_)
    return;
  fullscreen_ = fullscreen;
  if (fullscreen) {
    style_before_fullscreen_ = GetWindowLongPtrW(hwnd_, GWL_STYLE);
    placement_before_fullscreen_.length = sizeof(WINDOWPLACEMENT);
    GetWindowPlacement(hwnd_, &placement_before_fullscreen_);
    const RECT monitor = MonitorArea(hwnd_);
    // Removes the caption and sizing frame and adds WS_POPUP, so the client area can cover the
    // whole monitor.
    SetWindowLongPtrW(
        hwnd_, GWL_STYLE,
        (style_before_fullscreen_ & ~(WS_CAPTION | WS_THICKFRAME)) | WS_POPUP);
    SetWindowPos(hwnd_, HWND_TOP, monitor.left, monitor.top,
                 monitor.right - monitor.left, monitor.bottom - monitor.top,
                 SWP_NOACTIVATE | SWP_FRAMECHANGED);
  } else {
    // Leaving fullscreen restores the saved style and placement. SWP_FRAMECHANGED makes Windows
    // recompute the frame for the restored style.
    SetWindowLongPtrW(hwnd_, GWL_STYLE, style_before_fullscreen_);
    SetWindowPlacement(hwnd_, &placement_before_fullscreen_);
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                     SWP_FRAMECHANGED);
  }
}

bool WindowImpl::IsMaximized() {
  CheckObjectCall();
  return !closed_ && IsZoomed(hwnd_);
}

bool WindowImpl::IsMinimized() {
  CheckObjectCall();
  return !closed_ && IsIconic(hwnd_);
}

void WindowImpl::SetTitle(const CefString& title) {
  CheckObjectCall();
  if (!closed_)
    SetWindowTextW(hwnd_, title.ToWString().c_str());
}

CefString WindowImpl::GetTitle() {
  CheckObjectCall();
  if (closed_)
    return CefString();
  const int length = GetWindowTextLengthW(hwnd_);
  // The buffer has room for the terminator; the resize trims it to the count that GetWindowTextW
  // actually copied.
  std::wstring title(static_cast<size_t>(length) + 1, L'\0');
  title.resize(GetWindowTextW(hwnd_, &title[0], length + 1));
  return title;
}

void WindowImpl::SetDraggableRegions(
    const std::vector<CefDraggableRegion>& regions) {
  CheckObjectCall();
  // The stored copy feeds IsDraggableAt's hit tests; the regions are also reported for the native
  // window.
  draggable_regions_ = regions;
  ReportDraggableRegions(hwnd_, regions);
}

// Takes the componentwise maximum over the children: children of 640x480 and 1024x300 give
// 1024x480. With no children, or when the result is empty, the size is 800x600.
CefSize WindowImpl::DefaultPreferredSize() {
  CefSize size;
  for (const auto& child : children_) {
    const CefSize child_size = child->GetPreferredSize();
    size.width = std::max(size.width, child_size.width);
    size.height = std::max(size.height, child_size.height);
  }
  if (size.IsEmpty())
    size.Set(kDefaultWidth, kDefaultHeight);
  return size;
}

SIZE WindowImpl::WindowSizeForDipClient(const CefSize& client) const {
  const int dpi = DpiForWindow(hwnd_);
  const CefSize pixels = DipToPixelSize(client, dpi);
  // Uses the window's current styles and DPI, so the frame added to the client matches the window
  // as it is now.
  return WindowSizeForClient(
      SIZE{pixels.width, pixels.height},
      static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
      static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi);
}

void WindowImpl::OnGetMinMaxInfo(MINMAXINFO* info) {
  // A client size limit of 0 in a direction leaves that direction free.
  const auto apply_limit = [this](const CefSize& limit, POINT* track) {
    if (limit.width <= 0 && limit.height <= 0)
      return;
    const SIZE size = WindowSizeForDipClient(limit);
    // Each direction is set independently: a minimum of 400x0 DIP sets only ptMinTrackSize.x, and
    // Windows keeps its default for y.
    if (limit.width > 0)
      track->x = size.cx;
    if (limit.height > 0)
      track->y = size.cy;
  };
  apply_limit(GetMinimumSize(), &info->ptMinTrackSize);
  apply_limit(GetMaximumSize(), &info->ptMaxTrackSize);
}

LRESULT WindowImpl::OnNcHitTest(LPARAM lparam) {
  // The casts to short keep negative coordinates, which occur on monitors to the left of or above
  // the primary one.
  const POINT screen = {static_cast<short>(LOWORD(lparam)),
                        static_cast<short>(HIWORD(lparam))};
  // Windows answers first, so framed windows keep their own caption and borders; only client
  // points are examined further.
  LRESULT hit = DefWindowProcW(hwnd_, WM_NCHITTEST, 0, lparam);
  if (hit != HTCLIENT)
    return hit;
  RECT window_rect = {};
  GetWindowRect(hwnd_, &window_rect);
  const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  if ((style & WS_POPUP) && !fullscreen_ && !IsZoomed(hwnd_) &&
      window_delegate_ && CheckedWindowDelegate()->CanResize(this)) {
    // A frameless window keeps thin sizing borders of its own.
    const int border = DipToPixelSize(kFramelessBorder, DpiForWindow(hwnd_));
    const bool left = screen.x < window_rect.left + border;
    const bool right = screen.x >= window_rect.right - border;
    const bool top = screen.y < window_rect.top + border;
    const bool bottom = screen.y >= window_rect.bottom - border;
    // Corners are tested before edges, so a point within |border| pixels of both the top and left
    // edges resizes diagonally.
    if (top && left)
      return HTTOPLEFT;
    if (top && right)
      return HTTOPRIGHT;
    if (bottom && left)
      return HTBOTTOMLEFT;
    if (bottom && right)
      return HTBOTTOMRIGHT;
    if (left)
      return HTLEFT;
    if (right)
      return HTRIGHT;
    if (top)
      return HTTOP;
    if (bottom)
      return HTBOTTOM;
  }
  POINT client = screen;
  ScreenToClient(hwnd_, &client);
  // HTCAPTION makes Windows drag the window when a draggable region is pressed.
  return IsDraggableAt(client) ? HTCAPTION : HTCLIENT;
}

void WindowImpl::OnNcDestroy() {
  // The child views' native windows have gone already, and with them their
  // browsers (OnBeforeClose); now the window's delegate hears of it.
  closed_ = true;
  valid_ = false;
  RemovePropW(hwnd_, kWindowProperty);
  // keep_alive keeps the object alive through the delegate call after self_ is cleared.
  CefRefPtr<WindowImpl> keep_alive = self_;
  self_ = nullptr;
  if (window_delegate_)
    CheckedWindowDelegate()->OnWindowDestroyed(this);
  std::vector<CefRefPtr<CefView>> children;
  // Swapping children_ out first means that anything run by DetachFromWindow finds the list
  // already empty.
  children.swap(children_);
  for (const auto& child : children) {
    if (BrowserViewImpl* view = AsStandInBrowserView(child))
      view->DetachFromWindow();
  }
}

LRESULT WindowImpl::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      LayoutChildren();
      return 0;
    case WM_GETMINMAXINFO:
      OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_NCHITTEST:
      return OnNcHitTest(lparam);
    case WM_DPICHANGED: {
      // On a monitor of another DPI, Chromium takes the rectangle Windows
      // suggests: the window keeps its size in DIP.
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left,
                   suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      Close();
      return 0;
    case WM_ACTIVATE: {
      // Default processing runs first, then the focus moves to the remembered child, so the child
      // ends up with the focus.
      const LRESULT result = DefWindowProcW(hwnd_, message, wparam, lparam);
      if (LOWORD(wparam) != WA_INACTIVE && focus_target_ &&
          IsWindow(focus_target_)) {
        ::SetFocus(focus_target_);
      }
      if (window_delegate_) {
        CheckedWindowDelegate()->OnWindowActivationChanged(
            this, LOWORD(wparam) != WA_INACTIVE);
      }
      return result;
    }
    case WM_SETFOCUS:
      if (focus_target_ && IsWindow(focus_target_))
        ::SetFocus(focus_target_);
      return 0;
    case WM_ERASEBKGND:
      // Returning 1 reports the background as erased; WM_PAINT fills it instead.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd_, &paint);
      FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_WINDOW));
      EndPaint(hwnd_, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_, message, wparam, lparam);
  }
}

LRESULT CALLBACK WindowImpl::WindowProc(HWND hwnd,
                                        UINT message,
                                        WPARAM wparam,
                                        LPARAM lparam) {
  // WM_NCCREATE is the first message that carries the creation parameter, so the link between
  // window and object is made here.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* window = static_cast<WindowImpl*>(create->lpCreateParams);
    window->hwnd_ = hwnd;
    SetPropW(hwnd, kWindowProperty, window);
  }
  WindowImpl* window = FromHandle(hwnd);
  if (!window)
    return DefWindowProcW(hwnd, message, wparam, lparam);
  // WM_NCDESTROY is the last message a window receives; it is handled here and not passed to
  // HandleMessage.
  if (message == WM_NCDESTROY) {
    window->OnNcDestroy();
    return 0;
  }
  return window->HandleMessage(message, wparam, lparam);
}

bool IsInDraggableRegion(HWND top_level, POINT screen_point) {
  WindowImpl* window = WindowImpl::FromHandle(top_level);
  // Returns false for windows without a WindowImpl and for windows already destroyed.
  if (!window || window->destroyed())
    return false;
  POINT client = screen_point;
  ScreenToClient(top_level, &client);
  return window->IsDraggableAt(client);
}

}  // namespace cef_internal

// Public functions -----------------------------------------------------------

CefRefPtr<CefWindow> CefWindow::CreateTopLevelWindow(
    CefRefPtr<CefWindowDelegate> delegate) {
  // Public entry point; the caller gets the window even when native creation failed, already
  // closed.
  return cef_internal::WindowImpl::Create(delegate);
}
