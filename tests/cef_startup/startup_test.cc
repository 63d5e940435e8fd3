// CefExecuteProcess, CefInitialize, the message loop, tasks and the GPU
// subprocess, with real processes under Wine.

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cef_testing/function_task.h"
#include "cef_testing/startup_controls.h"
#include "include/cef_app.h"
#include "include/cef_sandbox_win.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_helpers.h"
#include "src/common/context.h"
#include "src/common/message_loop.h"
#include "tests/cef_startup/startup_test_util.h"

using startup_test::LoopWatchdog;
using startup_test::TempDir;

namespace {

const DWORD kProcessTimeoutMs = 10000;

using cef_testing::FunctionTask;

bool Post(CefThreadId thread, std::function<void()> f, int64 delay_ms = 0) {
  return CefPostDelayedTask(thread, new FunctionTask(std::move(f)), delay_ms);
}

class TestApp : public CefApp, public CefBrowserProcessHandler {
 public:
  // CefApp methods:
  void OnBeforeCommandLineProcessing(
      const CefString& process_type,
      CefRefPtr<CefCommandLine> command_line) override {
    process_type_seen = process_type.ToString();
    command_line->AppendSwitch("added-by-app");
  }
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override {
    return this;
  }

  // CefBrowserProcessHandler methods:
  void OnContextInitialized() override {
    ++context_initialized;
    context_thread = GetCurrentThreadId();
    on_ui_thread = CefCurrentlyOn(TID_UI);
    in_initialize_when_called = in_initialize;
    // The context is valid already (a quit outside it would stop the
    // process); no loop runs yet, so the quit is dropped.
    CefQuitMessageLoop();
  }
  void OnBeforeChildProcessLaunch(
      CefRefPtr<CefCommandLine> command_line) override {
    command_line->AppendSwitchWithValue("added-before-launch", "yes");
  }

  std::string process_type_seen = "(not called)";
  bool in_initialize = false;
  int context_initialized = 0;
  DWORD context_thread = 0;
  bool on_ui_thread = false;
  bool in_initialize_when_called = false;

  IMPLEMENT_REFCOUNTING(TestApp);
};

class StartupTest : public testing::Test {
 protected:
  void SetUp() override { cef_testing::ClearLaunchedSubprocesses(); }

  CefSettings QuietSettings() {
    CefSettings settings;
    settings.log_file = dir_.File(L"debug.log");
    return settings;
  }

  TempDir dir_;
};

bool HasGpuLine(const std::string& text) {
  return text.find("gpu-process\t") != std::string::npos;
}

// The GPU process's line of the echo file; the renderer, started right
// after it, writes its own line in either order.
std::string GpuLine(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.rfind("gpu-process\t", 0) == 0)
      return line;
    start = end + 1;
  }
  return std::string();
}

// The processes of this executable that this process started and that
// still run. (Others may be its children too: the first window of a Wine
// session starts the desktop's process.)
std::vector<DWORD> RunningSubprocesses() {
  const std::wstring self = startup_test::SelfPath();
  const std::wstring self_name = self.substr(self.find_last_of(L"\\/") + 1);
  std::vector<DWORD> running;
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot)
    return running;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ParentProcessID != GetCurrentProcessId() ||
        _wcsicmp(entry.szExeFile, self_name.c_str()) != 0) {
      continue;
    }
    ScopedHandle process(OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (!process)
      continue;
    if (WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT)
      running.push_back(entry.th32ProcessID);
  }
  return running;
}

}  // namespace

TEST_F(StartupTest, ExecuteProcessReturnsMinusOneInTheBrowserProcess) {
  EXPECT_EQ(-1, CefExecuteProcess(CefMainArgs(GetModuleHandleW(nullptr)),
                                  nullptr, nullptr));
  // A "type" switch without a value is the browser process too, as in
  // Chromium.
  DWORD pid = 0;
  ScopedHandle process =
      startup_test::StartSelf(L"--type= --report-browser-role", &pid);
  ASSERT_TRUE(process);
  EXPECT_EQ(startup_test::kBrowserRoleExitCode,
            startup_test::WaitForExit(process.Get(), kProcessTimeoutMs));
}

