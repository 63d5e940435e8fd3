// The JSON-RPC client against a scriptable loopback server: the request as
// the launcher service receives it, the answers the client accepts, its one
// budget per call, the resend after a failed send, and keep-alive.

#include <winsock2.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "anyrpc/anyrpc.h"
#include "tests/support/loopback_http_server.h"

namespace {

using anyrpc::JsonHttpClient;
using anyrpc::Value;
using qelv_test::HttpAnswer;
using qelv_test::HttpReply;
using qelv_test::HttpRequest;
using qelv_test::JsonRpcResultBody;
using qelv_test::LoopbackHttpServer;
using qelv_test::ReplyWithResult;

// ProcessRpcMessage takes a map with one string member "payload", so the message JSON travels as
// text inside the request JSON.
Value PayloadParams(const std::string& payload) {
  Value params;
  params.SetMap();
  params["payload"] = payload;
  return params;
}

// The steady clock is unaffected by changes to the wall clock, and the result is cut to whole
// milliseconds.
long ElapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - since)
          .count());
}

// Each test gets its own loopback server and a client aimed at its port, so connection and request
// counts start from zero.
class JsonHttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.listening());
    client_.SetServer("127.0.0.1", server_.port());
    // 3000 ms is the call budget unless a test sets another one.
    client_.SetTimeout(3000);
  }

  bool Call(const std::string& payload, Value* result) {
    Value params = PayloadParams(payload);
    return client_.Call("ProcessRpcMessage", params, *result);
  }

  // A failed call leaves a map with an integer "code" in its result. Returning 0 for any other
  // shape makes a test's comparison fail plainly, where GetInt on a non-integer would throw.
  static int FaultCode(Value& result) {
    if (!result.IsMap() || !result.HasMember("code") ||
        !result["code"].IsInt()) {
      return 0;
    }
    return result["code"].GetInt();
  }

  LoopbackHttpServer server_;
  JsonHttpClient client_;
};

// Without SetServer the client has nowhere to connect, so Connect and Call both fail; the budget
// defaults to 10000 ms.
TEST(JsonHttpClientDefaults, NoServerJsonRpcContentTypeTenSecondBudget) {
  JsonHttpClient client;
  EXPECT_EQ("application/json-rpc", client.GetContentType());
  EXPECT_EQ(10000u, client.GetTimeout());
  EXPECT_FALSE(client.IsConnected());
  EXPECT_FALSE(client.Connect());
  Value params = PayloadParams("{}");
  Value result;
  EXPECT_FALSE(client.Call("ProcessRpcMessage", params, result));
}

// Each call takes the next id, and the request is checked byte for byte: the request line, the
// headers in this order with "Content-length" spelled so, and the body members jsonrpc, method,
// params and id in that order.
TEST_F(JsonHttpClientTest, RequestIsByteExactAndIdsCountUp) {
  const std::string payload =
      "{\"method\":\"get-page-hash\",\"type\":\"request\"}";
  Value result;
  ASSERT_TRUE(Call(payload, &result));
  ASSERT_TRUE(Call(payload, &result));
  const auto requests = server_.requests();
  ASSERT_EQ(2u, requests.size());

  // The id is read from the first request, since the test requires only that ids start at 1 or
  // above.
  const int64_t id = requests[0].JsonRpcId();
  EXPECT_GE(id, 1);
  EXPECT_EQ(id + 1, requests[1].JsonRpcId());
  const std::string body =
      "{\"jsonrpc\":\"2.0\",\"method\":\"ProcessRpcMessage\",\"params\":{"
      "\"payload\":\"{\\\"method\\\":\\\"get-page-hash\\\",\\\"type\\\":"
      "\\\"request\\\"}\"},\"id\":" +
      std::to_string(id) + "}";
  // The Host header carries the port, and Content-length is the body's byte count.
  const std::string expected =
      "POST /RPC2 HTTP/1.1\r\n"
      "User-Agent: AnyRPC v1.0.2 (Release)\r\n"
      "Host: 127.0.0.1:" +
      std::to_string(server_.port()) +
      "\r\n"
      "Content-Type: application/json-rpc\r\n"
      "Accept: application/json-rpc\r\n"
      "Content-length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  EXPECT_EQ(expected, requests[0].Raw());
  // "ok" is the server's answer when a test sets no handler.
  EXPECT_EQ("\"ok\"", anyrpc::ToJson(result));
  // The builder that tools share writes the same bytes.
  EXPECT_EQ(expected, anyrpc::BuildJsonRpcRequest("127.0.0.1", server_.port(),
                                                  "ProcessRpcMessage",
                                                  PayloadParams(payload), id));
}

