// The "pip" mode's environment: the browser process hands the overlay hook
// module its two variables, and only the GPU process loads the module.

#include <windows.h>

#include <tlhelp32.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "win/scoped_handle.h"
#include "tests/support/launcher_double_run.h"
#include "tests/support/process_util.h"

using qelv_test::ExecutableFolder;
using qelv_test::LauncherDoubleOptions;
using qelv_test::LauncherDoubleRun;
using qelv_test::ReadSharedFile;
using qelv_test::WaitFor;

namespace {

// The command line of process |pid|, read from its process parameters;
// empty when it cannot be read.
std::wstring CommandLineOf(DWORD pid) {
  const ScopedHandle owned(
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  if (!owned)
    return std::wstring();
  const HANDLE process = owned.Get();
  std::wstring command_line;
  PROCESS_BASIC_INFORMATION basic = {};
  PEB peb = {};
  RTL_USER_PROCESS_PARAMETERS parameters = {};
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic,
                                sizeof(basic), nullptr) == 0 &&
      ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof(peb),
                        nullptr) &&
      ReadProcessMemory(process, peb.ProcessParameters, &parameters,
                        sizeof(parameters), nullptr)) {
    command_line.resize(parameters.CommandLine.Length / sizeof(wchar_t));
    if (!ReadProcessMemory(process, parameters.CommandLine.Buffer,
                           command_line.data(), parameters.CommandLine.Length,
                           nullptr)) {
      command_line.clear();
    }
  }
  return command_line;
}

// Whether a child of process |parent| runs with "--type=|type|".
bool HasChildOfType(DWORD parent, const std::wstring& type) {
  const ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot)
    return false;
  bool found = false;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more && !found;
       more = Process32NextW(snapshot.Get(), &entry)) {
    found = entry.th32ParentProcessID == parent &&
            CommandLineOf(entry.th32ProcessID).find(L"--type=" + type) !=
                std::wstring::npos;
  }
  return found;
}

// The module double records into the file this variable names; the host and
// its subprocesses inherit it from the test through the launcher double.
class PipEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = qelv_test::TempFilePath(L"pip_record");
    SetEnvironmentVariableW(L"QELV_TEST_PIP_RECORD", record_.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"QELV_TEST_PIP_RECORD", nullptr);
    DeleteFileW(record_.c_str());
    if (!host_dir_.empty()) {
      for (const wchar_t* name : {L"qelvcef.exe", L"qelv_pip64.dll"})
        DeleteFileW((host_dir_ + name).c_str());
      RemoveDirectoryW(host_dir_.c_str());
    }
  }

  // A copy of the host with the module double beside it.
  std::wstring HostWithModule() {
    host_dir_ = qelv_test::TempFilePath(L"pip_host") + L"\\";
    CreateDirectoryW(host_dir_.c_str(), nullptr);
    EXPECT_TRUE(CopyFileW((ExecutableFolder() + L"\\qelvcef.exe").c_str(),
                          (host_dir_ + L"qelvcef.exe").c_str(), FALSE));
    EXPECT_TRUE(CopyFileW(
        (ExecutableFolder() + L"\\pip_module_double\\qelv_pip64.dll").c_str(),
        (host_dir_ + L"qelv_pip64.dll").c_str(), FALSE));
    return host_dir_ + L"qelvcef.exe";
  }

  std::wstring record_;
  std::wstring host_dir_;
};

}  // namespace

TEST_F(PipEnvironmentTest, GpuProcessLoadsTheModuleWithTheParentsId) {
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  options.host_path = HostWithModule();
  options.host_args = {L"--pip"};
  ASSERT_TRUE(run.Start(options));
  ASSERT_TRUE(WaitFor([&] { return !ReadSharedFile(record_).empty(); }, 15000));
  // The renderer has started too by now; nothing reports a load not made:
  // give a wrong one a moment to show.
  Sleep(500);
  const std::string record = ReadSharedFile(record_);
  // Loaded once, in the GPU process, which sees the browser process's parent
  // (the launcher) in QELV_PID.
  EXPECT_EQ(1, std::count(record.begin(), record.end(), '\n')) << record;
  EXPECT_NE(std::string::npos, record.find("--type=gpu-process")) << record;
  EXPECT_NE(std::string::npos,
            record.find("QELV_PID=" + std::to_string(run.double_pid()) + " "))
      << record;
  EXPECT_NE(std::string::npos, record.find("QELV_PIP_GPU=1 ")) << record;
}

TEST_F(PipEnvironmentTest, WithoutPipTheGpuProcessRunsWithoutTheModule) {
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  options.host_path = HostWithModule();
  ASSERT_TRUE(run.Start(options));
  // The GPU process is there, with the module beside it, and does not load
  // it.
  ASSERT_TRUE(WaitFor(
      [&] { return HasChildOfType(run.host_pid(), L"gpu-process"); }, 15000));
  EXPECT_FALSE(WaitFor([&] { return !ReadSharedFile(record_).empty(); }, 2000));
  EXPECT_TRUE(HasChildOfType(run.host_pid(), L"gpu-process"));
  EXPECT_TRUE(run.HostRunning());
}

TEST_F(PipEnvironmentTest, MissingModuleIsLoggedAndTheHostRunsOn) {
  const std::wstring log = qelv_test::TempFilePath(L"pip_log");
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  options.host_args = {L"--pip", L"--log-file=" + log};
  ASSERT_TRUE(run.Start(options));
  EXPECT_TRUE(WaitFor(
      [&] {
        return ReadSharedFile(log).find(":ERROR:app/shared/client_util_win(") !=
               std::string::npos;
      },
      15000))
      << ReadSharedFile(log);
  EXPECT_NE(std::string::npos,
            ReadSharedFile(log).find("] Could not find PiP module"));
  EXPECT_TRUE(run.HostRunning());
  run.Kill();
  DeleteFileW(log.c_str());
}
