// The executable's exit codes and the start-failure message, through the
// real qelvcef.exe.

#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/launcher_double_run.h"
#include "tests/support/launcher_window.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/process_util.h"

using qelv_test::ChildProcess;
using qelv_test::ExecutableFolder;
using qelv_test::FakeLauncherWindow;

namespace {

constexpr UINT kStartFailed = 0x8000;

struct HostRun {
  int exit_code;
  std::string stderr_text;
};

HostRun RunHost(const std::wstring& args) {
  const std::wstring err = qelv_test::TempFilePath(L"host_stderr");
  ChildProcess host;
  EXPECT_TRUE(host.Start(
      L"\"" + ExecutableFolder() + L"\\qelvcef.exe" + L"\" " + args, err));
  HostRun run{host.Wait(30000), ""};
  run.stderr_text = qelv_test::ReadSharedFile(err);
  DeleteFileW(err.c_str());
  return run;
}

std::wstring Pid() {
  return std::to_wstring(GetCurrentProcessId());
}

}  // namespace

TEST(HostExitCodeTest, MissingLauncherValuesExitWithOneAndNoMessage) {
  FakeLauncherWindow launcher(L"qelvwndclass");
  const std::wstring cases[] = {
      L"",
      L"--launcher-pid=0 --launcher-ipc=1 --socket-port=1 --web-port=1",
      L"--launcher-pid=-4 --launcher-ipc=1 --socket-port=1 --web-port=1",
      // The launcher values are checked before the start URL is looked at.
      L"--launcher-pid=1 --launcher-ipc=1 --socket-port=1 "
      L"--start-url=http://127.0.0.1/",
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(std::string(args.begin(), args.end()));
    HostRun run = RunHost(args);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos, run.stderr_text.find("Not enough params"));
  }
  EXPECT_TRUE(launcher.messages().empty());
}

TEST(HostExitCodeTest, BadIntegerSwitchExitsWithTwoAndTellsTheLauncher) {
  FakeLauncherWindow launcher(L"qelvwndclass");
  FakeLauncherWindow irt_launcher(L"qelvwndclass_irt");
  const std::wstring tail = L" --launcher-ipc=1 --socket-port=1 --web-port=1";
  EXPECT_EQ(2, RunHost(L"--launcher-pid=abc" + tail).exit_code);
  EXPECT_EQ(2, RunHost(L"--launcher-pid=2147483648" + tail).exit_code);
  auto messages = launcher.messages();
  ASSERT_EQ(2u, messages.size());
  for (const auto& m : messages) {
    EXPECT_EQ(kStartFailed, m.msg);
    EXPECT_EQ(2u, m.wparam);
    EXPECT_EQ(0, m.lparam);
  }
  EXPECT_TRUE(irt_launcher.messages().empty());

  // "--irt" anywhere in the raw text, even as the start of a longer word,
  // selects the other class.
  EXPECT_EQ(2, RunHost(L"--irtx --launcher-pid=" + Pid() +
                       L" --launcher-ipc=1 --socket-port=1 --web-port=1 "
                       L"--left=")
                   .exit_code);
  ASSERT_EQ(1u, irt_launcher.messages().size());
  EXPECT_EQ(2u, irt_launcher.messages()[0].wparam);
  EXPECT_EQ(2u, launcher.messages().size());
}

TEST(HostExitCodeTest, ServiceDownAtStartExitsWithTwo) {
  FakeLauncherWindow launcher(L"qelvwndclass");
  HostRun run = RunHost(L"--launcher-pid=" + Pid() + L" --launcher-ipc=" +
                        std::to_wstring(qelv_test::FreeLoopbackPort()) +
                        L" --socket-port=1 --web-port=1");
  EXPECT_EQ(2, run.exit_code);
  // The failed first connection is logged (before CEF starts, to the
  // standard error stream), named by its unit.
  EXPECT_NE(std::string::npos,
            run.stderr_text.find(":ERROR:app/qelvcef/client_minimal("))
      << run.stderr_text;
  EXPECT_NE(std::string::npos,
            run.stderr_text.find("Could not initialize RPC client"));
  auto messages = launcher.messages();
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(kStartFailed, messages[0].msg);
  EXPECT_EQ(2u, messages[0].wparam);
}

TEST(HostExitCodeTest, StartFailureWithoutLauncherWindowStillExits) {
  EXPECT_EQ(2, RunHost(L"--launcher-pid=x --launcher-ipc=1 --socket-port=1 "
                       L"--web-port=1")
                   .exit_code);
}