// The writer escapes quotes, backslashes and control bytes below 0x20 only; "/", DEL (0x7F), UTF-8
// sequences and even bytes that are not valid UTF-8 pass through as they are.
TEST_F(JsonHttpClientTest, StringsEscapeOnlyQuotesBackslashesAndControls) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"/", "/"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {std::string("\0", 1), "\\u0000"},
      {"\x01\x0B\x0E\x1F", "\\u0001\\u000B\\u000E\\u001F"},
      {"\x7F", "\x7F"},
      {"https://h/caf\xC3\xA9?\xE2\x82\xAC",
       "https://h/caf\xC3\xA9?\xE2\x82\xAC"},
      {"\x80\xFF\xC3", "\x80\xFF\xC3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    // Clearing the server's log makes requests()[0] the one this case sent.
    server_.ClearRequests();
    Value result;
    ASSERT_TRUE(Call(c.in, &result));
    const auto requests = server_.requests();
    ASSERT_EQ(1u, requests.size());
    // The search includes the closing quote, brace and comma, so the escaped payload has to end
    // exactly there.
    const std::string want = "\"params\":{\"payload\":\"" + c.out + "\"},";
    EXPECT_NE(std::string::npos, requests[0].body.find(want))
        << requests[0].body;
  }
}

// One row: the answer to the first call, whether that call succeeds, what
// its result then is, and whether the next call may use the same connection.
enum class Next { kSameConnection, kNewConnection, kEither };
// The answer function gets the id of the request it answers, so a case can echo it, change it or
// leave it out.
struct AnswerCase {
  const char* name;
  std::function<HttpReply(int64_t id)> answer;
  bool ok;
  const char* result_json;  // expected result when ok, or nullptr
  Next next;
};

// The reply leaves the connection open, so the client may reuse it for its next call.
HttpReply Send(const std::string& bytes) {
  HttpReply reply;
  reply.bytes = bytes;
  return reply;
}

// The server closes the connection once the bytes are written.
HttpReply SendAndClose(const std::string& bytes) {
  HttpReply reply;
  reply.bytes = bytes;
  reply.action = HttpReply::Action::kSendAndClose;
  return reply;
}

// A JSON-RPC answer body for the given id and result JSON, "fine" by default.
std::string Body(int64_t id, const std::string& result = "\"fine\"") {
  return JsonRpcResultBody(id, result);
}

std::string Id(int64_t id) {
  return std::to_string(id);
}

