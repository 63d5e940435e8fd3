// The main client handler's life-span, load and display handling: the main
// window's set-up and first load end, the popup's and the overlay window's
// records, the login code in the popup's address, the page changes that the
// launcher service hears of, titles and full screen.

#include "app/qelvcef/client_life_span.h"

#include <algorithm>
#include <climits>

#include <nlohmann/json.hpp>

#include "include/cef_process_message.h"
#include "include/views/cef_browser_view.h"
#include "include/views/cef_window.h"
#include "include/wrapper/cef_helpers.h"

#include "anyrpc/anyrpc.h"
#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/client_log_source.h"
#include "app/qelvcef/client_minimal.h"
#include "app/qelvcef/main_window_proc.h"
#include "app/qelvcef/page_scripts.h"
#include "app/qelvcef/pip_overlay.h"
#include "app/qelvcef/rpc_link.h"
#include "app/shared/browser_util.h"
#include "app/shared/client_manager.h"
#include "app/shared/client_util.h"
#include "app/shared/host_logging.h"
#include "app/shared/process_messages.h"
#include "app/shared/window_messages.h"

namespace {

// Moves keep the size and the owner's place in the z-order; a style change
// is followed by a frame redraw.
constexpr UINT kPlaceFlags = SWP_NOSIZE | SWP_NOOWNERZORDER;  // 0x0201
constexpr UINT kFrameChangedFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER |
                                    SWP_FRAMECHANGED |
                                    SWP_NOOWNERZORDER;  // 0x0227

// A fixed-size main window loses its sizing border and gets the system menu
// and the minimise box; every other style bit stays.
constexpr LONG_PTR kFixedSizeStyleMask = 0xFFF1FFFF;
constexpr LONG_PTR kFixedSizeStyleBits = WS_SYSMENU | WS_MINIMIZEBOX;
// Otherwise the whole style becomes caption, sizing border, minimise and
// maximise boxes (no system menu).
constexpr LONG kResizableStyle =
    WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The launcher's messages that processes of lower integrity may send.
constexpr UINT kFilteredLauncherMessages[] = {
    WM_APP_BRING_TO_FRONT, WM_APP_FILTERED_NO_OP, WM_APP_FOCUS_PAGE,
    WM_APP_SET_PIP_HANDLE};

// The main window keeps its default geometry unless the launcher gave one.
constexpr char kShowUnknown[] = "unknown";
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;

// The start URL of the launcher's own pages; any other one is shown in the
// banner.
constexpr char kLocalStartUrl[] = "https://localhost:";

// The login code is exactly this long.
constexpr size_t kLoginCodeLength = 32;

int64_t HandleValue(HWND hwnd) {
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(hwnd));
}

std::string MainFrameUrl(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
  return frame ? frame->GetURL().ToString() : std::string();
}

HWND WindowOf(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  return host ? host->GetWindowHandle() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

void SetWindowIcon(LauncherClient* client,
                   int resource_id,
                   WPARAM icon_type,
                   int cx,
                   int cy) {
  HANDLE icon =
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource_id),
                 IMAGE_ICON, cx, cy, LR_SHARED);
  if (!icon) {
    const DWORD error = GetLastError();
    HOST_LOG(kClientLogSource, ERROR)
        << "Could not set icon " << resource_id << " cx=" << cx << " cy=" << cy
        << ". Err: " << error;
    return;
  }
  SendMessageW(client->main_hwnd(), WM_SETICON, icon_type,
               reinterpret_cast<LPARAM>(icon));
}

void SendPopupClosedEvent(const std::string& url) {
  SendGuarded([&] {
    anyrpc::Value result;
    BuildAndSendRpcMessage(rpc_method::kPopupClosed, kRpcEvent, {{"url", url}},
                           result);
  });
}

std::optional<std::string> FindLoginCode(const std::string& url) {
  size_t marker = url.find("&code=");
  if (marker == std::string::npos)
    marker = url.find("?code=");
  if (marker == std::string::npos)
    return std::nullopt;
  const size_t marker_length = sizeof("&code=") - 1;
  const std::string code = url.substr(marker + marker_length, kLoginCodeLength);
  if (code.size() != kLoginCodeLength)
    return std::nullopt;
  return code;
}

