#pragma once

// The browser process's client side: the main client handler, the popups,
// the window procedures of the main and overlay windows, and the JSON-RPC
// link to the launcher service through which all of them talk to it.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "include/cef_client.h"
#include "include/views/cef_browser_view.h"

#include "anyrpc/anyrpc.h"
#include "app/shared/client_manager.h"
#include "app/shared/launcher_handler.h"

// ===========================================================================
// JSON-RPC link to the launcher service
//
// Every message goes through the one JSON-RPC method "ProcessRpcMessage" of
// the launcher service on 127.0.0.1 at AppSettings::launcher_ipc. Its one
// parameter, "payload", is the host's own message as compact JSON text:
// {"method": ..., "type": "event" | "request"[, "params": {...}]}, stamped
// right before each call with "pid" and "offset". All of it runs on the
// browser process's main thread (before CEF starts, then CEF's UI thread).
// ===========================================================================

// The JSON-RPC method, host and per-call budget of the launcher service.
constexpr char kRpcMethod[] = "ProcessRpcMessage";
constexpr char kRpcHost[] = "127.0.0.1";
constexpr unsigned kRpcTimeoutMs = 10000;

// Values of an RPC message's "type".
constexpr char kRpcEvent[] = "event";
constexpr char kRpcRequest[] = "request";

// Values of an RPC message's "method", shared with whoever answers them.
namespace rpc_method {
constexpr char kSetAuthCode[] = "set-auth-code";
constexpr char kGetLoginUrl[] = "get-login-url";
constexpr char kCanCloseApp[] = "can-close-app";
constexpr char kGetEnvVars[] = "get-env-vars";
constexpr char kOnWindowMsg[] = "on-window-msg";
constexpr char kGetPageHash[] = "get-page-hash";
constexpr char kOnPageChanged[] = "on-page-changed";
constexpr char kActivateGame[] = "activate-game";
constexpr char kSetWindowHandle[] = "set-window-handle";
constexpr char kPopupClosed[] = "popup-closed";
constexpr char kShouldOpenPopup[] = "should-open-popup";
}  // namespace rpc_method

// Length of a time-step code, and of the buffer whose address a stamped
// message carries as "offset".
constexpr size_t kRpcCodeLength = 6;

// Holds the process's one JSON-RPC client to the launcher service.
class RpcClient {
 public:
  RpcClient(int32_t port, const char* host);
  virtual ~RpcClient();

  RpcClient(const RpcClient&) = delete;
  RpcClient& operator=(const RpcClient&) = delete;

  // A default-constructed client, owned by the caller.
  virtual anyrpc::JsonHttpClient* CreateClient();
  // Makes, configures (server, 10-second budget) and connects the client.
  // False at once when the client was already made.
  virtual bool Connect();
  virtual const char* GetHost();
  // Deletes the client. The host never calls it.
  virtual void Close();

  // The client's call; false when no client was made.
  bool Call(const char* method, anyrpc::Value& params, anyrpc::Value& result);

 private:
  // Null until the first Connect, then set for the life of the holder.
  std::unique_ptr<anyrpc::JsonHttpClient> client_;
  int32_t port_;
  const char* host_;
};

// True until the first GetRpcClient, which connects once and clears it.
extern std::atomic<bool> g_rpc_connect_pending;

// The process's RpcClient (a function-local static, made at the first call
// with the port AppSettings::launcher_ipc holds then). The first call also
// connects: a failed connection logs "Could not initialize RPC client" and
// start-up goes on; an exception while making or connecting the client
// becomes std::runtime_error("Could not initialize app").
RpcClient* GetRpcClient();

// Stamps the payload of |params| and calls "ProcessRpcMessage" with it.
// True when the call succeeded; |result| then holds the answer. Throws what
// the stamp throws (a payload that is no JSON object text).
bool SendRpcMessage(anyrpc::Value& params, anyrpc::Value& result);

// Adds "pid" (this process's id) and "offset" (the address of |code_buffer|)
// to the JSON text of params["payload"], and writes the six digits of the
// current time-step code into |code_buffer| (kRpcCodeLength bytes, no
// terminator). The text is rewritten from an object ordered by key, in
// compact form. When no six-digit code can be made, the payload and the
// buffer stay as they are.
void StampRpcPayload(anyrpc::Value& params, char* code_buffer);

// The message {"method", "type"[, "params"]} as compact JSON text, keys in
// byte order. |params| is left out when it is null.
std::string MakeRpcMessageText(const char* method,
                               const char* type,
                               const nlohmann::json& params = nullptr);

// Builds a message (see MakeRpcMessageText), wraps it as "payload" and sends
// it with SendRpcMessage; |result| holds the answer afterwards.
bool BuildAndSendRpcMessage(const char* method,
                            const char* type,
                            const nlohmann::json& params,
                            anyrpc::Value& result);