TEST_F(StartupTest, SubprocessStartedByHandEndsPromptlyWithALogLine) {
  const wchar_t* cases[] = {
      L"--type=utility",
      L"--type=gpu-process",
      // Handle values that name nothing of a browser process.
      L"--type=utility --cef-browser-process=4 --cef-shutdown-event=8",
      L"--type=utility --cef-browser-process=junk",
  };
  for (const wchar_t* args : cases) {
    SCOPED_TRACE(CefString(args).ToString());
    const std::wstring log = dir_.File(L"sub.log");
    DeleteFileW(log.c_str());
    ScopedHandle process = startup_test::StartSelf(
        std::wstring(args) + L" \"--log-file=" + log + L"\"", nullptr);
    ASSERT_TRUE(process);
    EXPECT_EQ(1, startup_test::WaitForExit(process.Get(), kProcessTimeoutMs));
    EXPECT_THAT(
        startup_test::ReadFile(log),
        testing::HasSubstr(":WARNING:platform/cef/src/common/subprocess.cc("));
    EXPECT_THAT(startup_test::ReadFile(log),
                testing::HasSubstr("not started by a browser process"));
  }
}

TEST_F(StartupTest, InitializeStartsTheGpuProcessAndRunsContextInitialized) {
  const std::wstring echo = dir_.File(L"echo.txt");
  SetEnvironmentVariableW(startup_test::kEchoFileVariable, echo.c_str());
  SetEnvironmentVariableW(startup_test::kMarkVariable, L"inherited-mark");

  // The subprocesses start later, on the process launcher thread, with the
  // environment that CefInitialize saw.
  cef_testing::HoldSubprocessLaunches(true);
  CefRefPtr<TestApp> app = new TestApp;
  app->in_initialize = true;
  ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)),
                            QuietSettings(), app.get(), nullptr));
  app->in_initialize = false;
  SetEnvironmentVariableW(startup_test::kEchoFileVariable, nullptr);
  SetEnvironmentVariableW(startup_test::kMarkVariable, nullptr);
  cef_testing::HoldSubprocessLaunches(false);
  EXPECT_EQ("", app->process_type_seen);
  EXPECT_TRUE(
      CefCommandLine::GetGlobalCommandLine()->HasSwitch("added-by-app"));
  // As CEF with its own message loop: inside CefInitialize, on the UI
  // thread, with the context valid already (its quit was taken, and
  // dropped, as no loop ran).
  EXPECT_EQ(1, app->context_initialized);
  EXPECT_TRUE(app->in_initialize_when_called);
  EXPECT_TRUE(app->on_ui_thread);
  EXPECT_EQ(GetCurrentThreadId(), app->context_thread);
  EXPECT_TRUE(cef_testing::TakeMessageLoopQuit());

  const auto launched = cef_testing::GetLaunchedSubprocesses();
  ASSERT_EQ(2u, launched.size());
  EXPECT_EQ("gpu-process", launched[0].type);
  EXPECT_EQ("renderer", launched[1].type);
  ScopedHandle gpu(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                               FALSE, launched[0].process_id));
  ASSERT_TRUE(gpu);

  // Once only: nothing of it waits in the loop.
  CefDoMessageLoopWork();
  EXPECT_EQ(1, app->context_initialized);

  // The GPU process is this executable, with the environment of this one
  // and the switch the handler added; it runs until CefShutdown.
  ASSERT_TRUE(
      startup_test::WaitForFileText(echo, kProcessTimeoutMs, &HasGpuLine));
  const std::string line = GpuLine(startup_test::ReadFile(echo));
  EXPECT_THAT(line, testing::StartsWith("gpu-process\tinherited-mark\t"));
  EXPECT_THAT(line, testing::HasSubstr("--added-before-launch=yes"));
  EXPECT_THAT(line, testing::HasSubstr("--log-file="));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(gpu.Get(), 0));

  CefShutdown();
  // Ended by itself (0), not ended by force.
  EXPECT_EQ(0, startup_test::WaitForExit(gpu.Get(), 0));
  EXPECT_FALSE(CefCurrentlyOn(TID_UI));
}

