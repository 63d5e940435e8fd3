/*
 * Gives the browser tests their shared pieces, with CEF brought up in-process for the whole run by
 * a global test environment. RunHelperMode turns this executable, given the scripted-browser-url
 * switch, into a process that opens one browser in a top-level window and exits once it closes.
 * TempDir holds the files a test writes, and RecordingClient turns each CEF callback it gets into
 * a text line while answering from its public fields. Tests then wait for a line through WaitFor
 * and RunUntil. TlsServer serves a folder over HTTPS by starting openssl and python3 as Linux
 * commands under Wine.
 */
#include "app/shared/executable_path.h"
#include "tests/cef_browser/browser_test_util.h"

#include <winsock2.h>

#include <windows.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "win/scoped_handle.h"
#include "include/cef_command_line.h"
#include "include/cef_process_message.h"
#include "tests/support/in_process_cef.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/process_util.h"

namespace browser_test {

namespace {

// Registered during static initialization, so the environment exists before RUN_ALL_TESTS runs;
// gtest owns the object and sets it up once for all tests, with the given log file and warning
// severity.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(
    new qelv_test::InProcessCef(L"cef_browser_test.log", LOGSEVERITY_WARNING));

// What the record adds to the line of a sub-frame's callback.
std::string InSubFrame(CefRefPtr<CefFrame> frame) {
  // A null frame or a main frame adds nothing, so main-frame lines stay short; a sub-frame load
  // end reads "LoadEnd 200 in sub-frame".
  return frame && !frame->IsMain() ? " in sub-frame" : "";
}

// Builds record lines such as Join("Title", "Scripted") giving "Title Scripted", which tests
// compare exactly with Has or WaitFor.
std::string Join(const std::string& a, const std::string& b) {
  return a + " " + b;
}

}  // namespace

// Helper mode -----------------------------------------------------------------

const char kScriptedBrowserUrl[] = "scripted-browser-url";

namespace {

// Quits the loop when its browser has closed. At each load end it runs a
// script in the page and sends the page's renderer a message, as the host
// does; it closes the browser when the renderer sends "done".
class QuittingClient : public CefClient,
                       public CefLifeSpanHandler,
                       public CefLoadHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  // Runs for every frame's load end, sub-frames included, so a page with frames sends one ping per
  // frame.
  void OnLoadEnd(CefRefPtr<CefBrowser> browser,
                 CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override {
    frame->ExecuteJavaScript("window.loaded = true;", frame->GetURL(), 0);
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("ping");
    // The status becomes argument 0, so the renderer's script sees for example [200] for a served
    // page.
    message->GetArgumentList()->SetInt(0, httpStatusCode);
    frame->SendProcessMessage(PID_RENDERER, message);
  }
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
                     bool* no_javascript_access) override {
    // Returning true cancels every popup request, so this browser never opens a second one.
    return true;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    // Ends CefRunMessageLoop in RunHelperMode, which then shuts CEF down and returns 0.
    CefQuitMessageLoop();
  }
  // The page's renderer says it has handled everything up to now.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    // Any other message is left unhandled by returning false.
    if (message->GetName() != "done")
      return false;
    // Not forced, so the page may still run its unload handling before the browser goes;
    // OnBeforeClose then quits the loop.
    browser->GetHost()->CloseBrowser(false);
    return true;
  }

 private:
  IMPLEMENT_REFCOUNTING(QuittingClient);
};

// Shows the browser view in a 320 by 240 window whose top 20 pixels are one draggable strip,
// holding the view only until the window is destroyed.
class StripWindowDelegate : public CefWindowDelegate {
 public:
  explicit StripWindowDelegate(CefRefPtr<CefBrowserView> view) : view_(view) {}
  CefSize GetPreferredSize(CefRefPtr<CefView> view) override {
    return CefSize(320, 240);
  }
  void OnWindowCreated(CefRefPtr<CefWindow> window) override {
    window->AddChildView(view_);
    // The strip spans the full preferred width; the scripted tests read its height of 20 from the
    // draggable_regions record.
    window->SetDraggableRegions(
        {CefDraggableRegion(CefRect(0, 0, 320, 20), true)});
    window->Show();
  }
  void OnWindowDestroyed(CefRefPtr<CefWindow> window) override {
    // Dropping the view here lets the browser view go with its window instead of living on in the
    // delegate.
    view_ = nullptr;
  }
  bool CanClose(CefRefPtr<CefWindow> window) override {
    CefRefPtr<CefBrowser> browser = view_ ? view_->GetBrowser() : nullptr;
    // A window with no browser closes at once; otherwise the browser's own close decides, and the
    // window waits for it.
    return !browser || browser->GetHost()->TryCloseBrowser();
  }

