// A renderer application played in-process: life cycle, native functions
// called by a page, messages both ways, callbacks and scripts, the
// sub-frames of a page, and what a renderer keeps of its pages.

#include <gtest/gtest.h>

#include "cef_testing/renderer_controls.h"
#include "include/cef_app.h"
#include "include/cef_render_process_handler.h"
#include "src/renderer/renderer.h"
#include "tests/cef_renderer/live_heap.h"

namespace {

// A small bridge like the host's: "remember(callback)" keeps the callback
// and its context and tells the browser; "answer" from the browser runs
// the callback with the answer's arguments.
class BridgeHandler : public CefV8Handler {
 public:
  // CefV8Handler methods:
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override {
    last_name = name.ToString();
    last_object = object;
    if (name == "fail") {
      exception = "no";
      return true;
    }
    if (name != "remember")
      return false;
    if (arguments.size() != 1 || !arguments[0]->IsFunction()) {
      retval = CefV8Value::CreateBool(false);
      return true;
    }
    callback = arguments[0];
    context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    message->GetArgumentList()->SetInt(0, 7);
    context->GetBrowser()->GetFocusedFrame()->SendProcessMessage(PID_BROWSER,
                                                                 message);
    sent_message = message;
    retval = CefV8Value::CreateBool(true);
    return true;
  }

  std::string last_name;
  CefRefPtr<CefV8Value> last_object;
  CefRefPtr<CefV8Value> callback;
  CefRefPtr<CefV8Context> context;
  CefRefPtr<CefProcessMessage> sent_message;

  IMPLEMENT_REFCOUNTING(BridgeHandler);
};

class BridgeApp : public CefApp, public CefRenderProcessHandler {
 public:
  // CefApp methods:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override {
    return this;
  }

  // CefRenderProcessHandler methods:
  void OnWebKitInitialized() override {
    events.push_back("webkit");
    handler = new BridgeHandler();
    CefRegisterExtension("v8/bridge",
                         "var bridge = {};\n"
                         "// native function commented_out();\n"
                         "bridge.s = 'native function in_a_string()';\n"
                         "(function() {\n"
                         "  native function remember(cb);\n"
                         "  native  function\n fail();\n"
                         "})();",
                         handler);
  }
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefDictionaryValue> extra_info) override {
    events.push_back("browser " + std::to_string(browser->GetIdentifier()));
  }
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override {
    events.push_back("destroyed " + std::to_string(browser->GetIdentifier()));
  }
  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    events.push_back("context " + frame->GetURL().ToString());
    current_during_created = CefV8Context::GetCurrentContext() &&
                             CefV8Context::GetCurrentContext()->IsSame(context);
    frame->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("hello"));
  }
  void OnContextReleased(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override {
    events.push_back("released " + frame->GetURL().ToString());
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    received_read_only = message->IsReadOnly();
    received_source = source_process;
    if (message->GetName() != "answer" || !handler->callback)
      return false;
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    CefRefPtr<CefV8Value> result =
        handler->callback->ExecuteFunctionWithContext(
            handler->context, nullptr,
            {CefV8Value::CreateInt(args->GetInt(0)),
             CefV8Value::CreateString(args->GetString(1)),
             CefV8Value::CreateBool(browser->CanGoBack())});
    return result != nullptr;
  }

  std::vector<std::string> events;
  CefRefPtr<BridgeHandler> handler;
  bool current_during_created = false;
  bool received_read_only = false;
  CefProcessId received_source = PID_RENDERER;

  IMPLEMENT_REFCOUNTING(BridgeApp);
};

CefRefPtr<CefProcessMessage> Answer(int number, const std::string& text) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("answer");
  message->GetArgumentList()->SetInt(0, number);
  message->GetArgumentList()->SetString(1, text);
  return message;
}

class RendererTest : public testing::Test {
 protected:
  RendererTest() : app_(new BridgeApp()), renderer_(app_) {}

  CefRefPtr<BridgeApp> app_;
  cef_testing::TestRenderer renderer_;
};

TEST_F(RendererTest, LifeCycleCallsTheHandlerInOrder) {
  CefRefPtr<CefBrowser> browser = renderer_.CreateBrowser();
  CefRefPtr<CefV8Context> first = renderer_.LoadPage(browser, "https://a/1");
  CefRefPtr<CefV8Context> second = renderer_.LoadPage(browser, "https://a/2");
  renderer_.DestroyBrowser(browser);
  EXPECT_EQ(
      (std::vector<std::string>{"webkit", "browser 1", "context https://a/1",
                                "released https://a/1", "context https://a/2",
                                "released https://a/2", "destroyed 1"}),
      app_->events);
  EXPECT_TRUE(app_->current_during_created);
  EXPECT_FALSE(first->IsValid());
  EXPECT_FALSE(second->IsValid());
  EXPECT_FALSE(browser->GetMainFrame());

  // Each context sent "hello" through its own frame.
  auto sent = renderer_.TakeSentMessages();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ("hello", sent[0].message->GetName().ToString());
  EXPECT_EQ(1, sent[0].browser_id);
  EXPECT_EQ(1001, sent[0].frame_id);
}

