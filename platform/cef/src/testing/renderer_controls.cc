// The test controls of cef_testing/renderer_controls.h.

#include "cef_testing/renderer_controls.h"

#include <algorithm>
#include <map>

#include "include/base/cef_logging.h"
#include "include/cef_task.h"
#include "src/common/message_loop.h"
#include "src/common/process_message_impl.h"
#include "src/renderer/renderer.h"
#include "src/renderer/renderer_browser.h"
#include "src/renderer/v8_impl.h"

namespace cef_testing {
namespace {

// Adapts a PageFunctionBody to CefV8Handler. The body's return value becomes the function's
// result, and any non-empty text the body writes to its third argument is thrown in the page as
// the exception.
class LambdaHandler : public CefV8Handler {
 public:
  explicit LambdaHandler(PageFunctionBody body) : body_(std::move(body)) {}
  LambdaHandler(const LambdaHandler&) = delete;
  LambdaHandler& operator=(const LambdaHandler&) = delete;

  // CefV8Handler methods:
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override {
    std::string thrown;
    retval = body_(object, arguments, &thrown);
    if (!thrown.empty())
      exception = thrown;
    // Always reports the call as handled, so the body alone decides the result or the exception.
    return true;
  }

 private:
  PageFunctionBody body_;

  IMPLEMENT_REFCOUNTING(LambdaHandler);
};

}  // namespace

// Enters only a non-null context whose Enter succeeds, and remembers that in entered_. The
// destructor then exits only a context that this scope actually entered.
ScopedContext::ScopedContext(CefRefPtr<CefV8Context> context)
    : context_(context), entered_(context && context->Enter()) {}

ScopedContext::~ScopedContext() {
  if (entered_)
    context_->Exit();
}

// The function and its handler are created while |context| is entered. The handler is owned
// through the function's ref count, and it owns the body.
CefRefPtr<CefV8Value> CreatePageFunction(CefRefPtr<CefV8Context> context,
                                         const std::string& name,
                                         PageFunctionBody body) {
  ScopedContext scope(context);
  return CefV8Value::CreateFunction(name, new LambdaHandler(std::move(body)));
}

// Each flag in |throwing| chooses whether the Proxy's ownKeys, has or get trap throws. The proxy
// is built inside |context|.
CefRefPtr<CefV8Value> CreateProxy(CefRefPtr<CefV8Context> context,
                                  CefRefPtr<CefV8Value> target,
                                  const ProxyTraps& throwing) {
  ScopedContext scope(context);
  return cef_internal::CreateV8Proxy(target, throwing.own_keys, throwing.has,
                                     throwing.get);
}

bool SetPrototype(CefRefPtr<CefV8Value> object,
                  CefRefPtr<CefV8Value> prototype) {
  return cef_internal::SetV8Prototype(object, prototype);
}

// Both the RecordingFunction and the lambda inside its page function hold this state through
// shared pointers. Calls that arrive after the RecordingFunction is destroyed therefore still land
// in live storage.
struct RecordingFunction::State {
  std::string name;
  bool throws;
  // calls and contexts grow together, so entry i of each belongs to the same call.
  std::vector<CefV8ValueList> calls;
  std::vector<CefRefPtr<CefV8Context>> contexts;
};

RecordingFunction::RecordingFunction(const std::string& name, bool throws)
    : state_(new State{name, throws, {}, {}}) {}

RecordingFunction::~RecordingFunction() = default;

// The page function is made only once, on the first call. Later calls return that same function
// whatever context they pass, so the first context is the one that owns it.
CefRefPtr<CefV8Value> RecordingFunction::Function(
    CefRefPtr<CefV8Context> context) {
  if (!function_) {
    std::shared_ptr<State> state = state_;
    function_ = CreatePageFunction(
        context, state->name,
        [state](CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                std::string* exception) -> CefRefPtr<CefV8Value> {
          state->calls.push_back(arguments);
          // The current context while the function runs is the calling page's context; it is
          // recorded next to the arguments.
          state->contexts.push_back(CefV8Context::GetCurrentContext());
          if (state->throws)
            *exception = state->name;
          // The result is always null. A throwing function uses its own name as the exception
          // text.
          return nullptr;
        });
  }
  return function_;
}

const std::vector<CefV8ValueList>& RecordingFunction::calls() const {
  return state_->calls;
}

const std::vector<CefRefPtr<CefV8Context>>& RecordingFunction::call_contexts()
    const {
  return state_->contexts;
}

// The scripts that reached each frame, for GetScripts: kept here, for tests
// only, and not by the renderer, which a host runs as long as itself.
class ScriptRecord : public cef_internal::RendererObserver {
 public:
  // Returns a copy of the frame's scripts in execution order, or an empty list if the frame never
  // ran one.
  std::vector<std::string> Of(int browser_id, int64_t frame_id) const {
    auto it = scripts_.find({browser_id, frame_id});
    return it == scripts_.end() ? std::vector<std::string>() : it->second;
  }