// A complete answer followed by stray bytes is still accepted, but the connection is not kept
// after it. Every row also needs a second call to succeed, so no answer, good or bad, leaves the
// client stuck.
TEST(JsonHttpClientAnswers, AcceptsExactlyTheAnswersOfTheProtocol) {
  const AnswerCase cases[] = {
      {"result text", [](int64_t id) { return Send(HttpAnswer(Body(id))); },
       true, "\"fine\"", Next::kSameConnection},
      {"result null",
       [](int64_t id) { return Send(HttpAnswer(Body(id, "null"))); }, true,
       "null", Next::kSameConnection},
      {"result object",
       [](int64_t id) { return Send(HttpAnswer(Body(id, "{\"a\":[1]}"))); },
       true, "{\"a\":[1]}", Next::kSameConnection},
      {"status without reason",
       [](int64_t id) {
         // A status line without a reason phrase is accepted.
         return Send(HttpAnswer(Body(id), "", "HTTP/1.1 200"));
       },
       true, "\"fine\"", Next::kSameConnection},
      {"header names and values in any case",
       [](int64_t id) {
         const std::string b = Body(id);
         return Send(
             "HTTP/1.1 200 OK\r\nCONTENT-LENGTH: " + std::to_string(b.size()) +
             "\r\ncOnNeCtIoN: Keep-Alive\r\n\r\n" + b);
       },
       true, "\"fine\"", Next::kSameConnection},
      {"connection: close",
       [](int64_t id) {
         return SendAndClose(HttpAnswer(Body(id), "Connection: CLOSE\r\n"));
       },
       true, "\"fine\"", Next::kNewConnection},
      {"HTTP/1.0 without keep-alive",
       [](int64_t id) {
         return SendAndClose(HttpAnswer(Body(id), "", "HTTP/1.0 200 OK"));
       },
       true, "\"fine\"", Next::kNewConnection},
      {"HTTP/1.0 with keep-alive",
       [](int64_t id) {
         return Send(HttpAnswer(Body(id), "Connection: keep-alive\r\n",
                                "HTTP/1.0 200 OK"));
       },
       true, "\"fine\"", Next::kSameConnection},
      {"body of exactly 1,000,000 bytes",
       [](int64_t id) {
         // Worked sizing: with S the size of a body whose result is "", padding the empty string
         // with 1000000 - S bytes of x makes the body exactly 1,000,000 bytes, the largest size
         // accepted.
         const std::size_t pad = 1000000 - Body(id, "\"\"").size();
         const std::string body = Body(id, "\"" + std::string(pad, 'x') + "\"");
         EXPECT_EQ(1000000u, body.size());
         return Send(HttpAnswer(body));
       },
       true, nullptr, Next::kSameConnection},
      {"error object lands in the result",
       [](int64_t id) {
         // The call fails, but the error object is handed back as the result.
         return Send(HttpAnswer("{\"jsonrpc\":\"2.0\",\"id\":" + Id(id) +
                                ",\"error\":{\"code\":-32601,\"message\":"
                                "\"no such method\"}}"));
       },
       false, "{\"code\":-32601,\"message\":\"no such method\"}",
       Next::kSameConnection},
      {"error and result",
       [](int64_t id) {
         // An answer that carries both a result and an error counts as an error.
         return Send(HttpAnswer("{\"jsonrpc\":\"2.0\",\"id\":" + Id(id) +
                                ",\"result\":true,\"error\":{\"code\":1,"
                                "\"message\":\"m\"}}"));
       },
       false, "{\"code\":1,\"message\":\"m\"}", Next::kEither},
      {"error that is no object",
       [](int64_t id) {
         return Send(HttpAnswer("{\"jsonrpc\":\"2.0\",\"id\":" + Id(id) +
                                ",\"error\":\"boom\"}"));
       },
       false, nullptr, Next::kEither},
      {"404",
       [](int64_t id) {
         return Send(HttpAnswer(Body(id), "", "HTTP/1.1 404 Not Found"));
       },
       false, nullptr, Next::kEither},
      {"status 2000",
       [](int64_t id) {
         // The status has to be exactly 200 as a token of its own, so 404, 2000 and 200 glued to
         // its reason are all refused.
         return Send(HttpAnswer(Body(id), "", "HTTP/1.1 2000 OK"));
       },
       false, nullptr, Next::kEither},
      {"status 200 glued to reason",
       [](int64_t id) {
         return Send(HttpAnswer(Body(id), "", "HTTP/1.1 200OK"));
       },
       false, nullptr, Next::kEither},
      {"not HTTP",
       [](int64_t id) {
         return Send(HttpAnswer(Body(id), "", "HTTX/1.1 200 OK"));
       },
       false, nullptr, Next::kEither},
      {"two content-lengths",
       [](int64_t id) {
         // HttpAnswer writes its own Content-Length, so the extra header makes two.
         const std::string b = Body(id);
         return Send(HttpAnswer(
             b, "Content-Length: " + std::to_string(b.size()) + "\r\n"));
       },
       false, nullptr, Next::kEither},
      {"no content-length",
       [](int64_t id) {
         // Without a length the body is not read up to the close; the answer is refused.
         return SendAndClose(HttpAnswer(Body(id), "", "HTTP/1.1 200 OK",
                                        /*content_length=*/false));
       },
       false, nullptr, Next::kEither},
      {"content-length above 1,000,000",
       [](int64_t) {
         // Just one body byte follows the header. Failed rows must not fail by timeout (checked
         // below), so the length alone has to be refused.
         return Send("HTTP/1.1 200 OK\r\nContent-Length: 1000001\r\n\r\n{");
       },
       false, nullptr, Next::kEither},
      {"content-length that is no number",
       [](int64_t id) {
         const std::string b = Body(id);
         return Send("HTTP/1.1 200 OK\r\nContent-Length: " +
                     std::to_string(b.size()) + "x\r\n\r\n" + b);
       },
       false, nullptr, Next::kEither},
      {"content-length with a sign",
       [](int64_t id) {
         const std::string b = Body(id);
         return Send("HTTP/1.1 200 OK\r\nContent-Length: +" +
                     std::to_string(b.size()) + "\r\n\r\n" + b);
       },
       false, nullptr, Next::kEither},
      {"header line without colon",
       [](int64_t id) {
         return Send(HttpAnswer(Body(id), "Broken header\r\n"));
       },
       false, nullptr, Next::kEither},
      {"header of more than 64 KiB",
       [](int64_t) {
         // The header never ends, so it has to be refused once it passes the 64 KiB limit rather
         // than waited on.
         return Send("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(70000, 'p'));
       },
       false, nullptr, Next::kEither},
      {"body is no JSON",
       [](int64_t) { return Send(HttpAnswer("{\"jsonrpc\":\"2.0\",")); }, false,
       nullptr, Next::kEither},
      {"body is empty", [](int64_t) { return Send(HttpAnswer("")); }, false,
       nullptr, Next::kEither},
      {"body is an array",
       [](int64_t id) { return Send(HttpAnswer("[" + Body(id) + "]")); }, false,
       nullptr, Next::kEither},
      {"result nested 100000 deep",
       [](int64_t id) {
         // The nesting limit of the parser applies to answers too.
         return Send(HttpAnswer(
             Body(id, std::string(100000, '[') + std::string(100000, ']'))));
       },
       false, nullptr, Next::kEither},
      {"no jsonrpc member",
       [](int64_t id) {
         return Send(HttpAnswer("{\"id\":" + Id(id) + ",\"result\":1}"));
       },
       false, nullptr, Next::kEither},
      {"jsonrpc 1.0",
       [](int64_t id) {
         return Send(HttpAnswer("{\"jsonrpc\":\"1.0\",\"id\":" + Id(id) +
                                ",\"result\":1}"));
       },
       false, nullptr, Next::kEither},
      {"jsonrpc as a number",
       [](int64_t id) {
         return Send(HttpAnswer("{\"jsonrpc\":2.0,\"id\":" + Id(id) +
                                ",\"result\":1}"));
       },
       false, nullptr, Next::kEither},
      {"other id", [](int64_t id) { return Send(HttpAnswer(Body(id + 1))); },
       false, nullptr, Next::kNewConnection},
      {"id as text",
       [](int64_t id) {
         // The id must be the number of this call: a changed, textual or missing id fails the
         // call, and these rows expect the next call on a new connection, so that connection is
         // not reused.
         return Send(HttpAnswer("{\"jsonrpc\":\"2.0\",\"id\":\"" + Id(id) +
                                "\",\"result\":1}"));
       },
       false, nullptr, Next::kNewConnection},
      {"no id",
       [](int64_t) {
         return Send(HttpAnswer("{\"jsonrpc\":\"2.0\",\"result\":1}"));
       },
       false, nullptr, Next::kNewConnection},
      {"neither result nor error",
       [](int64_t id) {
         return Send(HttpAnswer("{\"jsonrpc\":\"2.0\",\"id\":" + Id(id) + "}"));
       },
       false, nullptr, Next::kEither},
      {"body cut short, then closed",
       [](int64_t id) {
         // Five bytes fewer than the Content-Length promises arrive before the close.
         std::string bytes = HttpAnswer(Body(id));
         bytes.resize(bytes.size() - 5);
         return SendAndClose(bytes);
       },
       false, nullptr, Next::kEither},
      {"head cut short, then closed",
       [](int64_t) { return SendAndClose("HTTP/1.1 200 OK\r\nContent-Le"); },
       false, nullptr, Next::kEither},
      {"garbage, then closed",
       [](int64_t) {
         // The length is given explicitly because the bytes start with a zero.
         return SendAndClose(std::string("\0\xFF\x13garbage\r\n\r\n", 14));
       },
       false, nullptr, Next::kEither},
      {"result with a repeated name that holds a zero byte",
       [](int64_t id) {
         // Answers follow the parser's rule for repeated names, last value in first place, even
         // when a name holds a zero byte.
         return Send(HttpAnswer(Body(id, "{\"a\\u0000\":1,\"a\\u0000\":[2]}")));
       },
       true, "{\"a\\u0000\":[2]}", Next::kSameConnection},
      {"result text that is not UTF-8",
       [](int64_t id) { return Send(HttpAnswer(Body(id, "\"\xC3\x28\""))); },
       false, nullptr, Next::kEither},
      {"bytes beyond the answer",
       [](int64_t id) { return Send(HttpAnswer(Body(id)) + "HTTP/1.1 200"); },
       true, "\"fine\"", Next::kNewConnection},
  };

  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server per row keeps the connection counts of the rows apart.
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listening());
    // Only the first request gets the row's answer; every later one gets "next".
    bool first = true;
    server.SetHandler([&](const HttpRequest& request) {
      if (!first)
        return ReplyWithResult(request, "\"next\"");
      first = false;
      return c.answer(request.JsonRpcId());
    });
    JsonHttpClient client("127.0.0.1", server.port());
    // 5000 ms leaves ample room, so a timeout would come from the client, not from a slow
    // loopback.
    client.SetTimeout(5000);

    Value params = PayloadParams("{}");
    Value result;
    const bool ok = client.Call("ProcessRpcMessage", params, result);
    EXPECT_EQ(c.ok, ok);
    if (c.result_json) {
      EXPECT_EQ(c.result_json, anyrpc::ToJson(result));
    }
    // A sender that looks for a text or boolean answer must find neither in a failed call.
    if (!ok) {
      // A failed call leaves no text and no boolean for a sender to take as
      // an answer, and it failed on the answer, not by running out of time.
      EXPECT_FALSE(result.IsString());
      EXPECT_FALSE(result.IsBool());
      ASSERT_TRUE(result.IsMap());
      EXPECT_NE(anyrpc::AnyRpcErrorTimeout, result["code"].GetInt());
    }

    // Whatever the first answer was, the next call must work; the row's Next value then says
    // whether it reused the first connection.
    Value next;
    EXPECT_TRUE(client.Call("ProcessRpcMessage", params, next));
    EXPECT_EQ("\"next\"", anyrpc::ToJson(next));
    // kEither rows check the success of the next call only, not which connection it used.
    if (c.next == Next::kSameConnection) {
      EXPECT_EQ(1, server.connections());
    } else if (c.next == Next::kNewConnection) {
      EXPECT_EQ(2, server.connections());
    }
  }
}