TEST_F(RendererTest, ExtensionDeclaresOnlyRealNativeFunctions) {
  EXPECT_EQ((std::vector<std::string>{"remember", "fail"}),
            renderer_.NativeFunctionNames());
}

TEST_F(RendererTest, NativeFunctionReachesHandlerAndCallbackRunsInItsContext) {
  CefRefPtr<CefBrowser> browser = renderer_.CreateBrowser(4);
  CefRefPtr<CefV8Context> page = renderer_.LoadPage(browser, "https://a/");
  renderer_.TakeSentMessages();
  cef_testing::RecordingFunction callback("onAnswer");

  auto call =
      renderer_.CallNativeFunction(page, "remember", {callback.Function(page)});
  EXPECT_TRUE(call.found);
  EXPECT_TRUE(call.handled);
  ASSERT_TRUE(call.value);
  EXPECT_TRUE(call.value->GetBoolValue());
  EXPECT_EQ("remember", app_->handler->last_name);
  EXPECT_TRUE(app_->handler->last_object->IsSame(page->GetGlobal()));

  // The message went to the browser with its arguments, and the renderer's
  // reference to it is used up, as in CEF.
  auto sent = renderer_.TakeSentMessages();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ("remember", sent[0].message->GetName().ToString());
  EXPECT_EQ(7, sent[0].message->GetArgumentList()->GetInt(0));
  EXPECT_EQ(4, sent[0].browser_id);
  EXPECT_FALSE(app_->handler->sent_message->IsValid());

  renderer_.SetNavigationState(browser, true, false);
  EXPECT_TRUE(renderer_.DeliverProcessMessage(browser, Answer(8080, "tok")));
  EXPECT_TRUE(app_->received_read_only);
  EXPECT_EQ(PID_BROWSER, app_->received_source);
  ASSERT_EQ(1u, callback.calls().size());
  const CefV8ValueList& args = callback.calls()[0];
  ASSERT_EQ(3u, args.size());
  EXPECT_EQ(8080, args[0]->GetIntValue());
  EXPECT_EQ("tok", args[1]->GetStringValue().ToString());
  EXPECT_TRUE(args[2]->GetBoolValue());
  EXPECT_TRUE(callback.call_contexts()[0]->IsSame(page));

  // A message for a frame the renderer does not know is dropped.
  EXPECT_FALSE(renderer_.DeliverProcessMessage(browser, Answer(1, ""), 999));
  EXPECT_EQ(1u, callback.calls().size());
}

TEST_F(RendererTest, ThrowingCallbackGivesNoValue) {
  CefRefPtr<CefBrowser> browser = renderer_.CreateBrowser();
  CefRefPtr<CefV8Context> page = renderer_.LoadPage(browser, "https://a/");
  cef_testing::RecordingFunction callback("onAnswer", /*throws=*/true);
  renderer_.CallNativeFunction(page, "remember", {callback.Function(page)});
  EXPECT_FALSE(renderer_.DeliverProcessMessage(browser, Answer(1, "x")));
  EXPECT_EQ(1u, callback.calls().size());

  // A native function that throws gives the page an exception, no value.
  auto call = renderer_.CallNativeFunction(page, "fail", {});
  EXPECT_TRUE(call.threw);
  EXPECT_EQ("no", call.exception);
  EXPECT_FALSE(call.value);
}

TEST_F(RendererTest, UnknownAndUnhandledNativeFunctions) {
  CefRefPtr<CefBrowser> browser = renderer_.CreateBrowser();
  CefRefPtr<CefV8Context> page = renderer_.LoadPage(browser, "https://a/");
  auto unknown = renderer_.CallNativeFunction(page, "commented_out", {});
  EXPECT_FALSE(unknown.found);
  // Handled with a bad argument: the handler's own false.
  auto bad = renderer_.CallNativeFunction(page, "remember",
                                          {CefV8Value::CreateString("x")});
  ASSERT_TRUE(bad.value);
  EXPECT_FALSE(bad.value->GetBoolValue());
  // An answer before any callback was stored runs nothing.
  EXPECT_FALSE(renderer_.DeliverProcessMessage(browser, Answer(1, "")));
}

