/*
 * Checks the launcher double from outside. Each test starts it through LauncherDoubleRun with
 * options that launch the fake host, whose actions come from the test and whose report goes to a
 * fresh temporary file. The test then compares two views of the same exchanges: the host's report
 * lines (what went over the wire) and the double's own recorded lines (RPC calls, events, start
 * line). Scripts passed in the options decide how the double answers, shapes replies, flips its
 * overlay event and exits. The last test shows that an invalid script stops the double before any
 * host starts.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/launcher_double_run.h"
#include "tests/support/pip_objects.h"
#include "tests/support/process_util.h"
#include "tools/launcher_double/time_code.h"

namespace {

using nlohmann::json;
using qelv_test::LauncherDoubleOptions;
using qelv_test::LauncherDoubleRun;

// The upper bound, in ms, for each wait on the double, the host or an event.
constexpr unsigned kWaitMs = 10000;

// The expected codes are fixed values. The cases cover kept leading zeros, a time beyond 32 bits,
// a negative time, two keys and a 60-second step.
TEST(LauncherDoubleTimeCode, MatchesReferenceValues) {
  struct Case {
    int64_t now;
    int32_t step;
    const char* key;
    const char* code;
  } cases[] = {
      {0, 30, "12345678", "267114"},           // message "0"
      {59, 30, "12345678", "295816"},          // message "1"
      {360, 30, "12345678", "002830"},         // leading zeros kept
      {6000000000, 30, "12345678", "188075"},  // message "200000000"
      {-31, 30, "12345678", "429352"},         // message "-1"
      {1700000000, 30, "k7Qp2Zx9", "399906"},
      {1700000029, 30, "k7Qp2Zx9", "969695"},  // next step
      {1700000000, 60, "Jefe", "400509"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(launcher_double::TimeStepCode(c.now, c.step, c.key), c.code)
        << "now " << c.now << " step " << c.step << " key " << c.key;
  }
  // RFC 2202, test case 2.
  std::string hex;
  for (uint8_t byte :
       launcher_double::HmacSha1("what do ya want for nothing?", "Jefe")) {
    char digits[3];
    // "%02x" writes two lowercase digits per byte, so the 20-byte HMAC-SHA1 becomes a 40-character
    // string.
    snprintf(digits, sizeof(digits), "%02x", byte);
    hex += digits;
  }
  EXPECT_EQ(hex, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

// Runs the double with the fake host, which performs |actions| in order and
// reports what it got back.
class LauncherDoubleTest : public ::testing::Test {
 protected:
  // GetTempFileNameW with 0 creates an empty file under a unique name. The host later truncates
  // it, and TearDown deletes it.
  void SetUp() override {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    wchar_t path[MAX_PATH] = {};
    GetTempFileNameW(folder, L"fhr", 0, path);
    report_path_ = path;
  }
  void TearDown() override { DeleteFileW(report_path_.c_str()); }

  // Options that make the double start the fake host with |actions|.
  LauncherDoubleOptions FakeHost(
      const std::vector<std::wstring>& actions,
      const json& script = json::object(),
      const std::vector<std::wstring>& double_args = {}) const {
    LauncherDoubleOptions options;
    options.script = script;
    // The fake host executable is expected in the same folder as the test executable.
    options.host_path =
        qelv_test::ExecutableFolder() + L"\\launcher_double_fake_host.exe";
    options.double_args = double_args;
    // --report comes before the actions, so the host has its report file open before any action
    // reports.
    options.host_args.push_back(L"--report=" + report_path_);
    options.host_args.insert(options.host_args.end(), actions.begin(),
                             actions.end());
    return options;
  }

  // Runs to the double's end and returns the host's report.
  std::vector<json> RunToEnd(LauncherDoubleRun* run,
                             const LauncherDoubleOptions& options) const {
    // EXPECT rather than ASSERT, so a failed start or wait still returns whatever report exists.
    EXPECT_TRUE(run->Start(options));
    EXPECT_TRUE(run->WaitForDoubleExit(kWaitMs));
    return Report();
  }

  std::vector<json> Report() const {
    return qelv_test::ParseJsonLines(qelv_test::ReadSharedFile(report_path_));
  }

  // Keeps report order, so the i-th line of an action matches the i-th such action given.
  static std::vector<json> Actions(const std::vector<json>& report,
                                   const std::string& action) {
    std::vector<json> result;
    for (const json& line : report) {
      if (line.value("action", "") == action)
        result.push_back(line);
    }
    return result;
  }

  std::wstring report_path_;
};

// A script answer can be a plain value, which becomes the result; an object with "result" or
// "error", used as given; or a list, whose entries answer successive calls. Methods without a
// script answer get the default.
TEST_F(LauncherDoubleTest, AnswersAsScriptedOrByDefault) {
  const json script = {
      {"answers",
       {{"get-page-hash", "#h1"},
        {"can-close-app", false},
        {"get-env-vars", {{"result", {{"a", 1}}}}},
        {"get-login-url",
         json::array(
             {"first", {{"error", {{"code", -32000}, {"message", "no"}}}}})}}}};
  struct Row {
    const wchar_t* call;
    const char* method;
    const char* member;  // "result" or "error"
    json value;
    const char* source;
  };
  const std::vector<Row> rows = {
      {L"get-page-hash", "get-page-hash", "result", "#h1", "script"},
      {L"get-login-url", "get-login-url", "result", "first", "script"},
      // The last entry of a list answers every later call.
      {L"get-login-url",
       "get-login-url",
       "error",
       {{"code", -32000}, {"message", "no"}},
       "script"},
      {L"get-login-url",
       "get-login-url",
       "error",
       {{"code", -32000}, {"message", "no"}},
       "script"},
      {L"can-close-app", "can-close-app", "result", false, "script"},
      {L"get-env-vars", "get-env-vars", "result", {{"a", 1}}, "script"},
      {L"should-open-popup", "should-open-popup", "result", true, "default"},
      {L"on-page-changed:event", "on-page-changed", "result", true, "default"},
  };
  std::vector<std::wstring> actions;
  for (const Row& row : rows)
    actions.push_back(std::wstring(L"--call=") + row.call);
  LauncherDoubleRun run;
  const std::vector<json> calls =
      Actions(RunToEnd(&run, FakeHost(actions, script)), "call");
  const std::vector<json> lines = run.RpcCalls();
  // There must be exactly one host report line and one double record per call.
  ASSERT_EQ(calls.size(), rows.size());
  ASSERT_EQ(lines.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].call);
    EXPECT_EQ(calls[i]["status_line"], "HTTP/1.1 200 OK");
    // Kept alive: every call on the first connection.
    EXPECT_EQ(calls[i]["conn"], 1);
    const json reply = json::parse(calls[i]["body"].get<std::string>());
    EXPECT_EQ(reply["jsonrpc"], "2.0");
    EXPECT_EQ(reply["id"], calls[i]["id"]);
    EXPECT_EQ(reply[rows[i].member], rows[i].value);
    // Three members: jsonrpc, id, and exactly one of result or error.
    EXPECT_EQ(reply.size(), 3u);

    EXPECT_EQ(lines[i]["method"], rows[i].method);
    EXPECT_EQ(lines[i]["id"], calls[i]["id"]);
    EXPECT_EQ(lines[i]["rpc_method"], "ProcessRpcMessage");
    // The fake host's default "good" stamp names its own pid, and the double must record that pid.
    EXPECT_EQ(lines[i]["payload"]["pid"], run.host_pid());
    EXPECT_EQ(lines[i]["stamp"]["result"], "ok");
    EXPECT_EQ(lines[i]["answer"]["source"], rows[i].source);
  }
  // The request as received: line, headers in order, raw body.
  const json& request = lines[0]["request"];
  EXPECT_EQ(request["line"], "POST /RPC2 HTTP/1.1");
  // AnyRPC's builder sends five headers, starting with User-Agent and ending with Content-length,
  // whose value must equal the raw body's size in bytes.
  ASSERT_EQ(request["headers"].size(), 5u);
  EXPECT_EQ(request["headers"][0][0], "User-Agent");
  EXPECT_EQ(
      request["headers"][4],
      json::array({"Content-length",
                   std::to_string(request["body"].get<std::string>().size())}));
  // payload_text is the payload string as the double received it, and it must equal the one inside
  // the raw body.
  EXPECT_EQ(
      json::parse(request["body"].get<std::string>())["params"]["payload"],
      lines[0]["payload_text"]);
}

// Each --stamp comes before its call, so call i carries row i's mode and the double's verdict is
// checked against row i.
TEST_F(LauncherDoubleTest, ChecksTheStampDuringTheCall) {
  struct Row {
    const wchar_t* stamp;
    const char* result;
  };
  const std::vector<Row> rows = {
      {L"good", "ok"},
      {L"wrong-digits", "digits_differ"},
      {L"wrong-pid", "wrong_pid"},
      {L"none", "no_pid"},
      {L"bad-offset", "read_failed"},
  };
  std::vector<std::wstring> actions;
  for (const Row& row : rows) {
    actions.push_back(std::wstring(L"--stamp=") + row.stamp);
    actions.push_back(L"--call=get-env-vars");
  }
  LauncherDoubleRun run;
  RunToEnd(&run, FakeHost(actions));
  const std::vector<json> lines = run.RpcCalls("get-env-vars");
  ASSERT_EQ(lines.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].stamp);
    EXPECT_EQ(lines[i]["stamp"]["result"], rows[i].result);
  }
  const json& differ = lines[1]["stamp"];
  // The digits read are six characters, and with wrong-digits they differ from the expected code.
  EXPECT_EQ(differ["read"].get<std::string>().size(), 6u);
  EXPECT_NE(differ["read"], differ["expected"]);
  // With wrong-pid, the pid named in the stamp is the double's own, not the host's.
  EXPECT_EQ(lines[2]["stamp"]["pid"], run.double_pid());
  EXPECT_EQ(lines[2]["stamp"]["host_pid"], run.host_pid());
}

// Each script answer changes one thing on the wire: delay, drop, close, raw bytes, status and id,
// or HTTP version and body.
TEST_F(LauncherDoubleTest, ShapesTheAnswerOnTheWire) {
  const json script = {
      {"answers",
       {{"slow", {{"result", "late"}, {"delay_ms", 300}}},
        {"dropped", {{"drop", true}}},
        {"closing", {{"result", 1}, {"close", true}}},
        {"raw",
         // The call's id, 4, replaces "{id}": 28 bytes of body.
         {{"raw",
           "HTTP/1.1 200 OK\r\nContent-Length: 28\r\n\r\n"
           "{\"jsonrpc\":\"2.0\",\"id\":{id}}    "}}},
        {"missing", {{"status", 404}, {"id", 999}}},
        {"old", {{"http_version", "HTTP/1.0"}, {"body", "not json"}}}}}};
  LauncherDoubleRun run;
  const std::vector<json> calls = Actions(
      RunToEnd(&run,
               FakeHost({L"--call=slow", L"--call=dropped", L"--call=closing",
                         L"--call=raw", L"--call=missing", L"--call=old"},
                        script)),
      "call");
  ASSERT_EQ(calls.size(), 6u);

  // delay_ms 300 must show as at least 300 ms between the send and the answer.
  EXPECT_GE(calls[0]["ms"].get<int>(), 300);
  EXPECT_EQ(json::parse(calls[0]["body"].get<std::string>())["result"], "late");

  // drop closes without sending anything, so no status line arrives and "partial" is empty.
  EXPECT_TRUE(calls[1]["closed_by_peer"].get<bool>());
  EXPECT_EQ(calls[1]["partial"], "");
  EXPECT_FALSE(calls[1].contains("status_line"));

  // 2 because the dropped call closed the first connection, so this call had to reconnect.
  EXPECT_EQ(calls[2]["conn"], 2);
  EXPECT_NE(std::find(calls[2]["headers"].begin(), calls[2]["headers"].end(),
                      "Connection: close"),
            calls[2]["headers"].end());
  EXPECT_TRUE(calls[2]["closed_by_peer"].get<bool>());

  // 3 because "close": true ended the second connection after its answer.
  EXPECT_EQ(calls[3]["conn"], 3);
  EXPECT_EQ(calls[3]["body"],
            "{\"jsonrpc\":\"2.0\",\"id\":" + calls[3]["id"].dump() + "}    ");

  // "status" changes only the status line, and "id" replaces the call's own id in the body.
  EXPECT_EQ(calls[4]["status_line"], "HTTP/1.1 404 Not Found");
  EXPECT_EQ(json::parse(calls[4]["body"].get<std::string>())["id"], 999);

  EXPECT_EQ(calls[5]["status_line"], "HTTP/1.0 200 OK");
  // A string body is sent as is, not JSON-encoded.
  EXPECT_EQ(calls[5]["body"], "not json");
}

// Runs once per window class: the default one, and the one the double registers with --irt-window.
TEST_F(LauncherDoubleTest, RecordsLauncherWindowMessages) {
  struct Row {
    std::vector<std::wstring> double_args;
    const wchar_t* target_class;
  };
  const std::vector<Row> rows = {
      {{}, L"qelvwndclass"},
      {{L"--irt-window"}, L"qelvwndclass_irt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.target_class);
    LauncherDoubleRun run;
    const std::wstring at = std::wstring(L"@") + row.target_class;
    const std::vector<json> messages = Actions(
        RunToEnd(
            &run,
            FakeHost({L"--message=0x8000:2:0" + at, L"--message=0x800A" + at,
                      L"--message=0x8123:7:-5" + at, L"--message=0x0400" + at,
                      L"--message=0xC123" + at},
                     json::object(), row.double_args)),
        "message");
    ASSERT_EQ(messages.size(), 5u);
    // Only the first message checks that the window was found; the others target the same class.
    EXPECT_TRUE(messages[0]["found"].get<bool>());
    const std::vector<json> lines = run.Events("window_message");
    // Every private message is recorded; registered ones (0xC000 up) are
    // the system's.
    ASSERT_EQ(lines.size(), 4u);
    // Known private messages get a name, such as 0x8000 and 0x800A here; 0x0400 gets "other".
    // 0x8123 is recorded with its parameters, and a negative lparam must come through as -5.
    EXPECT_EQ(lines[0]["msg"], 0x8000);
    EXPECT_EQ(lines[0]["name"], "start_failed");
    EXPECT_EQ(lines[0]["wparam"], 2);
    EXPECT_EQ(lines[0]["lparam"], 0);
    EXPECT_EQ(lines[1]["msg"], 0x800A);
    EXPECT_EQ(lines[1]["name"], "main_window_destroyed");
    EXPECT_EQ(lines[2]["msg"], 0x8123);
    EXPECT_EQ(lines[2]["wparam"], 7);
    EXPECT_EQ(lines[2]["lparam"], -5);
    EXPECT_EQ(lines[3]["msg"], 0x0400);
    EXPECT_EQ(lines[3]["name"], "other");
    // The start line reports the class the double registered, and the host found its window
    // through that class.
    EXPECT_EQ(run.start_line()["window_class"],
              row.target_class == std::wstring(L"qelvwndclass")
                  ? "qelvwndclass"
                  : "qelvwndclass_irt");
  }
}

// Starts the double with --pip-hook=set and then reset, and checks the named event and the start
// line. The event name ends with the double's pid.
TEST_F(LauncherDoubleTest, MakesTheOverlayHooksEventBeforeTheHostStarts) {
  // Made in the state the option asks for; a script step turns it over when
  // the host's message comes.
  const json script = {
      {"pip_hook", {{"after_method", "get-env-vars"}, {"do", "reset"}}}};
  for (const wchar_t* state : {L"set", L"reset"}) {
    SCOPED_TRACE(testing::Message() << state);
    // The script goes only with "set", so these first runs see the event only in its starting
    // state.
    const bool signalled = state == std::wstring(L"set");
    LauncherDoubleRun run;
    ASSERT_TRUE(run.Start(FakeHost({L"--wait-launcher"},
                                   signalled ? script : json::object(),
                                   {std::wstring(L"--pip-hook=") + state})));
    const std::wstring name =
        L"Local\\qelv_pip_hook_active" + std::to_wstring(run.double_pid());
    EXPECT_EQ(run.start_line()["pip_hook"]["name"],
              "Local\\qelv_pip_hook_active" + std::to_string(run.double_pid()));
    EXPECT_EQ(run.start_line()["pip_hook"]["signalled"], signalled);
    EXPECT_EQ(qelv_test::ReadEventState(name), signalled);
    // Kill is needed because the host waits on the launcher for up to 20 s.
    run.Kill();
  }
  // The get-env-vars call triggers the script's reset step, which clears the event and records a
  // pip_hook line with the reason.
  LauncherDoubleRun run;
  ASSERT_TRUE(
      run.Start(FakeHost({L"--call=get-env-vars:request", L"--wait-launcher"},
                         script, {L"--pip-hook=set"})));
  const std::wstring name =
      L"Local\\qelv_pip_hook_active" + std::to_wstring(run.double_pid());
  ASSERT_TRUE(run.WaitForEvent("pip_hook", kWaitMs));
  EXPECT_EQ(qelv_test::ReadEventState(name), false);
  const json line = run.Events("pip_hook")[0];
  EXPECT_EQ(line["signalled"], false);
  EXPECT_EQ(line["reason"], "after_method:get-env-vars");
  run.Kill();

  // Without --pip-hook no event is made, and the start line's pip_hook is null.
  LauncherDoubleRun without;
  ASSERT_TRUE(without.Start(FakeHost({L"--wait-launcher"})));
  EXPECT_TRUE(without.start_line()["pip_hook"].is_null());
  without.Kill();
}

// The host exits with 3. The double then ends with 0, records host_exit with code 3, and writes
// exit as its last line.
TEST_F(LauncherDoubleTest, EndsWhenTheHostEnds) {
  LauncherDoubleRun run;
  RunToEnd(&run, FakeHost({L"--exit=3"}));
  EXPECT_EQ(run.WaitForDoubleExit(0), 0u);
  const std::vector<json> host_exit = run.Events("host_exit");
  ASSERT_EQ(host_exit.size(), 1u);
  EXPECT_EQ(host_exit[0]["exit_code"], 3);
  const std::vector<json> exit = run.Events("exit");
  ASSERT_EQ(exit.size(), 1u);
  EXPECT_EQ(exit[0]["reason"], "host_exit");
  EXPECT_EQ(run.Lines().back(), exit[0]);
}

// The double exits with 5 at least 200 ms after set-window-handle. The fake host, waiting on the
// launcher, sees it go and ends with 7.
TEST_F(LauncherDoubleTest, VanishesAfterAScriptedMethodWhileTheHostRuns) {
  const json script = {{"exit",
                        {{"after_method", "set-window-handle"},
                         {"delay_ms", 200},
                         {"exit_code", 5}}}};
  LauncherDoubleRun run;
  ASSERT_TRUE(run.Start(
      FakeHost({L"--call=set-window-handle:event:{\"window_handle\":4660,"
                L"\"window_id\":1}",
                L"--wait-launcher", L"--exit=7"},
               script)));
  // The params' window_handle 4660 equals 0x1234, the handle the double must store.
  EXPECT_EQ(run.WaitForMainWindowHandle(kWaitMs),
            reinterpret_cast<HWND>(0x1234));
  EXPECT_EQ(run.WaitForDoubleExit(kWaitMs), 5u);
  // The host saw its launcher go and ended by itself.
  EXPECT_EQ(run.WaitForHostExit(kWaitMs), 7u);
  const std::vector<json> report = Report();
  ASSERT_EQ(Actions(report, "wait_launcher").size(), 1u);
  EXPECT_TRUE(Actions(report, "wait_launcher")[0]["ended"].get<bool>());

  const std::vector<json> exit = run.Events("exit");
  ASSERT_EQ(exit.size(), 1u);
  EXPECT_EQ(exit[0]["reason"], "after_method:set-window-handle");
  EXPECT_TRUE(exit[0]["host_running"].get<bool>());
  EXPECT_GE(exit[0]["t_ms"].get<int>() -
                run.RpcCalls("set-window-handle").at(0)["t_ms"].get<int>(),
            200);
  // No host_exit is recorded because the double ended while the host was still running.
  EXPECT_TRUE(run.Events("host_exit").empty());
}

// The exit can also be triggered after 200 ms or by a window message. The reason gives the message
// in decimal, so 0x800A appears as 32778. Both runs expect exit code 0.
TEST_F(LauncherDoubleTest, VanishesAfterATimeOrAWindowMessage) {
  struct Row {
    json exit;
    std::vector<std::wstring> actions;
    const char* reason;
  };
  const std::vector<Row> rows = {
      {{{"after_ms", 200}}, {L"--wait-launcher"}, "after_ms"},
      {{{"after_window_message", "0x800A"}},
       {L"--message=0x800A", L"--wait-launcher"},
       "after_window_message:32778"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reason);
    LauncherDoubleRun run;
    ASSERT_TRUE(run.Start(FakeHost(row.actions, {{"exit", row.exit}})));
    EXPECT_EQ(run.WaitForDoubleExit(kWaitMs), 0u);
    EXPECT_EQ(run.WaitForHostExit(kWaitMs), 0u);
    const std::vector<json> exit = run.Events("exit");
    ASSERT_EQ(exit.size(), 1u);
    EXPECT_EQ(exit[0]["reason"], row.reason);
    EXPECT_TRUE(exit[0]["host_running"].get<bool>());
  }
}

TEST_F(LauncherDoubleTest, StartsTheHostWithTheLauncherSwitches) {
  struct Row {
    std::vector<std::wstring> double_args;
    std::vector<std::string> expected;  // "$pid", "$rpc", "$web" filled in
  };
  // In the second row, the --host-* switches override what the host gets: "none" leaves out
  // --launcher-pid, "abc" goes through unchecked as the web port, and without --start-page no
  // --start-url is passed.
  const std::vector<Row> rows = {
      {{L"--socket-port=4242", L"--start-page=main.html"},
       {"--launcher-pid=$pid", "--launcher-ipc=$rpc", "--socket-port=4242",
        "--web-port=$web", "--start-url=http://127.0.0.1:$web/main.html"}},
      {{L"--host-launcher-pid=none", L"--host-web-port=abc",
        L"--host-socket-port=0"},
       {"--launcher-ipc=$rpc", "--socket-port=0", "--web-port=abc"}},
  };
  for (const Row& row : rows) {
    LauncherDoubleRun run;
    // "a b" checks that an argument containing a space reaches the host as one argument.
    RunToEnd(&run,
             FakeHost({L"--irt", L"a b"}, json::object(), row.double_args));
    json expected = json::array();
    for (std::string arg : row.expected) {
      for (const auto& [name, value] :
           {std::pair<std::string, std::string>{
                "$pid", std::to_string(run.double_pid())},
            {"$rpc", std::to_string(run.rpc_port())},
            {"$web", std::to_string(run.web_port())}}) {
        // Every placeholder occurrence is replaced; find starts again from the beginning after
        // each replacement.
        for (size_t at = arg.find(name); at != std::string::npos;
             at = arg.find(name))
          arg.replace(at, name.size(), value);
      }
      expected.push_back(arg);
    }
    // The path is narrowed byte by byte, as the fake host narrows it. Host arguments follow the
    // launcher's switches in the order FakeHost gave them.
    expected.push_back("--report=" +
                       std::string(report_path_.begin(), report_path_.end()));
    expected.push_back("--irt");
    expected.push_back("a b");
    const std::vector<json> start = Actions(Report(), "start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0]["args"], expected);
    EXPECT_EQ(start[0]["pid"], run.host_pid());
  }
}

TEST_F(LauncherDoubleTest, ServesStaticFiles) {
  const std::wstring root = report_path_ + L".web";
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW((root + L"\\sub").c_str(), nullptr);
  qelv_test::WriteWholeFile(root + L"\\index.html", "<p>index</p>");
  qelv_test::WriteWholeFile(root + L"\\sub\\app.js", "var x = 1;");

  struct Row {
    const wchar_t* path;
    const char* status_line;
    const char* body;
  };
  // A query and a fragment are ignored and percent escapes are decoded. A missing file gives 404,
  // and any ".." segment, even when encoded, gives 400.
  const std::vector<Row> rows = {
      {L"/", "HTTP/1.1 200 OK", "<p>index</p>"},
      {L"/sub/app.js?v=1#top", "HTTP/1.1 200 OK", "var x = 1;"},
      {L"/sub/%61pp.js", "HTTP/1.1 200 OK", "var x = 1;"},
      {L"/missing.html", "HTTP/1.1 404 Not Found", "404\n"},
      {L"/sub/../index.html", "HTTP/1.1 400 Bad Request", "400\n"},
      {L"/%2e%2e/secret", "HTTP/1.1 400 Bad Request", "400\n"},
  };
  std::vector<std::wstring> actions;
  for (const Row& row : rows)
    actions.push_back(std::wstring(L"--get=") + row.path);
  LauncherDoubleRun run;
  const std::vector<json> gets = Actions(
      RunToEnd(&run,
               FakeHost(actions, json::object(), {L"--web-root=" + root})),
      "get");
  ASSERT_EQ(gets.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].path);
    EXPECT_EQ(gets[i]["status_line"], rows[i].status_line);
    EXPECT_EQ(gets[i]["body"], rows[i].body);
    // Every request, error answers included, stays on the first kept-alive connection.
    EXPECT_EQ(gets[i]["conn"], 1);
  }
  // The double records one web event per request.
  EXPECT_EQ(run.Events("web").size(), rows.size());
  // Files are deleted before their folders because RemoveDirectoryW removes only empty
  // directories.
  DeleteFileW((root + L"\\sub\\app.js").c_str());
  DeleteFileW((root + L"\\index.html").c_str());
  RemoveDirectoryW((root + L"\\sub").c_str());
  RemoveDirectoryW(root.c_str());
}

// For each invalid script, Start fails, the double exits with 65 before any host starts, and
// stderr names the offending member.
TEST_F(LauncherDoubleTest, RefusesABadScript) {
  LauncherDoubleOptions options;
  options.script = {{"answers", {{"x", {{"delay", 5}}}}}};
  LauncherDoubleRun run;
  EXPECT_FALSE(run.Start(options));
  EXPECT_EQ(run.WaitForDoubleExit(kWaitMs), 65u);
  EXPECT_NE(run.DoubleStderr().find("unknown answer member \"delay\""),
            std::string::npos);

  // A command's "message" must be a number, not a string.
  options.script = {{"commands", {{{"after_method", "x"}, {"message", "y"}}}}};
  LauncherDoubleRun commands;
  EXPECT_FALSE(commands.Start(options));
  EXPECT_EQ(commands.WaitForDoubleExit(kWaitMs), 65u);
  EXPECT_NE(commands.DoubleStderr().find("\"message\" (a number)"),
            std::string::npos);

  // Read only when the command is sent, a "post" of another type used to
  // end the double there.
  options.script = {
      {"commands",
       {{{"after_method", "x"}, {"message", 0x8004}, {"post", 1}}}}};
  LauncherDoubleRun post;
  EXPECT_FALSE(post.Start(options));
  EXPECT_EQ(post.WaitForDoubleExit(kWaitMs), 65u);
  EXPECT_NE(post.DoubleStderr().find("\"post\" must be true or false"),
            std::string::npos);
}

}  // namespace
