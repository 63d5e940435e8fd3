// The real renderer subprocess: CefInitialize starts it, it links up over
// its pipe, and process messages of every value type cross both ways. This
// executable is its own renderer (renderer_process_test_main.cc).

#include <windows.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "win/scoped_handle.h"
#include "cef_testing/function_task.h"
#include "cef_testing/startup_controls.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_life_span_handler.h"
#include "include/cef_load_handler.h"
#include "include/cef_process_message.h"
#include "include/cef_task.h"
#include "renderer_process_test_app.h"
#include "src/browser/renderer_link.h"
#include "src/common/pipe_channel.h"
#include "tests/support/cef_pump.h"

namespace {

// The renderer is a process of its own, started under Wine: waits for it
// are longer than the pump's default.
constexpr int kWaitMs = 10000;

constexpr int kBrowserId = 7;
constexpr int64_t kFrameId = 70;

struct Received {
  int browser_id;
  int64_t frame_id;
  CefRefPtr<CefProcessMessage> message;
};

using cef_testing::FunctionTask;

void PostUi(std::function<void()> f, int64_t delay_ms = 0) {
  CefPostDelayedTask(TID_UI, new FunctionTask(std::move(f)), delay_ms);
}

// Runs the UI loop until |done| holds, or kWaitMs.
bool RunUntil(const std::function<bool()>& done) {
  return qelv_test::RunUntil(done, kWaitMs);
}

// Runs CEF in this process as a browser process without browsers of its
// own: the test talks to the renderer through the browser side of the link.
class RendererProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    CefSettings settings;
    settings.no_sandbox = true;
    ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings,
                              renderer_test::CreateBrowserApp(), nullptr));
    cef_internal::SetRendererMessageHookForTesting(
        [this](int browser_id, int64_t frame_id,
               CefRefPtr<CefProcessMessage> message) {
          received_.push_back({browser_id, frame_id, message});
        });
    ASSERT_TRUE(cef_internal::WaitForRendererConnectionForTesting(10000));
  }

  void TearDown() override {
    cef_internal::SetRendererMessageHookForTesting(nullptr);
    // The messages are CEF's objects: let go of before CefShutdown, which
    // stops at any let go of later.
    received_.clear();
    DWORD pid = cef_internal::RendererProcessIdForTesting();
    ScopedHandle renderer(OpenProcess(SYNCHRONIZE, FALSE, pid));
    CefShutdown();
    // The renderer ends with its browser process's CEF.
    if (renderer) {
      EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(renderer.Get(), 10000));
    }
    renderer_test::SetPageScriptForBrowser(std::string());
  }

  // The first message named `name` received, or null.
  CefRefPtr<CefProcessMessage> Find(const std::string& name) {
    for (const auto& r : received_) {
      if (r.message->GetName() == name)
        return r.message;
    }
    return nullptr;
  }
  bool Has(const std::string& name) { return Find(name) != nullptr; }

  void OpenPage(const std::string& url) {
    PostUi([url] {
      cef_internal::RendererBrowserCreated(kBrowserId);
      cef_internal::RendererContextCreated(kBrowserId, kFrameId, url);
    });
  }

  std::vector<Received> received_;
};

// A message with one argument of every type, nested both ways.
CefRefPtr<CefProcessMessage> EveryType(const std::string& name) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetNull(0);
  args->SetBool(1, false);
  args->SetInt(2, 123456789);
  args->SetDouble(3, 1.5e300);
  args->SetString(4, "caf\xC3\xA9 \xF0\x9F\x8E\xAE");
  const unsigned char bytes[] = {1, 0, 2};
  args->SetBinary(5, CefBinaryValue::Create(bytes, sizeof(bytes)));
  CefRefPtr<CefDictionaryValue> window = CefDictionaryValue::Create();
  window->SetInt("x", -10);
  window->SetBool("fixedSize", true);
  CefRefPtr<CefListValue> regions = CefListValue::Create();
  CefRefPtr<CefDictionaryValue> region = CefDictionaryValue::Create();
  region->SetInt("width", 100);
  regions->SetDictionary(0, region);
  window->SetList("regions", regions);
  args->SetDictionary(6, window);
  args->SetList(7, CefListValue::Create());
  return message;
}