  // RendererObserver methods:
  void OnScriptExecuted(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        const std::string& code,
                        const std::string& script_url) override {
    // Scripts are keyed by the pair (browser id, frame id), so frames with equal ids in different
    // browsers stay apart.
    scripts_[{browser->GetIdentifier(), frame->GetIdentifier()}].push_back(
        code);
  }

 private:
  std::map<std::pair<int, int64_t>, std::vector<std::string>> scripts_;
};

struct TestRenderer::State {
  std::vector<SentMessage> sent;
  ScriptRecord scripts;
  // The test's thread plays the renderer's main thread.
  std::unique_ptr<cef_internal::MessageLoop> loop;
  std::unique_ptr<cef_internal::Renderer> renderer;
  // Browser ids handed out start at 1. Main frames get 1000 plus the browser id (LoadPage) and
  // sub-frames start at 2001, so for browser ids up to 1000 the two ranges never collide.
  int next_browser_id = 1;
  int64_t next_sub_frame_id = 2001;
};

// Order matters here. Extensions are reset before the Renderer exists, and the destructor resets
// them again, so each TestRenderer starts and ends with the same extension state. The observer is
// added before WebKitInitialized, so scripts are recorded from the first one on.
TestRenderer::TestRenderer(CefRefPtr<CefApp> app) : state_(new State) {
  cef_internal::ResetV8Extensions();
  // A loop is registered for this thread only when it is not already the renderer thread. The
  // destructor unregisters the thread only in that case (loop is set).
  if (!CefCurrentlyOn(TID_RENDERER)) {
    state_->loop.reset(new cef_internal::MessageLoop());
    cef_internal::RegisterThread(TID_RENDERER, state_->loop.get());
  }
  State* state = state_.get();
  state_->renderer.reset(new cef_internal::Renderer(
      app, [state](int browser_id, int64_t frame_id, const std::u16string& name,
                   std::shared_ptr<cef_internal::ListData> arguments) {
        state->sent.push_back(
            {browser_id, frame_id,
             cef_internal::MakeReceivedProcessMessage(name, arguments)});
      }));
  state_->renderer->AddObserver(&state_->scripts);
  state_->renderer->WebKitInitialized();
}

// The Renderer is destroyed before the extensions are reset and before TID_RENDERER is
// unregistered, so its teardown still runs with the thread registered.
TestRenderer::~TestRenderer() {
  state_->renderer.reset();
  cef_internal::ResetV8Extensions();
  if (state_->loop)
    cef_internal::RegisterThread(TID_RENDERER, nullptr);
}

// An id of 0 or less takes the next free id. next_browser_id always moves past any explicit id.
// Example: next is 1, CreateBrowser(5) sets next to 6, and a later CreateBrowser(0) gets 6 and
// leaves next at 7.
CefRefPtr<CefBrowser> TestRenderer::CreateBrowser(int browser_id) {
  if (browser_id <= 0)
    browser_id = state_->next_browser_id;
  state_->next_browser_id = std::max(state_->next_browser_id, browser_id + 1);
  state_->renderer->BrowserCreated(browser_id);
  return state_->renderer->GetBrowser(browser_id);
}

// Returns null for a null browser or when there is no main frame. Otherwise it returns the main
// frame's V8 context. With frame_id 0 or less, browser 3 gets main frame 1003.
CefRefPtr<CefV8Context> TestRenderer::LoadPage(CefRefPtr<CefBrowser> browser,
                                               const std::string& url,
                                               int64_t frame_id) {
  if (!browser)
    return nullptr;
  if (frame_id <= 0)
    frame_id = 1000 + browser->GetIdentifier();
  state_->renderer->ContextCreated(browser->GetIdentifier(), frame_id, url);
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  return frame ? frame->GetV8Context() : nullptr;
}

// The parent must be a FrameImpl, or the result is null. Ids of 0 or less draw from the sub-frame
// counter (2001, 2002, ...). If the committed frame turns out to be the main frame, the result is
// null.
CefRefPtr<CefV8Context> TestRenderer::LoadFrame(CefRefPtr<CefFrame> parent,
                                                const std::string& url,
                                                int64_t frame_id) {
  auto* parent_impl = dynamic_cast<cef_internal::FrameImpl*>(parent.get());
  if (!parent_impl)
    return nullptr;
  if (frame_id <= 0)
    frame_id = state_->next_sub_frame_id++;
  const int browser_id = parent_impl->browser_id();
  // The name an unnamed iframe gets, unique in the browser.
  const std::string name = "<!--frame" + std::to_string(frame_id) + "-->";
  state_->renderer->SubFrameCommitted(browser_id, frame_id, parent_impl->id(),
                                      url, name);
  CefRefPtr<CefBrowser> browser = state_->renderer->GetBrowser(browser_id);
  CefRefPtr<CefFrame> frame = browser ? browser->GetFrame(frame_id) : nullptr;
  return frame && !frame->IsMain() ? frame->GetV8Context() : nullptr;
}

// |browser| must be non-null; its identifier is read without a check.
void TestRenderer::SetNavigationState(CefRefPtr<CefBrowser> browser,
                                      bool can_go_back,
                                      bool can_go_forward) {
  state_->renderer->NavigationStateChanged(browser->GetIdentifier(),
                                           can_go_back, can_go_forward);
}

// Only a RendererBrowser is changed; any other browser is ignored. true marks the main frame as
// focused and false clears the focus.
void TestRenderer::SetFrameFocused(CefRefPtr<CefBrowser> browser,
                                   bool focused) {
  auto* renderer_browser =
      dynamic_cast<cef_internal::RendererBrowser*>(browser.get());
  if (renderer_browser) {
    renderer_browser->set_focused_frame(
        focused ? cef_internal::RendererBrowser::kMainFrameFocused
                : cef_internal::RendererBrowser::kNoFrameFocused);
  }
}

// A null frame clears the focus. Otherwise the frame's identifier becomes the focused one, even if
// the frame belongs to another browser.
void TestRenderer::SetFocusedFrame(CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame) {
  auto* renderer_browser =
      dynamic_cast<cef_internal::RendererBrowser*>(browser.get());
  if (renderer_browser) {
    renderer_browser->set_focused_frame(
        frame ? frame->GetIdentifier()
              : cef_internal::RendererBrowser::kNoFrameFocused);
  }
}

// Returns null unless |frame| is a FrameImpl. The world is created in that frame's browser and
// frame.
CefRefPtr<CefV8Context> TestRenderer::CreateIsolatedWorld(
    CefRefPtr<CefFrame> frame) {
  auto* frame_impl = dynamic_cast<cef_internal::FrameImpl*>(frame.get());
  if (!frame_impl)
    return nullptr;
  return state_->renderer->CreateIsolatedWorld(frame_impl->browser_id(),
                                               frame_impl->id());
}

// |browser| must be non-null.
void TestRenderer::DestroyBrowser(CefRefPtr<CefBrowser> browser) {
  state_->renderer->BrowserDestroyed(browser->GetIdentifier());
}

// Converts the name to UTF-16 for the internal call, then copies each result field into the public
// struct, with the exception text converted back to UTF-8.
TestRenderer::NativeCall TestRenderer::CallNativeFunction(
    CefRefPtr<CefV8Context> context,
    const std::string& name,
    const CefV8ValueList& arguments) {
  cef_internal::NativeCallResult result = cef_internal::CallNativeFunction(
      context, CefString(name).ToString16(), arguments);
  NativeCall call;
  call.found = result.found;
  call.handled = result.handled;
  call.threw = result.threw;
  call.exception = CefString(result.exception).ToString();
  call.value = result.value;
  return call;
}

// Names come in extension registration order and, within an extension, in declared order;
// duplicates across extensions are kept.
std::vector<std::string> TestRenderer::NativeFunctionNames() const {
  std::vector<std::string> names;
  for (const auto& extension : cef_internal::RegisteredV8Extensions()) {
    for (const auto& name : extension.native_functions)
      names.push_back(CefString(name).ToString());
  }
  return names;
}

// A null browser, or a message that TakeProcessMessage rejects, is logged and gives false. A
// negative frame_id means the main frame; if there is none, -1 is passed on. A frame_id of 0 is
// used as given.
bool TestRenderer::DeliverProcessMessage(CefRefPtr<CefBrowser> browser,
                                         CefRefPtr<CefProcessMessage> message,
                                         int64_t frame_id) {
  std::u16string name;
  std::shared_ptr<cef_internal::ListData> arguments;
  if (!browser ||
      !cef_internal::TakeProcessMessage(message, &name, &arguments)) {
    LOG(ERROR) << "TestRenderer: an invalid process message; dropped";
    return false;
  }
  if (frame_id < 0) {
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    frame_id = frame ? frame->GetIdentifier() : -1;
  }
  return state_->renderer->ProcessMessageReceived(
      browser->GetIdentifier(), frame_id,
      cef_internal::MakeReceivedProcessMessage(name, arguments));
}

// Runs only in the main frame. A browser without a main frame does nothing, and |browser| must be
// non-null.
void TestRenderer::ExecuteJavaScript(CefRefPtr<CefBrowser> browser,
                                     const std::string& code,
                                     const std::string& script_url) {
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  if (!frame)
    return;
  state_->renderer->ExecuteJavaScript(browser->GetIdentifier(),
                                      frame->GetIdentifier(), code, script_url);
}

// The swap empties the record, so each sent message is returned exactly once.
std::vector<TestRenderer::SentMessage> TestRenderer::TakeSentMessages() {
  std::vector<SentMessage> sent;
  sent.swap(state_->sent);
  return sent;
}

// Frames that are not FrameImpl have no record and give an empty list.
std::vector<std::string> TestRenderer::GetScripts(
    CefRefPtr<CefFrame> frame) const {
  auto* renderer_frame = dynamic_cast<cef_internal::FrameImpl*>(frame.get());
  if (!renderer_frame)
    return std::vector<std::string>();
  return state_->scripts.Of(renderer_frame->browser_id(), renderer_frame->id());
}

}  // namespace cef_testing
