// The renderer side of the pages' bridge, with the stand-in's renderer
// played in this process: the extension, "get_env" for every context, the
// eight native functions with their answers to the page and their messages,
// the options record, and the browser's answers run as the stored
// callbacks.

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shared/client_app_renderer.h"
#include "app/shared/executable_path.h"
#include "app/shared/launcher_v8_handler.h"
#include "app/shared/process_messages.h"
#include "cef_testing/renderer_controls.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"
#include "include/cef_values.h"
#include "src/testing/test_page_script.h"

namespace {

using Json = nlohmann::ordered_json;
// The arguments of a page's call, one JSON value each.
using Args = std::vector<Json>;
using cef_testing::ScopedContext;
using cef_testing::TestRenderer;

// The origin the browser judged the fixture's page by, as its answers
// carry it.
constexpr char kOrigin[] = "https://localhost:1";

const std::vector<std::string> kNativeFunctions = {
    "load_test",          "get_port",    "set_drag_region", "open_popup_window",
    "close_popup_window", "open_window", "close_window",    "can_go"};

// A message's arguments as JSON (dictionaries with sorted keys).
Json ArgumentsOf(CefRefPtr<CefProcessMessage> message) {
  if (!message)
    return "no message";
  return cef_internal::CefListToJson(message->GetArgumentList());
}

CefRefPtr<CefProcessMessage> Message(const std::string& name,
                                     const Json& args = Json::array()) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  for (size_t i = 0; i < args.size(); ++i) {
    const Json& a = args[i];
    if (a.is_number_integer())
      list->SetInt(i, a.get<int>());
    else if (a.is_string())
      list->SetString(i, a.get<std::string>());
    else if (a.is_boolean())
      list->SetBool(i, a.get<bool>());
  }
  return message;
}

// A renderer with the host's application, one browser and its page. Page
// values are written as JSON ({"$function": "f"} is a callback that records
// its calls in calls_, {"$throwing_function": "f"} one that also throws).
class BridgeRendererTest : public testing::Test {
 protected:
  struct CallbackRun {
    std::string function;
    Json arguments;
    // The browser and frame of the context the callback ran in.
    int browser;
    int64_t frame;
  };

  BridgeRendererTest() : renderer_(CreateClientAppRenderer()) {
    browser_ = renderer_.CreateBrowser();
    page_ = renderer_.LoadPage(browser_, "https://localhost:1/main.html");
    renderer_.TakeSentMessages();
  }

  CefRefPtr<CefV8Value> Value(CefRefPtr<CefV8Context> context,
                              const Json& json) {
    ScopedContext scope(context);
    return cef_internal::JsonToV8(
        json, [this](const std::string& name, const CefV8ValueList& args,
                     bool threw) {
          Json list = Json::array();
          for (const auto& arg : args)
            list.push_back(cef_internal::V8ToJson(arg));
          CefRefPtr<CefV8Context> current = CefV8Context::GetCurrentContext();
          const bool live = current && current->GetBrowser();
          calls_.push_back({name, list,
                            live ? current->GetBrowser()->GetIdentifier() : 0,
                            live ? current->GetFrame()->GetIdentifier() : 0});
        });
  }

  TestRenderer::NativeCall CallIn(CefRefPtr<CefV8Context> context,
                                  const std::string& function,
                                  const Args& args) {
    CefV8ValueList values;
    for (const auto& arg : args)
      values.push_back(Value(context, arg));
    return renderer_.CallNativeFunction(context, function, values);
  }
  TestRenderer::NativeCall Call(const std::string& function, const Args& args) {
    return CallIn(page_, function, args);
  }

  // The one message sent since the last look, or null.
  CefRefPtr<CefProcessMessage> TakeOneMessage() {
    auto sent = renderer_.TakeSentMessages();
    EXPECT_LE(sent.size(), 1u);
    return sent.empty() ? nullptr : sent[0].message;
  }

  bool Deliver(const std::string& name, const Json& args = Json::array()) {
    return renderer_.DeliverProcessMessage(browser_, Message(name, args));
  }

  // The request id that the last message sent carried at position 0.
  int SentRequestId() {
    CefRefPtr<CefProcessMessage> message = TakeOneMessage();
    return message ? message->GetArgumentList()->GetInt(0) : 0;
  }
  // The page asks for the port (the main page unless told): its request
  // id.
  int AskPort(const std::string& callback,
              CefRefPtr<CefV8Context> context = nullptr) {
    CallIn(context ? context : page_, "get_port", {{{"$function", callback}}});
    return SentRequestId();
  }

  TestRenderer renderer_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefV8Context> page_;
  std::vector<CallbackRun> calls_;
};

TEST_F(BridgeRendererTest, ExtensionDeclaresExactlyTheEightNativeFunctions) {
  EXPECT_EQ(kNativeFunctions, renderer_.NativeFunctionNames());
  const std::string name = GetLauncherExtensionName();
  const std::string source = GetLauncherExtensionSource();
  EXPECT_FALSE(name.empty());
  EXPECT_LE(name.size(), 7u);
  EXPECT_LE(source.size(), 1000u);
  // The environment is assigned to window.__launcher__.env: the source
  // makes the object exist first.
  EXPECT_NE(std::string::npos, source.find("__launcher__"));
}