TEST_F(RendererProcessTest, MessagesOfEveryTypeCrossBothWays) {
  OpenPage("https://localhost:8080/main.html");
  ASSERT_TRUE(RunUntil([this] { return Has("context_created"); }));
  CefRefPtr<CefProcessMessage> created = Find("context_created");
  EXPECT_EQ("https://localhost:8080/main.html",
            created->GetArgumentList()->GetString(0).ToString());
  EXPECT_EQ(kBrowserId, received_[0].browser_id);
  EXPECT_EQ(kFrameId, received_[0].frame_id);

  CefRefPtr<CefProcessMessage> message = EveryType("all_types");
  CefRefPtr<CefListValue> sent = message->GetArgumentList()->Copy();
  PostUi([message] {
    EXPECT_TRUE(cef_internal::SendProcessMessageToRenderer(kBrowserId, kFrameId,
                                                           message));
  });
  ASSERT_TRUE(RunUntil([this] { return Has("echo"); }));
  EXPECT_FALSE(message->IsValid());  // sending used it up
  CefRefPtr<CefProcessMessage> echo = Find("echo");
  EXPECT_TRUE(echo->IsReadOnly());
  // The renderer saw the name and every argument with its type, and sent
  // them back unchanged.
  CefRefPtr<CefListValue> back = echo->GetArgumentList();
  ASSERT_EQ(sent->GetSize() + 1, back->GetSize());
  EXPECT_EQ("all_types", back->GetString(0).ToString());
  for (size_t i = 0; i < sent->GetSize(); ++i) {
    EXPECT_EQ(sent->GetType(i), back->GetType(i + 1)) << i;
    EXPECT_TRUE(sent->GetValue(i)->IsEqual(back->GetValue(i + 1))) << i;
  }
  EXPECT_EQ(-10, back->GetDictionary(7)->GetInt("x"));
  EXPECT_EQ(
      100, back->GetDictionary(7)->GetList("regions")->GetDictionary(0)->GetInt(
               "width"));
}

TEST_F(RendererProcessTest, BadFramesAndUnknownTargetsAreDroppedNotFatal) {
  OpenPage("https://localhost:8080/main.html");
  ASSERT_TRUE(RunUntil([this] { return Has("context_created"); }));

  PostUi([] {
    // A frame of an unknown kind, one cut short inside its arguments, a
    // message for a frame and a browser the renderer does not know, and a
    // message without a name: all dropped.
    cef_internal::SendRawToRendererForTesting(std::string("\x01\0\0\0\x63", 5));
    cef_internal::SendRawToRendererForTesting(
        std::string("\x10\0\0\0\x07\0\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0", 20));
    cef_internal::SendProcessMessageToRenderer(kBrowserId, kFrameId + 1,
                                               CefProcessMessage::Create("x"));
    cef_internal::SendProcessMessageToRenderer(99, kFrameId,
                                               CefProcessMessage::Create("y"));
    cef_internal::RendererContextCreated(99, 1, "https://nowhere/");
    // Still alive: this one is answered.
    cef_internal::SendProcessMessageToRenderer(
        kBrowserId, kFrameId, CefProcessMessage::Create("after"));
  });
  ASSERT_TRUE(RunUntil([this] { return Has("echo"); }));
  EXPECT_EQ("after", Find("echo")->GetArgumentList()->GetString(0).ToString());
  EXPECT_EQ(2u, received_.size());  // context_created, echo
}

// The renderer process starts on the process launcher thread, after
// CefInitialize has returned.
class RendererLaunchTest : public testing::Test {
 protected:
  void SetUp() override { cef_testing::ClearLaunchedSubprocesses(); }
  void TearDown() override {
    cef_testing::HoldSubprocessLaunches(false);
    cef_internal::SetRendererMessageHookForTesting(nullptr);
    // What the start-up queued runs first, as in an application's loop.
    CefDoMessageLoopWork();
    CefShutdown();
  }
};