 private:
  CefRefPtr<CefBrowserView> view_;
  IMPLEMENT_REFCOUNTING(StripWindowDelegate);
};

}  // namespace

// Returns -1 when the switch is absent so main tries its next helper, 2 when CEF cannot start, and
// 0 after the browser has closed.
int RunHelperMode() {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  // Parses this process's own command line, the one RunScriptedBrowser-style callers build.
  command_line->InitFromString(GetCommandLineW());
  if (!command_line->HasSwitch(kScriptedBrowserUrl))
    return -1;
  CefSettings settings;
  settings.no_sandbox = true;
  if (!CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, nullptr,
                     nullptr)) {
    return 2;
  }
  // The page address is the switch's value, and QuittingClient handles loads, messages and the
  // close.
  CefRefPtr<CefBrowserView> view = CefBrowserView::CreateBrowserView(
      new QuittingClient(), command_line->GetSwitchValue(kScriptedBrowserUrl),
      CefBrowserSettings(), nullptr, nullptr, nullptr);
  CefWindow::CreateTopLevelWindow(new StripWindowDelegate(view));
  // Leaves the window delegate as the only holder of the view, so the view can go once the window
  // is destroyed.
  view = nullptr;
  // Blocks until QuittingClient's OnBeforeClose quits the loop.
  CefRunMessageLoop();
  CefShutdown();
  return 0;
}

std::wstring SelfPath() {
  return ExecutablePath();
}

// TempDir --------------------------------------------------------------------

TempDir::TempDir() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // GetTempPathW ends with a backslash, so with process id 1234 and tick count 5000 the folder is
  // "...\cef_browser_1234_5000"; the id keeps parallel processes apart.
  const std::wstring path = std::wstring(temp) + L"cef_browser_" +
                            std::to_wstring(GetCurrentProcessId()) + L"_" +
                            std::to_wstring(GetTickCount64());
  CreateDirectoryW(path.c_str(), nullptr);
  // Kept as UTF-8 so callers can join names onto it as std::string.
  path_ = CefString(path).ToString();
}

// Deletes only the files directly inside; the "." and ".." entries simply fail to delete, and
// RemoveDirectoryW succeeds only once the folder is empty.
TempDir::~TempDir() {
  const std::wstring dir = CefString(path_).ToWString();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      DeleteFileW((dir + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(dir.c_str());
}

// Returns the full path written, which tests pass on as page addresses or script paths.
std::string TempDir::Write(const std::string& name,
                           const std::string& text) const {
  const std::string path = path_ + "\\" + name;
  qelv_test::WriteWholeFile(CefString(path).ToWString(), text);
  return path;
}

// RecordingClient ------------------------------------------------------------

bool RecordingClient::Has(const std::string& line) const {
  // Matches whole lines only; "LoadEnd 200" does not match "LoadEnd 200 in sub-frame".
  for (const std::string& event : events) {
    if (event == line)
      return true;
  }
  return false;
}

// Returns the first line starting with |from| and all after it: from "Load" over {"AfterCreated",
// "LoadStart 0", "LoadEnd 200"} gives the last two; no match gives an empty vector.
std::vector<std::string> RecordingClient::EventsFrom(
    const std::string& from) const {
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].compare(0, from.size(), from) == 0)
      return std::vector<std::string>(events.begin() + i, events.end());
  }
  return std::vector<std::string>();
}

bool RecordingClient::WaitFor(const std::string& line, int timeout_ms) {
  // |line| is captured by reference, which holds because RunUntil finishes before WaitFor returns.
  return RunUntil([this, &line]() { return Has(line); }, timeout_ms);
}

bool RecordingClient::OnProcessMessageReceived(
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    CefProcessId source_process,
    CefRefPtr<CefProcessMessage> message) {
  // Gives lines such as "ProcessMessage done from renderer in sub-frame".
  Log(Join("ProcessMessage", message->GetName().ToString()) +
      (source_process == PID_RENDERER ? " from renderer" : " from browser") +
      InSubFrame(frame));
  // Every message is kept in order, but message_frame holds only the latest one's frame.
  messages.push_back(message);
  message_frame = frame;
  // Every message counts as handled, whatever its name.
  return true;
}

void RecordingClient::OnBeforeContextMenu(
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    CefRefPtr<CefContextMenuParams> params,
    CefRefPtr<CefMenuModel> model) {
  Log("ContextMenu");
  // An emptied model leaves the context menu with no items, while the callback is still recorded.
  if (clear_context_menu)
    model->Clear();
}

void RecordingClient::OnAddressChange(CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefFrame> frame,
                                      const CefString& url) {
  Log(Join("Address", url.ToString()));
}

void RecordingClient::OnTitleChange(CefRefPtr<CefBrowser> browser,
                                    const CefString& title) {
  Log(Join("Title", title.ToString()));
}

