#include "app/shared/launcher_handler.h"

#include <windows.h>

#include <mutex>
#include <optional>

#include "include/cef_browser.h"
#include "include/cef_menu_model.h"
#include "include/cef_process_message.h"
#include "include/cef_values.h"
#include "include/wrapper/cef_helpers.h"

#include "app/shared/host_logging.h"

std::atomic<int> g_next_window_id{100};

namespace {

constexpr char kLogSource[] = "app/shared/launcher_handler";

// A new window waits this far above the screen, hidden, for its first page.
constexpr int kParkedY = -30000;
constexpr UINT kParkFlags = SWP_NOSIZE | SWP_NOOWNERZORDER;  // 0x0201

// The window id of |browser|: the id of the browser view that holds it.
// Only while the browser is being created: at its close its view, detached
// from the window that is going, has no id any more.
std::optional<int> WindowIdOf(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefBrowserView> view = CefBrowserView::GetForBrowser(browser);
  if (!view)
    return std::nullopt;
  return view->GetID();
}

CefRefPtr<CefLifeSpanHandler> LifeSpanHandlerOf(const WindowEntry& entry) {
  return entry.client ? entry.client->GetLifeSpanHandler() : nullptr;
}

CefRefPtr<CefLoadHandler> LoadHandlerOf(const WindowEntry& entry) {
  return entry.client ? entry.client->GetLoadHandler() : nullptr;
}

// At a load end while the window is still above the screen (where it was
// parked, or where its page asked to be, or dragged by the user), it goes
// to its requested rectangle and shows.
void PlaceWindow(CefRefPtr<CefBrowser> browser, const WindowParams& params) {
  CefRefPtr<CefBrowserHost> host = browser->GetHost();
  const HWND hwnd = host ? host->GetWindowHandle() : nullptr;
  RECT rect = {};
  if (!hwnd || !GetWindowRect(hwnd, &rect) || rect.top >= 0)
    return;
  CefRefPtr<CefBrowserView> view = CefBrowserView::GetForBrowser(browser);
  CefRefPtr<CefWindow> window = view ? view->GetWindow() : nullptr;
  if (!window)
    return;
  // The page speaks CSS pixels, which are CEF's DIP, as the window's
  // preferred and minimum sizes are: the whole rectangle goes to CEF in
  // that one unit, and CEF scales it to the screen.
  window->SetBounds(CefRect(params.position.x, params.position.y,
                            params.size.width, params.size.height));
  ShowWindow(hwnd, SW_SHOWNORMAL);
}

}  // namespace

// ---------------------------------------------------------------------------
// LauncherHandler: the registry
// ---------------------------------------------------------------------------

LauncherHandler::LauncherHandler() = default;

LauncherHandler::~LauncherHandler() = default;

void LauncherHandler::OpenWindow(CefRefPtr<CefClient> client,
                                 const CefString& url,
                                 const CefBrowserSettings& settings,
                                 CefRefPtr<WindowParams> params,
                                 int& id) {
  CEF_REQUIRE_UI_THREAD();
  int new_id;
  {
    std::unique_lock<std::shared_mutex> lock(windows_lock_);
    if (windows_.size() >= kMaxSecondaryWindows) {
      lock.unlock();
      HOST_LOG(kLogSource, ERROR)
          << "open_window refused: " << kMaxSecondaryWindows
          << " secondary windows are open already";
      return;
    }
    new_id = g_next_window_id.fetch_add(1);
    windows_[new_id] = WindowEntry{client, nullptr, params};
  }
  id = new_id;
  // Outside the lock: CEF may create the browser, and call back into the
  // registry, before this returns.
  if (!CreateSecondaryWindow(this, url, settings, params, new_id)) {
    {
      std::unique_lock<std::shared_mutex> lock(windows_lock_);
      windows_.erase(new_id);
    }
    HOST_LOG(kLogSource, ERROR)
        << "Secondary window " << new_id << " could not be created";
  }
}

CefRefPtr<CefBrowser> LauncherHandler::GetWindowBrowser(int id) {
  std::shared_lock<std::shared_mutex> lock(windows_lock_);
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.browser;
}

