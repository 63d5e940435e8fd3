// The browser-process end of the pages' bridge: what the host does with the
// process messages of the renderers (the load-test report, the environment,
// the port and token, the main window's draggable regions, the popup, the
// secondary windows and the history echo), and the opening and closing of
// the secondary windows.

#include "app/qelvcef/client_process_messages.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <vector>

#include "include/cef_process_message.h"
#include "include/views/cef_window.h"
#include "include/wrapper/cef_helpers.h"

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/browser_app.h"
#include "app/qelvcef/client_life_span.h"
#include "app/qelvcef/client_log_source.h"
#include "app/qelvcef/client_minimal.h"
#include "app/qelvcef/page_scripts.h"
#include "app/qelvcef/rpc_link.h"
#include "app/shared/browser_util.h"
#include "app/shared/host_logging.h"
#include "app/shared/launcher_handler.h"
#include "app/shared/process_messages.h"

namespace {

// The height of a secondary window's draggable title strip.
constexpr int kTitleStripHeight = 20;

// The sender's main frame when the message came through it and its page
// may have the launcher's secrets; otherwise null, with a logged error
// naming what was refused. The frame that carried the message counts, not
// only the main frame: an iframe of a trusted page shares its renderer and
// may send anything.
//
// |judged| (when given) receives what the page was judged by: the origin
// of the main frame's address as the browser knows it, which may still be
// the previous document's (the renderer's messages are not ordered with the
// commit of the document that sent them). It goes with the answer, and the
// renderer hands the answer only to a document of that origin.
CefRefPtr<CefFrame> TrustedMainFrame(CefRefPtr<CefBrowser> browser,
                                     CefRefPtr<CefFrame> sender,
                                     const char* what,
                                     std::string* judged = nullptr) {
  CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
  if (!frame)
    return nullptr;
  if (!sender || !sender->IsMain() ||
      sender->GetIdentifier() != frame->GetIdentifier()) {
    HOST_LOG(kClientLogSource, ERROR)
        << what << " refused: it did not come from the main frame";
    return nullptr;
  }
  const std::string url = frame->GetURL().ToString();
  if (IsTrustedPageAddress(url)) {
    if (judged)
      *judged = PageOriginKey(url);
    return frame;
  }
  HOST_LOG(kClientLogSource, ERROR)
      << what << " refused: the page is not of the start URL's origin";
  return nullptr;
}

// The renderer's requests: "get_env" and the native functions' messages.
bool IsBridgeRequest(const CefString& name) {
  return name == process_message::kGetEnv ||
         process_message::IsNativeFunctionMessage(name);
}

bool HasKeys(CefRefPtr<CefDictionaryValue> dict,
             std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (!dict->HasKey(key))
      return false;
  }
  return true;
}

}  // namespace

std::string MakeLoadTestLine(uint32_t process_id,
                             const std::wstring& command_line,
                             uint32_t elapsed_ms) {
  return "LOAD_TEST_FINISHED PID[" + std::to_string(process_id) + "] [" +
         CefString(command_line).ToString() + "] [" +
         std::to_string(elapsed_ms) + " ms]\n";
}

