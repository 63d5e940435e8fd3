/*
 * Keeps the browser process's list of open browsers and hands out their ids. It also holds two
 * test controls: simulated certificate errors per host, and a record of the context menus shown.
 * It routes what renderers report to the browser they name. Each renderer entry point first goes
 * through LiveBrowser, which drops events for a browser that has gone or is being destroyed, or
 * for a frame it does not know, and then calls the matching BrowserHostImpl method. Only the
 * simulated-error map is behind a lock; the browser list, the id counter and the menu record are
 * used from the UI thread alone.
 */
#include "src/browser/browser_list.h"

#include <map>
#include <mutex>

#include "include/base/cef_logging.h"
#include "include/cef_process_message.h"
#include "src/browser/browser_registry.h"
#include "src/browser/relative_url.h"
#include "src/common/url_util.h"

namespace cef_internal {

namespace {

// The open browsers in the order of creation. UI thread.
std::vector<CefRefPtr<BrowserHostImpl>>& Browsers() {
  // Made on first use and never destroyed, so the list stays valid however late it is reached
  // during exit.
  static auto* browsers = new std::vector<CefRefPtr<BrowserHostImpl>>();
  return *browsers;
}

// Pre-incremented by NextBrowserId, so ids start at 1 and are never reused in a process.
int g_last_browser_id = 0;  // UI thread

// A simulated error comes with a certificate of its own: each simulation
// of a host is a new certificate, which no earlier decision covers.
struct SimulatedError {
  cef_errorcode_t error = ERR_NONE;
  std::string certificate;
};
std::mutex g_simulated_errors_lock;
// Never reset, not even when the map is cleared, so every simulated certificate gets a distinct
// name. For example, simulating one host twice gives "simulated certificate 1" and then "simulated
// certificate 2".
int g_simulations = 0;  // guarded by g_simulated_errors_lock
std::map<std::string, SimulatedError>& SimulatedErrors() {
  static auto* errors = new std::map<std::string, SimulatedError>();
  return *errors;
}

}  // namespace

int NextBrowserId() {
  return ++g_last_browser_id;
}

void AddBrowser(CefRefPtr<BrowserHostImpl> browser) {
  Browsers().push_back(browser);
}

// Erases only the first browser with that id; an unknown id leaves the list unchanged.
void RemoveBrowser(int id) {
  auto& browsers = Browsers();
  for (auto it = browsers.begin(); it != browsers.end(); ++it) {
    if ((*it)->id() == id) {
      browsers.erase(it);
      return;
    }
  }
}

CefRefPtr<BrowserHostImpl> FindBrowser(int id) {
  for (const auto& browser : Browsers()) {
    if (browser->id() == id)
      return browser;
  }
  return nullptr;
}

// Two passes, so an exact match on any browser's own window or page window wins over another
// browser whose page merely contains |window| as a descendant.
CefRefPtr<BrowserHostImpl> FindBrowserForWindow(HWND window) {
  if (!window)
    return nullptr;
  for (const auto& browser : Browsers()) {
    if (browser->window() == window || browser->page() == window)
      return browser;
  }
  for (const auto& browser : Browsers()) {
    if (browser->page() && IsChild(browser->page(), window))
      return browser;
  }
  return nullptr;
}

// Returns a copy, so callers may loop over it while browsers take themselves off the list.
std::vector<CefRefPtr<BrowserHostImpl>> GetAllBrowsers() {
  return Browsers();
}

void DestroyAllBrowsers() {
  // A copy: each destruction takes its browser off the list.
  for (const CefRefPtr<BrowserHostImpl>& browser : GetAllBrowsers())
    browser->DestroyBrowser();
  // One made while the others were destroyed (by a client that reacted
  // with a synchronous creation) would be left open.
  DCHECK(Browsers().empty()) << "A browser was created during CefShutdown";
}

// Three cases: an empty host clears every entry, ERR_NONE removes the host's entry, and any other
// error adds or replaces it with a fresh certificate.
void SetSimulatedCertificateError(const std::string& host,
                                  cef_errorcode_t error) {
  std::lock_guard<std::mutex> guard(g_simulated_errors_lock);
  if (host.empty()) {
    SimulatedErrors().clear();
  } else if (error == ERR_NONE) {
    SimulatedErrors().erase(host);
  } else {
    SimulatedErrors()[host] = {
        error, "simulated certificate " + std::to_string(++g_simulations)};
  }
}

cef_errorcode_t GetSimulatedCertificateError(const std::string& url,
                                             std::string* certificate) {
  // A URL that does not parse never meets a simulated error. The lookup is keyed on the parsed
  // host alone.
  ParsedUrl parts;
  if (!ParseUrl(url, &parts))
    return ERR_NONE;
  std::lock_guard<std::mutex> guard(g_simulated_errors_lock);
  const auto it = SimulatedErrors().find(parts.host);
  if (it == SimulatedErrors().end())
    return ERR_NONE;
  // |certificate| is optional; only the error is returned when it is null.
  if (certificate)
    *certificate = it->second.certificate;
  return it->second.error;
}

namespace {
std::vector<std::vector<std::string>>& ShownContextMenus() {
  static auto* menus = new std::vector<std::vector<std::string>>();
  return *menus;
}
}  // namespace

void RecordContextMenu(const std::vector<MenuModelImpl::Item>& items) {
  std::vector<std::string> labels;
  for (const MenuModelImpl::Item& item : items) {
    // A separator is recorded as "-" whatever its label.
    labels.push_back(item.type == MENUITEMTYPE_SEPARATOR
                         ? std::string("-")
                         : item.label.ToString());
  }
  ShownContextMenus().push_back(labels);
}

const std::vector<std::vector<std::string>>& GetShownContextMenus() {
  return ShownContextMenus();
}

// The seam of the renderer link and of the page controls.

namespace {

// The browser a renderer or page event names, unless it has gone or is
// being destroyed; with a frame id, also unless the frame is unknown.
CefRefPtr<BrowserHostImpl> LiveBrowser(int browser_id) {
  CefRefPtr<BrowserHostImpl> browser = FindBrowser(browser_id);
  // Being in the list is not enough: a browser already marked destroyed is treated as gone.
  return browser && !browser->destroyed() ? browser : nullptr;
}
CefRefPtr<BrowserHostImpl> LiveBrowser(int browser_id, int64_t frame_id) {
  CefRefPtr<BrowserHostImpl> browser = LiveBrowser(browser_id);
  // The frame is checked through GetFrame, so an id of a sub-frame that has been dropped makes the
  // whole event be ignored.
  return browser && browser->GetFrame(frame_id) ? browser : nullptr;
}

}  // namespace

void DeliverProcessMessageToBrowser(int browser_id,
                                    int64_t frame_id,
                                    CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<BrowserHostImpl> browser = LiveBrowser(browser_id);
  if (!browser || !message) {
    LOG(WARNING) << "Process message for a browser that has gone ("
                 << browser_id << ") dropped";
    return;
  }
  // The message names no frame of its own; the frame is found again here so that
  // OnProcessMessageReceived receives the frame object.
  CefRefPtr<CefFrame> frame = browser->GetFrame(frame_id);
  if (!frame) {
    LOG(WARNING) << "Process message for an unknown frame (" << frame_id
                 << ") dropped";
    return;
  }
  CefRefPtr<CefClient> client = browser->GetClient();
  if (!client)
    return;
  CheckHandlerCall();
  client->OnProcessMessageReceived(browser.get(), frame, PID_RENDERER, message);
}

void PageRequestsPopup(int browser_id,
                       int64_t frame_id,
                       const std::string& target_url,
                       const std::string& target_frame_name,
                       bool user_gesture) {
  CefRefPtr<BrowserHostImpl> browser = LiveBrowser(browser_id, frame_id);
  if (!browser)
    return;
  CefRefPtr<FrameImpl> frame =
      static_cast<FrameImpl*>(browser->GetFrame(frame_id).get());
  // Popups reported by a renderer always use WOD_NEW_POPUP as the disposition.
  browser->PageRequestsPopup(frame, target_url, target_frame_name,
                             WOD_NEW_POPUP, user_gesture);
}

void PageAddsFrame(int browser_id, int64_t frame_id, const std::string& url) {
  if (CefRefPtr<BrowserHostImpl> browser = LiveBrowser(browser_id, frame_id))
    browser->PageAddsFrame(frame_id, url);
}

void PageNavigates(int browser_id,
                   int64_t frame_id,
                   const std::string& url,
                   const std::string& referrer,
                   bool user_gesture) {
  CefRefPtr<BrowserHostImpl> browser = LiveBrowser(browser_id, frame_id);
  if (!browser)
    return;
  // A relative address is resolved against the main frame's URL, even when |frame_id| names a
  // sub-frame. Here the frame id only decides whether the event is accepted.
  const std::string base = browser->GetMainFrame()->GetURL().ToString();
  browser->PageNavigates(ResolveUrl(base, url), referrer, user_gesture);
}

void PageNavigatesInDocument(int browser_id,
                             int64_t frame_id,
                             const std::string& url,
                             bool replace) {
  if (CefRefPtr<BrowserHostImpl> browser = LiveBrowser(browser_id, frame_id))
    browser->PageNavigatesInDocument(frame_id, url, replace);
}

void PageOpensUrlFromTab(int browser_id,
                         int64_t frame_id,
                         const std::string& url,
                         bool user_gesture) {
  if (CefRefPtr<BrowserHostImpl> browser = LiveBrowser(browser_id, frame_id))
    browser->PageOpensUrlFromTab(url, user_gesture);
}

void PageTitleChanged(int browser_id, const std::string& title) {
  // Title and full-screen reports carry no frame id, so only the browser's liveness is checked.
  if (CefRefPtr<BrowserHostImpl> browser = LiveBrowser(browser_id))
    browser->PageTitleChanged(title);
}

void PageRequestsFullscreen(int browser_id, bool fullscreen) {
  if (CefRefPtr<BrowserHostImpl> browser = LiveBrowser(browser_id))
    browser->PageRequestsFullscreen(fullscreen);
}

}  // namespace cef_internal