TEST_F(BridgeRendererTest, ExtensionTextIsScrambledInTheExecutable) {
  const std::wstring path = ExecutablePath();
  ASSERT_FALSE(path.empty());
  std::ifstream file(path.c_str(), std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(file)),
                          std::istreambuf_iterator<char>());
  ASSERT_GT(image.size(), 100000u);
  const std::string name = GetLauncherExtensionName();
  const std::string source = GetLauncherExtensionSource();
  // One declaration of the source, taken from the text made at run time.
  const size_t start = source.find("native");
  ASSERT_NE(std::string::npos, start);
  const std::string declaration =
      source.substr(start, source.find(';', start) - start);
  EXPECT_EQ(std::string::npos, image.find(name));
  EXPECT_EQ(std::string::npos, image.find(declaration)) << declaration;
}

TEST_F(BridgeRendererTest, WipeZeroesThePlainTextsUntilTheirNextUse) {
  const char* name = GetLauncherExtensionName();
  const char* source = GetLauncherExtensionSource();
  const std::string plain_source = source;
  WipeLauncherExtensionText();
  EXPECT_EQ(std::string(8, '\0'), std::string(name, 8));
  EXPECT_EQ(std::string(1001, '\0'), std::string(source, 1001));
  EXPECT_EQ(plain_source, GetLauncherExtensionSource());
}

TEST_F(BridgeRendererTest, EveryNewContextAsksForTheEnvironment) {
  CefRefPtr<CefBrowser> other = renderer_.CreateBrowser(7);
  renderer_.LoadPage(browser_, "https://localhost:1/next.html");
  renderer_.LoadPage(other, "data:text/html,x", 55);
  auto sent = renderer_.TakeSentMessages();
  ASSERT_EQ(2u, sent.size());
  for (const auto& s : sent) {
    EXPECT_EQ("get_env", s.message->GetName().ToString());
    // The request of that context, which the answer names.
    EXPECT_EQ(1u, s.message->GetArgumentList()->GetSize());
    EXPECT_LT(0, s.message->GetArgumentList()->GetInt(0));
  }
  EXPECT_NE(sent[0].message->GetArgumentList()->GetInt(0),
            sent[1].message->GetArgumentList()->GetInt(0));
  EXPECT_EQ(browser_->GetIdentifier(), sent[0].browser_id);
  EXPECT_EQ(browser_->GetMainFrame()->GetIdentifier(), sent[0].frame_id);
  EXPECT_EQ(7, sent[1].browser_id);
  EXPECT_EQ(55, sent[1].frame_id);
}

struct NativeCase {
  const char* function;
  Args args;
  bool handled;
  Json value;  // what the page gets; {"$undefined": true} for nothing
  Json sent;   // the message's arguments; null: no message
};

// Each case on a fresh renderer, so that no earlier call's options leak in.
TEST(BridgeNativeFunctionTest, EveryRowOfTheTable) {
  const Json kUndefined = {{"$undefined", true}};
  const Json f = {{"$function", "f"}};
  const NativeCase cases[] = {
      {"load_test", {}, true, "200 OK", Json::array()},
      {"load_test", {1, "x", Json::object()}, true, "200 OK", Json::array()},
      // The renderer's second request: the first asked for the page's
      // environment.
      {"get_port", {f}, true, true, {2}},
      {"get_port", {}, true, false, nullptr},
      {"get_port", {"f"}, true, false, nullptr},
      {"get_port", {f, f}, true, false, nullptr},
      {"set_drag_region", {Json::array()}, true, kUndefined, Json::array()},
      {"set_drag_region",
       {Json::array({{{"x", 5}}, 7, {{"width", 3}, {"height", 4}}}), "more"},
       true,
       kUndefined,
       {{{"height", 0}, {"width", 0}, {"x", 5}, {"y", 0}},
        {{"height", 4}, {"width", 3}, {"x", 0}, {"y", 0}}}},
      {"set_drag_region",
       {Json::array({1, "two", nullptr})},
       true,
       kUndefined,
       Json::array()},
      {"set_drag_region", {Json::object()}, false, kUndefined, nullptr},
      {"set_drag_region", {}, false, kUndefined, nullptr},
      {"open_popup_window",
       {Json::object()},
       true,
       true,
       {{{"fixedSize", true},
         {"height", 0},
         {"url", ""},
         {"width", 0},
         {"x", 0},
         {"y", 0}}}},
      {"open_popup_window", {"x"}, false, kUndefined, nullptr},
      {"open_popup_window", {}, false, kUndefined, nullptr},
      {"close_popup_window", {1}, true, kUndefined, Json::array()},
      {"open_window",
       {{{"x", 1},
         {"y", -2},
         {"width", 300},
         {"height", 200},
         {"url", "w.html"},
         {"windowType", "news"},
         {"fixedSize", false},
         {"chromed", true}}},
       true,
       true,
       {{{"chromed", true},
         {"fixedSize", false},
         {"height", 200},
         {"url", "w.html"},
         {"width", 300},
         {"windowType", "news"},
         {"x", 1},
         {"y", -2}}}},
      {"open_window", {5}, false, kUndefined, nullptr},
      {"close_window", {12}, true, kUndefined, {12}},
      // CEF 99's GetIntValue of a string is 0.
      {"close_window", {"12"}, true, kUndefined, {0}},
      {"close_window", {}, false, kUndefined, nullptr},
      {"close_window", {1, 2}, false, kUndefined, nullptr},
      {"can_go", {-1, f}, true, true, {-1}},
      {"can_go", {5, f}, true, true, {5}},
      {"can_go", {-1, "not a function"}, true, true, {-1}},
      {"can_go", {-1}, true, false, nullptr},
      {"can_go", {1, f, f}, true, false, nullptr},
  };
  for (const NativeCase& c : cases) {
    SCOPED_TRACE(std::string(c.function) + Json(c.args).dump());
    TestRenderer renderer(CreateClientAppRenderer());
    CefRefPtr<CefBrowser> browser = renderer.CreateBrowser();
    CefRefPtr<CefV8Context> page = renderer.LoadPage(browser, "https://a/");
    renderer.TakeSentMessages();
    CefV8ValueList values;
    {
      ScopedContext scope(page);
      for (const auto& arg : c.args)
        values.push_back(cef_internal::JsonToV8(arg, nullptr));
    }
    auto call = renderer.CallNativeFunction(page, c.function, values);
    EXPECT_TRUE(call.found);
    EXPECT_FALSE(call.threw);
    EXPECT_EQ(c.handled, call.handled);
    EXPECT_EQ(c.value, cef_internal::V8ToJson(call.value));
    auto sent = renderer.TakeSentMessages();
    if (c.sent.is_null()) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(c.function, sent[0].message->GetName().ToString());
    EXPECT_EQ(browser->GetIdentifier(), sent[0].browser_id);
    EXPECT_EQ(c.sent, ArgumentsOf(sent[0].message));
  }
}