namespace {

void WriteLoadTestReport() {
  const std::string line = MakeLoadTestLine(
      GetCurrentProcessId(), GetCommandLineW(), GetTickCount() - g_start_tick);
  // Binary, so that the line ends with a line feed alone.
  fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
  fwrite(line.data(), 1, line.size(), stdout);
  fflush(stdout);
  OutputDebugStringA(line.c_str());
}

// The environment goes back as an answer naming the request, and the
// renderer runs it only in the document that asked: by the time the
// service has answered, the frame may hold another page.
void AnswerEnvironment(CefRefPtr<CefBrowser> browser,
                       CefRefPtr<CefFrame> sender,
                       CefRefPtr<CefListValue> args) {
  if (!browser->GetMainFrame()) {
    HOST_LOG(kClientLogSource, ERROR) << "Could not get browser main frame";
    return;
  }
  if (!TrustedMainFrame(browser, sender, "get_env"))
    return;
  const int request_id = args->GetInt(0);
  std::string environment = kEmptyEnvironment;
  SendGuarded([&] { environment = RequestEnvVars(); });
  // The service took its time; the page may have gone elsewhere meanwhile.
  std::string judged;
  CefRefPtr<CefFrame> frame =
      TrustedMainFrame(browser, sender, "get_env", &judged);
  if (!frame)
    return;
  CefRefPtr<CefProcessMessage> reply =
      CefProcessMessage::Create(process_message::kSetEnv);
  CefRefPtr<CefListValue> list = reply->GetArgumentList();
  list->SetSize(process_message::kSetEnvArguments);
  list->SetInt(0, request_id);
  list->SetString(1, EnvironmentJson(environment));
  list->SetString(2, judged);
  frame->SendProcessMessage(PID_RENDERER, reply);
}

void AnswerPort(CefRefPtr<CefBrowser> browser,
                CefRefPtr<CefFrame> sender,
                CefRefPtr<CefListValue> args) {
  std::string judged;
  CefRefPtr<CefFrame> frame =
      TrustedMainFrame(browser, sender, "get_port", &judged);
  if (!frame)
    return;
  CefRefPtr<CefProcessMessage> reply =
      CefProcessMessage::Create(process_message::kSetPort);
  CefRefPtr<CefListValue> list = reply->GetArgumentList();
  list->SetSize(process_message::kSetPortArguments);
  list->SetInt(0, g_app_settings.socket_port);
  list->SetString(1, g_app_settings.socket_token);
  // The request it answers, as the page's renderer named it.
  list->SetInt(2, args->GetInt(0));
  list->SetString(3, judged);
  frame->SendProcessMessage(PID_RENDERER, reply);
}

void SetMainWindowDragRegions(CefRefPtr<CefBrowserView> main_view,
                              CefRefPtr<CefListValue> args) {
  const size_t count = args->GetSize();
  if (count == 0)
    return;
  if (count > kMaxDragRegionElements) {
    HOST_LOG(kClientLogSource, ERROR)
        << "set_drag_region refused: " << count << " entries, at most "
        << kMaxDragRegionElements;
    return;
  }
  // Whichever page asks, it is the main window's regions that change.
  CefRefPtr<CefWindow> window = main_view ? main_view->GetWindow() : nullptr;
  if (!window)
    return;
  std::vector<CefDraggableRegion> regions;
  for (size_t i = 0; i < count; ++i) {
    if (args->GetType(i) != VTYPE_DICTIONARY)
      continue;
    CefRefPtr<CefDictionaryValue> dict = args->GetDictionary(i);
    if (!dict)
      continue;
    regions.push_back(CefDraggableRegion(
        CefRect(dict->GetInt(window_key::kX), dict->GetInt(window_key::kY),
                dict->GetInt(window_key::kWidth),
                dict->GetInt(window_key::kHeight)),
        true));
  }
  // Also with no dictionary at all: the main window then has no regions.
  window->SetDraggableRegions(regions);
}

void OpenPopupFromPage(LauncherClient* client,
                       CefRefPtr<CefBrowser> opener,
                       CefRefPtr<CefListValue> args) {
  CefRefPtr<CefDictionaryValue> dict =
      args->GetSize() > 0 ? args->GetDictionary(0) : nullptr;
  if (!dict || !HasKeys(dict, {window_key::kX, window_key::kY,
                               window_key::kWidth, window_key::kHeight,
                               window_key::kUrl, window_key::kFixedSize})) {
    return;
  }
  // The page's own address, without the start URL in front.
  client->OpenPopupWindow(
      opener, dict->GetInt(window_key::kX), dict->GetInt(window_key::kY),
      dict->GetInt(window_key::kWidth), dict->GetInt(window_key::kHeight),
      dict->GetString(window_key::kUrl).ToString(),
      dict->GetBool(window_key::kFixedSize));
}

void OpenWindowFromPage(LauncherClient* client, CefRefPtr<CefListValue> args) {
  CefRefPtr<CefDictionaryValue> dict =
      args->GetSize() > 0 ? args->GetDictionary(0) : nullptr;
  // "windowType" and "fixedSize" must be there, but change nothing.
  if (!dict || !HasKeys(dict, {window_key::kX, window_key::kY,
                               window_key::kWidth, window_key::kHeight,
                               window_key::kUrl, window_key::kWindowType,
                               window_key::kChromed, window_key::kFixedSize})) {
    return;
  }
  // The start URL ends with the page hash: the page's path follows it
  // directly.
  client->OpenSecondaryWindow(
      dict->GetInt(window_key::kX), dict->GetInt(window_key::kY),
      dict->GetInt(window_key::kWidth), dict->GetInt(window_key::kHeight),
      g_app_settings.start_url + dict->GetString(window_key::kUrl).ToString(),
      dict->GetBool(window_key::kChromed));
}

void EchoCanGo(CefRefPtr<CefBrowser> browser, CefRefPtr<CefListValue> args) {
  if (args->GetSize() != 1)
    return;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  if (!frame)
    return;
  // The renderer asks its own browser; the direction goes back unchanged.
  CefRefPtr<CefProcessMessage> reply =
      CefProcessMessage::Create(process_message::kCanGo);
  reply->GetArgumentList()->SetSize(1);
  reply->GetArgumentList()->SetInt(0, args->GetInt(0));
  frame->SendProcessMessage(PID_RENDERER, reply);
}

}  // namespace

