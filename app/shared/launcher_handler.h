#pragma once

// The numbered secondary windows that pages open with open_window: their
// parameters, the client of their browsers (LauncherHandler) with the
// registry of the open ones, their window delegate and the function that
// builds one. LauncherHandler handles the placement of a window at its load
// end and the context menu itself; every other life-span, load and
// process-message callback is looked up in the registry and passed on to
// the client that opened the window (the main client handler). Everything
// runs on CEF's UI thread.

#include <atomic>
#include <cstddef>
#include <map>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "include/cef_client.h"
#include "include/cef_context_menu_handler.h"
#include "include/cef_life_span_handler.h"
#include "include/cef_load_handler.h"
#include "include/internal/cef_types_wrappers.h"
#include "include/views/cef_browser_view.h"
#include "include/views/cef_window.h"
#include "include/views/cef_window_delegate.h"

// The next window id: 100 for the first window of the process, then one
// more for each window opened; never given twice.
extern std::atomic<int> g_next_window_id;

// A page opening windows without end would take the whole desktop down
// with it; more open windows than this are refused with a logged error.
constexpr size_t kMaxSecondaryWindows = 32;

// The parameters of one secondary window. Its registry entry and its window
// delegate each hold a reference. Sizes and positions are the page's CSS
// pixels: DIP, as CEF's Views take them (pixels at 96 DPI).
class WindowParams : public virtual CefBaseRefCounted {
 public:
  WindowParams() = default;
  WindowParams(const WindowParams&) = delete;
  WindowParams& operator=(const WindowParams&) = delete;

  CefSize size;       // preferred size, and the size at the placement
  CefSize min_size;   // the same width and height
  CefPoint position;  // where the top-left corner goes at the placement
  CefDraggableRegion drag_region;  // the 20-DIP title strip
  bool frameless = true;           // not "chromed"

 private:
  IMPLEMENT_REFCOUNTING(WindowParams);
};

// The registry's record of one window.
struct WindowEntry {
  CefRefPtr<CefClient> client;    // the client that opened the window
  CefRefPtr<CefBrowser> browser;  // null until CEF reports it created
  CefRefPtr<WindowParams> params;
  // The browser's identifier, recorded with it (0 until then): the window
  // is known by its browser, since at the browser's close the view that
  // held it has no id any more.
  int browser_id = 0;
};

class LauncherHandler : public CefClient,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefContextMenuHandler {
 public:
  LauncherHandler();
  ~LauncherHandler() override;
  LauncherHandler(const LauncherHandler&) = delete;
  LauncherHandler& operator=(const LauncherHandler&) = delete;

  // Registers a window under a new id, writes the id to |id| and builds the
  // window, whose browser has this handler as its client and whose calls
  // are passed on to |client|. Nothing is registered, and |id| keeps its
  // value, when the window cannot be made or too many are open.
  void OpenWindow(CefRefPtr<CefClient> client,
                  const CefString& url,
                  const CefBrowserSettings& settings,
                  CefRefPtr<WindowParams> params,
                  int& id);
  // The registered window's browser; null for an id that is not registered
  // and for a window without one (while the window is being made, or when
  // its native window could not be made).
  CefRefPtr<CefBrowser> GetWindowBrowser(int id);
  // The ids of the registered windows, ascending.
  std::vector<int> GetWindowIds();
  // Forgets every window without a browser, letting go of its client and
  // parameters. A browser comes inside its window's creation, so only a
  // window whose native window could not be made is left without one. For
  // the host's end: such an entry would otherwise keep its client, and
  // through it this registry, alive for good. A window with a browser keeps
  // its entry until its browser's close, which the host's end waits for; its
  // entry goes then, as always.
  void DropWindows();

  // CefClient methods:
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override {
    return this;
  }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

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

  // CefContextMenuHandler methods:
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override;

 private:
  // The id of |browser|'s window, with a copy of its entry, taken under the
  // shared lock; nothing for a browser that no window has recorded. The
  // callbacks pass calls on outside the lock, so that the client may open
  // and close windows (and so come back to the registry) from inside them;
  // the lock is never held while CEF or a window is called.
  std::optional<int> CopyEntry(CefRefPtr<CefBrowser> browser,
                               WindowEntry* entry);

  // Guards windows_. Not re-entrant: a thread that holds it must not ask
  // for it again.
  std::shared_mutex windows_lock_;
  std::map<int, WindowEntry> windows_;

  IMPLEMENT_REFCOUNTING(LauncherHandler);
};

// Builds one Views window whose browser view carries |id| (none for -1) and
// has |client| as its client; the window delegate parks it hidden above the
// screen. False, with nothing made, when CEF gives no browser view.
bool CreateSecondaryWindow(CefRefPtr<CefClient> client,
                           const CefString& url,
                           const CefBrowserSettings& settings,
                           CefRefPtr<WindowParams> params,
                           int id);

// Whether the Views window holding |browser_view| may close: at once when it
// holds no browser, otherwise only once the browser has agreed to close.
bool BrowserViewMayClose(CefRefPtr<CefBrowserView> browser_view);

// The delegate of a secondary window: the window opens at its requested
// size, cannot be made smaller, is framed only when the page asked for it,
// and closes only once its browser has agreed to close.
class SecondaryWindowDelegate : public CefWindowDelegate {
 public:
  SecondaryWindowDelegate(CefRefPtr<CefBrowserView> browser_view,
                          CefRefPtr<WindowParams> params);
  ~SecondaryWindowDelegate() override;
  SecondaryWindowDelegate(const SecondaryWindowDelegate&) = delete;
  SecondaryWindowDelegate& operator=(const SecondaryWindowDelegate&) = delete;

  // CefViewDelegate methods:
  CefSize GetPreferredSize(CefRefPtr<CefView> view) override;
  CefSize GetMinimumSize(CefRefPtr<CefView> view) override;

  // CefWindowDelegate methods:
  void OnWindowCreated(CefRefPtr<CefWindow> window) override;
  void OnWindowDestroyed(CefRefPtr<CefWindow> window) override;
  bool IsFrameless(CefRefPtr<CefWindow> window) override;
  bool CanClose(CefRefPtr<CefWindow> window) override;

 private:
  CefRefPtr<CefBrowserView> browser_view_;  // null once the window is gone
  CefRefPtr<WindowParams> params_;

  IMPLEMENT_REFCOUNTING(SecondaryWindowDelegate);
};