TEST_F(BridgeRendererTest, AnyOtherNameIsNotHandled) {
  CefRefPtr<LauncherV8Handler> handler = new LauncherV8Handler();
  ScopedContext scope(page_);
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  EXPECT_FALSE(handler->Execute("Load_test", nullptr, {}, retval, exception));
  EXPECT_FALSE(retval);
  EXPECT_TRUE(exception.empty());
  EXPECT_TRUE(renderer_.TakeSentMessages().empty());
}

// Every message leaves through the calling page's own frame, wherever the
// focus is: with the focus in an iframe of another site (the renderer then
// has no focused frame) or of the page's own, or nowhere.
TEST_F(BridgeRendererTest, MessagesLeaveThroughTheCallingPagesFrame) {
  const int64_t main_frame = browser_->GetMainFrame()->GetIdentifier();
  CefRefPtr<CefV8Context> foreign =
      renderer_.LoadFrame(browser_->GetMainFrame(), "https://evil.test/");
  CefRefPtr<CefV8Context> own =
      renderer_.LoadFrame(browser_->GetMainFrame(), "https://localhost:2/");
  const Json f = {{"$function", "f"}};
  const std::vector<std::pair<std::string, Args>> calls = {
      {"load_test", {}},
      {"get_port", {f}},
      {"set_drag_region", {Json::array()}},
      {"open_popup_window", {Json::object()}},
      {"close_popup_window", {}},
      {"open_window", {Json::object()}},
      {"close_window", {1}},
      {"can_go", {1, f}}};
  for (CefRefPtr<CefFrame> focus :
       {foreign->GetFrame(), own->GetFrame(), CefRefPtr<CefFrame>()}) {
    renderer_.SetFocusedFrame(browser_, focus);
    renderer_.TakeSentMessages();
    for (const auto& call : calls) {
      SCOPED_TRACE(call.first);
      auto result = Call(call.first, call.second);
      EXPECT_TRUE(result.handled);
      auto sent = renderer_.TakeSentMessages();
      ASSERT_EQ(1u, sent.size());
      EXPECT_EQ(call.first, sent[0].message->GetName().ToString());
      EXPECT_EQ(main_frame, sent[0].frame_id);
    }
  }
  EXPECT_FALSE(browser_->GetFocusedFrame());
  const int id = AskPort("onPort");
  EXPECT_TRUE(Deliver("set_port", {5, "t", id, kOrigin}));
  ASSERT_EQ(1u, calls_.size());
  EXPECT_EQ("onPort", calls_[0].function);
}

