#include "app/shared/client_app_renderer.h"

#include <windows.h>

#include <cstddef>
#include <cstdlib>

#include "include/cef_process_message.h"
#include "include/cef_v8.h"
#include "include/cef_values.h"
#include "include/wrapper/cef_helpers.h"

#include "app/shared/browser_util.h"
#include "app/shared/host_logging.h"
#include "app/shared/process_messages.h"
#include "app/shared/scrambled_text.h"

namespace {

constexpr char kLogSource[] = "app/shared/client_app_renderer";

// The extension's texts never stand plain in the executable.
constexpr auto kScrambledName = scrambled::Scramble("v8/qelv");
// Top-level declarations make the native functions global functions of
// every page; the page's environment is assigned to window.__launcher__.env
// later, so the object must already exist then.
constexpr auto kScrambledSource = scrambled::Scramble(
    "var __launcher__=__launcher__||{};\n"
    "native function load_test();\n"
    "native function get_port();\n"
    "native function set_drag_region();\n"
    "native function open_popup_window();\n"
    "native function close_popup_window();\n"
    "native function open_window();\n"
    "native function close_window();\n"
    "native function can_go();\n");

// Process-wide buffers with room for the terminator.
char g_extension_name[8];
char g_extension_source[1001];
bool g_extension_text_built = false;

static_assert(decltype(kScrambledName)::kLength < sizeof(g_extension_name),
              "the extension's name has at most 7 characters");
static_assert(decltype(kScrambledSource)::kLength < sizeof(g_extension_source),
              "the extension's source has at most 1000 characters");

void BuildExtensionText() {
  if (g_extension_text_built)
    return;
  static bool wipe_registered = false;
  if (!wipe_registered) {
    wipe_registered = true;
    std::atexit(WipeLauncherExtensionText);
  }
  scrambled::UnscrambleInto(kScrambledName, g_extension_name);
  scrambled::UnscrambleInto(kScrambledSource, g_extension_source);
  g_extension_text_built = true;
}

// Runs a page's stored callback in its stored context. Nothing runs, and
// null comes back, when the callback is no longer a live function or its
// context has gone (the page navigated away): CEF would refuse the call.
CefRefPtr<CefV8Value> RunCallback(CefRefPtr<CefV8Value> callback,
                                  CefRefPtr<CefV8Context> context,
                                  const CefV8ValueList& arguments) {
  if (!callback || !callback->IsValid() || !callback->IsFunction() ||
      !context || !context->IsValid()) {
    return nullptr;
  }
  return callback->ExecuteFunctionWithContext(context, nullptr, arguments);
}

// The page whose document |frame| holds now, where an answer that came
// through |frame| may run; null without one.
CefRefPtr<CefV8Context> CurrentPageOf(CefRefPtr<CefFrame> frame) {
  CefRefPtr<CefV8Context> page = frame ? frame->GetV8Context() : nullptr;
  return page && page->IsValid() ? page : nullptr;
}

// Whether the document in |frame| is of the origin the browser judged
// before it answered with the launcher's secrets. The browser may have
// judged the previous document: its address of the frame can trail the
// renderer's, whose request may even have come through a frame the
// browser had not committed yet.
bool IsJudgedDocument(CefRefPtr<CefFrame> frame, const CefString& judged) {
  const std::string origin = judged.ToString();
  return !origin.empty() &&
         PageOriginKey(frame->GetURL().ToString()) == origin;
}

}  // namespace

const char* GetLauncherExtensionName() {
  BuildExtensionText();
  return g_extension_name;
}

const char* GetLauncherExtensionSource() {
  BuildExtensionText();
  return g_extension_source;
}

void WipeLauncherExtensionText() {
  SecureZeroMemory(g_extension_name, sizeof(g_extension_name));
  SecureZeroMemory(g_extension_source, sizeof(g_extension_source));
  g_extension_text_built = false;
}

ClientAppRenderer::ClientAppRenderer() = default;

ClientAppRenderer::~ClientAppRenderer() = default;

void ClientAppRenderer::OnWebKitInitialized() {
  CEF_REQUIRE_RENDERER_THREAD();
  v8_handler_ = new LauncherV8Handler();
  const CefString name(GetLauncherExtensionName());
  const CefString source(GetLauncherExtensionSource());
  if (name.empty() || source.empty())
    return;
  CefRegisterExtension(name, source, v8_handler_.get());
}