void RecordingClient::OnFullscreenModeChange(CefRefPtr<CefBrowser> browser,
                                             bool fullscreen) {
  Log(Join("Fullscreen", fullscreen ? "1" : "0"));
}

bool RecordingClient::OnBeforePopup(
    CefRefPtr<CefBrowser> browser,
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
    bool* no_javascript_access) {
  Log("BeforePopup " + target_url.ToString() + " " +
      std::to_string(target_disposition) + (user_gesture ? " gesture" : "") +
      InSubFrame(frame));
  // Returning true cancels the popup; the logged disposition is CEF's numeric value.
  return cancel_popups;
}

void RecordingClient::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  Log("AfterCreated");
  // The browser list keeps each created browser reachable for tests until OnBeforeClose removes
  // it.
  browsers.push_back(browser);
}

bool RecordingClient::DoClose(CefRefPtr<CefBrowser> browser) {
  Log("DoClose");
  // The field is returned as-is; true tells CEF the client takes over the close itself.
  return keep_on_close;
}

void RecordingClient::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  Log("BeforeClose");
  // Each browser holds its client: a reference kept past the close would
  // keep both alive through CefShutdown.
  browsers.erase(std::remove_if(browsers.begin(), browsers.end(),
                                [&](const CefRefPtr<CefBrowser>& held) {
                                  // Compares browser identity, not reference objects, since two
                                  // CefRefPtrs can wrap the same browser.
                                  return held->IsSame(browser);
                                }),
                 browsers.end());
}

void RecordingClient::OnLoadingStateChange(CefRefPtr<CefBrowser> browser,
                                           bool isLoading,
                                           bool canGoBack,
                                           bool canGoForward) {
  Log(Join("LoadingState", isLoading ? "1" : "0"));
}

void RecordingClient::OnLoadStart(CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefFrame> frame,
                                  TransitionType transition_type) {
  // The full value, qualifier flags included, is kept for tests, while the log line carries only
  // the source part so qualifiers do not change the text.
  last_transition = transition_type;
  Log(Join("LoadStart", std::to_string(transition_type & TT_SOURCE_MASK)) +
      InSubFrame(frame));
}

void RecordingClient::OnLoadEnd(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                int httpStatusCode) {
  Log(Join("LoadEnd", std::to_string(httpStatusCode)) + InSubFrame(frame));
}

void RecordingClient::OnLoadError(CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefFrame> frame,
                                  ErrorCode errorCode,
                                  const CefString& errorText,
                                  const CefString& failedUrl) {
  Log("LoadError " + std::to_string(errorCode) + " " + failedUrl.ToString() +
      InSubFrame(frame));
}

bool RecordingClient::OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                                     CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefRequest> request,
                                     bool user_gesture,
                                     bool is_redirect) {
  const std::string url = request->GetURL().ToString();
  Log("BeforeBrowse " + url + " redirect=" + (is_redirect ? "1" : "0") +
      " referrer=" + request->GetReferrerURL().ToString() + InSubFrame(frame));
  // Cancels only when the request URL equals an entry exactly, including any query.
  return cancel_urls.count(url) > 0;
}

bool RecordingClient::OnOpenURLFromTab(
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    const CefString& target_url,
    cef_window_open_disposition_t target_disposition,
    bool user_gesture) {
  Log("OpenURLFromTab " + target_url.ToString() + " " +
      std::to_string(target_disposition));
  // Returning true cancels the open, so the link does not load in this browser.
  return cancel_open_from_tab;
}

bool RecordingClient::OnCertificateError(CefRefPtr<CefBrowser> browser,
                                         cef_errorcode_t cert_error,
                                         const CefString& request_url,
                                         CefRefPtr<CefSSLInfo> ssl_info,
                                         CefRefPtr<CefCallback> callback) {
  Log("CertificateError " + std::to_string(cert_error) + " " +
      request_url.ToString());
  // kContinue and kCancel answer through the callback and return true; kRefuse returns false,
  // leaving CEF to refuse the certificate itself.
  switch (certificate_answer) {
    case CertificateAnswer::kContinue:
      callback->Continue();
      return true;
    case CertificateAnswer::kCancel:
      callback->Cancel();
      return true;
    case CertificateAnswer::kRefuse:
      return false;
  }
  // Reached only for a value outside the three enumerators.
  return false;
}

// TestWindowDelegate ---------------------------------------------------------

TestWindowDelegate::TestWindowDelegate(CefRefPtr<RecordingClient> log,
                                       CefRefPtr<CefBrowserView> view,
                                       const CefSize& preferred,
                                       const CefSize& minimum,
                                       bool frameless)
    : log_(log),
      view_(view),
      preferred_(preferred),
      minimum_(minimum),
      frameless_(frameless) {}

