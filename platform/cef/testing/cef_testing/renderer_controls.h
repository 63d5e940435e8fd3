#pragma once

// Test controls of the CEF stand-in's renderer: play, in the test's own
// process and thread, what the browser process and a page do to a renderer
// application (a CefApp with a CefRenderProcessHandler), and see what it
// does back. Tests only.
//
//   cef_testing::TestRenderer renderer(CreateClientAppRenderer());
//   CefRefPtr<CefBrowser> browser = renderer.CreateBrowser();
//   CefRefPtr<CefV8Context> page = renderer.LoadPage(browser, "https://a/");
//   cef_testing::RecordingFunction callback("onPort");
//   auto call = renderer.CallNativeFunction(page, "get_port",
//                                           {callback.Function(page)});
//   auto sent = renderer.TakeSentMessages();  // "get_port" to the browser
//   renderer.DeliverProcessMessage(browser, reply);  // "set_port" back
//   callback.calls()  // the arguments the page's function got

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"

namespace cef_testing {

// Enters a context for its lifetime (objects, arrays and functions can only
// be made in an entered context, as in CEF).
class ScopedContext {
 public:
  explicit ScopedContext(CefRefPtr<CefV8Context> context);
  ~ScopedContext();
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;

 private:
  CefRefPtr<CefV8Context> context_;
  bool entered_;
};

// A function of a page, written in C++: `body` gets the call's "this" and
// arguments and returns the call's value (null or undefined: undefined);
// setting *exception makes the call throw. Made in `context`.
using PageFunctionBody =
    std::function<CefRefPtr<CefV8Value>(CefRefPtr<CefV8Value> object,
                                        const CefV8ValueList& arguments,
                                        std::string* exception)>;
CefRefPtr<CefV8Value> CreatePageFunction(CefRefPtr<CefV8Context> context,
                                         const std::string& name,
                                         PageFunctionBody body);

// Which traps of a page's Proxy throw.
struct ProxyTraps {
  // Listing its keys (for-in, CefV8Value::GetKeys): as in CEF, whose V8
  // conversion is checked, GetKeys then ends the renderer process.
  bool own_keys = false;
  // The "in" test (CefV8Value::HasValue): likewise ends the renderer.
  bool has = false;
  // Reading a property (CefV8Value::GetValue): gives null, as CEF catches
  // it.
  bool get = false;
};
// new Proxy(target, handler) in `context`: every operation goes to
// `target`, an object, except the traps of `throwing`, which throw.
CefRefPtr<CefV8Value> CreateProxy(CefRefPtr<CefV8Context> context,
                                  CefRefPtr<CefV8Value> target,
                                  const ProxyTraps& throwing);
// Object.setPrototypeOf(object, prototype); null `prototype`: none. False
// when either is no valid object or the chain would lead back to `object`.
// Reads (GetValue, HasValue) and GetKeys follow the chain, as in V8.
bool SetPrototype(CefRefPtr<CefV8Value> object,
                  CefRefPtr<CefV8Value> prototype);

// A page function that records every call (a callback handed to a native
// function). With `throws`, each call throws an Error named after it.
class RecordingFunction {
 public:
  explicit RecordingFunction(const std::string& name, bool throws = false);
  ~RecordingFunction();
  RecordingFunction(const RecordingFunction&) = delete;
  RecordingFunction& operator=(const RecordingFunction&) = delete;

  // The function, made in `context` on first use.
  CefRefPtr<CefV8Value> Function(CefRefPtr<CefV8Context> context);
  // The arguments of each call, in order, and the context current during
  // each call.
  const std::vector<CefV8ValueList>& calls() const;
  const std::vector<CefRefPtr<CefV8Context>>& call_contexts() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  CefRefPtr<CefV8Value> function_;
};

// A renderer played in this process. One at a time; it becomes the
// process's renderer until destroyed. Not thread-safe: use it from one
// thread, which is the renderer's main thread (TID_RENDERER) while the
// object lives. Its constructor calls OnWebKitInitialized.
class TestRenderer {
 public:
  // `app` may be null (a renderer without handler). Extensions registered
  // by an earlier TestRenderer are forgotten.
  explicit TestRenderer(CefRefPtr<CefApp> app);
  ~TestRenderer();
  TestRenderer(const TestRenderer&) = delete;
  TestRenderer& operator=(const TestRenderer&) = delete;