// ---------------------------------------------------------------------------
// LauncherClient: the dispatch
// ---------------------------------------------------------------------------

bool LauncherClient::OnProcessMessageReceived(
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    CefProcessId source_process,
    CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_UI_THREAD();
  // Renderers are no trusted peers: whatever arrives, the host answers true
  // and goes on; while it ends, it acts on nothing.
  if (IsHostShuttingDown())
    return true;
  CefRefPtr<CefListValue> args = message ? message->GetArgumentList() : nullptr;
  if (!browser || !args)
    return true;
  const CefString name = message->GetName();
  if (IsBridgeRequest(name) && !(frame && frame->IsMain())) {
    // An iframe, of whatever address, acts for nobody: its page shares the
    // renderer, not the trust, of the page around it.
    HOST_LOG(kClientLogSource, ERROR)
        << name.ToString() << " from a sub-frame of browser "
        << browser->GetIdentifier() << " ignored";
    return true;
  }

  if (name == process_message::kLoadTest) {
    WriteLoadTestReport();
  } else if (name == process_message::kGetEnv) {
    AnswerEnvironment(browser, frame, args);
  } else if (name == process_message::kGetPort) {
    AnswerPort(browser, frame, args);
  } else if (name == process_message::kSetDragRegion) {
    SetMainWindowDragRegions(browser_view_, args);
  } else if (name == process_message::kOpenPopupWindow) {
    // Refused while a popup is open; the page hears nothing.
    if (popup_browser_)
      return false;
    OpenPopupFromPage(this, browser, args);
  } else if (name == process_message::kClosePopupWindow) {
    ClosePopupWindow();
  } else if (name == process_message::kOpenWindow) {
    OpenWindowFromPage(this, args);
  } else if (name == process_message::kCloseWindow) {
    if (args->GetSize() >= 1)
      CloseSecondaryWindow(args->GetInt(0));
  } else if (name == process_message::kCanGo) {
    EchoCanGo(browser, args);
  }
  return true;
}

// ---------------------------------------------------------------------------
// LauncherClient: the secondary windows
// ---------------------------------------------------------------------------

bool LauncherClient::OpenSecondaryWindow(int x,
                                         int y,
                                         int width,
                                         int height,
                                         const std::string& url,
                                         bool chromed) {
  CEF_REQUIRE_UI_THREAD();
  // No window opens while the host ends.
  if (IsHostShuttingDown())
    return false;
  CefRefPtr<WindowParams> params = new WindowParams();
  params->size = CefSize(width, height);
  params->min_size = CefSize(width, height);
  params->position = CefPoint(x, y);
  params->drag_region =
      CefDraggableRegion(CefRect(0, 0, width, kTitleStripHeight), true);
  params->frameless = !chromed;
  CefBrowserSettings settings;
  // From here on the newest window's id is the new one's, before its
  // browser exists.
  launcher_handler_->OpenWindow(this, url, settings, params, last_window_id_);
  return true;
}

bool LauncherClient::CloseSecondaryWindow(int id) {
  CEF_REQUIRE_UI_THREAD();
  // Nothing for a window without a browser (its native window could not be
  // made), nor for an id that is not open.
  CefRefPtr<CefBrowser> browser = launcher_handler_->GetWindowBrowser(id);
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  if (host)
    host->TryCloseBrowser();
  return true;
}