TEST(HostExitCodeTest, SubprocessRoleIgnoresLauncherSwitches) {
  FakeLauncherWindow launcher(L"qelvwndclass");
  // Started by hand, with no browser process to serve, a subprocess ends at
  // once with its CEF result: 1, "not started by a browser process".
  for (const wchar_t* type : {L"utility", L"gpu-process", L"renderer"}) {
    HostRun run =
        RunHost(std::wstring(L"--type=") + type + L" --launcher-pid=abc");
    EXPECT_EQ(1, run.exit_code) << type;
    EXPECT_EQ(std::string::npos, run.stderr_text.find("Not enough params"));
  }
  // An empty type is no role CEF runs: the process ends instead of starting
  // a browser process that read no switches.
  EXPECT_EQ(1, RunHost(L"--type= --launcher-pid=abc").exit_code);
  // The host's own link hand-over, without a link: nothing to open.
  EXPECT_EQ(1, RunHost(L"--type=external-url --launcher-pid=abc").exit_code);
  EXPECT_TRUE(launcher.messages().empty());
}

// Start failures after the switches were read, the launcher service
// reached and the page hash returned: a runtime error, exit code 1, told to
// the launcher's window with wParam 1, and logged.
TEST(HostExitCodeTest, RuntimeFailuresAfterTheSwitchesExitWithOne) {
  qelv_test::LoopbackHttpServer service;
  ASSERT_TRUE(service.listening());
  service.SetHandler([](const qelv_test::HttpRequest& r) {
    return qelv_test::ReplyWithResult(r, "\"#hash\"");
  });
  FakeLauncherWindow launcher(L"qelvwndclass");
  const std::wstring launcher_values =
      L"--launcher-pid=" + Pid() + L" --launcher-ipc=" +
      std::to_wstring(service.port()) + L" --socket-port=1 --web-port=1 ";
  const struct {
    std::wstring args;
    const char* log;
  } cases[] = {
      // The control window's class name, "msg_wnd" and the "drm" value,
      // would be longer than the system registers: 256 characters, and 307
      // (which corrupted the heap under Wine).
      {L"--drm=" + std::wstring(249, L'd'), "Could not create window"},
      {L"--drm=" + std::wstring(300, L'd'), "Could not create window"},
      {L"--cef-test-initialize-fails", "Could not initialize CEF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    const size_t before = launcher.messages().size();
    HostRun run = RunHost(launcher_values + c.args);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos,
              run.stderr_text.find(":ERROR:app/shared/client_util_win("))
        << run.stderr_text;
    EXPECT_NE(std::string::npos, run.stderr_text.find(c.log))
        << run.stderr_text;
    auto messages = launcher.messages();
    ASSERT_EQ(before + 1, messages.size());
    EXPECT_EQ(kStartFailed, messages.back().msg);
    EXPECT_EQ(1u, messages.back().wparam);
    EXPECT_EQ(0, messages.back().lparam);
  }
}

// A launcher window that does not answer holds the host's start-failure
// message for a bounded time only.
TEST(HostExitCodeTest, HungLauncherWindowDoesNotHoldTheExit) {
  qelv_test::LauncherDoubleRun run;
  qelv_test::LauncherDoubleOptions options;
  // The slow reply is the behaviour under test.
  options.script = {{"window", {{"reply_delay_ms", 8000}}}};
  options.double_args = {L"--host-launcher-pid=abc"};
  const ULONGLONG start = GetTickCount64();
  ASSERT_TRUE(run.Start(options));
  auto code = run.WaitForHostExit(6000);
  ASSERT_TRUE(code);
  EXPECT_EQ(2u, *code);
  EXPECT_LT(GetTickCount64() - start, 6000u);
  EXPECT_TRUE(run.WaitForEvent("window_message", 1000));
}

// An answer the host cannot use ends start-up as any failed page-hash
// request does, whatever its shape: here a result whose member names repeat
// and differ from others only after a zero byte.
TEST(HostExitCodeTest, PageHashAnswerWithRepeatedZeroByteNamesExitsWithTwo) {
  qelv_test::LauncherDoubleRun run;
  qelv_test::LauncherDoubleOptions options;
  options.script = {
      {"answers",
       {{"get-page-hash",
         {{"body",
           "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"a\\u0000\":1,"
           "\"a\\u0000\":2,\"a\\u0000b\":3}}"}}}}}};
  ASSERT_TRUE(run.Start(options));
  auto code = run.WaitForHostExit(15000);
  ASSERT_TRUE(code);
  EXPECT_EQ(2u, *code);
  auto message = run.WaitForEvent("window_message", 5000);
  ASSERT_TRUE(message);
  EXPECT_EQ(kStartFailed, (*message)["msg"]);
  EXPECT_EQ(2, (*message)["wparam"]);
}