std::string BannerText() {
  const AppSettings& settings = g_app_settings;
  const bool custom_start_url =
      settings.start_url.find(kLocalStartUrl) == std::string::npos;
  if (settings.hide_start_url ||
      !(settings.remote_debugging || custom_start_url)) {
    return std::string();
  }
  std::string text;
  if (settings.remote_debugging)
    text = "dev-mode";
  if (custom_start_url) {
    if (!text.empty())
      text += " | ";
    text += "start-url=" + GetStartUrlOrigin();
  }
  if (!settings.env.empty())
    text += " | " + settings.env;
  return text;
}

// ---------------------------------------------------------------------------
// LauncherClient: messages to the main page
// ---------------------------------------------------------------------------

bool LauncherClient::SendToMainPage(CefRefPtr<CefProcessMessage> message) {
  // The pages hear nothing of the host's end.
  if (IsHostShuttingDown())
    return false;
  CefRefPtr<CefBrowser> main_browser =
      browser_view_ ? browser_view_->GetBrowser() : nullptr;
  CefRefPtr<CefFrame> frame =
      main_browser ? main_browser->GetMainFrame() : nullptr;
  if (!frame || !message)
    return false;
  frame->SendProcessMessage(PID_RENDERER, message);
  return true;
}

// ---------------------------------------------------------------------------
// LauncherClient: the roles of a browser
// ---------------------------------------------------------------------------

bool LauncherClient::IsMainWindow(HWND window) const {
  return main_hwnd_ && window == main_hwnd_;
}

bool LauncherClient::IsMainBrowser(CefRefPtr<CefBrowser> browser) const {
  return main_browser_id_ && browser &&
         browser->GetIdentifier() == main_browser_id_;
}

bool LauncherClient::IsNewestSecondaryWindowBrowser(
    CefRefPtr<CefBrowserView> view) const {
  return view && view->GetID() == last_window_id_;
}

bool LauncherClient::IsOverlayWindowBrowser(HWND window) const {
  return pip_hwnd_ && window == pip_hwnd_;
}

bool LauncherClient::IsOverlayBrowser(CefRefPtr<CefBrowser> browser) const {
  return pip_browser_ && pip_browser_->IsSame(browser);
}

bool LauncherClient::IsPopupBrowser(CefRefPtr<CefBrowser> browser) const {
  return popup_browser_ && popup_browser_->IsSame(browser);
}

// ---------------------------------------------------------------------------
// LauncherClient: CefLifeSpanHandler methods
// ---------------------------------------------------------------------------

void LauncherClient::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // A browser that comes while the host ends has no role: the list closes
  // it at once, and nobody hears of it.
  if (IsHostShuttingDown()) {
    if (g_manager)
      g_manager->AddBrowser(browser);
    return;
  }
  CefRefPtr<CefBrowserView> view = CefBrowserView::GetForBrowser(browser);
  const HWND hwnd = WindowOf(browser);

  if (hwnd) {
    try {
      // The main window is created before any other: the first browser
      // with a window is its.
      if (!main_hwnd_) {
        main_browser_id_ = browser->GetIdentifier();
        SetUpMainWindow(hwnd);
      } else if (IsNewestSecondaryWindowBrowser(view)) {
        // A secondary window's browser comes inside its window's creation,
        // so it is always the newest window's: the main page hears of it.
        CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(
            process_message::kGenericWindowComplete);
        CefRefPtr<CefListValue> args = message->GetArgumentList();
        args->SetSize(2);
        args->SetInt(0, view->GetID());
        args->SetInt(1, 0);
        SendToMainPage(message);
      } else if (IsOverlayWindowBrowser(hwnd)) {
        // Known by the window made for it, recorded before its browser was
        // created: a new browser has no address yet. A page's popup, at
        // whatever address, has a window of its own and stays the popup,
        // so that its close enables the main window again.
        pip_browser_ = browser;
      } else if (!IsMainWindow(hwnd) && !popup_browser_) {
        popup_browser_ = browser;
        SendToMainPage(
            CefProcessMessage::Create(process_message::kPopupOnOpen));
      } else if (!view && !IsMainWindow(hwnd)) {
        // A second modal popup that was asked for while the first one was
        // still being created: only one may be open, and the main window
        // answers to the recorded one.
        HOST_LOG(kClientLogSource, WARNING) << "A popup is already open";
        browser->GetHost()->CloseBrowser(true);
      }
    } catch (const anyrpc::AnyRpcException&) {
      HOST_LOG(kClientLogSource, ERROR) << "RPC processing error";
    } catch (const nlohmann::json::exception&) {
      HOST_LOG(kClientLogSource, ERROR) << "JSON parsing error";
    } catch (...) {
      HOST_LOG(kClientLogSource, ERROR)
          << "Unexpected error during RPC processing";
    }
  }

  if (g_manager)
    g_manager->AddBrowser(browser);
}