void TestWindowDelegate::OnWindowCreated(CefRefPtr<CefWindow> created) {
  log_->Log("WindowCreated");
  // Kept in a public field so tests can reach the window until it is destroyed.
  window = created;
  created->AddChildView(view_);
  // With show_on_create false the window exists but stays hidden until a test shows it.
  if (show_on_create)
    created->Show();
}

void TestWindowDelegate::OnWindowDestroyed(CefRefPtr<CefWindow> destroyed) {
  log_->Log("WindowDestroyed");
  window = nullptr;
  view_ = nullptr;
}

bool TestWindowDelegate::CanClose(CefRefPtr<CefWindow> closing) {
  log_->Log("CanClose");
  // refuse_close wins over the browser, so the window stays open and only "CanClose" is recorded.
  if (refuse_close)
    return false;
  CefRefPtr<CefBrowser> browser = view_ ? view_->GetBrowser() : nullptr;
  return !browser || browser->GetHost()->TryCloseBrowser();
}

// Ports and the TLS server ---------------------------------------------------

namespace {

bool CanConnect(int port) {
  // A fresh socket per call; true only when a listener accepts on the loopback port.
  SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is narrowed to 16 bits and put in network byte order.
  address.sin_port = htons(static_cast<u_short>(port));
  const bool connected = connect(client, reinterpret_cast<sockaddr*>(&address),
                                 sizeof(address)) == 0;
  // Closed in both outcomes, so polling leaks no sockets.
  closesocket(client);
  return connected;
}

// Starts a Linux command line (Wine runs Linux programs given by their
// absolute path) and does not wait for it.
bool StartLinuxCommand(const std::string& command) {
  // The command goes inside double quotes, so it must not hold a double quote itself.
  std::wstring line = L"/bin/sh -c \"" + CefString(command).ToWString() + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  ScopedHandle thread(process.hThread);
  ScopedHandle child(process.hProcess);
  // The handles close here while the started process keeps running on its own.
  return true;
}

}  // namespace

TlsServer::TlsServer() {
  const std::string name = "cef_browser_tls_" +
                           std::to_string(GetCurrentProcessId()) + "_" +
                           std::to_string(GetTickCount64());
  // The same folder seen two ways: the Linux shell uses /tmp, and Windows calls use Wine's Z:
  // drive, which maps the Unix root.
  unix_dir_ = "/tmp/" + name;
  windows_dir_ = L"Z:\\tmp\\" + CefString(name).ToWString();
  CreateDirectoryW(windows_dir_.c_str(), nullptr);
}

TlsServer::~TlsServer() {
  // The server ends by itself (it runs under a time limit); its folder
  // goes now.
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((windows_dir_ + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      DeleteFileW((windows_dir_ + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(windows_dir_.c_str());
}

// Files land in the folder the server runs in, so name "a.html" is served at Url("/a.html").
void TlsServer::Serve(const std::string& name, const std::string& text) {
  qelv_test::WriteWholeFile(windows_dir_ + L"\\" + CefString(name).ToWString(),
                            text);
}

// Python's file server behind TLS, a thread per connection (a client that
// gives up half-way blocks nothing), ending by itself after a minute.
const char kServerScript[] = R"(import http.server, ssl, sys, threading, os
threading.Timer(60, lambda: os._exit(0)).start()
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain("cert.pem", "key.pem")
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
)";

// Writes the server script, picks a port, then in one shell line makes a one-day self-signed key
// and certificate for localhost and runs the server. It reports through |error| and succeeds only
// once the port accepts connections.
bool TlsServer::Start(std::string* error) {
  if (GetFileAttributesW(L"Z:\\usr\\bin\\openssl") == INVALID_FILE_ATTRIBUTES ||
      GetFileAttributesW(L"Z:\\usr\\bin\\python3") == INVALID_FILE_ATTRIBUTES) {
    *error = "openssl or python3 is not installed";
    return false;
  }
  Serve("server.py", kServerScript);
  port_ = qelv_test::FreeLoopbackPort();
  const std::string command =
      "cd " + unix_dir_ +
      " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
      " -nodes -subj /CN=localhost -days 1 -keyout key.pem -out cert.pem"
      " >/dev/null 2>&1 && exec /usr/bin/python3 server.py " +
      std::to_string(port_) + " </dev/null >/dev/null 2>&1";
  if (!StartLinuxCommand(command)) {
    *error = "could not start the server";
    return false;
  }
  // Waits up to 10 seconds, since certificate generation and server startup happen asynchronously
  // after the shell starts.
  if (!RunUntil([this]() { return CanConnect(port_); }, 10000)) {
    *error = "the TLS server does not listen";
    return false;
  }
  return true;
}

std::string TlsServer::Url(const std::string& path) const {
  return "https://localhost:" + std::to_string(port_) + path;
}

}  // namespace browser_test