// Subprocesses start on the process launcher thread after CefInitialize has
// returned: a CefShutdown that comes at once, before a launch or during
// one, still leaves no subprocess behind.
TEST_F(StartupTest, ShutdownRightAfterInitializeLeavesNoSubprocess) {
  const struct {
    const char* name;
    bool hold_launches;
    DWORD delay_ms;
    bool wait_for_launches;
  } cases[] = {
      {"before any launch", true, 0, false},
      {"at once", false, 0, false},
      {"a little later", false, 5, false},
      {"later still", false, 25, false},
      {"after both launches", false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cef_testing::ClearLaunchedSubprocesses();
    cef_testing::HoldSubprocessLaunches(c.hold_launches);
    ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)),
                              QuietSettings(), nullptr, nullptr));
    Sleep(c.delay_ms);
    if (c.wait_for_launches) {
      EXPECT_EQ(2u, cef_testing::GetLaunchedSubprocesses().size());
    }
    CefShutdown();
    cef_testing::HoldSubprocessLaunches(false);
    EXPECT_THAT(RunningSubprocesses(), testing::IsEmpty());
    if (c.hold_launches) {
      EXPECT_THAT(cef_testing::GetLaunchedSubprocesses(), testing::IsEmpty());
    }
  }
}

// The browser process ends without CefShutdown, as in a crash: every
// subprocess ends with it, the running ones and those it was still making
// (made, not yet started: the state a crash inside CreateProcess leaves a
// child in, which never runs to notice the end by itself).
TEST_F(StartupTest, SubprocessesEndWhenTheBrowserProcessEnds) {
  for (const bool unstarted : {false, true}) {
    SCOPED_TRACE(unstarted ? "made, not started" : "running");
    const std::wstring pid_file =
        dir_.File(unstarted ? L"pid_unstarted.txt" : L"pid_running.txt");
    const std::wstring event_name = L"Local\\cef_startup_release_" +
                                    std::to_wstring(GetCurrentProcessId()) +
                                    (unstarted ? L"_unstarted" : L"_running");
    ScopedHandle release(
        CreateEventW(nullptr, TRUE, FALSE, event_name.c_str()));
    ASSERT_TRUE(release);
    ScopedHandle browser = startup_test::StartSelf(
        L"--browser-then-exit \"--pid-file=" + pid_file + L"\" \"--log-file=" +
            dir_.File(L"browser.log") + L"\" --release-event=" + event_name +
            (unstarted ? L" --subprocesses-unstarted" : L""),
        nullptr);
    ASSERT_TRUE(browser);
    ASSERT_TRUE(startup_test::WaitForFileText(
        pid_file, kProcessTimeoutMs,
        [](const std::string& text) { return text.find('\n') != text.npos; }));
    std::vector<ScopedHandle> children;
    const std::string pids = startup_test::ReadFile(pid_file);
    for (size_t at = 0, space; (space = pids.find(' ', at)) != pids.npos;
         at = space + 1) {
      const DWORD pid = std::stoul(pids.substr(at, space - at));
      ASSERT_NE(0u, pid);
      children.emplace_back(OpenProcess(
          SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
      ASSERT_TRUE(children.back());
      EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(children.back().Get(), 0));
    }
    // The GPU process at least.
    ASSERT_FALSE(children.empty());

    SetEvent(release.Get());
    EXPECT_EQ(0, startup_test::WaitForExit(browser.Get(), kProcessTimeoutMs));
    for (const ScopedHandle& child : children) {
      EXPECT_EQ(WAIT_OBJECT_0,
                WaitForSingleObject(child.Get(), kProcessTimeoutMs));
    }
  }
}

// As in CEF, the loop is quit on the UI thread while the context is valid,
// from CefInitialize until CefShutdown begins; a quit anywhere else is a
// programmer's error, fatal with assertions on.
TEST_F(StartupTest, QuitOutsideTheContextOrTheUiThreadIsFatal) {
  const struct {
    const char* when;
    const char* error;  // null: the quit is allowed
  } cases[] = {
      {"in-the-loop", nullptr},
      {"before-initialize", "context not valid"},
      {"other-thread", "called on invalid thread"},
      {"during-shutdown", "context not valid"},
      {"after-shutdown", "context not valid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    const std::wstring log = dir_.File(L"quit.log");
    DeleteFileW(log.c_str());
    ScopedHandle process = startup_test::StartSelf(
        L"--" + CefString(startup_test::kQuitOutsideTheLoop).ToWString() +
            L"=" + CefString(c.when).ToWString() + L" \"--log-file=" + log +
            L"\"",
        nullptr);
    ASSERT_TRUE(process);
    const long exit_code =
        startup_test::WaitForExit(process.Get(), kProcessTimeoutMs);
    if (!c.error) {
      EXPECT_EQ(0, exit_code) << startup_test::ReadFile(log);
      continue;
    }
    EXPECT_NE(0, exit_code);
    EXPECT_NE(-1, exit_code);  // ended, not timed out
    EXPECT_THAT(startup_test::ReadFile(log), testing::HasSubstr(":FATAL:"));
    EXPECT_THAT(startup_test::ReadFile(log), testing::HasSubstr(c.error));
  }
}

// As in CEF, a quit while no loop runs is dropped (the test control still
// sees it), and a quit ends the loop once it is idle: what is queued by
// then still runs, a delayed task not due yet does not hold the loop.
TEST_F(StartupTest, QuitEndsTheRunningLoopOnceIdle) {
  ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)),
                            QuietSettings(), nullptr, nullptr));
  std::vector<std::string> order;
  {
    LoopWatchdog watchdog(kProcessTimeoutMs);
    CefQuitMessageLoop();
    EXPECT_TRUE(cef_testing::TakeMessageLoopQuit());
    Post(
        TID_UI,
        [&] {
          order.push_back("quit");
          CefQuitMessageLoop();
          Post(TID_UI, [&] {
            order.push_back("queued after the quit");
            Post(TID_UI, [&] { order.push_back("queued by that one"); });
          });
          Post(
              TID_UI, [&] { order.push_back("not due"); }, 60000);
        },
        50);
    CefRunMessageLoop();
    EXPECT_FALSE(watchdog.fired());
  }
  EXPECT_THAT(order, testing::ElementsAre("quit", "queued after the quit",
                                          "queued by that one"));
  CefShutdown();
}