// Twenty calls with keep-alive answers all share the first connection.
TEST_F(JsonHttpClientTest, KeepsOneConnectionForManyCalls) {
  for (int i = 0; i < 20; ++i) {
    Value result;
    ASSERT_TRUE(Call("{}", &result));
  }
  EXPECT_EQ(1, server_.connections());
}

// The held request is never answered. Elapsed time of at least 280 ms allows 20 ms of timer slack
// below the 300 ms budget, and under 3000 ms shows the client did not wait far past it.
TEST_F(JsonHttpClientTest, ServiceThatNeverAnswersIsGivenUpWithinTheBudget) {
  server_.SetHandler([](const HttpRequest&) {
    HttpReply reply;
    reply.action = HttpReply::Action::kHold;
    return reply;
  });
  client_.SetTimeout(300);
  const auto start = std::chrono::steady_clock::now();
  Value result;
  EXPECT_FALSE(Call("{}", &result));
  const long elapsed = ElapsedMs(start);
  EXPECT_GE(elapsed, 280);
  EXPECT_LT(elapsed, 3000);
  EXPECT_EQ(anyrpc::AnyRpcErrorTimeout, FaultCode(result));

  // The next call does not wait on the connection that still owes an answer.
  server_.SetHandler(
      [](const HttpRequest& r) { return ReplyWithResult(r, "1"); });
  // The old connection still owes an answer, so the call opens a second one rather than read a
  // reply that belongs to the first.
  EXPECT_TRUE(Call("{}", &result));
  EXPECT_EQ(2, server_.connections());
}