// In an iframe, of the page's own origin or another, every native function
// does nothing and gives false: no message, nothing kept for an answer.
TEST_F(BridgeRendererTest, SubFrameNativeFunctionsGiveFalseAndSendNothing) {
  const Json f = {{"$function", "f"}};
  const std::vector<std::pair<std::string, Args>> calls = {
      {"load_test", {}},
      {"get_port", {f}},
      {"set_drag_region", {Json::array({{{"x", 1}}})}},
      {"open_popup_window",
       {{{"url", "https://localhost:1/?&code=0123456789abcdef0123456789abcdef"},
         {"onOpen", f}}}},
      {"close_popup_window", {}},
      {"open_window", {{{"url", "w"}, {"onComplete", f}}}},
      {"close_window", {100}},
      {"can_go", {-1, f}}};
  for (const char* address :
       {"https://localhost:1/frame.html", "http://127.0.0.1:9/frame.html"}) {
    CefRefPtr<CefV8Context> iframe =
        renderer_.LoadFrame(browser_->GetMainFrame(), address);
    ASSERT_TRUE(iframe);
    renderer_.SetFocusedFrame(browser_, iframe->GetFrame());
    renderer_.TakeSentMessages();
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(address) + " " + call.first);
      auto result = CallIn(iframe, call.first, call.second);
      EXPECT_TRUE(result.found);
      EXPECT_FALSE(result.threw);
      EXPECT_EQ(Json(false), cef_internal::V8ToJson(result.value));
      EXPECT_TRUE(renderer_.TakeSentMessages().empty());
    }
    // Answers through the iframe, or through the main frame, run none of
    // the iframe's functions.
    renderer_.SetNavigationState(browser_, true, true);
    const int64_t frame_id = iframe->GetFrame()->GetIdentifier();
    for (int64_t through : {frame_id, int64_t{-1}}) {
      for (const char* name :
           {"popup_on_open", "generic_window_complete", "can_go"}) {
        renderer_.DeliverProcessMessage(browser_, Message(name, {-1}), through);
      }
    }
    EXPECT_TRUE(calls_.empty());
  }
}

// A page's options are merged into its own record and never reset.
TEST_F(BridgeRendererTest, OptionsAreMergedAndNeverReset) {
  Call("open_window", {{{"url", "a"},
                        {"x", 3},
                        {"chromed", true},
                        {"onComplete", {{"$function", "first"}}}}});
  TakeOneMessage();
  // A later object without "x" keeps it; a callback key without a function
  // keeps the earlier callback; a number as url reads as no text.
  Call("open_popup_window",
       {{{"url", 5}, {"onComplete", "x"}, {"windowType", "kept"}}});
  EXPECT_EQ(Json::array({{{"fixedSize", true},
                          {"height", 0},
                          {"url", ""},
                          {"width", 0},
                          {"x", 3},
                          {"y", 0}}}),
            ArgumentsOf(TakeOneMessage()));
  // What a popup's options set reaches the next open_window.
  Call("open_window", {{{"url", "b"}}});
  EXPECT_EQ(Json::array({{{"chromed", true},
                          {"fixedSize", true},
                          {"height", 0},
                          {"url", "b"},
                          {"width", 0},
                          {"windowType", "kept"},
                          {"x", 3},
                          {"y", 0}}}),
            ArgumentsOf(TakeOneMessage()));

  // The kept callback runs in the page.
  EXPECT_FALSE(Deliver("generic_window_complete", {100, 0}));
  ASSERT_EQ(1u, calls_.size());
  EXPECT_EQ("first", calls_[0].function);
  EXPECT_EQ(Json::array({100, 0}), calls_[0].arguments);
  EXPECT_EQ(browser_->GetIdentifier(), calls_[0].browser);
}

// One renderer serves every page, yet each page's options and callbacks
// are its own: another page's calls neither read nor replace them, and an
// answer runs only what the page in the frame it came through left.
TEST_F(BridgeRendererTest, CallbacksBelongToThePageThatGaveThem) {
  const auto f = [](const std::string& name) {
    return Json{{"$function", name}};
  };
  Call("open_window", {{{"url", "a"},
                        {"x", 3},
                        {"onComplete", f("completeA")},
                        {"onOpen", f("openA")}}});
  TakeOneMessage();
  Call("can_go", {-1, f("canGoA")});
  TakeOneMessage();
  CefRefPtr<CefBrowser> other = renderer_.CreateBrowser();
  CefRefPtr<CefV8Context> second = renderer_.LoadPage(other, "https://b/");
  renderer_.TakeSentMessages();
  CallIn(second, "open_window", {{{"onComplete", f("completeB")}}});
  // A fresh record: nothing of the first page's.
  EXPECT_EQ("", ArgumentsOf(TakeOneMessage())[0]["url"]);
  CallIn(second, "can_go", {1, f("canGoB")});
  TakeOneMessage();
  renderer_.SetNavigationState(browser_, true, false);
  renderer_.SetNavigationState(other, false, true);

  Deliver("generic_window_complete", {100, 0});
  Deliver("can_go", {-1});
  renderer_.DeliverProcessMessage(other, Message("popup_on_open"));
  renderer_.DeliverProcessMessage(other, Message("can_go", {1}));
  renderer_.DeliverProcessMessage(other,
                                  Message("generic_window_complete", {7, 0}));
  std::vector<std::string> run;
  for (const CallbackRun& call : calls_) {
    run.push_back(call.function + "@" + std::to_string(call.browser) + " " +
                  call.arguments.dump());
  }
  const std::string a = "@" + std::to_string(browser_->GetIdentifier());
  const std::string b = "@" + std::to_string(other->GetIdentifier());
  EXPECT_EQ((std::vector<std::string>{
                "completeA" + a + " [100,0]", "canGoA" + a + " [true]",
                "canGoB" + b + " [true]", "completeB" + b + " [7,0]"}),
            run);
}