  // A browser appears (OnBrowserCreated). Ids count from 1 unless given.
  CefRefPtr<CefBrowser> CreateBrowser(int browser_id = 0);
  // A page load in the browser's main frame: the frame's previous context
  // is released (OnContextReleased) and a fresh one made
  // (OnContextCreated). The main frame's id is frame_id, or 1000 plus the
  // browser id.
  CefRefPtr<CefV8Context> LoadPage(CefRefPtr<CefBrowser> browser,
                                   const std::string& url,
                                   int64_t frame_id = 0);
  // A page load in a sub-frame of `parent` (an iframe of its page): a new
  // sub-frame of id frame_id (or 2000 plus a count when 0), or, when frame_id
  // names a sub-frame of `parent` already, a new page in it (the contexts of
  // its own sub-frames, which go, and its own are released first). Returns
  // the frame's new context (OnContextCreated ran in it); null when
  // `parent` is not a frame of this renderer.
  CefRefPtr<CefV8Context> LoadFrame(CefRefPtr<CefFrame> parent,
                                    const std::string& url,
                                    int64_t frame_id = 0);
  // What CanGoBack and CanGoForward answer in the renderer.
  void SetNavigationState(CefRefPtr<CefBrowser> browser,
                          bool can_go_back,
                          bool can_go_forward);
  // Whether the browser's main frame is its focused frame (the default);
  // without focus, CefBrowser::GetFocusedFrame gives null in the renderer.
  void SetFrameFocused(CefRefPtr<CefBrowser> browser, bool focused);
  // The browser's focused frame becomes `frame` (null: none). As with site
  // isolation, an iframe of another site than the main frame's page (scheme
  // and registrable domain, ports aside) is another process's: while it has
  // the focus, GetFocusedFrame gives null in this renderer.
  void SetFocusedFrame(CefRefPtr<CefBrowser> browser,
                       CefRefPtr<CefFrame> frame);
  // A tool (DevTools, an extension) makes an isolated world in the frame's
  // page: a fresh context of that frame, which is not its GetV8Context, and
  // OnContextCreated for it. It is released with the page, before the
  // page's own context. Null when the frame has no page.
  CefRefPtr<CefV8Context> CreateIsolatedWorld(CefRefPtr<CefFrame> frame);
  // The browser closes (OnContextReleased, OnBrowserDestroyed).
  void DestroyBrowser(CefRefPtr<CefBrowser> browser);

  // The page calls a native function of a registered extension.
  struct NativeCall {
    bool found = false;    // some extension declares the name
    bool handled = false;  // the handler's Execute returned true
    bool threw = false;    // the handler set an exception
    std::string exception;
    // What the call gives the page: the handler's retval or undefined;
    // null when it threw or was not found.
    CefRefPtr<CefV8Value> value;
  };
  NativeCall CallNativeFunction(CefRefPtr<CefV8Context> context,
                                const std::string& name,
                                const CefV8ValueList& arguments);
  // The native functions that the registered extensions declare, in order.
  std::vector<std::string> NativeFunctionNames() const;

  // The browser process sends `message` to the browser's main frame (or to
  // frame `frame_id`, a sub-frame's too): it arrives read-only at
  // OnProcessMessageReceived.
  // Returns what that returned. The message is used up, as when sent.
  bool DeliverProcessMessage(CefRefPtr<CefBrowser> browser,
                             CefRefPtr<CefProcessMessage> message,
                             int64_t frame_id = -1);
  // The browser process runs a script in the browser's main frame.
  void ExecuteJavaScript(CefRefPtr<CefBrowser> browser,
                         const std::string& code,
                         const std::string& script_url = std::string());

  // Messages the renderer sent to the browser process since the last call,
  // in order, as the browser process would get them (read-only).
  struct SentMessage {
    int browser_id;
    int64_t frame_id;
    CefRefPtr<CefProcessMessage> message;
  };
  std::vector<SentMessage> TakeSentMessages();

  // The code of every script that reached the frame, in order.
  std::vector<std::string> GetScripts(CefRefPtr<CefFrame> frame) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace cef_testing