// CefShutdown first runs what is still queued for the UI and IO threads,
// and the file threads run theirs before they end; the context already
// counts as shutting down, yet a post still succeeds then. Delayed tasks
// not due yet are dropped. Once CefShutdown has ended, nothing is posted.
TEST_F(StartupTest, TasksQueuedAtShutdownRun) {
  ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)),
                            QuietSettings(), nullptr, nullptr));
  std::mutex lock;
  std::vector<std::string> ran;
  auto record = [&](const char* name) {
    std::lock_guard<std::mutex> guard(lock);
    ran.push_back(name);
  };
  bool context_valid_in_task = true;
  bool posted_in_shutdown = false;
  Post(TID_UI, [&] {
    record("ui");
    context_valid_in_task = cef_internal::IsBrowserContextValid();
    posted_in_shutdown = Post(TID_UI, [&] { record("ui, posted in it"); });
  });
  Post(TID_IO, [&] { record("io"); });
  // The file thread is still busy when CefShutdown comes.
  Post(TID_FILE_USER_BLOCKING, [] { Sleep(300); });
  Post(TID_FILE_USER_BLOCKING, [&] { record("file"); });
  Post(
      TID_UI, [&] { record("not due"); }, 60000);
  CefShutdown();
  EXPECT_THAT(ran, testing::UnorderedElementsAre("ui", "ui, posted in it", "io",
                                                 "file"));
  EXPECT_FALSE(context_valid_in_task);
  EXPECT_TRUE(posted_in_shutdown);
  EXPECT_FALSE(Post(TID_UI, [] {}));
  EXPECT_FALSE(Post(TID_FILE_USER_BLOCKING, [] {}));
}