TEST_F(RendererLaunchTest, WhatIsSentBeforeTheRendererStartsArrivesInOrder) {
  cef_testing::HoldSubprocessLaunches(true);
  CefSettings settings;
  settings.no_sandbox = true;
  ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings,
                            renderer_test::CreateBrowserApp(), nullptr));
  std::vector<std::string> received;
  cef_internal::SetRendererMessageHookForTesting(
      [&received](int, int64_t, CefRefPtr<CefProcessMessage> message) {
        std::string name = message->GetName();
        if (name == "echo")
          name += ":" + message->GetArgumentList()->GetString(0).ToString();
        received.push_back(name);
      });
  cef_internal::RendererBrowserCreated(kBrowserId);
  cef_internal::RendererContextCreated(kBrowserId, kFrameId,
                                       "https://localhost/");
  EXPECT_TRUE(cef_internal::SendProcessMessageToRenderer(
      kBrowserId, kFrameId, CefProcessMessage::Create("first")));
  EXPECT_TRUE(cef_internal::SendProcessMessageToRenderer(
      kBrowserId, kFrameId, CefProcessMessage::Create("second")));
  EXPECT_TRUE(cef_testing::GetLaunchedSubprocesses().empty());

  cef_testing::HoldSubprocessLaunches(false);
  RunUntil([&received] { return received.size() == 3; });
  EXPECT_EQ((std::vector<std::string>{"context_created", "echo:first",
                                      "echo:second"}),
            received);
  EXPECT_NE(0u, cef_internal::RendererProcessIdForTesting());
}

TEST_F(RendererLaunchTest, WithoutARendererProcessWhatIsSentIsDropped) {
  CefSettings settings;
  settings.no_sandbox = true;
  settings.browser_subprocess_path = L"C:\\no_such_folder\\renderer.exe";
  ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings,
                            renderer_test::CreateBrowserApp(), nullptr));
  EXPECT_EQ(0u, cef_internal::RendererProcessIdForTesting());
  EXPECT_FALSE(cef_internal::SendProcessMessageToRenderer(
      kBrowserId, kFrameId, CefProcessMessage::Create("lost")));
  EXPECT_TRUE(cef_testing::GetLaunchedSubprocesses().empty());
}

// Another process's client takes the renderer's pipe before the renderer
// can: the browser drops it and goes on listening until the renderer, which
// proves itself with its token, links up.
class RendererPipeTest : public testing::Test {
 protected:
  void SetUp() override {
    CefSettings settings;
    settings.no_sandbox = true;
    ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings,
                              renderer_test::CreateBrowserApp(), nullptr));
    // The renderer process has only just been started: this client is
    // first.
    intruder_.Reset(CreateFileW(
        cef_internal::RendererPipeName(GetCurrentProcessId()).c_str(),
        GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(INVALID_HANDLE_VALUE, intruder_.Get());
    ASSERT_FALSE(cef_internal::WaitForRendererConnectionForTesting(0));
  }
  void TearDown() override {
    // The pipe's client goes before CEF does.
    intruder_.Reset();
    CefShutdown();
  }

  // True once the browser has dropped the intruder (its end of the pipe
  // breaks), within 10 seconds.
  bool IntruderDropped() {
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (GetTickCount64() < deadline) {
      DWORD available = 0;
      if (!PeekNamedPipe(intruder_.Get(), nullptr, 0, nullptr, &available,
                         nullptr)) {
        return true;
      }
      Sleep(20);
    }
    return false;
  }

  // The renderer answers through the link.
  void ExpectRendererAnswers() {
    CefRefPtr<CefProcessMessage> echo;
    cef_internal::SetRendererMessageHookForTesting(
        [&echo](int, int64_t, CefRefPtr<CefProcessMessage> message) {
          if (message->GetName() == "echo")
            echo = message;
        });
    PostUi([] {
      cef_internal::RendererBrowserCreated(kBrowserId);
      cef_internal::RendererContextCreated(kBrowserId, kFrameId,
                                           "https://localhost/");
      cef_internal::SendProcessMessageToRenderer(
          kBrowserId, kFrameId, CefProcessMessage::Create("ping"));
    });
    RunUntil([&echo] { return echo != nullptr; });
    cef_internal::SetRendererMessageHookForTesting(nullptr);
    ASSERT_TRUE(echo);
    EXPECT_EQ("ping", echo->GetArgumentList()->GetString(0).ToString());
  }

  ScopedHandle intruder_;
};