void LauncherClient::SetUpMainWindow(HWND hwnd) {
  main_hwnd_ = hwnd;

  if (g_app_settings.fixed_size) {
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    SetWindowLongPtrW(hwnd, GWL_STYLE,
                      (style & kFixedSizeStyleMask) | kFixedSizeStyleBits);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kFrameChangedFlags);
  } else {
    SetWindowLongW(hwnd, GWL_STYLE, kResizableStyle);
  }

  SetWindowIcon(this, kSmallIconResource, ICON_SMALL, 32, 32);
  SetWindowIcon(this, kAppIconResource, ICON_BIG, 256, 256);

  if (InstallWindowProcedure(hwnd, MainWindowProc, &g_main_window_prev_proc) &&
      !g_main_window_prev_proc) {
    HOST_LOG(kClientLogSource, ERROR)
        << "Window state updates will not be available";
  }

  const nlohmann::json params = {{"window_id", 1},
                                 {"window_handle", HandleValue(hwnd)}};
  anyrpc::Value result;
  if (!BuildAndSendRpcMessage(rpc_method::kSetWindowHandle, kRpcEvent, params,
                              result)) {
    HOST_LOG(kClientLogSource, ERROR) << "RPC failure";
  }

  for (UINT message : kFilteredLauncherMessages)
    AllowWindowMessage(hwnd, message);
}

bool LauncherClient::DoClose(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // The main window is destroyed next, and hides itself on the way: that
  // hide is the close's, not the user's.
  if (IsMainBrowser(browser))
    SetMainWindowClosing();
  // CEF goes on with the ordinary close of the browser's window.
  return false;
}

void LauncherClient::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // While the host ends it closes every browser, and nobody hears of these
  // closes: a popup that goes now is neither a login given up nor a page's
  // popup closed, the main page is going too, and the launcher has ended or
  // agreed to the end. The list hears of each, so that the end goes on
  // once the last has closed.
  if (IsHostShuttingDown()) {
    if (g_manager)
      g_manager->RemoveBrowser(browser);
    return;
  }
  // Each known by the browser itself: a closing Views browser has no window
  // handle any more.
  if (IsPopupBrowser(browser)) {
    // The main page hears of the popup first; without it the popup stays
    // recorded and the main window disabled, as they were.
    if (SendToMainPage(
            CefProcessMessage::Create(process_message::kPopupOnClose))) {
      popup_browser_ = nullptr;
      SendPopupClosedEvent(MainFrameUrl(browser));
      EnableWindow(main_hwnd_, TRUE);
    }
  } else if (IsOverlayBrowser(browser) && pip_requested_event_) {
    pip_hwnd_ = nullptr;
    pip_browser_ = nullptr;
    ResetEvent(pip_requested_event_);
    ResetPipFsActiveEvent();
  } else if (IsMainBrowser(browser)) {
    g_main_browser = nullptr;
  }

  if (g_manager)
    g_manager->RemoveBrowser(browser);
}

// ---------------------------------------------------------------------------
// LauncherClient: ShutdownObserver methods
// ---------------------------------------------------------------------------

void LauncherClient::OnHostShutdown() {
  CEF_REQUIRE_UI_THREAD();
  // The registry's entries may hold the last references to this client.
  CefRefPtr<LauncherClient> keep_alive(this);
  // The list closes every browser and holds each until its close; the
  // client's own records go now. A popup stays recorded after its close
  // when no main page could hear of it; it goes now like one still open.
  // Nothing of CEF's may stay with the client: CEF lets go of the client
  // when it is done with the browsers that use it, which may be after
  // CefShutdown has begun, and a CEF object let go of then stops CEF.
  popup_browser_ = nullptr;
  pip_browser_ = nullptr;
  browser_view_ = nullptr;
  g_main_browser = nullptr;
  // Windows without a browser (their native window could not be made):
  // each entry holds this client, which holds the registry. The others go
  // with their browsers' closes.
  launcher_handler_->DropWindows();
}

// ---------------------------------------------------------------------------
// LauncherClient: CefLoadHandler methods
// ---------------------------------------------------------------------------

