/*
 * Lets the test executable act as its own child processes and gives the tests their shared tools.
 * RunHelperMode reads the global command line: a process with a "type" switch appends its type, an
 * inherited environment mark and its command line to the echo file, then returns -1 so main passes
 * it on to CefExecuteProcess; two other switches run a browser that exits without CefShutdown, or
 * a process that quits the message loop at a chosen moment. The rest makes temporary directories,
 * reads and polls files, starts this executable, waits for exits, and runs a watchdog that quits
 * the UI loop after a timeout.
 */
#include "tests/cef_startup/startup_test_util.h"
#include "app/shared/executable_path.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "cef_testing/function_task.h"
#include "cef_testing/startup_controls.h"
#include "include/cef_command_line.h"

namespace startup_test {

const char kBrowserThenExit[] = "browser-then-exit";
const char kPidFile[] = "pid-file";
const char kReleaseEvent[] = "release-event";
const char kSubprocessesUnstarted[] = "subprocesses-unstarted";
const char kQuitOutsideTheLoop[] = "quit-outside-the-loop";
const char kReportBrowserRole[] = "report-browser-role";
const wchar_t kEchoFileVariable[] = L"CEF_STARTUP_TEST_ECHO";
const wchar_t kMarkVariable[] = L"CEF_STARTUP_TEST_MARK";

namespace {

// Returns empty when the variable is unset or does not fit: for a value of 4096 characters or
// more, the API returns the size it needs, so n >= 4096 is dropped rather than truncated.
std::wstring GetEnv(const wchar_t* name) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

// Append-only and OPEN_ALWAYS, so each call adds to the end and creates the file if it is missing;
// the sharing flags let several processes add lines while the test reads. An open failure writes
// nothing.
void AppendLine(const std::wstring& path, const std::string& line) {
  ScopedHandle h(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h)
    return;
  DWORD written = 0;
  WriteFile(h.Get(), line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
}

// Returns 3 if CefInitialize fails; otherwise it never returns, since it ends through ExitProcess.
int RunBrowserThenExit(CefRefPtr<CefCommandLine> command_line) {
  // Set before CefInitialize, which is what starts the launches.
  cef_testing::LeaveSubprocessesUnstarted(
      command_line->HasSwitch(kSubprocessesUnstarted));
  CefSettings settings;
  if (!CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, nullptr,
                     nullptr)) {
    return 3;
  }
  std::string pids;
  for (const auto& launched : cef_testing::GetLaunchedSubprocesses())
    pids += std::to_string(launched.process_id) + " ";
  // Each pid is followed by a space and the list ends in a newline, e.g. "412 418 \n"; the test
  // waits for the '\n', then splits on the spaces.
  AppendLine(command_line->GetSwitchValue(kPidFile).ToWString(), pids + "\n");
  HANDLE release = OpenEventW(
      SYNCHRONIZE, FALSE,
      command_line->GetSwitchValue(kReleaseEvent).ToWString().c_str());
  // If the event cannot be opened, the process ends at once; otherwise it waits at most 30
  // seconds.
  if (release)
    WaitForSingleObject(release, 30000);
  // Ends without CefShutdown, as a crash would.
  ExitProcess(0);
}

// Quits the loop from its destructor, which runs inside CefShutdown when
// CefShutdown drops the last reference.
class QuitOnReleaseApp : public CefApp {
 public:
  QuitOnReleaseApp() = default;
  ~QuitOnReleaseApp() override { CefQuitMessageLoop(); }
  QuitOnReleaseApp(const QuitOnReleaseApp&) = delete;
  QuitOnReleaseApp& operator=(const QuitOnReleaseApp&) = delete;

 private:
  IMPLEMENT_REFCOUNTING(QuitOnReleaseApp);
};

// Returns 4 if stderr cannot be redirected to the log, 5 if CefInitialize fails, and 0 otherwise;
// a quit at a disallowed moment is expected to end the process with a fatal log line first.
int RunQuitOutsideTheLoop(CefRefPtr<CefCommandLine> command_line) {
  const std::string when =
      command_line->GetSwitchValue(kQuitOutsideTheLoop).ToString();
  const std::wstring log = command_line->GetSwitchValue("log-file").ToWString();
  // Before CefInitialize, CEF's lines go to the standard error stream.
  if (!_wfreopen(log.c_str(), L"a", stderr))
    return 4;
  if (when == "before-initialize") {
    CefQuitMessageLoop();
    return 0;
  }
  CefSettings settings;
  CefRefPtr<CefApp> app;
  if (when == "during-shutdown")
    app = new QuitOnReleaseApp;
  if (!CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings,
                     app.get(), nullptr)) {
    return 5;
  }
  // Drops the local reference so that CEF holds the last one and the destructor's quit falls
  // inside CefShutdown.
  app = nullptr;
  // What the start-up queued runs before CefShutdown, as in an
  // application's loop.
  CefDoMessageLoopWork();
  // A process that ends while it starts one of its subprocesses can leave
  // that one behind under Wine: let the launches finish first.
  cef_testing::GetLaunchedSubprocesses();
  if (when == "other-thread")
    std::thread([] { CefQuitMessageLoop(); }).join();
  // The one allowed case: a quit from a UI task while CefRunMessageLoop runs, so the process exits
  // with 0.
  if (when == "in-the-loop") {
    CefPostTask(TID_UI,
                new cef_testing::FunctionTask([] { CefQuitMessageLoop(); }));
    CefRunMessageLoop();
  }
  CefShutdown();
  if (when == "after-shutdown")
    CefQuitMessageLoop();
  return 0;
}

}  // namespace

