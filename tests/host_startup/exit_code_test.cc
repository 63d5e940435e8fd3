// The executable's exit codes and the start-failure message, through the
// real qelvcef.exe.

#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>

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
  // once with its CEF result.
  for (const wchar_t* type : {L"utility", L"gpu-process", L"renderer"}) {
    HostRun run =
        RunHost(std::wstring(L"--type=") + type + L" --launcher-pid=abc");
    EXPECT_GE(run.exit_code, 0) << type;
    EXPECT_EQ(std::string::npos, run.stderr_text.find("Not enough params"));
  }
  // An empty type is no role CEF runs: the process ends instead of starting
  // a browser process that read no switches.
  EXPECT_EQ(1, RunHost(L"--type= --launcher-pid=abc").exit_code);
  EXPECT_TRUE(launcher.messages().empty());
}
