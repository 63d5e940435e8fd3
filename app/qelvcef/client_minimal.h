#pragma once

// The browser process's main client handler: the CEF client of the main
// window, the popups and the overlay window. It talks to the launcher
// service through the JSON-RPC link (rpc_link.h).

#include <windows.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "include/cef_client.h"
#include "include/views/cef_browser_view.h"

#include "app/shared/client_manager.h"
#include "app/shared/launcher_handler.h"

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
// and they share:
//   rpc_link.h/.cc               the JSON-RPC link to the launcher service
//   client_log_source.h          the one source their log lines name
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
  void OnLoadError(CefRefPtr<CefBrowser> browser,
                   CefRefPtr<CefFrame> frame,
                   ErrorCode errorCode,
                   const CefString& errorText,
                   const CefString& failedUrl) override;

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
  // The main window's first load end, whatever ended (its page, a failed
  // load, Chromium's error page): the globals, the page window's
  // procedure, and the placement of the window while it is still above the
  // screen, so that the launcher's commands (show, reload) work on it.
  void OnMainWindowFirstLoadEnd(CefRefPtr<CefBrowser> browser);
  // The load end of the main window's first page that stays (a page that
  // loaded, not a failed load nor an error page): the blink pixels, the
  // banner and the start-up login check.
  void OnMainWindowFirstPage(CefRefPtr<CefBrowser> browser);
  // A load end of the overlay window.
  void OnPipLoadEnd(CefRefPtr<CefBrowser> browser);
  // Sends |message| to the main window's page. False when the main window
  // has no browser (yet, or any more): nothing is sent then.
  bool SendToMainPage(CefRefPtr<CefProcessMessage> message);

  // The roles of a browser (client_life_span.cc). A browser is known by
  // itself, recorded when it was created: at its close a Views browser has
  // no window handle and its view no id any more (its window is torn down
  // first). Only a browser being created is told by its window handle
  // |window| and, for a Views browser, its |view|.
  //
  // At creation: the main window, once recorded (the first browser created
  // with a window is the main window's).
  bool IsMainWindow(HWND window) const;
  // The main window's browser.
  bool IsMainBrowser(CefRefPtr<CefBrowser> browser) const;
  // The newest secondary window's browser, the only one the main page
  // hears of. At creation every secondary window's browser is the newest's:
  // it comes inside its window's creation, after the window's id is
  // recorded. Never the popup nor the overlay.
  bool IsNewestSecondaryWindowBrowser(CefRefPtr<CefBrowserView> view) const;
  // At creation and load end: the browser of the overlay window, whose
  // window its delegate records before the browser is created (no address
  // tells it: a new browser has none yet, and a page's popup may have the
  // overlay's).
  bool IsOverlayWindowBrowser(HWND window) const;
  // The recorded overlay browser.
  bool IsOverlayBrowser(CefRefPtr<CefBrowser> browser) const;
  // The recorded popup's browser.
  bool IsPopupBrowser(CefRefPtr<CefBrowser> browser) const;

  // The main window's browser view (set by its window delegate; let go of
  // at the host's end).
  CefRefPtr<CefBrowserView> browser_view_;
  // The main window and its first child (the page's window; known only
  // with "pip").
  HWND main_hwnd_ = nullptr;
  HWND main_child_hwnd_ = nullptr;
  // The main window's browser, by its identifier (CEF's start at 1); 0
  // until it is created.
  int main_browser_id_ = 0;
  // The overlay window's browser, window and first child. The window is
  // recorded by its delegate before the browser exists, and cleared when
  // the browser closes.
  CefRefPtr<CefBrowser> pip_browser_;
  HWND pip_hwnd_ = nullptr;
  HWND pip_child_hwnd_ = nullptr;
  // The one open popup; null while none is open.
  CefRefPtr<CefBrowser> popup_browser_;
  // The start-up login check has not run yet.
  bool first_load_pending_ = true;
  // The main window's first page that stays has not ended its load yet.
  bool first_page_pending_ = true;
  // The main window's main frame failed a navigation with an error that
  // Chromium shows its error page for: its next load end is that page's.
  bool main_error_page_pending_ = false;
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