TEST_F(RendererTest, ScriptsReachingAFrameAreRecorded) {
  CefRefPtr<CefBrowser> browser = renderer_.CreateBrowser();
  renderer_.LoadPage(browser, "https://a/");
  renderer_.ExecuteJavaScript(browser, "window.__launcher__.env={};");
  browser->GetMainFrame()->ExecuteJavaScript("second();", "", 0);
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  EXPECT_EQ(
      (std::vector<std::string>{"window.__launcher__.env={};", "second();"}),
      renderer_.GetScripts(frame));
  EXPECT_FALSE(browser->GetHost());
  EXPECT_TRUE(frame->IsMain());
  EXPECT_EQ(frame->GetIdentifier(),
            browser->GetFocusedFrame()->GetIdentifier());
  EXPECT_TRUE(browser->GetFrame(frame->GetIdentifier()));
  EXPECT_FALSE(browser->GetFrame(frame->GetIdentifier() + 1));
}

// Iframes: frames of their own below the main frame, each with a context of
// its own that goes with its parent's page; messages travel through them
// both ways; the focus can move into one.
TEST_F(RendererTest, SubFramesHaveContextsOfTheirOwnAndGoWithTheirPage) {
  CefRefPtr<CefBrowser> browser = renderer_.CreateBrowser();
  CefRefPtr<CefV8Context> page = renderer_.LoadPage(browser, "https://a/1");
  CefRefPtr<CefFrame> main = browser->GetMainFrame();
  CefRefPtr<CefV8Context> iframe =
      renderer_.LoadFrame(main, "https://b/frame", 2001);
  ASSERT_TRUE(iframe);
  CefRefPtr<CefFrame> sub = iframe->GetFrame();
  CefRefPtr<CefV8Context> inner =
      renderer_.LoadFrame(sub, "https://c/inner", 2002);
  ASSERT_TRUE(inner);

  EXPECT_FALSE(sub->IsMain());
  EXPECT_EQ(main->GetIdentifier(), sub->GetParent()->GetIdentifier());
  EXPECT_EQ(2001, inner->GetFrame()->GetParent()->GetIdentifier());
  EXPECT_FALSE(sub->GetName().empty());
  EXPECT_FALSE(sub->IsFocused());
  EXPECT_TRUE(main->IsFocused());
  EXPECT_EQ(3u, browser->GetFrameCount());
  std::vector<int64_t> ids;
  browser->GetFrameIdentifiers(ids);
  EXPECT_EQ((std::vector<int64_t>{main->GetIdentifier(), 2001, 2002}), ids);
  EXPECT_EQ(2001, browser->GetFrame(sub->GetName())->GetIdentifier());
  EXPECT_FALSE(iframe->IsSame(page));
  EXPECT_TRUE(iframe->GetBrowser()->IsSame(browser));

  // Messages both ways through the iframe, with its id.
  auto sent = renderer_.TakeSentMessages();
  ASSERT_EQ(3u, sent.size());  // "hello" from each new context
  EXPECT_EQ(2001, sent[1].frame_id);
  cef_testing::RecordingFunction callback("onAnswer");
  renderer_.CallNativeFunction(iframe, "remember", {callback.Function(iframe)});
  EXPECT_EQ(main->GetIdentifier(), renderer_.TakeSentMessages()[0].frame_id);
  // The focus in an iframe of another site: as with site isolation, that
  // frame lives in another process, and this one has no focused frame.
  renderer_.SetFocusedFrame(browser, sub);
  EXPECT_TRUE(sub->IsFocused());
  EXPECT_FALSE(main->IsFocused());
  EXPECT_FALSE(browser->GetFocusedFrame());
  EXPECT_TRUE(renderer_.DeliverProcessMessage(browser, Answer(1, "x"), 2001));

  // The iframe loads again: its own iframe goes; then the main frame's next
  // page takes every iframe with it, innermost first.
  app_->events.clear();
  CefRefPtr<CefV8Context> again =
      renderer_.LoadFrame(main, "https://b/again", 2001);
  EXPECT_FALSE(inner->IsValid());
  EXPECT_EQ(2u, browser->GetFrameCount());
  EXPECT_EQ(sub->GetIdentifier(), again->GetFrame()->GetIdentifier());
  renderer_.LoadFrame(again->GetFrame(), "https://c/inner2", 2003);
  renderer_.LoadPage(browser, "https://a/2");
  EXPECT_EQ((std::vector<std::string>{
                "released https://c/inner", "released https://b/frame",
                "context https://b/again", "context https://c/inner2",
                "released https://c/inner2", "released https://b/again",
                "released https://a/1", "context https://a/2"}),
            app_->events);
  EXPECT_EQ(1u, browser->GetFrameCount());
  EXPECT_FALSE(sub->IsValid());
  EXPECT_FALSE(browser->GetFrame(2001));
  // What the renderer sends through a frame that has gone stays with the
  // sender, as in CEF: nothing leaves, and the message is not used up.
  renderer_.TakeSentMessages();
  CefRefPtr<CefProcessMessage> late = CefProcessMessage::Create("late");
  sub->SendProcessMessage(PID_BROWSER, late);
  EXPECT_TRUE(late->IsValid());
  EXPECT_TRUE(renderer_.TakeSentMessages().empty());
  EXPECT_FALSE(renderer_.DeliverProcessMessage(browser, Answer(1, "x"), 2001));
  // A frame that names no frame of the renderer gets no iframe.
  EXPECT_FALSE(renderer_.LoadFrame(sub, "https://b/late"));

  // An iframe of the page's own site (another port) shares its process and
  // has the focus there.
  CefRefPtr<CefV8Context> same =
      renderer_.LoadFrame(browser->GetMainFrame(), "https://a:8443/same");
  ASSERT_TRUE(same);
  renderer_.SetFocusedFrame(browser, same->GetFrame());
  ASSERT_TRUE(browser->GetFocusedFrame());
  EXPECT_EQ(same->GetFrame()->GetIdentifier(),
            browser->GetFocusedFrame()->GetIdentifier());
}