// At 40 ms a byte, about 10 bytes arrive within 400 ms; the call must fail with a timeout at about
// 400 ms instead of restarting its clock on each read.
TEST_F(JsonHttpClientTest, BudgetCoversTheWholeCallNotEachRead) {
  // One byte every 40 ms keeps every single read short, but the whole
  // answer would take seconds.
  server_.SetHandler([](const HttpRequest& r) {
    HttpReply reply = ReplyWithResult(r, "\"slow\"");
    reply.drip_ms = 40;
    return reply;
  });
  client_.SetTimeout(400);
  const auto start = std::chrono::steady_clock::now();
  Value result;
  EXPECT_FALSE(Call("{}", &result));
  EXPECT_LT(ElapsedMs(start), 2500);
  EXPECT_EQ(anyrpc::AnyRpcErrorTimeout, FaultCode(result));
}

// With 1 ms between bytes, every byte arrives in a read of its own, and the reassembled answer is
// accepted.
TEST_F(JsonHttpClientTest, AnswerInManyPiecesWithinTheBudgetIsAccepted) {
  // Every byte of head and body arrives on its own read.
  server_.SetHandler([](const HttpRequest& r) {
    HttpReply reply = ReplyWithResult(r, "\"pieces\"");
    reply.drip_ms = 1;
    return reply;
  });
  Value result;
  EXPECT_TRUE(Call("{}", &result));
  EXPECT_EQ("\"pieces\"", anyrpc::ToJson(result));
  // The second call reuses the connection, so nothing of the first answer was left unread on it.
  EXPECT_TRUE(Call("{}", &result));
  EXPECT_EQ(1, server_.connections());
}