// Typed senders. A request falls back to its default when the call fails or
// the answer has another type; no sender retries or catches exceptions.

// "set-auth-code" with the login code caught in the popup's address.
void SendAuthCode(const std::string& code);
// "get-login-url": the login address, or empty.
std::string RequestLoginUrl(bool starting_up);
// "can-close-app": false only when the service answers the boolean false.
bool RequestCanCloseApp();
// "get-env-vars": the pages' environment as JSON text, or "{}" when the
// answer is no JSON text.
std::string RequestEnvVars();
// "on-window-msg" with a main-window message's own values; a failed call
// logs "RPC failure".
void SendWindowMessageEvent(HWND window,
                            uint32_t message,
                            uint64_t wparam,
                            int64_t lparam);
// "get-page-hash": the text that ends the start URL. Throws
// anyrpc::AnyRpcException when the answer is no text (a failed call too).
std::string RequestPageHash();

// ===========================================================================
// End of the JSON-RPC link.
// ===========================================================================

// ===========================================================================
// The main client handler
//
// LauncherClient is the CEF client of the main window, of every popup (the
// login popup and the pages' popups) and of the overlay window; the
// numbered secondary windows have LauncherHandler as their client, which
// passes their life-span, load and process-message callbacks on to this
// object. Exactly one exists per browser process: BrowserApp makes it when
// CEF's context is ready. All methods run on CEF's UI thread (the browser
// process's main thread); only the reference count and the trusted-origin
// table (under its mutex) are safe from other threads.
//
// Its methods are spread over units by concern:
//   client_minimal.cc            construction, reference counting, the
//                                context menu, the globals below
//   client_life_span.cc          life span, load and display handling
//   client_popups.cc             the modal popup and the pages' popup requests
//   client_navigation.cc         navigation and certificate policy
//   client_process_messages.cc   the renderers' process messages
//   main_window_proc.cc          the main window's procedures, the
//                                launcher's commands
//   pip_overlay.cc               the picture-in-picture overlay
// ===========================================================================