// Tools (DevTools, extensions) make isolated worlds in a page: CEF reports
// each world's context as it reports the page's own, which stays the
// frame's GetV8Context. They go with the page, before its own context.
TEST_F(RendererTest, IsolatedWorldsComeAndGoWithTheirPage) {
  CefRefPtr<CefBrowser> browser = renderer_.CreateBrowser();
  CefRefPtr<CefV8Context> page = renderer_.LoadPage(browser, "https://a/1");
  CefRefPtr<CefFrame> main = browser->GetMainFrame();
  CefRefPtr<CefV8Context> world = renderer_.CreateIsolatedWorld(main);
  ASSERT_TRUE(world);
  EXPECT_FALSE(world->IsSame(page));
  EXPECT_TRUE(main->GetV8Context()->IsSame(page));
  EXPECT_EQ(main->GetIdentifier(), world->GetFrame()->GetIdentifier());
  // "hello" from the page's context and from the world's, both through the
  // main frame.
  auto sent = renderer_.TakeSentMessages();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(sent[0].frame_id, sent[1].frame_id);

  app_->events.clear();
  renderer_.LoadPage(browser, "https://a/2");
  EXPECT_EQ((std::vector<std::string>{"released https://a/1",
                                      "released https://a/1",
                                      "context https://a/2"}),
            app_->events);
  EXPECT_FALSE(world->IsValid());
  EXPECT_FALSE(page->IsValid());
}

// A page may hand over what it holds of an iframe that has gone: CEF wraps
// every argument anew in the calling page's context, where it is valid.
TEST_F(RendererTest, ArgumentsBelongToTheCallingPage) {
  CefRefPtr<CefBrowser> browser = renderer_.CreateBrowser();
  CefRefPtr<CefV8Context> page = renderer_.LoadPage(browser, "https://a/1");
  CefRefPtr<CefV8Context> iframe =
      renderer_.LoadFrame(browser->GetMainFrame(), "https://a/f", 2001);
  cef_testing::RecordingFunction callback("onAnswer");
  CefRefPtr<CefV8Value> stale = callback.Function(iframe);
  renderer_.LoadFrame(browser->GetMainFrame(), "https://a/g", 2001);
  ASSERT_FALSE(stale->IsValid());

  auto call = renderer_.CallNativeFunction(page, "remember", {stale});
  ASSERT_TRUE(call.value);
  EXPECT_TRUE(call.value->GetBoolValue());
  ASSERT_TRUE(app_->handler->callback->IsValid());
  EXPECT_TRUE(renderer_.DeliverProcessMessage(browser, Answer(1, "x")));
  EXPECT_EQ(1u, callback.calls().size());
}

// A host's renderer lives as long as the host and serves every page of it:
// the browser's scripts (the environment at every page load, the launcher's
// commands) and the pages themselves leave nothing behind there. Measured
// on the renderer as the renderer process makes it.
TEST(RendererMemoryTest, PagesAndTheirScriptsLeaveNothingBehind) {
  cef_internal::Renderer renderer(nullptr, nullptr);
  renderer.BrowserCreated(1);
  const std::string script =
      "window.__launcher__.env=" + std::string(100, 'x') + ";";
  auto pages = [&](int count) {
    for (int i = 0; i < count; ++i) {
      renderer.ContextCreated(1, 1001, "https://localhost:1/main.html");
      for (int j = 0; j < 10; ++j)
        renderer.ExecuteJavaScript(1, 1001, script, std::string());
    }
  };
  pages(100);  // what is made once
  const int64_t before = LiveHeapBytes();
  constexpr int kPages = 2000;
  pages(kPages);
  const int64_t kept = LiveHeapBytes() - before;
  RecordProperty("bytes_kept_per_page", std::to_string(kept / kPages));
  EXPECT_LT(kept, kPages * 8) << kept / kPages << " bytes kept per page of "
                              << "10 scripts";
}

}  // namespace