// Each call gets a fresh budget. The first answer takes a bit over 2000 ms; the second comes after
// 2400 ms, within a full 4000 ms budget but beyond the 2000 ms the first call left over.
TEST_F(JsonHttpClientTest, SlowCallDoesNotShortenTheNextCallsBudget) {
  // The first answer trickles in until late in its call's budget; the
  // second comes in one piece after a pause that fits a whole budget but
  // not what was left of the first one.
  // Wide margins: the first answer drips byte by byte, and on a busy
  // machine every one of those sleeps runs late.
  constexpr unsigned kBudgetMs = 4000;
  constexpr int kFirstAnswerMs = 2000;
  constexpr DWORD kSecondAnswerDelayMs = 2400;
  std::atomic<int> calls{0};
  server_.SetHandler([&calls](const HttpRequest& r) {
    HttpReply reply = ReplyWithResult(r, "1");
    // The drip is spread over the reply's bytes: a 100-byte reply gets 2000 / 100 + 1 = 21 ms a
    // byte, about 2100 ms in all.
    if (++calls == 1)
      reply.drip_ms = kFirstAnswerMs / static_cast<int>(reply.bytes.size()) + 1;
    else
      Sleep(kSecondAnswerDelayMs);  // a service that thinks first
    return reply;
  });
  client_.SetTimeout(kBudgetMs);
  Value result;
  ASSERT_TRUE(Call("{}", &result));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Call("{}", &result)) << anyrpc::ToJson(result);
  // At least 2380 ms shows the server's pause really happened inside the second call.
  EXPECT_GE(ElapsedMs(start), static_cast<long>(kSecondAnswerDelayMs) - 20);
  EXPECT_EQ(1, server_.connections());
}