// An options object that cannot be read changes nothing, and the page's
// record goes out as it was: one whose reads throw (a getter, a Proxy's
// "get" trap), wherever its key is. Nothing a page passes ends its
// renderer: its objects' keys are never listed nor tested (CEF's GetKeys
// and HasValue end the renderer when a Proxy's trap throws), only the known
// keys read, which CEF guards; a Proxy whose key listing throws but whose
// reads work is read as any object.
TEST_F(BridgeRendererTest, HostileOptionsNeverEndTheRenderer) {
  const Json f = {{"$function", "f"}};
  Call("open_window", {{{"x", 3}, {"url", "a"}, {"onComplete", f}}});
  TakeOneMessage();
  const Json kThrows = {{"$throwing_getter", true}};
  const Json unreadable[] = {
      {{"x", kThrows}, {"url", "b"}},
      {{"url", "b"}, {"height", kThrows}},
      {{"$proxy", {{"url", "b"}}},
       {"$throwing_traps", {"ownKeys", "has", "get"}}},
      {{"$prototype",
        {{"$proxy", Json::object()}, {"$throwing_traps", {"get"}}}},
       {"url", "b"}},
  };
  for (const Json& options : unreadable) {
    SCOPED_TRACE(options.dump());
    for (const char* function : {"open_window", "open_popup_window"}) {
      auto call = Call(function, {options});
      EXPECT_TRUE(call.handled);
      EXPECT_TRUE(call.value && call.value->GetBoolValue());
      Json window = ArgumentsOf(TakeOneMessage())[0];
      EXPECT_EQ(3, window["x"]);
      EXPECT_EQ("a", window["url"]);
    }
    Call("set_drag_region", {Json::array({options, {{"height", 9}}})});
    EXPECT_EQ(Json::array({{{"height", 9}, {"width", 0}, {"x", 0}, {"y", 0}}}),
              ArgumentsOf(TakeOneMessage()));
  }

  // Key listing and "in" tests that throw, reads that work.
  const Json readable = {
      {"$proxy", {{"url", "c"}, {"y", 4}}},
      {"$throwing_traps", {"ownKeys", "has"}}};
  Call("open_window", {readable});
  Json window = ArgumentsOf(TakeOneMessage())[0];
  EXPECT_EQ("c", window["url"]);
  EXPECT_EQ(4, window["y"]);
  EXPECT_EQ(3, window["x"]);
  Call("set_drag_region", {Json::array({readable})});
  EXPECT_EQ(Json::array({{{"height", 0}, {"width", 0}, {"x", 0}, {"y", 4}}}),
            ArgumentsOf(TakeOneMessage()));

  // The page's onComplete is still the one it gave first.
  Deliver("generic_window_complete", {101, 0});
  ASSERT_EQ(1u, calls_.size());
  EXPECT_EQ("f", calls_[0].function);
}

// What the page's own code reads of its options is what counts: keys its
// object inherits (for-in and CEF's GetKeys list the enumerable ones, and
// GetValue reads any), and undefined as no key at all.
TEST_F(BridgeRendererTest, InheritedOptionsCountAndUndefinedIsNoKey) {
  Call("open_window", {{{"x", 3}, {"url", "a"}}});
  TakeOneMessage();
  Call("open_window",
       {{{"$prototype",
          {{"url", "inherited"}, {"onComplete", {{"$function", "fromBase"}}}}},
         {"x", {{"$undefined", true}}},
         {"y", 7}}});
  Json window = ArgumentsOf(TakeOneMessage())[0];
  EXPECT_EQ("inherited", window["url"]);
  EXPECT_EQ(3, window["x"]);
  EXPECT_EQ(7, window["y"]);
  Deliver("generic_window_complete", {100, 0});
  ASSERT_EQ(1u, calls_.size());
  EXPECT_EQ("fromBase", calls_[0].function);
}

// Arrays are bounded; an options object is read only for its known keys,
// however many others it has.
TEST_F(BridgeRendererTest, OversizedArraysAreRefused) {
  Json regions = Json::array();
  for (size_t i = 0; i < kMaxDragRegionElements; ++i)
    regions.push_back({{"x", static_cast<int>(i)}});
  EXPECT_TRUE(Call("set_drag_region", {regions}).handled);
  EXPECT_EQ(kMaxDragRegionElements, ArgumentsOf(TakeOneMessage()).size());
  regions.push_back(1);
  EXPECT_FALSE(Call("set_drag_region", {regions}).handled);
  EXPECT_FALSE(TakeOneMessage());

  Json options = {{"url", "big"}};
  for (size_t i = 0; i < 1000; ++i)
    options["k" + std::to_string(i)] = 1;
  EXPECT_TRUE(Call("open_window", {options}).handled);
  Json window = ArgumentsOf(TakeOneMessage())[0];
  EXPECT_EQ("big", window["url"]);
  EXPECT_EQ(8u, window.size());
}

