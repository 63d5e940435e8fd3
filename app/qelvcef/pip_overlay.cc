#include "app/qelvcef/pip_overlay.h"

#include <windowsx.h>

#include "include/base/cef_logging.h"
#include "include/cef_frame.h"
#include "include/wrapper/cef_helpers.h"

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/browser_app.h"
#include "app/qelvcef/client_log_source.h"
#include "app/qelvcef/client_minimal.h"
#include "app/qelvcef/main_window_proc.h"
#include "app/qelvcef/page_scripts.h"
#include "app/qelvcef/rpc_link.h"
#include "app/shared/client_util.h"
#include "app/shared/client_util_win.h"
#include "app/shared/host_logging.h"

DWORD g_pip_parent_pid = 0;
HANDLE g_pip_hook_active_event = nullptr;
uint64_t g_pip_handle = 0;
ScopedHandle g_pip_handle_sema;
ScopedHandle g_pip_handle_semb;
ScopedHandle g_pip_handle_semc;
ScopedHandle g_pip_handle_semd;
ScopedHandle g_pip_fs_active_event;
WNDPROC g_pip_window_prev_proc = nullptr;
WNDPROC g_pip_child_prev_proc = nullptr;

namespace {

constexpr wchar_t kMouseOverEventName[] = L"Local\\qelv_pip_mouseover";
constexpr wchar_t kHookActiveEventName[] = L"Local\\qelv_pip_hook_active";
constexpr wchar_t kHandleSemaName[] = L"Local\\qelv_pip_handle_sema";
constexpr wchar_t kHandleSembName[] = L"Local\\qelv_pip_handle_semb";
constexpr wchar_t kHandleSemcName[] = L"Local\\qelv_pip_handle_semc";
constexpr wchar_t kHandleSemdName[] = L"Local\\qelv_pip_handle_semd";
constexpr wchar_t kFsActiveEventName[] = L"Local\\qelv_pip_fs_active";

constexpr LONG kPipSemaphoreMaximum = 0x7FFFFFFF;

// Where hidden overlay windows wait, far off every screen.
constexpr int kParkedPosition = -30000;

// The overlay window was asked for, or shown, and has not been hidden
// since: its delayed placement may show it.
bool g_pip_window_wanted = false;

// A descriptor whose DACL is present and null, so that the hook module can
// open the object from whichever process it runs in.
class NullDaclAttributes {
 public:
  NullDaclAttributes() {
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    valid_ = InitializeSecurityDescriptor(&descriptor_,
                                          SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorDacl(&descriptor_, TRUE, nullptr, FALSE);
  }
  NullDaclAttributes(const NullDaclAttributes&) = delete;
  NullDaclAttributes& operator=(const NullDaclAttributes&) = delete;

  bool valid() const { return valid_; }
  SECURITY_ATTRIBUTES* get() { return &attributes_; }

 private:
  SECURITY_DESCRIPTOR descriptor_ = {};
  SECURITY_ATTRIBUTES attributes_ = {};
  bool valid_ = false;
};

std::string Utf8(const std::wstring& text) {
  return CefString(text).ToString();
}

// The other side may hold an object of that name open (or a stale instance
// of the host may): it is used as it is, and said so. |error| is the last
// error right after the creation.
void LogIfAlreadyExists(const std::wstring& name, DWORD error) {
  if (error == ERROR_ALREADY_EXISTS) {
    HOST_LOG(kClientLogSource, WARNING)
        << "Named object already exists, using it: " << Utf8(name);
  }
}

ScopedHandle CreatePipSemaphore(SECURITY_ATTRIBUTES* attributes,
                                const std::wstring& name,
                                LONG count) {
  ScopedHandle semaphore(
      CreateSemaphoreW(attributes, count, kPipSemaphoreMaximum, name.c_str()));
  const DWORD error = GetLastError();
  if (!semaphore.IsValid()) {
    HOST_LOG(kClientLogSource, ERROR)
        << "Could not create pip handle semaphore " << Utf8(name)
        << ". Err: " << error;
  } else {
    LogIfAlreadyExists(name, error);
  }
  return semaphore;
}

void ParkPipWindow(HWND window) {
  ShowWindow(window, SW_HIDE);
  SetWindowPos(window, HWND_NOTOPMOST, kParkedPosition, kParkedPosition, 0, 0,
               SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
}

// The overlay window's place: the bottom right corner of the full-screen
// client area, topmost, never activated (the focus stays with the game).
// Its size is 480 x 272 DIP, which CEF scales with the screen: the corner
// is reckoned from its size in pixels, so that all of it is on the screen.
void PlacePipWindow(HWND window) {
  RECT rect = {};
  if (!GetWindowRect(window, &rect))
    return;
  SetWindowPos(window, HWND_TOPMOST,
               GetSystemMetrics(SM_CXFULLSCREEN) - (rect.right - rect.left),
               GetSystemMetrics(SM_CYFULLSCREEN) - (rect.bottom - rect.top), 0,
               0, SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(window, SW_SHOWNOACTIVATE);
}

}  // namespace

// ---------------------------------------------------------------------------
// The overlay's creation step of the client's construction.

void LauncherClient::CreatePipObjects() {
  const std::wstring mouse_over_name =
      MakeInstanceObjectName(kMouseOverEventName);
  pip_mouse_over_event_ =
      CreateEventW(nullptr, TRUE, FALSE, mouse_over_name.c_str());
  const DWORD error = GetLastError();
  if (!pip_mouse_over_event_) {
    // Without it the whole overlay stays idle: no hook, no overlay window.
    HOST_LOG(kClientLogSource, ERROR)
        << "Could not create pip mouse over event";
    return;
  }
  LogIfAlreadyExists(mouse_over_name, error);
  ResetEvent(pip_mouse_over_event_);

  g_pip_parent_pid = GetParentProcessId(GetCurrentProcessId());
  // The module makes this event; it must exist by now or the hook never
  // counts as active. Waiting is all the host does with it.
  g_pip_hook_active_event =
      OpenEventW(SYNCHRONIZE, FALSE,
                 (kHookActiveEventName + FormatPipParentPid()).c_str());
  pip_requested_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// ---------------------------------------------------------------------------
// State tests.

std::wstring FormatPipParentPid() {
  return std::to_wstring(g_pip_parent_pid);
}

bool IsPipHookActive() {
  return g_client && g_pip_hook_active_event &&
         WaitForSingleObject(g_pip_hook_active_event, 0) == WAIT_OBJECT_0 &&
         g_pip_handle != 0;
}

bool IsInPipArea(HWND window, int x, int y) {
  RECT client = {};
  if (!GetClientRect(window, &client))
    return false;
  // The area is the page's, in CSS pixels, which CEF scales with the
  // screen as it scales the overlay window: the same in pixels at 96 DPI.
  const HWND top_level = GetAncestor(window, GA_ROOT);
  const int margin = DipToWindowPixels(kPipAreaMargin, top_level);
  const int width = DipToWindowPixels(kPipAreaWidth, top_level);
  const int height = DipToWindowPixels(kPipAreaHeight, top_level);
  const int right = client.right - margin;
  const int bottom = client.bottom - margin;
  return x >= right - width && x <= right && y >= bottom - height &&
         y <= bottom;
}

void UpdatePipMouseOver(HWND window, int x, int y) {
  HANDLE event = GetPipMouseOverEvent();
  if (!event || !IsPipHookActive())
    return;
  if (IsInPipArea(window, x, y))
    SetEvent(event);
  else
    ResetEvent(event);
}

// ---------------------------------------------------------------------------
// The overlay handle and its objects.

PipSemaphorePair CreatePipSemaphorePair(SECURITY_ATTRIBUTES* attributes,
                                        const std::wstring& first_name,
                                        const std::wstring& second_name,
                                        uint32_t value) {
  const std::wstring pid = FormatPipParentPid();
  PipSemaphorePair pair;
  pair.first = CreatePipSemaphore(attributes, first_name + pid,
                                  static_cast<LONG>(value & 0xFF));
  pair.second = CreatePipSemaphore(attributes, second_name + pid,
                                   static_cast<LONG>((value >> 8) & 0xFF));
  return pair;
}

void ClosePipHandleSemaphores() {
  g_pip_handle_sema.Reset();
  g_pip_handle_semb.Reset();
  g_pip_handle_semc.Reset();
  g_pip_handle_semd.Reset();
}

void CreatePipFsActiveEvent() {
  if (g_pip_fs_active_event.IsValid())
    return;
  NullDaclAttributes attributes;
  if (!attributes.valid())
    return;
  const std::wstring name = kFsActiveEventName + FormatPipParentPid();
  HANDLE event = CreateEventW(attributes.get(), TRUE, FALSE, name.c_str());
  const DWORD error = GetLastError();
  if (!event) {
    HOST_LOG(kClientLogSource, ERROR)
        << "Could not create pip full screen event " << Utf8(name)
        << ". Err: " << error;
    return;
  }
  LogIfAlreadyExists(name, error);
  g_pip_fs_active_event.Reset(event);
}

void SetPipFsActiveEvent() {
  if (g_pip_fs_active_event.IsValid())
    SetEvent(g_pip_fs_active_event.Get());
}

void ResetPipFsActiveEvent() {
  if (g_pip_fs_active_event.IsValid())
    ResetEvent(g_pip_fs_active_event.Get());
}

void ClosePipFsActiveEvent() {
  ResetPipFsActiveEvent();
  g_pip_fs_active_event.Reset();
}

void SetPipActive(bool active) {
  ClosePipHandleSemaphores();
  if (active) {
    if (g_pip_handle != 0) {
      NullDaclAttributes attributes;
      if (!attributes.valid())
        return;
      // Only the low 32 bits are published, one byte per semaphore, the
      // least significant in "sema".
      const uint32_t low = static_cast<uint32_t>(g_pip_handle);
      PipSemaphorePair ab = CreatePipSemaphorePair(
          attributes.get(), kHandleSemaName, kHandleSembName, low & 0xFFFF);
      PipSemaphorePair cd = CreatePipSemaphorePair(
          attributes.get(), kHandleSemcName, kHandleSemdName, low >> 16);
      g_pip_handle_sema = std::move(ab.first);
      g_pip_handle_semb = std::move(ab.second);
      g_pip_handle_semc = std::move(cd.first);
      g_pip_handle_semd = std::move(cd.second);
    }
    CreatePipFsActiveEvent();
  } else {
    ClosePipFsActiveEvent();
  }
  if (g_main_browser)
    SetBlinkAnimation(g_main_browser, active);
  if (CefRefPtr<CefBrowser> pip_browser = GetPipBrowser())
    SetBlinkAnimation(pip_browser, active);
}

void SetBlinkAnimation(CefRefPtr<CefBrowser> browser, bool running) {
  RunInMainFrame(browser, BlinkAnimationScript(running));
}

// ---------------------------------------------------------------------------
// The game activation and the overlay window.

void ActivateGame() {
  DCHECK(g_client);
  g_pip_handle = 0;
  SetPipActive(false);
  HidePipWindow();
  // Neither the answer nor a failure changes anything: the click is spent.
  anyrpc::Value result;
  BuildAndSendRpcMessage(rpc_method::kActivateGame, kRpcEvent, nullptr, result);
}

void HidePipWindow() {
  g_pip_window_wanted = false;
  if (!g_client)
    return;
  if (HWND window = g_client->pip_hwnd())
    ParkPipWindow(window);
}

void ShowPipWindow(bool show) {
  // While the host ends, the overlay neither opens nor moves: its window
  // closes with the others.
  if (!g_app_settings.pip_fullscreen || IsHostShuttingDown())
    return;
  DCHECK(g_client);
  if (!g_client)
    return;

  if (!show) {
    ResetPipFsActiveEvent();
    HidePipWindow();
    if (!g_client->pip_hwnd() && g_client->pip_requested_event())
      ResetEvent(g_client->pip_requested_event());
    return;
  }

  if (HWND window = g_client->pip_hwnd()) {
    if (!IsPipHookActive())
      return;
    g_pip_window_wanted = true;
    PlacePipWindow(window);
    SetPipFsActiveEvent();
    return;
  }

  // No overlay window yet: ask for one, once, until its browser closes.
  // A missing flag event leaves the overlay window off.
  HANDLE requested = g_client->pip_requested_event();
  if (!requested || WaitForSingleObject(requested, 0) != WAIT_TIMEOUT)
    return;
  SetEvent(requested);
  g_pip_window_wanted = true;
  CreateMainWindow(g_client, "about:blank", CefBrowserSettings());
  SetPipFsActiveEvent();
}

void PipPlacementTask::Execute() {
  CEF_REQUIRE_UI_THREAD();
  // The window may have been hidden again, or closed, in the meantime; and
  // once the host ends (CefShutdown runs the tasks still queued) nothing is
  // placed.
  if (IsHostShuttingDown() || !g_client || g_client->pip_hwnd() != window ||
      !IsWindow(window) || !g_pip_window_wanted) {
    return;
  }
  PlacePipWindow(window);
}

void StartPipPlacementTask(HWND window) {
  if (!CefPostDelayedTask(TID_UI, new PipPlacementTask(window),
                          kPipPlacementDelayMs)) {
    HOST_LOG(kClientLogSource, ERROR) << "Could not place the PiP window";
  }
}

// ---------------------------------------------------------------------------
// The overlay window's procedures.

LRESULT CALLBACK PipWindowProc(HWND window,
                               UINT message,
                               WPARAM wparam,
                               LPARAM lparam) {
  return CallWindowProcW(g_pip_window_prev_proc, window, message, wparam,
                         lparam);
}

LRESULT CALLBACK PipChildWindowProc(HWND window,
                                    UINT message,
                                    WPARAM wparam,
                                    LPARAM lparam) {
  switch (message) {
    case WM_NCHITTEST:
      // The whole page is the overlay window's caption: it drags the
      // window.
      return CallWindowProcW(g_pip_child_prev_proc, window, message, wparam,
                             lparam)
                 ? HTCAPTION
                 : HTNOWHERE;
    case WM_NCLBUTTONUP: {
      if (!IsPipHookActive())
        break;
      POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      if (!ScreenToClient(window, &point) ||
          !IsInPipArea(window, point.x, point.y)) {
        break;
      }
      if (HWND main_window = g_client->main_hwnd())
        BringWindowToFront(main_window);
      else
        ActivateGame();
      return 0;
    }
    default:
      break;
  }
  return CallWindowProcW(g_pip_child_prev_proc, window, message, wparam,
                         lparam);
}
