/*
 * Plays a JSON test script against the browsers of this process and logs what they did.
 * LoadedScript reads the file named by the switch once, at the first report, into a Script that
 * lives as long as the process; the Script holds an optional append-mode results file and a list
 * of steps, and it applies the top-level certificate_errors while loading. ReportBrowserEvent
 * writes each event as one JSON line. It then matches the event against the steps by event name,
 * remaining count and URL substring, and posts each matching step's action to the UI thread after
 * the step's delay. RunAction later finds the target browser by id and turns the action's "do"
 * into a simulated page event, a close, a hold or a right click.
 */
#include "src/testing/browser_script.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "include/base/cef_logging.h"
#include "include/cef_command_line.h"
#include "src/browser/browser_host_impl.h"
#include "src/browser/browser_list.h"
#include "src/browser/browser_registry.h"
#include "src/common/message_loop.h"
#include "src/views/browser_view_impl.h"

namespace cef_internal {

const char kBrowserScriptSwitch[] = "cef-test-browser-script";

namespace {

using Json = nlohmann::ordered_json;

// One script entry: times_left counts down at each match, and a negative value never reaches 0, so
// the step never runs out.
struct Step {
  std::string on;  // an event name
  // An empty substring matches every URL, because find of an empty string returns 0.
  std::string url_contains;
  int times_left = 1;  // -1: no limit
  int delay_ms = 0;
  // The whole entry object is kept, so RunAction reads "do" and its parameters from it.
  Json action;
};

struct Script {
  FILE* results = nullptr;
  std::vector<Step> steps;
};

// The script of this process: loaded at the first event, then kept for
// the process's life (null without the switch). UI thread.
Script* LoadedScript() {
  // The once-only flag means a missing switch, an unreadable file or bad JSON leaves script null
  // for the rest of the process, with no retry.
  static bool loaded = false;
  static Script* script = nullptr;
  if (loaded)
    return script;
  loaded = true;
  CefRefPtr<CefCommandLine> command_line =
      CefCommandLine::GetGlobalCommandLine();
  if (!command_line || !command_line->HasSwitch(kBrowserScriptSwitch))
    return nullptr;
  const std::wstring path =
      command_line->GetSwitchValue(kBrowserScriptSwitch).ToWString();
  std::ifstream file(path.c_str());
  std::stringstream text;
  text << file.rdbuf();
  Json json;
  try {
    json = Json::parse(text.str());
  } catch (const std::exception& e) {
    LOG(ERROR) << "Browser test script not read: " << e.what();
    return nullptr;
  }
  if (!json.is_object()) {
    LOG(ERROR) << "Browser test script is not a JSON object";
    return nullptr;
  }
  // The Script is never freed; it lives as long as the process.
  script = new Script();
  if (json.contains("results") && json["results"].is_string()) {
    const std::wstring results =
        CefString(json["results"].get<std::string>()).ToWString();
    // Append mode keeps lines already in the file instead of truncating it; if opening fails,
    // results stays null and Write drops every line.
    script->results = _wfopen(results.c_str(), L"ab");
    if (!script->results)
      LOG(ERROR) << "Browser test results file not opened";
  }
  if (json.contains("certificate_errors") &&
      json["certificate_errors"].is_object()) {
    for (const auto& item : json["certificate_errors"].items()) {
      // Only integer values are applied; other values are skipped without a log.
      if (item.value().is_number_integer()) {
        SetSimulatedCertificateError(
            item.key(), static_cast<cef_errorcode_t>(item.value().get<int>()));
      }
    }
  }
  if (json.contains("steps") && json["steps"].is_array()) {
    for (const Json& entry : json["steps"]) {
      // A step needs to be an object with a string "on" and some "do"; anything else is logged and
      // dropped.
      if (!entry.is_object() || !entry.contains("on") ||
          !entry["on"].is_string() || !entry.contains("do")) {
        LOG(ERROR) << "Browser test script step skipped: " << entry.dump();
        continue;
      }
      Step step;
      step.on = entry["on"].get<std::string>();
      step.url_contains = entry.value("url_contains", std::string());
      // times defaults to 1, so a step fires once unless the entry asks for more; 0 means it never
      // fires.
      step.times_left = entry.value("times", 1);
      step.delay_ms = entry.value("delay_ms", 0);
      step.action = entry;
      script->steps.push_back(step);
    }
  }
  return script;
}

void Write(Script* script, const Json& line) {
  if (!script->results)
    return;
  // Each line is one compact JSON object, flushed at once so the file holds every line written so
  // far even if the process ends.
  const std::string text = line.dump() + "\n";
  fwrite(text.data(), 1, text.size(), script->results);
  fflush(script->results);
}

Json Hwnd(void* handle) {
  // Window handles are logged as integers through intptr_t, since JSON has no pointer type.
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(handle));
}

// A right click on the page window at (x, y). A menu that shows is
// dismissed again shortly; one that the client emptied never shows, and
// that is reported as "context_menu_suppressed".
void RightClick(CefRefPtr<BrowserHostImpl> browser, int x, int y) {
  const HWND page = browser->page();
  if (!page)
    return;
  // The count of menus shown so far; if it has not grown after the click, no menu appeared.
  const size_t menus_before = GetShownContextMenus().size();
  // Tasks run inside the menu's modal loop as well.
  PostToThread(
      TID_UI, []() { EndMenu(); }, 300);
  const LPARAM point = MAKELPARAM(x, y);
  SendMessageW(page, WM_RBUTTONDOWN, MK_RBUTTON, point);
  SendMessageW(page, WM_RBUTTONUP, 0, point);
  // If the browser was destroyed during the click, nothing is reported.
  if (!browser->destroyed() && GetShownContextMenus().size() == menus_before)
    ReportBrowserEvent("context_menu_suppressed", browser.get(),
                       {{"x", x}, {"y", y}});
}

void RunAction(int browser_id, const Json& action) {
  CefRefPtr<BrowserHostImpl> browser = FindBrowser(browser_id);
  // The browser may have closed between posting and running; in that case the action is dropped.
  if (!browser || browser->destroyed())
    return;
  const int64_t frame_id = browser->main_frame()->GetIdentifier();
  const std::string what = action.value("do", std::string());
  const std::string url = action.value("url", std::string());
  // A missing or unknown "do" falls through to the last branch and is logged; user_gesture
  // defaults to true for window_open and navigate.
  if (what == "window_open") {
    PageRequestsPopup(browser_id, frame_id, url, std::string(),
                      action.value("user_gesture", true));
  } else if (what == "navigate") {
    PageNavigates(browser_id, frame_id, url,
                  action.value("referrer", std::string()),
                  action.value("user_gesture", true));
  } else if (what == "middle_click") {
    PageOpensUrlFromTab(browser_id, frame_id, url, true);
  } else if (what == "set_title") {
    PageTitleChanged(browser_id, action.value("title", std::string()));
  } else if (what == "fullscreen") {
    PageRequestsFullscreen(browser_id, action.value("value", true));
  } else if (what == "close") {
    browser->CloseBrowser(action.value("force", false));
  } else if (what == "never_close") {
    browser->HoldClose(true);
  } else if (what == "right_click") {
    // The default click point is (10, 10) in the page window's client coordinates.
    RightClick(browser, action.value("x", 10), action.value("y", 10));
  } else if (what == "certificate_errors") {
    // Fetches from these hosts meet the error from now on; 0 lets them
    // through again.
    const Json hosts = action.value("hosts", Json::object());
    for (const auto& item : hosts.items()) {
      if (item.value().is_number_integer()) {
        SetSimulatedCertificateError(
            item.key(), static_cast<cef_errorcode_t>(item.value().get<int>()));
      }
    }
  } else {
    LOG(ERROR) << "Browser test script action unknown: " << what;
  }
}

}  // namespace