// A tool's isolated world in the page (DevTools, an extension) is no page:
// it asks nothing, its native calls do nothing and give false, and it
// leaves the page's own requests alone.
TEST_F(BridgeRendererTest, IsolatedWorldsAreNoPage) {
  CefRefPtr<CefV8Context> world =
      renderer_.CreateIsolatedWorld(browser_->GetMainFrame());
  ASSERT_TRUE(world);
  EXPECT_TRUE(renderer_.TakeSentMessages().empty());
  const Json f = {{"$function", "f"}};
  for (const auto& call : std::vector<std::pair<std::string, Args>>{
           {"get_port", {f}},
           {"open_window", {{{"url", "w"}, {"onComplete", f}}}},
           {"can_go", {-1, f}}}) {
    SCOPED_TRACE(call.first);
    auto result = CallIn(world, call.first, call.second);
    EXPECT_EQ(Json(false), cef_internal::V8ToJson(result.value));
    EXPECT_TRUE(renderer_.TakeSentMessages().empty());
  }
  const int id = AskPort("onPort");
  EXPECT_TRUE(Deliver("set_port", {1, "a", id, kOrigin}));
  ASSERT_EQ(1u, calls_.size());
  EXPECT_EQ("onPort", calls_[0].function);
}

// The browser judges a page by the address it knows for the frame, which
// may still be the previous document's: the answer names the origin it
// judged, and a document of another origin gets neither the token nor the
// environment, though its request is its own.
TEST_F(BridgeRendererTest, SecretsOnlyForADocumentOfTheJudgedOrigin) {
  CefRefPtr<CefFrame> frame = browser_->GetMainFrame();
  page_ = renderer_.LoadPage(browser_, "https://elsewhere.test/");
  const int env = SentRequestId();
  const int port = AskPort("onPort");
  EXPECT_FALSE(Deliver("set_port", {8080, "secret", port, kOrigin}));
  EXPECT_FALSE(Deliver("set_env", {env, "{}", kOrigin}));
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(renderer_.GetScripts(frame).empty());

  // A local file or a data: page is judged by itself, not by its origin.
  page_ = renderer_.LoadPage(browser_, "file:///C:/web/other.html");
  renderer_.TakeSentMessages();
  const int file_port = AskPort("onFilePort");
  EXPECT_FALSE(Deliver("set_port",
                       {8080, "secret", file_port, "file:///C:/web/start.html"}));
  EXPECT_TRUE(Deliver("set_port",
                      {8080, "secret", file_port, "file:///C:/web/other.html"}));
  ASSERT_EQ(1u, calls_.size());
  EXPECT_EQ("onFilePort", calls_[0].function);
}

struct AnswerCase {
  const char* name;
  Json args;
  bool result;
  std::vector<std::string> callbacks_run;
  Json first_arguments;  // of the first callback run
};

// Every page callback is stored first; then one answer arrives.
TEST(BridgeAnswerTest, EveryRowOfTheTable) {
  // The page's get_port is the renderer's request 2 (1 asked for the
  // page's environment).
  const AnswerCase cases[] = {
      {"set_port", {8080, "tok", 2, "https://a"}, true, {"onPort"},
       {8080, "tok"}},
      {"set_port", {1, "", 2, "https://a"}, true, {"onPort"}, {1, ""}},
      {"set_port", {0, "tok", 2, "https://a"}, false, {}, nullptr},
      {"set_port", {-5, "tok", 2, "https://a"}, false, {}, nullptr},
      {"set_port", {8080, "tok"}, false, {}, nullptr},
      // Without the origin the browser judged, or with another one.
      {"set_port", {8080, "tok", 2}, false, {}, nullptr},
      {"set_port", {8080, "tok", 2, ""}, false, {}, nullptr},
      {"set_port", {8080, "tok", 2, "https://b"}, false, {}, nullptr},
      {"set_port", {8080, "tok", 2, "http://a"}, false, {}, nullptr},
      {"set_port", {8080, "tok", 2, "https://a", 1}, false, {}, nullptr},
      {"set_port", {8080, "tok", 1, "https://a"}, false, {}, nullptr},
      {"set_port", {8080, "tok", 3, "https://a"}, false, {}, nullptr},
      {"generic_window_complete", {100, 0}, false, {"onComplete"}, {100, 0}},
      // Missing positions read as CEF's getter gives them.
      {"generic_window_complete", Json::array(), false, {"onComplete"}, {0, 0}},
      {"popup_on_open", Json::array(), false, {"onOpen"}, Json::array()},
      {"popup_on_close", {9}, false, {"onClose"}, Json::array()},
      {"popup_on_error", {404}, false, {"onError"}, {404}},
      {"can_go", {-1}, false, {"onCanGo"}, {true}},
      {"can_go", {1}, false, {"onCanGo"}, {false}},
      {"can_go", {0}, false, {}, nullptr},
      {"can_go", {2}, false, {}, nullptr},
      {"Set_port", {8080, "tok", 2, "https://a"}, false, {}, nullptr},
      {"set_port ", {8080, "tok", 2, "https://a"}, false, {}, nullptr},
      {"get_port", Json::array(), false, {}, nullptr},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + c.args.dump());
    TestRenderer renderer(CreateClientAppRenderer());
    CefRefPtr<CefBrowser> browser = renderer.CreateBrowser();
    CefRefPtr<CefV8Context> page = renderer.LoadPage(browser, "https://a/");
    renderer.SetNavigationState(browser, true, false);
    std::vector<std::string> run;
    Json first_arguments;
    auto record = [&](const std::string& name, const CefV8ValueList& args,
                      bool) {
      Json list = Json::array();
      for (const auto& arg : args)
        list.push_back(cef_internal::V8ToJson(arg));
      if (run.empty())
        first_arguments = list;
      run.push_back(name);
    };
    auto call = [&](const char* function, const Args& args) {
      CefV8ValueList values;
      {
        ScopedContext scope(page);
        for (const auto& arg : args)
          values.push_back(cef_internal::JsonToV8(arg, record));
      }
      renderer.CallNativeFunction(page, function, values);
    };
    call("get_port", {{{"$function", "onPort"}}});
    call("can_go", {-1, {{"$function", "onCanGo"}}});
    call("open_popup_window",
         {{{"onOpen", {{"$function", "onOpen"}}},
           {"onClose", {{"$function", "onClose"}}},
           {"onError", {{"$function", "onError"}}},
           {"onComplete", {{"$function", "onComplete"}}}}});
    renderer.TakeSentMessages();

    EXPECT_EQ(c.result,
              renderer.DeliverProcessMessage(browser, Message(c.name, c.args)));
    EXPECT_EQ(c.callbacks_run, run);
    if (!run.empty()) {
      EXPECT_EQ(c.first_arguments, first_arguments);
    }
  }
}