void LauncherClient::OnLoadingStateChange(CefRefPtr<CefBrowser> browser,
                                          bool isLoading,
                                          bool canGoBack,
                                          bool canGoForward) {
  CEF_REQUIRE_UI_THREAD();
  if (isLoading || IsHostShuttingDown())
    return;
  const std::string url = MainFrameUrl(browser);
  if (url.empty())
    return;
  bool sent = false;
  SendGuarded([&] {
    anyrpc::Value result;
    sent = BuildAndSendRpcMessage(rpc_method::kOnPageChanged, kRpcEvent,
                                  {{"url", url}}, result);
  });
  if (!sent)
    HOST_LOG(kClientLogSource, ERROR) << "RPC failure";
}

void LauncherClient::OnLoadStart(CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefFrame> frame,
                                 TransitionType transition_type) {
  CEF_REQUIRE_UI_THREAD();
  // A page of the main window has committed: its load end will be its own.
  if (frame && frame->IsMain() && IsMainBrowser(browser))
    main_error_page_pending_ = false;
  if (!popup_browser_ || IsHostShuttingDown())
    return;
  // Whichever browser's load started, it is the popup's address that may
  // carry the login code.
  const std::optional<std::string> code =
      FindLoginCode(MainFrameUrl(popup_browser_));
  if (!code)
    return;
  SendGuarded([&] { SendAuthCode(*code); });
  EnableWindow(main_hwnd_, TRUE);
  if (CefRefPtr<CefBrowserHost> host = popup_browser_->GetHost())
    host->TryCloseBrowser();
}

void LauncherClient::OnLoadEnd(CefRefPtr<CefBrowser> browser,
                               CefRefPtr<CefFrame> frame,
                               int httpStatusCode) {
  CEF_REQUIRE_UI_THREAD();
  // A load that ends while the host ends asks and places nothing.
  if (IsHostShuttingDown())
    return;
  const HWND wnd = WindowOf(browser);

  // The page has loaded when its main frame has: an iframe of the start
  // page ends its load first, before the page is there to be shown.
  if (IsMainBrowser(browser) && frame && frame->IsMain()) {
    // A load that failed after its commit ends with the error as its
    // status; Chromium's error page for a failed address ends with 0 after
    // the error, without a page's load start. Neither is a page that stays.
    const bool error_page = main_error_page_pending_ && httpStatusCode == 0;
    main_error_page_pending_ = false;
    const bool page_stays = httpStatusCode >= 0 && !error_page;
    if (!g_client || (page_stays && first_page_pending_)) {
      if (!g_client)
        OnMainWindowFirstLoadEnd(browser);
      if (page_stays && first_page_pending_)
        OnMainWindowFirstPage(browser);
      return;
    }
  }
  const bool is_pip_window = IsOverlayWindowBrowser(wnd);
  if (is_pip_window) {
    pip_browser_ = browser;
    if (g_app_settings.pip) {
      OnPipLoadEnd(browser);
      return;
    }
  }

  if (!is_pip_window &&
      IsNewestSecondaryWindowBrowser(CefBrowserView::GetForBrowser(browser))) {
    RECT rect = {};
    if (GetWindowRect(wnd, &rect) && rect.top < 0) {
      // Beside the main window's configured rectangle: its place is in
      // pixels (SetWindowPos), its width in DIP (the Views window's
      // preferred size), which CEF scales with the main window's DPI.
      const long long right =
          static_cast<long long>(g_app_settings.left) +
          DipToWindowPixels(g_app_settings.width, main_hwnd_);
      SetWindowPos(wnd, HWND_TOP,
                   static_cast<int>(std::min<long long>(right, INT_MAX)),
                   g_app_settings.top, 0, 0, kPlaceFlags);
    }
  }
  // Whichever browser's load ended while a popup is open, as at load start.
  if (popup_browser_ && httpStatusCode != 200) {
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(process_message::kPopupOnError);
    message->GetArgumentList()->SetInt(0, httpStatusCode);
    SendToMainPage(message);
  }
}

void LauncherClient::OnLoadError(CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefFrame> frame,
                                 ErrorCode errorCode,
                                 const CefString& errorText,
                                 const CefString& failedUrl) {
  CEF_REQUIRE_UI_THREAD();
  if (!frame || !frame->IsMain() || !IsMainBrowser(browser))
    return;
  // A cancelled navigation (a refused address, a newer navigation, a stop)
  // leaves the page as it was; any other failure puts Chromium's error page
  // in its place, whose load end comes next. The address may carry the
  // page hash: it stays out of the log.
  if (errorCode == ERR_ABORTED)
    return;
  main_error_page_pending_ = true;
  if (!IsHostShuttingDown()) {
    HOST_LOG(kClientLogSource, ERROR)
        << "The main window's page did not load: " << errorText.ToString();
  }
}