class LauncherClient : public CefClient,
                       public CefDisplayHandler,
                       public CefLifeSpanHandler,
                       public CefRequestHandler,
                       public CefContextMenuHandler,
                       public CefLoadHandler,
                       public ShutdownObserver {
 public:
  // Reads AppSettings::pip and AppSettings::drm; with "pip" it makes the
  // overlay's events and opens the hook's event. Observes the host's
  // shutdown through g_manager, when there is one.
  LauncherClient();
  ~LauncherClient() override;
  LauncherClient(const LauncherClient&) = delete;
  LauncherClient& operator=(const LauncherClient&) = delete;

  // CefClient methods:
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override {
    return this;
  }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefDisplayHandler methods:
  void OnTitleChange(CefRefPtr<CefBrowser> browser,
                     const CefString& title) override;
  void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser,
                              bool fullscreen) override;

  // CefLifeSpanHandler methods:
  bool OnBeforePopup(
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
      bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefRequestHandler methods:
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                      CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request,
                      bool user_gesture,
                      bool is_redirect) override;
  bool OnOpenURLFromTab(
      CefRefPtr<CefBrowser> browser,
      CefRefPtr<CefFrame> frame,
      const CefString& target_url,
      CefRequestHandler::WindowOpenDisposition target_disposition,
      bool user_gesture) override;
  bool OnCertificateError(CefRefPtr<CefBrowser> browser,
                          cef_errorcode_t cert_error,
                          const CefString& request_url,
                          CefRefPtr<CefSSLInfo> ssl_info,
                          CefRefPtr<CefCallback> callback) override;

  // CefContextMenuHandler methods:
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override;

  // CefLoadHandler methods:
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser,
                            bool isLoading,
                            bool canGoBack,
                            bool canGoForward) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser,
                   CefRefPtr<CefFrame> frame,
                   TransitionType transition_type) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser,
                 CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override;

  // ShutdownObserver methods:
  void OnHostShutdown() override;

  // The modal popup: the login popup, centred and scaled to the screen's
  // DPI, and a page's popup at the page's rectangle.
  void OpenCenteredPopup(CefRefPtr<CefBrowser> opener, const std::string& url);
  void OpenPopupWindow(CefRefPtr<CefBrowser> opener,
                       int x,
                       int y,
                       int width,
                       int height,
                       const std::string& url,
                       bool fixed_size);
  void ClosePopupWindow();

  // The origin rule of the navigation policy; may trust |url|'s origin.
  bool IsNavigationAllowed(const std::string& url, const std::string& referrer);

  // The numbered secondary windows.
  bool OpenSecondaryWindow(int x,
                           int y,
                           int width,
                           int height,
                           const std::string& url,
                           bool chromed);
  bool CloseSecondaryWindow(int id);

  // For the window delegates, the window procedures and the overlay.
  CefRefPtr<CefBrowserView> browser_view() const { return browser_view_; }
  void set_browser_view(CefRefPtr<CefBrowserView> view) {
    browser_view_ = view;
  }
  HWND main_hwnd() const { return main_hwnd_; }
  HWND main_child_hwnd() const { return main_child_hwnd_; }
  HWND pip_hwnd() const { return pip_hwnd_; }
  void set_pip_hwnd(HWND hwnd) { pip_hwnd_ = hwnd; }
  HWND pip_child_hwnd() const { return pip_child_hwnd_; }
  CefRefPtr<CefBrowser> pip_browser() const { return pip_browser_; }
  CefRefPtr<CefBrowser> popup_browser() const { return popup_browser_; }
  HANDLE pip_mouse_over_event() const { return pip_mouse_over_event_; }
  HANDLE pip_requested_event() const { return pip_requested_event_; }
  int last_window_id() const { return last_window_id_; }
  CefRefPtr<LauncherHandler> launcher_handler() const {
    return launcher_handler_;
  }

 private:
  // The overlay's creation step of the constructor (with "pip"), and the
  // semaphores' release at destruction; both in pip_overlay.cc.
  void CreatePipObjects();

  // The main window's set-up when its browser exists: style, icons,
  // procedure, its handle to the launcher service, the message filter.
  void SetUpMainWindow(HWND hwnd);
  // The main window's first load end: the globals, the blink pixels, the
  // banner, the placement and the start-up login check.
  void OnMainWindowFirstLoadEnd(CefRefPtr<CefBrowser> browser);
  // A load end of the overlay window.
  void OnPipLoadEnd(CefRefPtr<CefBrowser> browser);
  // Sends |message| to the main window's page. False when the main window
  // has no browser (yet, or any more): nothing is sent then.
  bool SendToMainPage(CefRefPtr<CefProcessMessage> message);

  // The main window's browser view (set by its window delegate).
  CefRefPtr<CefBrowserView> browser_view_;
  // The main window and its first child (the page's window; known only
  // with "pip").
  HWND main_hwnd_ = nullptr;
  HWND main_child_hwnd_ = nullptr;
  // The overlay window's browser, window and first child.
  CefRefPtr<CefBrowser> pip_browser_;
  HWND pip_hwnd_ = nullptr;
  HWND pip_child_hwnd_ = nullptr;
  // The one open popup; null while none is open.
  CefRefPtr<CefBrowser> popup_browser_;
  // The start-up login check has not run yet.
  bool first_load_pending_ = true;
  // The overlay's events, made by the constructor with "pip". They end with
  // the process.
  HANDLE pip_mouse_over_event_ = nullptr;
  HANDLE pip_requested_event_ = nullptr;
  // Id of the newest secondary window; -1 before the first.
  int last_window_id_ = -1;
  // The client of every secondary window. A strong reference held for the
  // client's whole life, so that CEF's own references to it never end it
  // early nor late.
  CefRefPtr<LauncherHandler> launcher_handler_;
  // Origins that a page of the start URL's origin has navigated to.
  std::unordered_map<std::string, bool> trusted_origins_;
  std::mutex origins_mutex_;

  IMPLEMENT_REFCOUNTING(LauncherClient);
};

// The main window's client, a plain pointer: null until the main window's
// first load end, and again once the client has gone (when CEF and the host
// have let go of every browser that used it); the main browser's close does
// not clear it. Null while the main window is being created tells its
// delegate that it is the main window.
extern LauncherClient* g_client;
// The main window's browser: set at the same moment as g_client, null again
// once the main browser has closed.
extern CefRefPtr<CefBrowser> g_main_browser;
// The per-instance suffix of kernel-object names (the "drm" value).
extern std::wstring g_instance_suffix;

void SetInstanceSuffix(const std::wstring& suffix);
// |prefix| directly followed by g_instance_suffix.
std::wstring MakeInstanceObjectName(const std::wstring& prefix);

// Asks the launcher service for the login address and opens the login
// popup over the main window when one comes back; nothing before the main
// window's first load end.
void OpenLoginPopup();

// Readers for the window procedures and the overlay. The first two answer
// null while g_client is null; the others need g_client set.
HANDLE GetPipMouseOverEvent();
CefRefPtr<CefBrowser> GetPipBrowser();
HWND GetMainWindowHandle();
HWND GetPipWindowHandle();
HWND GetMainChildWindowHandle();

// ===========================================================================
// End of the main client handler.
// ===========================================================================