TEST_F(RendererPipeTest, ClientWithAWrongFirstFrameIsDropped) {
  // A length-prefixed frame, but no hello with the token.
  const char frame[] = "\x05\0\0\0hello";
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(intruder_.Get(), frame, 9, &written, nullptr));
  EXPECT_TRUE(IntruderDropped());
  ASSERT_TRUE(cef_internal::WaitForRendererConnectionForTesting(20000));
  ExpectRendererAnswers();
}

TEST_F(RendererPipeTest, ClientThatSaysNothingIsDropped) {
  // Holds the pipe without a word until the browser gives up on it.
  EXPECT_TRUE(IntruderDropped());
  ASSERT_TRUE(cef_internal::WaitForRendererConnectionForTesting(20000));
  ExpectRendererAnswers();
}

std::vector<nlohmann::json> ReadJsonLines(const std::string& path) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty())
      lines.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return lines;
}

const nlohmann::json* FindEvent(const std::vector<nlohmann::json>& lines,
                                const std::string& event,
                                const std::string& key = std::string(),
                                const std::string& value = std::string()) {
  for (const auto& line : lines) {
    if (line.value("event", "") == event &&
        (key.empty() || line.value(key, "") == value))
      return &line;
  }
  return nullptr;
}

// A page played through the switch: the renderer calls the page's native
// functions, the host's handler answers, and the callbacks' arguments land
// in the results file.
class PageScriptTest : public RendererProcessTest {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    script_path_ = std::string(temp) + "renderer_page_script_" +
                   std::to_string(GetCurrentProcessId()) + ".json";
    results_path_ = script_path_ + ".results";
    DeleteFileA(results_path_.c_str());
    nlohmann::json script = {
        {"results", results_path_},
        {"steps",
         {{{"on", "context_created"},
           {"url_contains", "main.html"},
           {"times", 1},
           {"call", "remember"},
           {"args", {{{"$function", "onAnswer"}}, 5}}},
          {{"on", "message_received"},
           {"name", "arm_thrower"},
           {"call", "remember"},
           {"args", {{{"$throwing_function", "onBroken"}}}}},
          {{"on", "context_created"},
           {"url_contains", "other"},
           {"call", "no_such_function"},
           {"args", nlohmann::json::array()}}}}};
    std::ofstream(script_path_) << script.dump();
    renderer_test::SetPageScriptForBrowser(script_path_);
    RendererProcessTest::SetUp();
  }
  void TearDown() override {
    RendererProcessTest::TearDown();
    DeleteFileA(script_path_.c_str());
    DeleteFileA(results_path_.c_str());
  }

  std::string script_path_;
  std::string results_path_;
};

CefRefPtr<CefProcessMessage> Message(const std::string& name,
                                     std::function<void(CefListValue*)> fill) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  if (fill)
    fill(message->GetArgumentList().get());
  return message;
}

