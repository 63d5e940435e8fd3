#include "app/qelvcef/browser_app.h"

#include <windows.h>

#include <string>

#include "include/wrapper/cef_helpers.h"

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/client_minimal.h"
#include "app/qelvcef/pip_overlay.h"
#include "app/shared/browser_util.h"
#include "app/shared/client_util_win.h"
#include "app/shared/executable_path.h"
#include "app/shared/host_logging.h"
#include "app/shared/launcher_handler.h"

const uint32_t g_start_tick = GetTickCount();

const char kDefaultMainWindowAddress[] =
    "data:text/html;charset=utf-8,%3C!DOCTYPE%20html%3E%3Ctitle%3ELauncher"
    "%3C%2Ftitle%3E%3Cp%3EThe%20launcher%27s%20pages%20are%20not%20installed"
    "%20beside%20this%20program.%3C%2Fp%3E";

namespace {

constexpr char kLogSource[] = "app/qelvcef/browser_app";

constexpr wchar_t kTestPage[] = L"resources\\main\\test.html";
constexpr wchar_t kMainPage[] = L"resources\\main\\main.html";

// The overlay window's address, by which CreateMainWindow tells the window
// it is asked for apart (the browser has no address while it is created).
constexpr wchar_t kPipWindowUrl[] = L"about:blank";

// The overlay window's fixed size.
constexpr int kPipWidth = 480;
constexpr int kPipHeight = 272;

// Where the main window waits, hidden, for its first page.
constexpr int kParkedY = -30000;
constexpr UINT kParkFlags = SWP_NOSIZE | SWP_NOOWNERZORDER;  // 0x0201

// Receives CEF's browser-process callbacks. All methods run on the UI thread
// but OnBeforeCommandLineProcessing, which CEF calls during its start.
class BrowserApp : public CefApp, public CefBrowserProcessHandler {
 public:
  explicit BrowserApp(const std::string& start_url) : start_url_(start_url) {}
  BrowserApp(const BrowserApp&) = delete;
  BrowserApp& operator=(const BrowserApp&) = delete;

  // CefApp methods:
  void OnBeforeCommandLineProcessing(
      const CefString& process_type,
      CefRefPtr<CefCommandLine> command_line) override {
    if (process_type.empty())
      run_load_test_ = command_line->HasSwitch(switches::kRunLoadTest);
  }
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override {
    return this;
  }

  // CefBrowserProcessHandler methods:
  void OnContextInitialized() override {
    CEF_REQUIRE_UI_THREAD();
    HOST_LOG(kLogSource, INFO) << "Start URL " << start_url_;
    const std::string address =
        ChooseMainWindowAddress(run_load_test_, start_url_, ExecutablePath());
    SetMainWindowAddress(address);
    CefBrowserSettings settings;
    CreateMainWindow(new LauncherClient(), address, settings);
  }

 private:
  bool run_load_test_ = false;
  const std::string start_url_;

  IMPLEMENT_REFCOUNTING(BrowserApp);
};

}  // namespace

CefRefPtr<CefApp> CreateBrowserApp(const std::string& start_url) {
  return new BrowserApp(start_url);
}

std::string ChooseMainWindowAddress(bool run_load_test,
                                    const std::string& start_url,
                                    const std::wstring& exe_path) {
  if (!run_load_test && !start_url.empty())
    return start_url;
  const size_t slash = exe_path.rfind(L'\\');
  if (slash == std::wstring::npos)
    return kDefaultMainWindowAddress;
  std::wstring page =
      exe_path.substr(0, slash + 1) + (run_load_test ? kTestPage : kMainPage);
  if (GetFileAttributesW(page.c_str()) == INVALID_FILE_ATTRIBUTES)
    return kDefaultMainWindowAddress;
  for (wchar_t& c : page) {
    if (c == L'\\')
      c = L'/';
  }
  // Read with the wide function and handed on as UTF-8, so that a folder
  // name outside the ANSI code page still gives a working address.
  return CefString(page).ToString();
}