TEST_F(BridgeRendererTest, AnswerWithoutStoredCallbackRunsNothing) {
  for (const char* name :
       {"set_port", "generic_window_complete", "popup_on_open",
        "popup_on_close", "popup_on_error", "can_go"}) {
    EXPECT_FALSE(Deliver(name, {1, "t"})) << name;
  }
  EXPECT_TRUE(calls_.empty());
}

// Each get_port is a request of its own, answered once: an answer runs only
// the callback of the request it names, in the document that asked.
TEST_F(BridgeRendererTest, SetPortRunsOnlyTheRequestItNames) {
  const int first = AskPort("onFirst");
  const int second = AskPort("onSecond");
  ASSERT_NE(first, second);
  EXPECT_TRUE(Deliver("set_port", {2, "b", second, kOrigin}));
  EXPECT_TRUE(Deliver("set_port", {1, "a", first, kOrigin}));
  EXPECT_FALSE(Deliver("set_port", {1, "a", first, kOrigin}));
  ASSERT_EQ(2u, calls_.size());
  EXPECT_EQ("onSecond", calls_[0].function);
  EXPECT_EQ(Json::array({2, "b"}), calls_[0].arguments);
  EXPECT_EQ("onFirst", calls_[1].function);
}

// A page that asks without end, and gets no answer, keeps only the latest
// requests waiting.
TEST_F(BridgeRendererTest, UnansweredRequestsAreBounded) {
  const int oldest = AskPort("onOldest");
  int newest = 0;
  for (size_t i = 0; i < kMaxPendingRequests; ++i)
    newest = AskPort("onNewer");
  EXPECT_FALSE(Deliver("set_port", {1, "a", oldest, kOrigin}));
  EXPECT_TRUE(Deliver("set_port", {1, "a", newest, kOrigin}));
  ASSERT_EQ(1u, calls_.size());
  EXPECT_EQ("onNewer", calls_[0].function);
}

// A later document in the same frame never gets an earlier one's answer,
// nor does another browser's page or an iframe.
TEST_F(BridgeRendererTest, SetPortForAnotherDocumentRunsNothing) {
  const int earlier = AskPort("onEarlier");
  page_ = renderer_.LoadPage(browser_, "https://localhost:1/next.html");
  renderer_.TakeSentMessages();
  const int later = AskPort("onLater");
  CefRefPtr<CefBrowser> other = renderer_.CreateBrowser();
  renderer_.LoadPage(other, "https://localhost:1/main.html");
  CefRefPtr<CefV8Context> iframe =
      renderer_.LoadFrame(browser_->GetMainFrame(), "https://localhost:1/f");
  renderer_.TakeSentMessages();

  EXPECT_FALSE(Deliver("set_port", {8080, "secret", earlier, kOrigin}));
  EXPECT_FALSE(renderer_.DeliverProcessMessage(
      other, Message("set_port", {8080, "secret", later, kOrigin})));
  EXPECT_FALSE(renderer_.DeliverProcessMessage(
      browser_, Message("set_port", {8080, "secret", later, kOrigin}),
      iframe->GetFrame()->GetIdentifier()));
  EXPECT_TRUE(calls_.empty());
  // The later document's own answer still comes.
  EXPECT_TRUE(Deliver("set_port", {8080, "secret", later, kOrigin}));
  ASSERT_EQ(1u, calls_.size());
  EXPECT_EQ("onLater", calls_[0].function);
}

TEST_F(BridgeRendererTest, ThrowingPortCallbackGivesFalse) {
  Call("get_port", {{{"$throwing_function", "onThrows"}}});
  EXPECT_FALSE(Deliver("set_port", {1, "a", SentRequestId(), kOrigin}));
  EXPECT_EQ(1u, calls_.size());
}