TEST_F(PageScriptTest, PlayedPageCallsNativeFunctionsAndGetsCallbacks) {
  OpenPage("https://localhost:8080/main.html");
  // The page's call reached the handler, which told the browser.
  ASSERT_TRUE(RunUntil([this] { return Has("remembered"); }));
  EXPECT_EQ(2, Find("remembered")->GetArgumentList()->GetInt(0));

  PostUi([] {
    cef_internal::SendProcessMessageToRenderer(
        kBrowserId, kFrameId, Message("answer", [](CefListValue* args) {
          args->SetInt(0, 8080);
          args->SetString(1, "token");
        }));
    cef_internal::SendProcessMessageToRenderer(kBrowserId, kFrameId,
                                               Message("arm_thrower", nullptr));
    cef_internal::SendProcessMessageToRenderer(
        kBrowserId, kFrameId,
        Message("answer", [](CefListValue* args) { args->SetInt(0, 1); }));
    cef_internal::RendererContextCreated(kBrowserId, kFrameId,
                                         "https://localhost:8080/other");
  });
  ASSERT_TRUE(RunUntil([this] {
    int results = 0;
    for (const auto& r : received_)
      results += r.message->GetName() == "callback_result";
    return results == 2;
  }));
  // The first callback returned a value, the throwing one none.
  std::vector<bool> returned;
  for (const auto& r : received_) {
    if (r.message->GetName() == "callback_result")
      returned.push_back(r.message->GetArgumentList()->GetBool(0));
  }
  EXPECT_EQ((std::vector<bool>{true, false}), returned);

  // The results file tells the same story from the page's side.
  std::vector<nlohmann::json> lines;
  const nlohmann::json* missing = nullptr;
  for (int i = 0; i < 100; ++i) {  // the renderer writes as it goes
    lines = ReadJsonLines(results_path_);
    missing = FindEvent(lines, "native_call", "function", "no_such_function");
    if (missing)
      break;
    Sleep(20);
  }
  ASSERT_TRUE(missing);
  EXPECT_FALSE((*missing)["found"].get<bool>());

  const nlohmann::json* init = FindEvent(lines, "webkit_initialized");
  ASSERT_TRUE(init);
  EXPECT_EQ(nlohmann::json({"remember"}), (*init)["native_functions"]);
  const nlohmann::json* call =
      FindEvent(lines, "native_call", "function", "remember");
  ASSERT_TRUE(call);
  EXPECT_TRUE((*call)["handled"].get<bool>());
  EXPECT_EQ(true, (*call)["value"]);
  const nlohmann::json* answer =
      FindEvent(lines, "callback", "function", "onAnswer");
  ASSERT_TRUE(answer);
  EXPECT_EQ(nlohmann::json({8080, "token"}), (*answer)["arguments"]);
  const nlohmann::json* broken =
      FindEvent(lines, "callback", "function", "onBroken");
  ASSERT_TRUE(broken);
  EXPECT_TRUE((*broken)["threw"].get<bool>());
  const nlohmann::json* sent =
      FindEvent(lines, "message_sent", "name", "remembered");
  ASSERT_TRUE(sent);
  EXPECT_EQ(nlohmann::json({2}), (*sent)["arguments"]);
  const nlohmann::json* got =
      FindEvent(lines, "message_received", "name", "answer");
  ASSERT_TRUE(got);
  EXPECT_EQ(nlohmann::json({8080, "token"}), (*got)["arguments"]);
}

}  // namespace

namespace {

// A browser of the stand-in and its renderer: what the browser's pages do
// reaches the renderer app, and its messages reach the browser's client.
class BrowserClient : public CefClient,
                      public CefLifeSpanHandler,
                      public CefLoadHandler {
 public:
  // CefClient methods:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    EXPECT_EQ(PID_RENDERER, source_process);
    EXPECT_TRUE(frame->IsMain());
    messages.push_back(message);
    return true;
  }

  // CefLifeSpanHandler methods:
  void OnAfterCreated(CefRefPtr<CefBrowser> created) override {
    browser = created;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> closed) override { closed_ = true; }

  // CefLoadHandler methods:
  void OnLoadingStateChange(CefRefPtr<CefBrowser> b,
                            bool is_loading,
                            bool can_go_back,
                            bool can_go_forward) override {
    if (!is_loading)
      ++loads_done;
  }