// The next request goes nowhere on the dropped connection, so the client sends it once more on a
// new one; the server logs just two requests, the second on connection 2.
TEST_F(JsonHttpClientTest, StaleKeptConnectionIsRetriedOnceOnANewConnection) {
  // The service answers the first call and then drops the connection
  // without saying so; the next call's request does not get through on it.
  std::atomic<int> calls{0};
  server_.SetHandler([&](const HttpRequest& r) {
    HttpReply reply = ReplyWithResult(r, "true");
    if (++calls == 1)
      reply.action = HttpReply::Action::kSendAndClose;
    return reply;
  });
  Value result;
  ASSERT_TRUE(Call("{}", &result));
  EXPECT_TRUE(Call("{}", &result));
  EXPECT_EQ(2, server_.connections());
  const auto requests = server_.requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ(2, requests[1].connection);
}

// The request reached the service before the close, so the client does not send it again: no
// second request shows up within 300 ms and one connection is used.
TEST_F(JsonHttpClientTest, NewConnectionDroppedWithoutAnswerIsNotSentTwice) {
  server_.SetHandler([](const HttpRequest&) {
    HttpReply reply;
    reply.action = HttpReply::Action::kClose;
    return reply;
  });
  Value result;
  EXPECT_FALSE(Call("{}", &result));
  ASSERT_TRUE(server_.WaitForRequests(1, 1000));
  EXPECT_FALSE(server_.WaitForRequests(2, 300));
  EXPECT_EQ(1, server_.connections());
  EXPECT_EQ(anyrpc::AnyRpcErrorTransportError, FaultCode(result));
}

// The resend happens at most once: the stale connection takes nothing and the new one takes the
// request a single time before being dropped.
TEST_F(JsonHttpClientTest, SendsAtMostTwiceWhenEveryConnectionDrops) {
  // The first call leaves a kept connection that the service has dropped;
  // from then on every connection is dropped without an answer.
  std::atomic<int> calls{0};
  server_.SetHandler([&](const HttpRequest& r) {
    HttpReply reply = ReplyWithResult(r, "true");
    reply.action = ++calls == 1 ? HttpReply::Action::kSendAndClose
                                : HttpReply::Action::kClose;
    return reply;
  });
  Value result;
  ASSERT_TRUE(Call("{}", &result));
  // Clearing the log leaves only the second call's requests to count.
  server_.ClearRequests();
  EXPECT_FALSE(Call("{}", &result));
  // The stale connection took nothing; the new one took the request once.
  ASSERT_TRUE(server_.WaitForRequests(1, 1000));
  EXPECT_FALSE(server_.WaitForRequests(2, 300));
  EXPECT_EQ(2, server_.connections());
  EXPECT_EQ(anyrpc::AnyRpcErrorTransportError, FaultCode(result));
}