// The environment goes to the document that asked, in the frame it asked
// from, once: not to a later document of the frame, nor through another
// frame.
TEST_F(BridgeRendererTest, EnvironmentOnlyToTheAskingDocument) {
  CefRefPtr<CefFrame> frame = browser_->GetMainFrame();
  page_ = renderer_.LoadPage(browser_, "https://localhost:1/first.html");
  const int earlier = SentRequestId();
  page_ = renderer_.LoadPage(browser_, "https://localhost:1/second.html");
  const int later = SentRequestId();
  ASSERT_NE(0, earlier);
  ASSERT_NE(0, later);
  CefRefPtr<CefV8Context> iframe =
      renderer_.LoadFrame(frame, "https://localhost:1/f");
  const int64_t iframe_id = iframe->GetFrame()->GetIdentifier();

  EXPECT_FALSE(Deliver("set_env", {earlier, "{\"a\":1}", kOrigin}));
  EXPECT_FALSE(renderer_.DeliverProcessMessage(
      browser_, Message("set_env", {later, "{\"a\":2}", kOrigin}), iframe_id));
  EXPECT_TRUE(renderer_.GetScripts(frame).empty());
  EXPECT_TRUE(Deliver("set_env", {later, "{\"a\":3}", kOrigin}));
  EXPECT_FALSE(Deliver("set_env", {later, "{\"a\":4}", kOrigin}));
  EXPECT_EQ(std::vector<std::string>{"window.__launcher__.env={\"a\":3};"},
            renderer_.GetScripts(frame));
  EXPECT_TRUE(renderer_.GetScripts(iframe->GetFrame()).empty());
}

// An iframe shares its page's renderer process, whatever its address: it
// never asks for the environment or the token, and cannot take the main
// page's pending answer, which reaches the main page only, through its own
// frame; the main page still asks with the focus in the iframe.
TEST_F(BridgeRendererTest, IframesGetNeitherTokenNorEnvironment) {
  const int64_t main_frame = browser_->GetMainFrame()->GetIdentifier();
  for (const char* address :
       {"https://localhost:1/frame.html", "https://evil.test/"}) {
    CefRefPtr<CefV8Context> iframe =
        renderer_.LoadFrame(browser_->GetMainFrame(), address);
    ASSERT_TRUE(iframe);
    EXPECT_TRUE(renderer_.TakeSentMessages().empty()) << address;
    renderer_.SetFocusedFrame(browser_, iframe->GetFrame());
    calls_.clear();

    auto main_call = Call("get_port", {{{"$function", "onMain"}}});
    auto frame_call = CallIn(iframe, "get_port", {{{"$function", "onFrame"}}});
    ASSERT_TRUE(main_call.value && frame_call.value);
    EXPECT_TRUE(main_call.value->GetBoolValue());
    EXPECT_FALSE(frame_call.value->GetBoolValue()) << address;
    auto sent = renderer_.TakeSentMessages();
    ASSERT_EQ(1u, sent.size()) << address;
    EXPECT_EQ("get_port", sent[0].message->GetName().ToString());
    EXPECT_EQ(main_frame, sent[0].frame_id);
    const int id = sent[0].message->GetArgumentList()->GetInt(0);

    EXPECT_FALSE(renderer_.DeliverProcessMessage(
        browser_, Message("set_port", {8080, "tok", id, kOrigin}),
        iframe->GetFrame()->GetIdentifier()));
    EXPECT_TRUE(calls_.empty()) << address;
    EXPECT_TRUE(Deliver("set_port", {8080, "tok", id, kOrigin}));
    ASSERT_EQ(1u, calls_.size());
    EXPECT_EQ("onMain", calls_[0].function);
    EXPECT_EQ(main_frame, calls_[0].frame);
  }
}

TEST_F(BridgeRendererTest, CallbacksOfAPageThatWentAwayDoNotRun) {
  const int id = AskPort("onPort");
  Call("can_go", {1, {{"$function", "onCanGo"}}});
  Call("open_window", {{{"onComplete", {{"$function", "onComplete"}}}}});
  renderer_.LoadPage(browser_, "https://localhost:1/next.html");
  EXPECT_FALSE(Deliver("set_port", {1, "a", id, kOrigin}));
  EXPECT_FALSE(Deliver("can_go", {1}));
  EXPECT_FALSE(Deliver("generic_window_complete", {100, 0}));
  EXPECT_TRUE(calls_.empty());
}

TEST_F(BridgeRendererTest, CanGoAsksTheBrowserWhenTheAnswerArrives) {
  Call("can_go", {-1, {{"$function", "onCanGo"}}});
  EXPECT_FALSE(Deliver("can_go", {-1}));
  renderer_.SetNavigationState(browser_, true, true);
  EXPECT_FALSE(Deliver("can_go", {-1}));
  EXPECT_FALSE(Deliver("can_go", {1}));
  ASSERT_EQ(3u, calls_.size());
  EXPECT_EQ(Json::array({false}), calls_[0].arguments);
  EXPECT_EQ(Json::array({true}), calls_[1].arguments);
  EXPECT_EQ(Json::array({true}), calls_[2].arguments);
}

TEST_F(BridgeRendererTest, NothingRunsBeforeWebKitIsInitialised) {
  CefRefPtr<ClientAppRenderer> app = new ClientAppRenderer();
  EXPECT_FALSE(app->OnProcessMessageReceived(browser_, browser_->GetMainFrame(),
                                             PID_BROWSER,
                                             Message("set_port", {1, "a"})));
}

}  // namespace