void ClientAppRenderer::OnContextCreated(CefRefPtr<CefBrowser> browser,
                                         CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefV8Context> context) {
  CEF_REQUIRE_RENDERER_THREAD();
  // Every page of a main frame asks; the answer names the request, and
  // the environment goes to this document only. An iframe's page has no
  // business with the launcher's environment. CEF reports the contexts of
  // every world of the frame: a tool's isolated world (DevTools, an
  // extension) is not the page, and asks nothing.
  if (!v8_handler_ || !frame || !frame->IsMain() || !context ||
      !context->IsSame(frame->GetV8Context())) {
    return;
  }
  CefRefPtr<CefProcessMessage> message =
      CefProcessMessage::Create(process_message::kGetEnv);
  if (!message)
    return;
  message->GetArgumentList()->SetSize(1);
  message->GetArgumentList()->SetInt(
      0, v8_handler_->AddEnvironmentRequest(context));
  frame->SendProcessMessage(PID_BROWSER, message);
}

bool ClientAppRenderer::OnProcessMessageReceived(
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    CefProcessId source_process,
    CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!v8_handler_ || !message)
    return false;
  const CefString name = message->GetName();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (!args)
    return false;
  // Answers and events run only what the page in |frame| now left: never
  // another page's callbacks, nor an earlier document's.
  CefRefPtr<CefV8Context> page = CurrentPageOf(frame);
  const PageCallbacks* callbacks = page ? v8_handler_->FindPage(page) : nullptr;
  const WindowOptions* options =
      callbacks ? &callbacks->window_options : nullptr;

  if (name == process_message::kSetPort) {
    // The token is for the document that asked, in the frame it asked
    // from: an answer that comes anywhere else, or again, runs nothing.
    if (args->GetSize() != process_message::kSetPortArguments ||
        args->GetInt(0) < 1) {
      return false;
    }
    if (!page || !IsJudgedDocument(frame, args->GetString(3))) {
      HOST_LOG(kLogSource, ERROR)
          << "set_port for browser " << (browser ? browser->GetIdentifier() : 0)
          << " dropped: the page in its frame is not of the origin the "
             "browser judged";
      return false;
    }
    PageRequest request;
    if (!v8_handler_->TakePortRequest(args->GetInt(2), page, &request)) {
      HOST_LOG(kLogSource, ERROR)
          << "set_port for browser " << (browser ? browser->GetIdentifier() : 0)
          << " dropped: it answers no request of the page in its frame";
      return false;
    }
    return RunCallback(request.callback, request.context,
                       {CefV8Value::CreateInt(args->GetInt(0)),
                        CefV8Value::CreateString(args->GetString(1))}) !=
           nullptr;
  }

  if (name == process_message::kSetEnv) {
    if (args->GetSize() != process_message::kSetEnvArguments || !page)
      return false;
    if (!IsJudgedDocument(frame, args->GetString(2))) {
      HOST_LOG(kLogSource, ERROR)
          << "set_env for browser " << (browser ? browser->GetIdentifier() : 0)
          << " dropped: the page in its frame is not of the origin the "
             "browser judged";
      return false;
    }
    PageRequest request;
    if (!v8_handler_->TakeEnvironmentRequest(args->GetInt(0), page, &request))
      return false;
    // In the renderer a frame's script runs in its current document: the
    // one that asked.
    frame->ExecuteJavaScript(
        EnvironmentAssignment(args->GetString(1).ToString()), CefString(), 0);
    return true;
  }

  if (!options)
    return false;

  if (name == process_message::kGenericWindowComplete) {
    RunCallback(options->on_complete, options->context,
                {CefV8Value::CreateInt(args->GetInt(0)),
                 CefV8Value::CreateInt(args->GetInt(1))});
    return false;
  }

  if (name == process_message::kPopupOnOpen) {
    RunCallback(options->on_open, options->context, {});
    return false;
  }

  if (name == process_message::kPopupOnClose) {
    RunCallback(options->on_close, options->context, {});
    return false;
  }

  if (name == process_message::kPopupOnError) {
    RunCallback(options->on_error, options->context,
                {CefV8Value::CreateInt(args->GetInt(0))});
    return false;
  }

  if (name == process_message::kCanGo) {
    const int direction = args->GetInt(0);
    CefRefPtr<CefV8Value> callback = callbacks->can_go_callback;
    if ((direction != -1 && direction != 1) || !callback || !browser)
      return false;
    const bool can_go =
        direction == -1 ? browser->CanGoBack() : browser->CanGoForward();
    RunCallback(callback, callbacks->context, {CefV8Value::CreateBool(can_go)});
    return false;
  }

  return false;
}

CefRefPtr<CefApp> CreateClientAppRenderer() {
  return new ClientAppRenderer();
}