TEST_F(StartupTest, PostQuitMessageDoesNotEndTheLoop) {
  ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)),
                            QuietSettings(), nullptr, nullptr));
  bool later_task_ran = false;
  {
    LoopWatchdog watchdog(kProcessTimeoutMs);
    Post(TID_UI, [&] {
      PostQuitMessage(0);
      Post(
          TID_UI,
          [&] {
            later_task_ran = true;
            CefQuitMessageLoop();
          },
          50);
    });
    CefRunMessageLoop();
    EXPECT_FALSE(watchdog.fired());
  }
  EXPECT_TRUE(later_task_ran);
  CefShutdown();
}

TEST_F(StartupTest, TasksRunInOrderOnTheirThreads) {
  EXPECT_FALSE(Post(TID_UI, [] {}));  // no UI thread before CefInitialize
  ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)),
                            QuietSettings(), nullptr, nullptr));
  std::vector<std::string> order;
  int pending = 2;  // the delayed task and the answer from the IO thread
  auto done = [&pending] {
    if (--pending == 0)
      CefQuitMessageLoop();
  };
  bool io_on_io = false;
  bool io_on_ui = true;
  bool inner_ran = false;
  constexpr ULONGLONG kDelayMs = 500;
  ULONGLONG posted_at = 0;
  ULONGLONG delayed_at = 0;
  {
    LoopWatchdog watchdog(kProcessTimeoutMs);
    Post(TID_UI, [&] { order.push_back("first"); });
    std::thread([&] {
      Post(TID_UI, [&] { order.push_back("from-thread"); });
    }).join();
    Post(TID_IO, [&] {
      io_on_io = CefCurrentlyOn(TID_IO);
      io_on_ui = CefCurrentlyOn(TID_UI);
      Post(TID_UI, done);
    });
    // Tasks also run inside a modal loop that a task runs.
    Post(TID_UI, [&] {
      Post(TID_UI, [&] { inner_ran = true; });
      MSG msg;
      while (!inner_ran && GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      order.push_back("modal");
    });
    // Posted last, and due well after the others could run even on a busy
    // machine: what is checked is that it waits until due, not a race with
    // the posting above.
    posted_at = GetTickCount64();
    Post(
        TID_UI,
        [&] {
          order.push_back("delayed");
          delayed_at = GetTickCount64();
          done();
        },
        kDelayMs);
    CefRunMessageLoop();
    EXPECT_FALSE(watchdog.fired());
  }
  EXPECT_THAT(order,
              testing::ElementsAre("first", "from-thread", "modal", "delayed"));
  EXPECT_TRUE(io_on_io);
  EXPECT_FALSE(io_on_ui);
  EXPECT_GE(delayed_at - posted_at, kDelayMs - 10);
  CefShutdown();
  EXPECT_FALSE(Post(TID_UI, [] {}));
  EXPECT_FALSE(Post(TID_IO, [] {}));
}

