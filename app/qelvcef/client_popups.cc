// The popup side of the main client handler: the one modal popup (the login
// popup, centred and scaled to the screen's DPI, or a page's popup at the
// page's rectangle) and the popups that pages ask CEF for, which are never
// opened inside the host but handed, after the launcher service agreed, to
// the system's default handler.

#include "app/qelvcef/client_popups.h"

#include <windows.h>

#include <fmt/format.h>

#include "include/cef_browser.h"
#include "include/cef_process_message.h"
#include "include/wrapper/cef_helpers.h"

#include "app/qelvcef/client_life_span.h"
#include "app/qelvcef/client_log_source.h"
#include "app/qelvcef/client_minimal.h"
#include "app/qelvcef/rpc_link.h"
#include "app/shared/browser_util.h"
#include "app/shared/client_manager.h"
#include "app/shared/host_logging.h"
#include "app/shared/process_messages.h"

namespace {

// The login popup's size at 96 DPI.
constexpr float kLoginPopupWidth = 1000.0f;
constexpr float kLoginPopupHeight = 700.0f;
constexpr float kBaseDpi = 96.0f;

// A fixed-size popup has no sizing border and no minimise or maximise box.
constexpr DWORD kResizeStyles = WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Searched in this order.
constexpr const char* kAllowedPopupSchemes[] = {"http", "https", "steam"};

// The member of the service's answer that, when it holds this marker,
// replaces the link's path rather than adding to its query.
constexpr char kTargetMarker[] = "target=";

std::string Part(const CefString& part) {
  return part.ToString();
}

// Appends the service's arguments to a link's query.
std::string AppendArgs(const std::string& url, const std::string& args) {
  if (url.find('?') == std::string::npos)
    return url + "?" + args;
  if (!url.empty() && url.back() == '&')
    return url + args;
  return url + "&" + args;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

const ScreenDpi& GetScreenDpi() {
  static const ScreenDpi dpi = [] {
    ScreenDpi value;
    HDC dc = GetDC(nullptr);
    value.dpi_x = GetDeviceCaps(dc, LOGPIXELSX);
    value.dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return value;
  }();
  return dpi;
}

CefRect LoginPopupRect(const ScreenDpi& dpi,
                       int screen_width,
                       int screen_height) {
  // Multiplied before divided, in single precision, truncated.
  const int width = static_cast<int>(static_cast<float>(dpi.dpi_x) *
                                     kLoginPopupWidth / kBaseDpi);
  const int height = static_cast<int>(static_cast<float>(dpi.dpi_y) *
                                      kLoginPopupHeight / kBaseDpi);
  return CefRect((screen_width - width) / 2, (screen_height - height) / 2,
                 width, height);
}

bool IsAllowedPopupScheme(const CefURLParts& parts) {
  const std::string scheme = Part(CefString(&parts.scheme));
  for (const char* allowed : kAllowedPopupSchemes) {
    if (scheme == allowed)
      return true;
  }
  return false;
}

bool IsNonEmptyJson(const nlohmann::json& value) {
  if (value.is_null() || value.is_discarded())
    return false;
  if ((value.is_object() || value.is_array()) && value.empty())
    return false;
  return true;
}

bool HasBoolField(const nlohmann::json& value, const char* key) {
  return IsNonEmptyJson(value) && value.is_object() && value.contains(key) &&
         value[key].is_boolean();
}

bool HasStringField(const nlohmann::json& value, const char* key) {
  return IsNonEmptyJson(value) && value.is_object() && value.contains(key) &&
         value[key].is_string();
}

std::optional<std::string> ResolveExternalUrl(const std::string& url,
                                              const CefURLParts& parts,
                                              const anyrpc::Value& result) {
  if (result.IsBool())
    return result.GetBool() ? std::optional<std::string>(url) : std::nullopt;
  if (!result.IsString())
    return url;  // an answer of another kind
  try {
    const nlohmann::json answer = nlohmann::json::parse(
        std::string(result.GetString(), result.GetStringLength()),
        /*cb=*/nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    if (!HasBoolField(answer, "bool") || !HasStringField(answer, "args"))
      return url;
    if (!answer["bool"].get<bool>())
      return url;
    const std::string args = answer["args"].get<std::string>();
    if (args.size() >= 7 && args.find(kTargetMarker) != std::string::npos) {
      // The link's scheme and host with a path of the service's choosing:
      // what follows the first '=' of the arguments.
      return fmt::format("{}://{}{}", Part(CefString(&parts.scheme)),
                         Part(CefString(&parts.host)),
                         args.substr(args.find('=') + 1));
    }
    return AppendArgs(url, args);
  } catch (...) {
    // An answer that does not read as the service's object leaves the link
    // as it was.
    return url;
  }
}

// ---------------------------------------------------------------------------
// The modal popup
// ---------------------------------------------------------------------------

void OpenLoginPopup() {
  CEF_REQUIRE_UI_THREAD();
  std::string url;
  SendGuarded([&] { url = RequestLoginUrl(false); });
  if (url.empty() || !g_client)
    return;
  g_client->OpenCenteredPopup(g_main_browser, url);
}

void LauncherClient::OpenCenteredPopup(CefRefPtr<CefBrowser> opener,
                                       const std::string& url) {
  CEF_REQUIRE_UI_THREAD();
  const CefRect rect =
      LoginPopupRect(GetScreenDpi(), GetSystemMetrics(SM_CXSCREEN),
                     GetSystemMetrics(SM_CYSCREEN));
  OpenPopupWindow(opener, rect.x, rect.y, rect.width, rect.height, url,
                  /*fixed_size=*/true);
}

void LauncherClient::OpenPopupWindow(CefRefPtr<CefBrowser> opener,
                                     int x,
                                     int y,
                                     int width,
                                     int height,
                                     const std::string& url,
                                     bool fixed_size) {
  CEF_REQUIRE_UI_THREAD();
  // No window opens while the host ends.
  if (IsHostShuttingDown())
    return;
  // One modal popup at a time: the open one keeps its place, and the main
  // window answers to it alone.
  if (popup_browser_) {
    HOST_LOG(kClientLogSource, WARNING) << "A popup is already open";
    return;
  }

  CefWindowInfo window_info;
  window_info.SetAsPopup(nullptr, CefString());
  if (fixed_size)
    window_info.style &= ~kResizeStyles;
  window_info.bounds = CefRect(x, y, width, height);
  CefBrowserSettings settings;
  if (CefBrowserHost::CreateBrowser(window_info, this, url, settings, nullptr,
                                    nullptr)) {
    // The host's end waits for it too, should it end before the popup comes.
    if (g_manager)
      g_manager->AddPendingPopupBrowser();
    // No input to the main window until the popup has gone or the login
    // code has been caught.
    EnableWindow(main_hwnd_, FALSE);
    return;
  }

  // The main window was never disabled for it; the page that asked hears
  // that its popup will not come.
  HOST_LOG(kClientLogSource, ERROR) << "Could not create popup window";
  CefRefPtr<CefProcessMessage> message =
      CefProcessMessage::Create(process_message::kPopupOnError);
  message->GetArgumentList()->SetInt(0, 0);
  CefRefPtr<CefFrame> frame = opener ? opener->GetMainFrame() : nullptr;
  if (frame)
    frame->SendProcessMessage(PID_RENDERER, message);
  else
    SendToMainPage(message);
}

void LauncherClient::ClosePopupWindow() {
  CEF_REQUIRE_UI_THREAD();
  if (!popup_browser_)
    return;
  if (CefRefPtr<CefBrowserHost> host = popup_browser_->GetHost())
    host->TryCloseBrowser();
}

// ---------------------------------------------------------------------------
// Popups that pages ask for
// ---------------------------------------------------------------------------

bool LauncherClient::OnBeforePopup(
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    const CefString& target_url,
    const CefString& target_frame_name,
    CefLifeSpanHandler::WindowOpenDisposition target_disposition,
    bool user_gesture,
    const CefPopupFeatures& popupFeatures,
    CefWindowInfo& windowInfo,
    CefRefPtr<CefClient>& client,
    CefBrowserSettings& settings,
    CefRefPtr<CefDictionaryValue>& extra_info,
    bool* no_javascript_access) {
  CEF_REQUIRE_UI_THREAD();
  // The host never opens a popup window of its own for a page, and while
  // it ends no link leaves it either.
  if (IsHostShuttingDown())
    return true;
  // Whichever frame asked, the main frame or an iframe, the link goes the
  // way of every page's link: an iframe of these windows got its page by
  // the same navigation rule as their main frames, and it is the service
  // that decides where a link may go.
  CefURLParts parts;
  if (!ParseUrl(target_url.ToString(), &parts) ||
      !IsAllowedPopupScheme(parts)) {
    return true;
  }
  // The link as CEF's parser reads it: what was checked is what the
  // system's handler gets.
  const std::string url = Part(CefString(&parts.spec));

  anyrpc::Value result;
  bool answered = false;
  SendGuarded([&] {
    answered = BuildAndSendRpcMessage(rpc_method::kShouldOpenPopup, kRpcRequest,
                                      {{"url", url}}, result);
  });
  // The service decides whether a link may leave the host: without its
  // answer (no connection, no answer in time, an error answer) nothing
  // opens.
  if (!answered) {
    HOST_LOG(kClientLogSource, ERROR) << "RPC failure";
    return true;
  }
  if (const std::optional<std::string> link =
          ResolveExternalUrl(url, parts, result)) {
    OpenExternalUrl(*link);
  }
  return true;
}