int RunHelperMode() {
  CefRefPtr<CefCommandLine> command_line =
      CefCommandLine::GetGlobalCommandLine();
  // A tab-separated line such as "gpu-process\tmark\t<command line>"; the test finds the GPU
  // process's line by its "gpu-process\t" prefix.
  if (command_line->HasSwitch("type")) {
    const std::wstring echo = GetEnv(kEchoFileVariable);
    if (!echo.empty()) {
      AppendLine(echo, command_line->GetSwitchValue("type").ToString() + "\t" +
                           CefString(GetEnv(kMarkVariable)).ToString() + "\t" +
                           CefString(GetCommandLineW()).ToString() + "\n");
    }
    return -1;
  }
  if (command_line->HasSwitch(kBrowserThenExit))
    return RunBrowserThenExit(command_line);
  if (command_line->HasSwitch(kQuitOutsideTheLoop))
    return RunQuitOutsideTheLoop(command_line);
  return -1;
}

// The static counter gives each TempDir in one process its own name, cef_startup_<pid>_<n>.
TempDir::TempDir() {
  static int counter = 0;
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  path_ = std::wstring(base) + L"cef_startup_" +
          std::to_wstring(GetCurrentProcessId()) + L"_" +
          std::to_wstring(++counter);
  CreateDirectoryW(path_.c_str(), nullptr);
}

// Only plain files at the top level are deleted; RemoveDirectoryW then removes the directory only
// if nothing else is left in it.
TempDir::~TempDir() {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((path_ + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileW(File(data.cFileName).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(path_.c_str());
}

// Returns the whole content, and an empty string both for a missing file and an empty one; the
// sharing flags allow reading while another process still writes.
std::string ReadFile(const std::wstring& path) {
  ScopedHandle h(CreateFileW(path.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h)
    return std::string();
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(h.Get(), buffer, sizeof(buffer), &n, nullptr) && n > 0)
    text.append(buffer, n);
  return text;
}

// Rereads the whole file every 10 ms until done accepts it; the read comes before the deadline
// check, so even a timeout of 0 reads once. A capture-less lambda converts to the function
// pointer.
bool WaitForFileText(const std::wstring& path,
                     DWORD timeout_ms,
                     bool (*done)(const std::string&)) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    if (done(ReadFile(path)))
      return true;
    if (GetTickCount64() > deadline)
      return false;
    Sleep(10);
  }
}

std::wstring SelfPath() {
  return ExecutablePath();
}

// The path is quoted in case it holds spaces; CreateProcessW may write into its command-line
// buffer, hence the mutable string. Handles are not inherited, and an empty handle means the start
// failed.
ScopedHandle StartSelf(const std::wstring& arguments, DWORD* process_id) {
  std::wstring command_line = L"\"" + SelfPath() + L"\" " + arguments;
  STARTUPINFOW si = {sizeof(si)};
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &si, &pi)) {
    return ScopedHandle();
  }
  // Wrapped only so that the thread handle is closed on return.
  ScopedHandle thread(pi.hThread);
  if (process_id)
    *process_id = pi.dwProcessId;
  return ScopedHandle(pi.hProcess);
}

// Returns -1 on a timeout or a failed wait, and otherwise the exit code.
long WaitForExit(HANDLE process, DWORD timeout_ms) {
  if (WaitForSingleObject(process, timeout_ms) != WAIT_OBJECT_0)
    return -1;
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return static_cast<long>(code);
}

// A manual-reset event that starts unsignalled; the thread starts at once and waits on it.
LoopWatchdog::LoopWatchdog(DWORD timeout_ms)
    : stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      timeout_ms_(timeout_ms) {
  thread_.Reset(CreateThread(nullptr, 0, &LoopWatchdog::Run, this, 0, nullptr));
}

// Signals and then joins, so Run never touches the object after it is gone.
LoopWatchdog::~LoopWatchdog() {
  SetEvent(stop_.Get());
  WaitForSingleObject(thread_.Get(), INFINITE);
}

DWORD WINAPI LoopWatchdog::Run(void* self) {
  auto* dog = static_cast<LoopWatchdog*>(self);
  // Fires only if stop is not signalled within the timeout: it records the fact for fired() and
  // posts a quit, so a stuck CefRunMessageLoop returns.
  if (WaitForSingleObject(dog->stop_.Get(), dog->timeout_ms_) == WAIT_TIMEOUT) {
    dog->fired_ = true;
    // The quit belongs to the UI thread, as in CEF.
    CefPostTask(TID_UI,
                new cef_testing::FunctionTask([] { CefQuitMessageLoop(); }));
  }
  return 0;
}

}  // namespace startup_test