void LauncherClient::OnMainWindowFirstLoadEnd(CefRefPtr<CefBrowser> browser) {
  g_client = this;
  g_main_browser = browser;

  if (g_app_settings.pip) {
    if (!main_child_hwnd_) {
      main_child_hwnd_ = GetWindow(main_hwnd_, GW_CHILD);
      if (main_child_hwnd_ &&
          InstallWindowProcedure(main_child_hwnd_, MainChildWindowProc,
                                 &g_main_child_prev_proc) &&
          !g_main_child_prev_proc) {
        HOST_LOG(kClientLogSource, ERROR)
            << "Mouse movement updates will not be available";
      }
    }
  }

  // Placed and checked only while the window is still where it was
  // created, above the screen: once on screen, someone else has placed it,
  // and the start-up login check is not the host's.
  RECT rect = {};
  GetWindowRect(main_hwnd_, &rect);
  if (rect.top >= 0) {
    first_load_pending_ = false;
    return;
  }

  const AppSettings& settings = g_app_settings;
  int x = settings.left;
  int y = settings.top;
  if (settings.show == kShowUnknown ||
      (settings.left == 0 && settings.top == 0 &&
       settings.width == kDefaultWidth && settings.height == kDefaultHeight)) {
    RECT client = {};
    GetClientRect(main_hwnd_, &client);
    x = (GetSystemMetrics(SM_CXSCREEN) - (client.right - client.left)) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - (client.bottom - client.top)) / 2;
  }
  // Moved, not shown: the launcher shows it when it wants it seen.
  SetWindowPos(main_hwnd_, HWND_TOP, x, y, 0, 0, kPlaceFlags);
}

void LauncherClient::OnMainWindowFirstPage(CefRefPtr<CefBrowser> browser) {
  first_page_pending_ = false;
  // Into the page that stays: a script run into a failed load or an error
  // page would be gone with it.
  if (g_app_settings.pip)
    RunInMainFrame(browser, MainPageBlinkScript());
  const std::string banner = BannerText();
  if (!banner.empty())
    RunInMainFrame(browser, BannerScript(banner));

  // The login popup goes over the page that stays, which hears of it.
  if (!first_load_pending_)
    return;
  first_load_pending_ = false;
  std::string login_url;
  SendGuarded([&] { login_url = RequestLoginUrl(true); });
  if (login_url.empty())
    SendPopupClosedEvent(std::string());
  else
    OpenCenteredPopup(browser, login_url);
}

void LauncherClient::OnPipLoadEnd(CefRefPtr<CefBrowser> browser) {
  RunInMainFrame(browser, PipPageBlinkScript());
  // The overlay page ("about:blank") loads once per window: its procedures
  // go in at its first load end, so that a previous procedure is never one
  // of this host's own.
  if (!InstallWindowProcedure(pip_hwnd_, PipWindowProc,
                              &g_pip_window_prev_proc))
    return;
  if (!g_pip_window_prev_proc)
    HOST_LOG(kClientLogSource, ERROR) << "PiP window not trackable";
  pip_child_hwnd_ = GetWindow(pip_hwnd_, GW_CHILD);
  if (pip_child_hwnd_ &&
      InstallWindowProcedure(pip_child_hwnd_, PipChildWindowProc,
                             &g_pip_child_prev_proc) &&
      !g_pip_child_prev_proc) {
    HOST_LOG(kClientLogSource, ERROR)
        << "Mouse movement updates will not be available";
  }
}

// ---------------------------------------------------------------------------
// LauncherClient: CefDisplayHandler methods
// ---------------------------------------------------------------------------

void LauncherClient::OnTitleChange(CefRefPtr<CefBrowser> browser,
                                   const CefString& title) {
  CEF_REQUIRE_UI_THREAD();
  SetBrowserWindowTitle(browser, title);
}

void LauncherClient::OnFullscreenModeChange(CefRefPtr<CefBrowser> browser,
                                            bool fullscreen) {
  CEF_REQUIRE_UI_THREAD();
  // The main window is closing with the host: it changes no more.
  if (IsHostShuttingDown())
    return;
  // Whichever page asks, it is the main window that changes.
  if (!browser_view_) {
    HOST_LOG(kClientLogSource, ERROR) << "No browser view";
    return;
  }
  CefRefPtr<CefWindow> window = browser_view_->GetWindow();
  if (!window) {
    HOST_LOG(kClientLogSource, ERROR) << "No parent window";
    return;
  }
  window->SetFullscreen(fullscreen);
}