// Each call finds the previous connection closed and opens a new one, so three calls make three
// connections.
TEST_F(JsonHttpClientTest, ConnectionClosedByTheServerIsReopenedByTheNextCall) {
  // The server drops the connection after answering, without saying so.
  server_.SetHandler([](const HttpRequest& r) {
    HttpReply reply = ReplyWithResult(r, "true");
    reply.action = HttpReply::Action::kSendAndClose;
    return reply;
  });
  for (int i = 0; i < 3; ++i) {
    Value result;
    EXPECT_TRUE(Call("{}", &result));
    EXPECT_TRUE(result.IsTrue());
  }
  EXPECT_EQ(3, server_.connections());
}

// A connect that the system never completes: the listener's queue is full
// and nobody accepts, so new handshakes go unanswered.
TEST(JsonHttpClientConnect, ConnectThatNeverCompletesIsGivenUpWithinBudget) {
  // A listener with a backlog of 1 that never accepts: once its queue is full, further handshakes
  // stay pending.
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(INVALID_SOCKET, listener);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address),
                    sizeof(address)));
  ASSERT_EQ(0, listen(listener, 1));
  int size = sizeof(address);
  // The socket was bound to port 0, so getsockname reads the port the system chose.
  ASSERT_EQ(
      0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size));
  // Fill the queue until a connect stays pending.
  std::vector<SOCKET> fillers;
  bool queue_full = false;
  while (!queue_full && fillers.size() < 64) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long non_blocking = 1;
    ioctlsocket(s, FIONBIO, &non_blocking);
    // The non-blocking connect returns at once; its result is not checked here, select below tells
    // whether it completed.
    connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    fillers.push_back(s);
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(s, &writable);
    timeval wait = {0, 200 * 1000};
    // select returns 0 when the socket did not become writable within 200 ms, meaning this connect
    // is still pending and the queue is full.
    queue_full = select(0, nullptr, &writable, nullptr, &wait) == 0;
  }
  ASSERT_TRUE(queue_full);

  JsonHttpClient client("127.0.0.1", ntohs(address.sin_port));
  client.SetTimeout(500);
  auto start = std::chrono::steady_clock::now();
  // Connect gives up after the 500 ms budget: no sooner than 450 ms and well before 3000 ms.
  EXPECT_FALSE(client.Connect());
  EXPECT_GE(ElapsedMs(start), 450);
  EXPECT_LT(ElapsedMs(start), 3000);
  EXPECT_FALSE(client.IsConnected());

  Value params = PayloadParams("{}");
  Value result;
  start = std::chrono::steady_clock::now();
  // A Call on the same client is bounded too, and reports a timeout, not a transport error.
  EXPECT_FALSE(client.Call("ProcessRpcMessage", params, result));
  EXPECT_LT(ElapsedMs(start), 3000);
  ASSERT_TRUE(result.IsMap());
  EXPECT_EQ(anyrpc::AnyRpcErrorTimeout, result["code"].GetInt());

  // The fillers and listener are closed by hand because they are raw sockets.
  for (SOCKET s : fillers)
    closesocket(s);
  closesocket(listener);
}

// Once the server is stopped, a call fails with a transport error and Connect fails. After Start,
// the next call reconnects by itself without an explicit Connect.
TEST_F(JsonHttpClientTest, ServiceDownThenBackIsReachedByTheNextCall) {
  EXPECT_TRUE(client_.Connect());
  Value result;
  ASSERT_TRUE(Call("{}", &result));

  server_.Stop();
  EXPECT_FALSE(Call("{}", &result));
  EXPECT_EQ(anyrpc::AnyRpcErrorTransportError, FaultCode(result));
  EXPECT_FALSE(client_.Connect());

  ASSERT_TRUE(server_.Start());
  EXPECT_TRUE(Call("{}", &result));
  EXPECT_EQ("\"ok\"", anyrpc::ToJson(result));
}

}  // namespace
