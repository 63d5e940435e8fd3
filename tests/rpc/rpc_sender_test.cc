// The host's side of the launcher service link, end to end: GetRpcClient,
// the stamp, the message texts of the typed senders and their fallbacks,
// against a loopback service that lives as long as this test process (the
// client is one per process, like the host's).

#include <windows.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/rpc_link.h"
#include "app/qelvcef/time_code.h"
#include "tests/support/launcher_service.h"
#include "tests/support/loopback_http_server.h"

namespace {

using qelv_test::HttpAnswer;
using qelv_test::HttpReply;
using qelv_test::HttpRequest;
using qelv_test::LauncherService;
using qelv_test::LoopbackHttpServer;
using qelv_test::ReplyWithResult;
using ::testing::HasSubstr;

// Registering the environment while statics are initialized hands it to gtest, which runs its
// SetUp before the first test. The pointer is kept only so this call runs.
const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(
        new qelv_test::LauncherServiceEnvironment);

// Every test starts with a service that answers "ok" and an empty log.
class RpcSenderTest : public ::testing::Test {
 protected:
  // The service lives across tests, so each test restores the default handler and empties the
  // request log. Connection counts and JSON-RPC ids still carry over from earlier tests.
  void SetUp() override {
    LauncherService()->SetHandler(nullptr);
    LauncherService()->ClearRequests();
  }

  // Answers every request with |result_json|.
  static void AnswerWith(const std::string& result_json) {
    // The handler outlives this call, so the text is captured by value. Each request is handed to
    // ReplyWithResult so the answer is built for that request.
    LauncherService()->SetHandler([result_json](const HttpRequest& r) {
      return ReplyWithResult(r, result_json);
    });
  }
  // Answers every request with a 404.
  static void AnswerWith404() {
    LauncherService()->SetHandler([](const HttpRequest& r) {
      HttpReply reply;
      // The body is a well-formed result carrying the request's id, so only the 404 status line
      // separates it from a success. The tests below expect defaults, throws or a log line from
      // it.
      reply.bytes =
          HttpAnswer(qelv_test::JsonRpcResultBody(r.JsonRpcId(), "\"x\""), "",
                     "HTTP/1.1 404 Not Found");
      return reply;
    });
  }