// CefInitialize does not wait for its background threads to start: what is
// posted to one before it has its loop waits for it, then runs there in
// order, the delayed task when due.
TEST(ThreadStartTest, TasksPostedBeforeTheLoopExistsRunThereInOrder) {
  const cef_thread_id_t id = TID_FILE_USER_BLOCKING;
  EXPECT_FALSE(cef_internal::PostToThread(id, [] {}));  // no such thread
  cef_internal::ExpectThread(id);
  std::vector<std::string> order;  // written on the new thread only
  bool all_on_thread = true;
  cef_internal::MessageLoop* loop = nullptr;
  auto record = [&](const char* name) {
    all_on_thread = all_on_thread && cef_internal::IsCurrentThread(id);
    order.push_back(name);
  };
  constexpr ULONGLONG kDelayMs = 500;
  ULONGLONG posted_at = 0;
  ULONGLONG delayed_at = 0;
  ASSERT_TRUE(cef_internal::PostToThread(
      id,
      [&] {
        record("delayed");
        delayed_at = GetTickCount64();
        loop->Quit();
      },
      100));
  for (const char* name : {"first", "second", "third"})
    ASSERT_TRUE(
        cef_internal::PostToThread(id, [&record, name] { record(name); }));

  std::thread thread([&] {
    cef_internal::MessageLoop own_loop;
    loop = &own_loop;
    cef_internal::RegisterThread(id, &own_loop);
    own_loop.Run();
    cef_internal::RegisterThread(id, nullptr);
  });
  thread.join();
  EXPECT_THAT(order,
              testing::ElementsAre("first", "second", "third", "delayed"));
  EXPECT_TRUE(all_on_thread);
  EXPECT_GE(delayed_at - posted_at, 90u);
  EXPECT_FALSE(cef_internal::PostToThread(id, [] {}));  // gone again
}

TEST_F(StartupTest, DoMessageLoopWorkRunsWaitingTasksAndReturns) {
  ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)),
                            QuietSettings(), nullptr, nullptr));
  int ran = 0;
  Post(TID_UI, [&ran] { ++ran; });
  Post(TID_UI, [&ran] { ++ran; });
  CefDoMessageLoopWork();
  EXPECT_EQ(2, ran);
  CefShutdown();
}

TEST_F(StartupTest, SubprocessPathSettingNamesTheSubprocessExecutable) {
  const std::wstring copy = dir_.File(L"subprocess.exe");
  ASSERT_TRUE(CopyFileW(startup_test::SelfPath().c_str(), copy.c_str(), FALSE));
  const std::wstring echo = dir_.File(L"echo.txt");
  SetEnvironmentVariableW(startup_test::kEchoFileVariable, echo.c_str());
  CefSettings settings = QuietSettings();
  settings.browser_subprocess_path = copy;
  ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings,
                            nullptr, nullptr));
  SetEnvironmentVariableW(startup_test::kEchoFileVariable, nullptr);
  ASSERT_TRUE(
      startup_test::WaitForFileText(echo, kProcessTimeoutMs, &HasGpuLine));
  EXPECT_THAT(startup_test::ReadFile(echo),
              testing::HasSubstr("subprocess.exe"));
  const auto launched = cef_testing::GetLaunchedSubprocesses();
  ASSERT_EQ(2u, launched.size());  // the GPU process and the renderer
  ScopedHandle gpu(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                               FALSE, launched[0].process_id));
  CefShutdown();
  ASSERT_TRUE(gpu);
  EXPECT_EQ(0, startup_test::WaitForExit(gpu.Get(), kProcessTimeoutMs));
}

TEST(SandboxTest, InformationAndExportsExist) {
  void* info = cef_sandbox_info_create();
  EXPECT_NE(nullptr, info);
  cef_sandbox_info_destroy(info);
  {
    CefScopedSandboxInfo scoped;
    EXPECT_NE(nullptr, scoped.sandbox_info());
  }
  HMODULE self = GetModuleHandleW(nullptr);
  for (const char* name :
       {"IsSandboxedProcess", "GetMainTargetServices", "GetHandleVerifier"}) {
    EXPECT_NE(nullptr, reinterpret_cast<void*>(GetProcAddress(self, name)))
        << name;
  }
  auto is_sandboxed = reinterpret_cast<bool (*)()>(
      reinterpret_cast<void*>(GetProcAddress(self, "IsSandboxedProcess")));
  ASSERT_TRUE(is_sandboxed);
  EXPECT_FALSE(is_sandboxed());
}

TEST(HighDpiTest, MakesTheProcessDpiAware) {
  CefEnableHighDPISupport();
  EXPECT_TRUE(IsProcessDPIAware());
}