  CefRefPtr<CefProcessMessage> Find(const std::string& name, int nth = 0) {
    for (const auto& m : messages) {
      if (m->GetName() == name && nth-- == 0)
        return m;
    }
    return nullptr;
  }

  CefRefPtr<CefBrowser> browser;
  std::vector<CefRefPtr<CefProcessMessage>> messages;
  int loads_done = 0;
  bool closed_ = false;

  IMPLEMENT_REFCOUNTING(BrowserClient);
};


class BrowserRendererTest : public PageScriptTest {
 protected:
  void SetUp() override {
    PageScriptTest::SetUp();
    // The real browsers get the renderer's messages.
    cef_internal::SetRendererMessageHookForTesting(nullptr);
  }
};

TEST_F(BrowserRendererTest, BrowsersAndTheirRendererTalkBothWays) {
  CefRefPtr<BrowserClient> client = new BrowserClient();
  CefWindowInfo window_info;
  window_info.SetAsPopup(nullptr, "renderer test");
  window_info.bounds.Set(40, 40, 300, 200);
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(window_info, client.get(),
                                            "about:blank", CefBrowserSettings(),
                                            nullptr, nullptr));
  ASSERT_TRUE(
      RunUntil([&] { return client->Find("context_created") != nullptr; }));
  CefRefPtr<CefBrowser> browser = client->browser;
  ASSERT_TRUE(browser);
  EXPECT_EQ("about:blank", client->Find("context_created")
                               ->GetArgumentList()
                               ->GetString(0)
                               .ToString());

  // Every value type crosses through the browser's main frame and back.
  CefRefPtr<CefProcessMessage> message = EveryType("all_types");
  CefRefPtr<CefListValue> sent = message->GetArgumentList()->Copy();
  browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, message);
  ASSERT_TRUE(RunUntil([&] { return client->Find("echo") != nullptr; }));
  CefRefPtr<CefListValue> back = client->Find("echo")->GetArgumentList();
  ASSERT_EQ(sent->GetSize() + 1, back->GetSize());
  for (size_t i = 0; i < sent->GetSize(); ++i)
    EXPECT_TRUE(sent->GetValue(i)->IsEqual(back->GetValue(i + 1))) << i;

  // A script reaches the renderer's frame.
  browser->GetMainFrame()->ExecuteJavaScript("window.__launcher__.env={};", "",
                                             0);

  // After a second page the renderer can go back, as the browser says.
  const std::string page = script_path_ + ".second.html";
  std::ofstream(page) << "<title>2</title>";
  std::string page_url = "file:///" + page;
  for (char& c : page_url) {
    if (c == '\\')
      c = '/';
  }
  int loads = client->loads_done;
  browser->GetMainFrame()->LoadURL(page_url);
  ASSERT_TRUE(RunUntil([&] {
    return client->loads_done > loads &&
           client->Find("context_created", 1) != nullptr;
  }));
  browser->GetMainFrame()->SendProcessMessage(
      PID_RENDERER, CefProcessMessage::Create("can_go"));
  ASSERT_TRUE(
      RunUntil([&] { return client->Find("can_go_answer") != nullptr; }));
  CefRefPtr<CefListValue> can_go =
      client->Find("can_go_answer")->GetArgumentList();
  EXPECT_TRUE(can_go->GetBool(0));
  EXPECT_FALSE(can_go->GetBool(1));
  DeleteFileA(page.c_str());

  browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunUntil([&] { return client->closed_; }));
  client->browser = nullptr;

  std::vector<nlohmann::json> lines;
  ASSERT_TRUE(RunUntil([&] {
    lines = ReadJsonLines(results_path_);
    return FindEvent(lines, "script") != nullptr;
  }));
  const nlohmann::json* script = FindEvent(lines, "script");
  EXPECT_EQ("window.__launcher__.env={};", (*script)["code"]);
  EXPECT_EQ("about:blank", (*script)["url"]);
}

}  // namespace