  // A wrong count is recorded as a non-fatal failure. An empty log gives a default HttpRequest
  // instead of indexing past the end, so the caller's own checks still run.
  static HttpRequest OnlyRequest() {
    const auto requests = LauncherService()->requests();
    EXPECT_EQ(1u, requests.size());
    return requests.empty() ? HttpRequest() : requests.back();
  }
};

// Runs first in this process: the first message connects and has id 1.
TEST_F(RpcSenderTest, FirstMessageConnectsAndHasIdOne) {
  // The flag stays true until the process's first message. If another test already sent one, the
  // ids and connection count below cannot hold, so the test skips instead of failing.
  if (!g_rpc_connect_pending)
    GTEST_SKIP() << "another message went first (filtered run)";
  AnswerWith("\"#hash\"");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ("#hash", RequestPageHash());
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
  // The first message clears the flag. The second message then reuses the same connection, as the
  // connection count of 1 shows.
  EXPECT_FALSE(g_rpc_connect_pending);
  EXPECT_EQ("#hash", RequestPageHash());

  const auto requests = LauncherService()->requests();
  ASSERT_EQ(2u, requests.size());
  // Ids start at 1 and grow by one per message. GetRpcClient hands back the same object on every
  // call, aimed at the IPv4 loopback address.
  EXPECT_EQ(1, requests[0].JsonRpcId());
  EXPECT_EQ(2, requests[1].JsonRpcId());
  EXPECT_EQ(1, LauncherService()->connections());
  EXPECT_EQ(GetRpcClient(), GetRpcClient());
  EXPECT_STREQ("127.0.0.1", GetRpcClient()->GetHost());
}

// The payload without "offset" and "pid", and those two checked on the way.
std::string UnstampedPayload(const HttpRequest& request) {
  // The pid and offset differ per run, so they are checked and removed. nlohmann::json keeps
  // object keys sorted, so dump() gives a fixed text; that is why every expected message below
  // lists its keys alphabetically.
  auto message = nlohmann::json::parse(request.Payload());
  EXPECT_EQ(static_cast<int64_t>(GetCurrentProcessId()),
            message["pid"].get<int64_t>());
  EXPECT_TRUE(message["offset"].is_number_integer());
  message.erase("pid");
  message.erase("offset");
  return message.dump();
}

TEST_F(RpcSenderTest, TypedSendersWriteTheirMessages) {
  // Each case pairs a sender with the exact message text it must produce once the pid and offset
  // are removed.
  struct Case {
    std::function<void()> send;
    const char* message;
  } cases[] = {
      {[] { SendAuthCode("0123456789abcdef0123456789abcdef"); },
       "{\"method\":\"set-auth-code\",\"params\":{\"code\":"
       "\"0123456789abcdef0123456789abcdef\"},\"type\":\"event\"}"},
      {[] { RequestLoginUrl(true); },
       "{\"method\":\"get-login-url\",\"params\":{\"starting-up\":true},"
       "\"type\":\"request\"}"},
      {[] { RequestLoginUrl(false); },
       "{\"method\":\"get-login-url\",\"params\":{\"starting-up\":false},"
       "\"type\":\"request\"}"},
      {[] { RequestCanCloseApp(); },
       "{\"method\":\"can-close-app\",\"type\":\"request\"}"},
      {[] { RequestEnvVars(); },
       "{\"method\":\"get-env-vars\",\"type\":\"request\"}"},
      {[] { RequestPageHash(); },
       "{\"method\":\"get-page-hash\",\"type\":\"request\"}"},
      // WM_MOVE with a negative packed position and the largest wParam.
      {[] {
         // The handle 0x1234 must arrive as 4660 and WM_MOVE as 3. The largest wParam must stay
         // unsigned (18446744073709551615) and the negative lParam must stay signed, so no 64-bit
         // value may be truncated or change sign.
         SendWindowMessageEvent(reinterpret_cast<HWND>(0x1234), WM_MOVE,
                                UINT64_MAX, -65541);
       },
       "{\"method\":\"on-window-msg\",\"params\":{\"hwnd\":4660,\"lparam\":"
       "-65541,\"msg\":3,\"wparam\":18446744073709551615},\"type\":"
       "\"event\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The log is cleared per case, so OnlyRequest sees just this sender's message.
    LauncherService()->ClearRequests();
    c.send();
    EXPECT_EQ(c.message, UnstampedPayload(OnlyRequest()));
  }
}

TEST_F(RpcSenderTest, StampAddsPidAndOffsetInKeyOrder) {
  // The payload's own "pid" and "offset" give way to the host's.
  anyrpc::Value params;
  // The raw payload brings its own pid 1 and offset 2 in unsorted order. The expected text shows
  // both replaced by the host's values and every key rewritten in sorted order.
  params["payload"] =
      "{\"type\":\"event\",\"pid\":1,\"method\":\"can-close-app\","
      "\"offset\":2}";
  anyrpc::Value result;
  ASSERT_TRUE(SendRpcMessage(params, result));
  const std::string payload = OnlyRequest().Payload();
  const auto message = nlohmann::json::parse(payload);
  // The offset changes from run to run, so it is read back from the message. Only its place in the
  // key order is fixed here.
  const std::string expected =
      "{\"method\":\"can-close-app\",\"offset\":" +
      std::to_string(message["offset"].get<int64_t>()) +
      ",\"pid\":" + std::to_string(GetCurrentProcessId()) +
      ",\"type\":\"event\"}";
  EXPECT_EQ(expected, payload);
  EXPECT_NE(2, message["offset"].get<int64_t>());

  // With "params" the members come in the order method, offset, params,
  // pid, type, and params' own members are sorted too.
  LauncherService()->ClearRequests();
  // The params are given window_id first but must come out window_handle first, which shows the
  // nested object is sorted too.
  ASSERT_TRUE(BuildAndSendRpcMessage(rpc_method::kSetWindowHandle, kRpcEvent,
                                     {{"window_id", 1}, {"window_handle", 77}},
                                     result));
  const std::string with_params = OnlyRequest().Payload();
  EXPECT_THAT(with_params,
              ::testing::MatchesRegex(
                  "\\{\"method\":\"set-window-handle\",\"offset\":\\d+,"
                  "\"params\":\\{\"window_handle\":77,\"window_id\":1\\},"
                  "\"pid\":\\d+,\"type\":\"event\"\\}"));
}

TEST_F(RpcSenderTest, OffsetHoldsTheCurrentCodeWhileTheCallIsInProgress) {
  std::mutex lock;
  std::string seen_code;
  std::string before, after;
  // The client blocks until this handler answers. While it waits, the offset is read as an address
  // in this process and kRpcCodeLength bytes are copied from it.
  LauncherService()->SetHandler([&](const HttpRequest& r) {
    const auto message = nlohmann::json::parse(r.Payload());
    const auto address =
        static_cast<intptr_t>(message["offset"].get<int64_t>());
    // Same process: the address is ours to read while the caller waits.
    const char* buffer = reinterpret_cast<const char*>(address);
    // The handler runs on the service's thread, so the mutex guards seen_code against the test
    // thread reading it below.
    std::lock_guard<std::mutex> guard(lock);
    seen_code.assign(buffer, kRpcCodeLength);
    return ReplyWithResult(r, "true");
  });
  // This computes the code for the current second with the default key and step and offset 0, to
  // compare against the code the client held during the call.
  auto code_now = [] {
    TimeCodeGenerator generator;
    generator.now = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return ComputeTimeCode(generator, 0);
  };
  before = code_now();
  EXPECT_FALSE(RequestCanCloseApp() == false);
  after = code_now();
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_EQ(6u, seen_code.size());
  EXPECT_THAT(seen_code, ::testing::MatchesRegex("\\d\\d\\d\\d\\d\\d"));
  // The step may turn during the call: the code is the one before or after.
  EXPECT_TRUE(seen_code == before || seen_code == after)
      << seen_code << " " << before << " " << after;
}

TEST_F(RpcSenderTest, NonAsciiTextReachesTheServiceAsUtf8) {
  anyrpc::Value result;
  ASSERT_TRUE(BuildAndSendRpcMessage(
      rpc_method::kOnPageChanged, kRpcEvent,
      {{"url", "https://localhost/caf\xC3\xA9?q=\xE2\x82\xAC"}}, result));
  const HttpRequest request = OnlyRequest();
  EXPECT_THAT(request.body,
              HasSubstr("\\\"url\\\":\\\"https://localhost/caf\xC3\xA9?q="
                        "\xE2\x82\xAC\\\""));
}

TEST_F(RpcSenderTest, RequestsFallBackWhenTheAnswerHasAnotherType) {
  struct Case {
    const char* answer;  // result JSON, or nullptr for a 404
    const char* login_url;
    bool can_close;
    const char* env;
  } cases[] = {
      {"\"https://login/x\"", "https://login/x", true, "{}"},
      {"\"\"", "", true, "{}"},
      {"123", "", true, "{}"},
      {"\"a\\u0000b\"", "a", true, "{}"},
      {"false", "", false, "{}"},
      {"true", "", true, "{}"},
      {"\"false\"", "false", true, "false"},
      {"0", "", true, "{}"},
      {"null", "", true, "{}"},
      {"{\"a\":1}", "", true, "{}"},
      {"[\"text\"]", "", true, "{}"},
      {nullptr, "", true, "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "404");
    if (c.answer)
      AnswerWith(c.answer);
    else
      AnswerWith404();
    EXPECT_EQ(c.login_url, RequestLoginUrl(false));
    EXPECT_EQ(c.can_close, RequestCanCloseApp());
    EXPECT_EQ(c.env, RequestEnvVars());
  }
}

TEST_F(RpcSenderTest, EnvironmentThatIsNoJsonTextGivesTheDefault) {
  // The text is run in every page after "window.__launcher__.env=".
  const struct {
    std::string text;  // the text the service answers
    const char* env;
  } cases[] = {
      {"{\"lang\":\"en\",\"n\":[1,2.5,null]}",
       "{\"lang\":\"en\",\"n\":[1,2.5,null]}"},
      {" {\"a\":\"\\u2028\"}\n", " {\"a\":\"\\u2028\"}\n"},
      {"\"text\"", "\"text\""},
      {"[]", "[]"},
      {"", "{}"},
      {" ", "{}"},
      {"{", "{}"},
      {"{\"a\":1,}", "{}"},
      {"{}; alert(1)", "{}"},
      {"{} // comment", "{}"},
      {"{a:1}", "{}"},
      {"undefined", "{}"},
      // A zero ends the text: what comes after it never reaches a page.
      {std::string("{}\0;alert(1)", 12), "{}"},
      {std::string("[1]\0", 4), "[1]"},
  };
  for (const auto& c : cases) {
    // Each case's text is wrapped as a JSON string, so the service answers a string result whose
    // content is exactly that text. The length-taking std::string constructors keep the embedded
    // zero bytes in the last two cases.
    const std::string answer = nlohmann::json(c.text).dump();
    SCOPED_TRACE(answer);
    AnswerWith(answer);
    EXPECT_EQ(c.env, RequestEnvVars());
  }
}

TEST_F(RpcSenderTest, ErrorAnswerGivesTheDefaults) {
  // A JSON-RPC error object makes the three typed requests return their defaults: "", true and
  // "{}". RequestPageHash has no default, so it throws instead.
  LauncherService()->SetHandler([](const HttpRequest& r) {
    HttpReply reply;
    reply.bytes = HttpAnswer(
        "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(r.JsonRpcId()) +
        ",\"error\":{\"code\":1,\"message\":\"no\"}}");
    return reply;
  });
  EXPECT_EQ("", RequestLoginUrl(true));
  EXPECT_TRUE(RequestCanCloseApp());
  EXPECT_EQ("{}", RequestEnvVars());
  EXPECT_THROW(RequestPageHash(), anyrpc::AnyRpcException);
}

TEST_F(RpcSenderTest, PageHashThatIsNoTextThrows) {
  AnswerWith("\"#h1\"");
  EXPECT_EQ("#h1", RequestPageHash());
  // Only a string result gives a page hash. A number, null, a boolean, an object or a 404 throws
  // anyrpc::AnyRpcException.
  for (const char* answer : {"123", "null", "true", "{}"}) {
    SCOPED_TRACE(answer);
    AnswerWith(answer);
    EXPECT_THROW(RequestPageHash(), anyrpc::AnyRpcException);
  }
  AnswerWith404();
  EXPECT_THROW(RequestPageHash(), anyrpc::AnyRpcException);
}

TEST_F(RpcSenderTest, FailedWindowMessageEventIsLogged) {
  AnswerWith404();
  ::testing::internal::CaptureStderr();
  // After a 404, the window-message event logs one "RPC failure" line naming client_minimal.
  // SendAuthCode adds none, which the first and last match of that text being the same position
  // proves.
  SendWindowMessageEvent(nullptr, WM_SIZE, 0, 0);
  SendAuthCode("x");  // events without a log line stay quiet
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("RPC failure"));
  EXPECT_THAT(log, HasSubstr("client_minimal"));
  EXPECT_EQ(log.find("RPC failure"), log.rfind("RPC failure"));

  // For an event, a null result counts as success, so nothing is logged.
  AnswerWith("null");
  ::testing::internal::CaptureStderr();
  SendWindowMessageEvent(nullptr, WM_SIZE, 0, 0);
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
}

TEST_F(RpcSenderTest, ServiceThatNeverAnswersIsGivenUpAfterTenSeconds) {
  // With kHold the request is never answered. The client's wait must end between 9.9 and 12
  // seconds, and RequestCanCloseApp then falls back to true.
  LauncherService()->SetHandler([](const HttpRequest&) {
    HttpReply reply;
    reply.action = HttpReply::Action::kHold;
    return reply;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(RequestCanCloseApp());
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  EXPECT_GE(elapsed, 9900);
  EXPECT_LT(elapsed, 12000);

  // The next message goes out on a fresh connection and is answered.
  AnswerWith("false");
  EXPECT_FALSE(RequestCanCloseApp());
}

}  // namespace