std::vector<int> LauncherHandler::GetWindowIds() {
  std::shared_lock<std::shared_mutex> lock(windows_lock_);
  std::vector<int> ids;
  for (const auto& item : windows_)
    ids.push_back(item.first);
  return ids;
}

void LauncherHandler::DropWindows() {
  std::vector<WindowEntry> dropped;
  {
    std::unique_lock<std::shared_mutex> lock(windows_lock_);
    for (auto it = windows_.begin(); it != windows_.end();) {
      if (it->second.browser) {
        ++it;
      } else {
        dropped.push_back(std::move(it->second));
        it = windows_.erase(it);
      }
    }
  }
  // The entries' references go here, outside the lock: the last reference
  // to a client may end it, and with it whatever it holds.
}

std::optional<int> LauncherHandler::CopyEntry(CefRefPtr<CefBrowser> browser,
                                              WindowEntry* entry) {
  if (!browser)
    return std::nullopt;
  const int browser_id = browser->GetIdentifier();
  std::shared_lock<std::shared_mutex> lock(windows_lock_);
  for (const auto& item : windows_) {
    if (item.second.browser && item.second.browser_id == browser_id) {
      *entry = item.second;
      return item.first;
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// LauncherHandler: CefClient methods
// ---------------------------------------------------------------------------

bool LauncherHandler::OnProcessMessageReceived(
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    CefProcessId source_process,
    CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_UI_THREAD();
  WindowEntry entry;
  if (!CopyEntry(browser, &entry) || !entry.client)
    return true;  // dropped
  return entry.client->OnProcessMessageReceived(browser, frame, source_process,
                                                message);
}

// ---------------------------------------------------------------------------
// LauncherHandler: CefLifeSpanHandler methods
// ---------------------------------------------------------------------------

bool LauncherHandler::OnBeforePopup(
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
  WindowEntry entry;
  if (!CopyEntry(browser, &entry))
    return true;  // cancelled
  CefRefPtr<CefLifeSpanHandler> handler = LifeSpanHandlerOf(entry);
  if (!handler)
    return false;
  return handler->OnBeforePopup(browser, frame, target_url, target_frame_name,
                                target_disposition, user_gesture, popupFeatures,
                                windowInfo, client, settings, extra_info,
                                no_javascript_access);
}

void LauncherHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // The one moment the window is known by its view's id: from now on it is
  // known by its browser.
  const std::optional<int> id = WindowIdOf(browser);
  if (!id)
    return;
  const int browser_id = browser->GetIdentifier();
  WindowEntry entry;
  {
    std::unique_lock<std::shared_mutex> lock(windows_lock_);
    auto it = windows_.find(*id);
    if (it == windows_.end())
      return;
    it->second.browser = browser;
    it->second.browser_id = browser_id;
    entry = it->second;
  }
  if (CefRefPtr<CefLifeSpanHandler> handler = LifeSpanHandlerOf(entry))
    handler->OnAfterCreated(browser);
}

bool LauncherHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  WindowEntry entry;
  // A browser the registry does not know closes as CEF closes it: true
  // would cancel every close of it, the host's end's too.
  if (!CopyEntry(browser, &entry))
    return false;
  CefRefPtr<CefLifeSpanHandler> handler = LifeSpanHandlerOf(entry);
  return handler ? handler->DoClose(browser) : false;
}

void LauncherHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  WindowEntry entry;
  const std::optional<int> id = CopyEntry(browser, &entry);
  if (!id)
    return;
  if (CefRefPtr<CefLifeSpanHandler> handler = LifeSpanHandlerOf(entry))
    handler->OnBeforeClose(browser);
  // The entry's references (client, browser, parameters) go with it; the
  // copy above lets them go when this returns.
  std::unique_lock<std::shared_mutex> lock(windows_lock_);
  windows_.erase(*id);
}

// ---------------------------------------------------------------------------
// LauncherHandler: CefLoadHandler methods
// ---------------------------------------------------------------------------

void LauncherHandler::OnLoadingStateChange(CefRefPtr<CefBrowser> browser,
                                           bool isLoading,
                                           bool canGoBack,
                                           bool canGoForward) {
  CEF_REQUIRE_UI_THREAD();
  WindowEntry entry;
  if (!CopyEntry(browser, &entry))
    return;
  if (CefRefPtr<CefLoadHandler> handler = LoadHandlerOf(entry))
    handler->OnLoadingStateChange(browser, isLoading, canGoBack, canGoForward);
}