void ReportBrowserEvent(const std::string& event,
                        BrowserHostImpl* browser,
                        nlohmann::ordered_json details) {
  Script* script = LoadedScript();
  if (!script || !browser)
    return;
  // details that are not an object are replaced by an empty one, so value() and items() below
  // cannot throw.
  if (!details.is_object())
    details = Json::object();
  const std::string url = browser->main_frame()->GetURL().ToString();
  // Each line starts with the event, the browser id and the main frame's URL; keys from details
  // are added after these and can overwrite them.
  Json line = {{"event", event}, {"browser", browser->id()}, {"url", url}};
  for (const auto& item : details.items())
    line[item.key()] = item.value();
  Write(script, line);

  // Steps match against the "url" in details when it is given, otherwise against the main frame's
  // URL, so a popup event carrying a target URL can match that target.
  const std::string matched_url = details.value("url", url);
  const int browser_id = browser->id();
  // Every matching step fires, in script order, not just the first one.
  for (Step& step : script->steps) {
    if (step.on != event || step.times_left == 0 ||
        matched_url.find(step.url_contains) == std::string::npos) {
      continue;
    }
    // Only positive limits count down; a step that reaches 0 is skipped from then on.
    if (step.times_left > 0)
      --step.times_left;
    // Later, as a page's own script would run: never inside the callback
    // that reported the event.
    const Json action = step.action;
    // The action may be meant for another browser than the event's.
    const int target = action.value("browser", browser_id);
    // The task holds its own copies of the target id and the action; a delay of 0 still posts the
    // task instead of running the action inline.
    PostToThread(
        TID_UI, [target, action]() { RunAction(target, action); },
        step.delay_ms);
  }
}

void ReportDraggableRegions(void* window_handle,
                            const std::vector<CefDraggableRegion>& regions) {
  // No browser is needed here and no steps run; only a results line is written.
  Script* script = LoadedScript();
  if (!script)
    return;
  Json list = Json::array();
  // An empty region list still writes a line, with an empty array.
  for (const CefDraggableRegion& region : regions) {
    list.push_back({{"x", region.bounds.x},
                    {"y", region.bounds.y},
                    {"width", region.bounds.width},
                    {"height", region.bounds.height},
                    {"draggable", region.draggable != 0}});
  }
  Write(script, {{"event", "draggable_regions"},
                 {"window", Hwnd(window_handle)},
                 {"regions", list}});
}

}  // namespace cef_internal
