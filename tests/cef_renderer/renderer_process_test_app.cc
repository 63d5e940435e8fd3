/*
 * Sets up both sides of a test bridge between the browser and renderer processes. In the browser
 * process, BrowserApp adds the script path stored by SetPageScriptForBrowser to the command line.
 * In the renderer, RendererApp registers a native "remember" function in OnWebKitInitialized and
 * answers browser messages. "answer" runs the stored callback, "can_go" reports navigation state,
 * and anything else is echoed back. handler_ is set only in OnWebKitInitialized and is read on
 * every "answer", so that callback must come before any message.
 */
#include "renderer_process_test_app.h"

#include "include/cef_render_process_handler.h"
#include "include/cef_v8.h"

namespace renderer_test {
namespace {

// An empty value means no switch is added.
std::string g_page_script;  // set by the tests on the main thread

class BrowserApp : public CefApp {
 public:
  // CefApp methods:
  void OnBeforeCommandLineProcessing(
      const CefString& process_type,
      CefRefPtr<CefCommandLine> command_line) override {
    // An empty process type means the browser process itself is being set up.
    if (process_type.empty() && !g_page_script.empty())
      command_line->AppendSwitchWithValue("cef-test-page-script",
                                          g_page_script);
  }

  IMPLEMENT_REFCOUNTING(BrowserApp);
};

void Send(CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message) {
  // A null frame drops the message. For example, GetFocusedFrame can return null when this process
  // has no focused frame.
  if (frame)
    frame->SendProcessMessage(PID_BROWSER, message);
}

// "remember(callback, ...)": keeps the callback and its context and tells
// the browser how many arguments it got.
class RememberHandler : public CefV8Handler {
 public:
  // CefV8Handler methods:
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override {
    if (name != "remember")
      return false;
    // A call without a function first keeps any earlier callback and context, but the argument
    // count is still reported. For example, remember() sends 0.
    if (!arguments.empty() && arguments[0]->IsFunction()) {
      callback = arguments[0];
      context = CefV8Context::GetCurrentContext();
    }
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create("remembered");
    message->GetArgumentList()->SetInt(0, static_cast<int>(arguments.size()));
    Send(CefV8Context::GetCurrentContext()->GetBrowser()->GetFocusedFrame(),
         message);
    retval = CefV8Value::CreateBool(true);
    return true;
  }

  CefRefPtr<CefV8Value> callback;
  CefRefPtr<CefV8Context> context;

  IMPLEMENT_REFCOUNTING(RememberHandler);
};

class RendererApp : public CefApp, public CefRenderProcessHandler {
 public:
  // CefApp methods:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override {
    return this;
  }

  // CefRenderProcessHandler methods:
  void OnWebKitInitialized() override {
    handler_ = new RememberHandler();
    CefRegisterExtension("v8/test", "native function remember();", handler_);
  }
  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create("context_created");
    message->GetArgumentList()->SetString(0, frame->GetURL());
    Send(frame, message);
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    // With no stored callback, an "answer" falls through to the echo branch below.
    if (message->GetName() == "answer" && handler_->callback) {
      CefV8ValueList values;
      for (size_t i = 0; i < args->GetSize(); ++i) {
        // Any argument that is not a string is read as an int. For example, ["tok", 5] calls the
        // callback with ("tok", 5).
        if (args->GetType(i) == VTYPE_STRING)
          values.push_back(CefV8Value::CreateString(args->GetString(i)));
        else
          values.push_back(CefV8Value::CreateInt(args->GetInt(i)));
      }
      CefRefPtr<CefV8Value> result =
          handler_->callback->ExecuteFunctionWithContext(handler_->context,
                                                         nullptr, values);
      CefRefPtr<CefProcessMessage> reply =
          CefProcessMessage::Create("callback_result");
      // A null result, such as from a callback that threw, reports false and leaves the message
      // unhandled.
      reply->GetArgumentList()->SetBool(0, result != nullptr);
      Send(browser->GetMainFrame(), reply);
      return result != nullptr;
    }
    if (message->GetName() == "can_go") {
      CefRefPtr<CefProcessMessage> reply =
          CefProcessMessage::Create("can_go_answer");
      reply->GetArgumentList()->SetBool(0, browser->CanGoBack());
      reply->GetArgumentList()->SetBool(1, browser->CanGoForward());
      Send(browser->GetMainFrame(), reply);
      return true;
    }
    // Anything else comes back as "echo": its name, then its arguments.
    CefRefPtr<CefProcessMessage> echo = CefProcessMessage::Create("echo");
    CefRefPtr<CefListValue> out = echo->GetArgumentList();
    out->SetString(0, message->GetName());
    // Arguments shift by one after the name. For example, "ping" with [3] is echoed as ["ping",
    // 3].
    for (size_t i = 0; i < args->GetSize(); ++i)
      out->SetValue(i + 1, args->GetValue(i));
    Send(frame, echo);
    return true;
  }

 private:
  // Shared with the extension registration, so the callback the page stores is visible here.
  CefRefPtr<RememberHandler> handler_;

  IMPLEMENT_REFCOUNTING(RendererApp);
};

}  // namespace

CefRefPtr<CefApp> CreateBrowserApp() {
  return new BrowserApp();
}

// This only affects processes whose command line is built after the call.
void SetPageScriptForBrowser(const std::string& path) {
  g_page_script = path;
}

CefRefPtr<CefApp> CreateRendererApp() {
  return new RendererApp();
}

}  // namespace renderer_test