void LauncherHandler::OnLoadStart(CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefFrame> frame,
                                  TransitionType transition_type) {
  CEF_REQUIRE_UI_THREAD();
  WindowEntry entry;
  if (!CopyEntry(browser, &entry))
    return;
  if (CefRefPtr<CefLoadHandler> handler = LoadHandlerOf(entry))
    handler->OnLoadStart(browser, frame, transition_type);
}

void LauncherHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                int httpStatusCode) {
  CEF_REQUIRE_UI_THREAD();
  WindowEntry entry;
  if (!CopyEntry(browser, &entry))
    return;
  if (entry.params)
    PlaceWindow(browser, *entry.params);
  if (CefRefPtr<CefLoadHandler> handler = LoadHandlerOf(entry))
    handler->OnLoadEnd(browser, frame, httpStatusCode);
}

// ---------------------------------------------------------------------------
// LauncherHandler: CefContextMenuHandler methods
// ---------------------------------------------------------------------------

void LauncherHandler::OnBeforeContextMenu(
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    CefRefPtr<CefContextMenuParams> params,
    CefRefPtr<CefMenuModel> model) {
  CEF_REQUIRE_UI_THREAD();
  // No context menu in a secondary window.
  if (model)
    model->Clear();
}

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

bool CreateSecondaryWindow(CefRefPtr<CefClient> client,
                           const CefString& url,
                           const CefBrowserSettings& settings,
                           CefRefPtr<WindowParams> params,
                           int id) {
  CEF_REQUIRE_UI_THREAD();
  DCHECK(params);
  CefRefPtr<CefBrowserView> view = CefBrowserView::CreateBrowserView(
      client, url, settings, nullptr, nullptr, nullptr);
  if (!view || !params)
    return false;
  if (id != -1)
    view->SetID(id);
  // CEF keeps the window alive; the delegate holds the view. The browser
  // comes inside the window's creation, when the delegate adds the view.
  CefWindow::CreateTopLevelWindow(new SecondaryWindowDelegate(view, params));
  return true;
}

SecondaryWindowDelegate::SecondaryWindowDelegate(
    CefRefPtr<CefBrowserView> browser_view,
    CefRefPtr<WindowParams> params)
    : browser_view_(browser_view), params_(params) {}

SecondaryWindowDelegate::~SecondaryWindowDelegate() = default;

CefSize SecondaryWindowDelegate::GetPreferredSize(CefRefPtr<CefView> view) {
  return params_->size;
}

CefSize SecondaryWindowDelegate::GetMinimumSize(CefRefPtr<CefView> view) {
  return params_->min_size;
}

void SecondaryWindowDelegate::OnWindowCreated(CefRefPtr<CefWindow> window) {
  CEF_REQUIRE_UI_THREAD();
  if (!browser_view_ || !window)
    return;
  window->AddChildView(browser_view_);
  const HWND hwnd = window->GetWindowHandle();
  // Realised and laid out above the screen, then hidden: it shows at its
  // requested place once its page has loaded.
  SetWindowPos(hwnd, HWND_TOP, 0, kParkedY, 0, 0, kParkFlags);
  window->Show();
  // The top strip drags the window, framed or frameless.
  window->SetDraggableRegions({params_->drag_region});
  ShowWindow(hwnd, SW_HIDE);
  browser_view_->RequestFocus();
}

void SecondaryWindowDelegate::OnWindowDestroyed(CefRefPtr<CefWindow> window) {
  browser_view_ = nullptr;
}

bool SecondaryWindowDelegate::IsFrameless(CefRefPtr<CefWindow> window) {
  return params_->frameless;
}

bool SecondaryWindowDelegate::CanClose(CefRefPtr<CefWindow> window) {
  return BrowserViewMayClose(browser_view_);
}

bool BrowserViewMayClose(CefRefPtr<CefBrowserView> browser_view) {
  CefRefPtr<CefBrowser> browser =
      browser_view ? browser_view->GetBrowser() : nullptr;
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  return host ? host->TryCloseBrowser() : true;
}