void CreateMainWindow(CefRefPtr<CefClient> client,
                      const CefString& url,
                      const CefBrowserSettings& settings) {
  CefRefPtr<CefBrowserView> view = CefBrowserView::CreateBrowserView(
      client, url, settings, nullptr, nullptr, nullptr);
  const bool is_pip = url == CefString(kPipWindowUrl);
  // CEF keeps the window alive; its delegate holds the view. The browser
  // comes inside the window's creation, when the delegate adds the view.
  CefWindow::CreateTopLevelWindow(new MainWindowDelegate(view, is_pip));
}

MainWindowDelegate::MainWindowDelegate(CefRefPtr<CefBrowserView> browser_view,
                                       bool is_pip)
    : browser_view_(browser_view), is_pip_(is_pip) {}

CefSize MainWindowDelegate::GetPreferredSize(CefRefPtr<CefView> view) {
  if (is_pip_)
    return CefSize(kPipWidth, kPipHeight);
  return CefSize(g_app_settings.width, g_app_settings.height);
}

CefSize MainWindowDelegate::GetMinimumSize(CefRefPtr<CefView> view) {
  if (is_pip_)
    return CefSize(kPipWidth, kPipHeight);
  return CefSize(g_app_settings.min_width, g_app_settings.min_height);
}

bool MainWindowDelegate::IsFrameless(CefRefPtr<CefWindow> window) {
  return is_pip_ || !g_app_settings.chromed;
}

bool MainWindowDelegate::CanClose(CefRefPtr<CefWindow> window) {
  return BrowserViewMayClose(browser_view_);
}

void MainWindowDelegate::OnWindowDestroyed(CefRefPtr<CefWindow> window) {
  browser_view_ = nullptr;
}

void MainWindowDelegate::OnWindowCreated(CefRefPtr<CefWindow> window) {
  CEF_REQUIRE_UI_THREAD();
  // The overlay window is only ever made after the main window's first load
  // end, which is when g_client is set.
  const bool overlay = g_client != nullptr;
  // Adding the view creates its browser, and the client hears of it before
  // it has any address: the client knows the overlay's browser by this
  // window, which it must know first.
  if (overlay)
    g_client->set_pip_hwnd(window->GetWindowHandle());
  window->AddChildView(browser_view_);
  if (overlay)
    SetUpPipWindow(window);
  else
    SetUpMainWindow(window);
}

void MainWindowDelegate::SetUpMainWindow(CefRefPtr<CefWindow> window) {
  const HWND hwnd = window->GetWindowHandle();
  // Realised and laid out, but hidden above the screen until its first page
  // has loaded and the launcher asks for it.
  SetWindowPos(hwnd, HWND_TOP, 0, kParkedY, 0, 0, kParkFlags);
  window->Show();
  ShowWindow(hwnd, SW_HIDE);

  CefRefPtr<CefBrowser> browser = browser_view_->GetBrowser();
  CefRefPtr<CefClient> client =
      browser ? browser->GetHost()->GetClient() : nullptr;
  if (auto* launcher_client = dynamic_cast<LauncherClient*>(client.get()))
    launcher_client->set_browser_view(browser_view_);
  browser_view_->RequestFocus();
}

void MainWindowDelegate::SetUpPipWindow(CefRefPtr<CefWindow> window) {
  const HWND hwnd = window->GetWindowHandle();
  ShowWindow(hwnd, SW_HIDE);
  // A bare pop-up: no caption, frame or extended styles.
  SetWindowLongPtrW(hwnd, GWL_STYLE, WS_POPUP);
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, 0);
  // The whole window drags it.
  CefDraggableRegion region(CefRect(0, 0, kPipWidth, kPipHeight), true);
  window->SetDraggableRegions({region});
  window->Show();
  ShowWindow(hwnd, SW_HIDE);
  StartPipPlacementTask(hwnd);
}
