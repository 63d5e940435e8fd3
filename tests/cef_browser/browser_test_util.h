#pragma once

// Shared pieces of the browser tests: CEF started once for the executable,
// the message pump of tests/support, a client that records every callback in
// order, a Views window delegate that logs into the same record, and a TLS
// server with a self-signed certificate.

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_client.h"
#include "include/views/cef_browser_view.h"
#include "include/views/cef_window.h"

#include "tests/support/cef_pump.h"

namespace browser_test {

using qelv_test::RunFor;
using qelv_test::RunUntil;

// A fresh folder under the temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes |text| to the file |name| and returns its full path.
  std::string Write(const std::string& name, const std::string& text) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Records the callbacks of every browser it is the client of, as lines:
//   AfterCreated, BeforeBrowse <url> redirect=<0|1> referrer=<url>,
//   LoadingState <0|1>, Address <url>, LoadStart <transition source>,
//   Title <title>, LoadEnd <status>, LoadError <code> <url>,
//   CertificateError <code> <url>, BeforePopup <url> <disposition>,
//   OpenURLFromTab <url> <disposition>, Fullscreen <0|1>, DoClose,
//   BeforeClose, ContextMenu, ProcessMessage <name>; the lines of a
//   sub-frame's callbacks end with " in sub-frame".
// A window delegate made with Log() adds its own lines to the same record.
// All on the UI thread.
class RecordingClient : public CefClient,
                        public CefContextMenuHandler,
                        public CefDisplayHandler,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefRequestHandler {
 public:
  enum class CertificateAnswer { kContinue, kCancel, kRefuse };

  RecordingClient() = default;

  // What the handlers answer.
  std::set<std::string> cancel_urls;  // OnBeforeBrowse cancels these
  CertificateAnswer certificate_answer = CertificateAnswer::kContinue;
  bool cancel_popups = true;
  bool cancel_open_from_tab = false;
  bool clear_context_menu = false;
  bool keep_on_close = false;  // DoClose answers this

  std::vector<std::string> events;
  std::vector<CefRefPtr<CefBrowser>> browsers;  // open ones, by creation
  std::vector<CefRefPtr<CefProcessMessage>> messages;
  CefRefPtr<CefFrame> message_frame;
  CefRequest::TransitionType last_transition = TT_EXPLICIT;

  void Log(const std::string& line) { events.push_back(line); }
  bool Has(const std::string& line) const;
  // The lines from the first one that starts with |from| on.
  std::vector<std::string> EventsFrom(const std::string& from) const;
  // Waits for |line|.
  bool WaitFor(const std::string& line,
               int timeout_ms = qelv_test::kPumpTimeoutMs);
  CefRefPtr<CefBrowser> browser() const {
    return browsers.empty() ? nullptr : browsers.front();
  }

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

  // CefContextMenuHandler methods:
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override;

  // CefDisplayHandler methods:
  void OnAddressChange(CefRefPtr<CefBrowser> browser,
                       CefRefPtr<CefFrame> frame,
                       const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser,
                     const CefString& title) override;
  void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser,
                              bool fullscreen) override;

  // CefLifeSpanHandler methods:
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser,
                     CefRefPtr<CefFrame> frame,
                     const CefString& target_url,
                     const CefString& target_frame_name,
                     cef_window_open_disposition_t target_disposition,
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

  // CefRequestHandler methods:
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                      CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request,
                      bool user_gesture,
                      bool is_redirect) override;
  bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        const CefString& target_url,
                        cef_window_open_disposition_t target_disposition,
                        bool user_gesture) override;
  bool OnCertificateError(CefRefPtr<CefBrowser> browser,
                          cef_errorcode_t cert_error,
                          const CefString& request_url,
                          CefRefPtr<CefSSLInfo> ssl_info,
                          CefRefPtr<CefCallback> callback) override;

 private:
  IMPLEMENT_REFCOUNTING(RecordingClient);
};

// A window delegate that holds one browser view, with the sizes and frame
// given, and logs "WindowCreated", "CanClose", "WindowDestroyed" into the
// client's record. CanClose asks the view's browser (TryCloseBrowser)
// unless |refuse_close| is set.
class TestWindowDelegate : public CefWindowDelegate {
 public:
  TestWindowDelegate(CefRefPtr<RecordingClient> log,
                     CefRefPtr<CefBrowserView> view,
                     const CefSize& preferred,
                     const CefSize& minimum,
                     bool frameless);

  bool refuse_close = false;
  bool show_on_create = true;
  CefRect initial_bounds;       // empty: the stand-in places the window
  CefRefPtr<CefWindow> window;  // set in OnWindowCreated, cleared at the end

  // CefViewDelegate methods:
  CefSize GetPreferredSize(CefRefPtr<CefView> view) override {
    return preferred_;
  }
  CefSize GetMinimumSize(CefRefPtr<CefView> view) override { return minimum_; }
  // CefWindowDelegate methods:
  CefRect GetInitialBounds(CefRefPtr<CefWindow> window) override {
    return initial_bounds;
  }
  void OnWindowCreated(CefRefPtr<CefWindow> window) override;
  void OnWindowDestroyed(CefRefPtr<CefWindow> window) override;
  bool IsFrameless(CefRefPtr<CefWindow> window) override { return frameless_; }
  bool CanClose(CefRefPtr<CefWindow> window) override;

  CefRefPtr<CefBrowserView> view() const { return view_; }

 private:
  CefRefPtr<RecordingClient> log_;
  CefRefPtr<CefBrowserView> view_;
  const CefSize preferred_;
  const CefSize minimum_;
  const bool frameless_;

  IMPLEMENT_REFCOUNTING(TestWindowDelegate);
};

// A TLS file server on a free port of 127.0.0.1 with a fresh self-signed
// certificate for "localhost" (openssl makes it, Python serves), serving the
// files of its own folder. Runs as a Linux process beside Wine and ends by
// itself a minute after its start.
class TlsServer {
 public:
  TlsServer();
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  // False (with the reason) when openssl is missing or does not listen.
  bool Start(std::string* error);
  // Places a file for the server to serve.
  void Serve(const std::string& name, const std::string& text);
  int port() const { return port_; }
  std::string Url(const std::string& path) const;

 private:
  std::string unix_dir_;
  std::wstring windows_dir_;
  int port_ = 0;
};

// Helper mode of the test executable: with "--scripted-browser-url=<url>"
// it starts CEF, opens a Views window (with a draggable title strip) on the
// address and runs until the browser closes, as an application would; the
// stand-in's own switches on the same command line then play their part.
// Returns the exit code, or -1 when the switch is absent.
extern const char kScriptedBrowserUrl[];
int RunHelperMode();

// Helper mode of shutdown_test.cc: opens browsers and shuts CEF down while
// they are open. Returns the exit code, or -1 when its switch is absent.
int RunShutdownHelper();

// Helper mode of process_message_test.cc: sends a message through a
// page's frame, once or in a way CEF stops. Returns the exit code, or -1
// when its switch is absent.
int RunProcessMessageHelper();

// This executable's path.
std::wstring SelfPath();

}  // namespace browser_test
