// The launcher watch and the control window with CEF's loop running in this
// process: every way the launcher's end reaches the loop, the quit proofs
// that do not, and quits that come when the loop is over. Each test starts
// CEF afresh, so that no quit left over from one test ends the next one's
// loop.

#include <windows.h>

#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "cef_testing/function_task.h"
#include "include/cef_app.h"
#include "include/cef_task.h"

#include "app/shared/client_util_win.h"
#include "win/scoped_handle.h"
#include "tests/support/process_util.h"

namespace {

// An id that no process has: OpenProcess fails on it.
constexpr int32_t kNoSuchProcess = 2147483644;
// A quit that comes takes a second or two at most (a slow machine
// included); the loop is given far longer before a test calls it lost.
constexpr ULONGLONG kQuitWithinMs = 4000;
constexpr DWORD kLostAfterMs = 10000;
// Negative and beyond 15 bits: the watch thread's message carries it
// widened with its sign, and the control window must read it back so.
constexpr int32_t kToken = -1640531527;

// Handles the UI thread's waiting messages when CefShutdown releases it, as
// anything that pumps the thread while CEF shuts down would.
class PumpOnReleaseApp : public CefApp {
 public:
  PumpOnReleaseApp() = default;
  ~PumpOnReleaseApp() override {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
  }
  PumpOnReleaseApp(const PumpOnReleaseApp&) = delete;
  PumpOnReleaseApp& operator=(const PumpOnReleaseApp&) = delete;

 private:
  IMPLEMENT_REFCOUNTING(PumpOnReleaseApp);
};

// Fails as OpenProcess does for a process that exists but may not be
// opened: Wine grants every open, whatever the process's security says.
HANDLE OpenDenied(DWORD) {
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

class LauncherWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    CefSettings settings;
    settings.no_sandbox = true;
    settings.log_file = log_;
    // CefShutdown holds the application's last reference.
    ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings,
                              std::exchange(app_, nullptr), nullptr));
    shutdown_event_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    g_shutdown_event = shutdown_event_.Get();
    static int instance = 0;
    g_message_window = CreateMessageWindow(
        GetModuleHandleW(nullptr), L"_watch" + std::to_wstring(++instance));
    ASSERT_NE(nullptr, g_message_window);
    g_quit_token.store(kToken);
  }

  void TearDown() override {
    // As RunMain does after the loop: release the thread, shut CEF down
    // (the control window still there), join the thread.
    SetEvent(shutdown_event_.Get());
    CefShutdown();
    if (watch_.joinable())
      watch_.join();
    if (launcher_) {
      TerminateProcess(launcher_.Get(), 0);
      launcher_.Reset();
    }
    shutdown_event_.Reset();
    if (IsWindow(g_message_window))
      DestroyWindow(g_message_window);
    g_message_window = nullptr;
    DeleteFileW(log_.c_str());
  }

  // A process that plays the launcher until EndLauncher.
  DWORD StartLauncher() {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    wchar_t command[] = L"cmd.exe /c exit 0";
    EXPECT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE,
                               CREATE_SUSPENDED, nullptr, nullptr, &startup,
                               &process));
    const ScopedHandle thread(process.hThread);  // not needed
    launcher_.Reset(process.hProcess);
    return process.dwProcessId;
  }
  void EndLauncher() {
    TerminateProcess(launcher_.Get(), 0);
    WaitForSingleObject(launcher_.Get(), 5000);
  }

  void StartWatch(int32_t launcher_pid,
                  ProcessOpener open_process = OpenProcessToWatch) {
    watch_ = std::thread(WatchParentProcess, launcher_pid, open_process);
  }

  // Runs CEF's loop until something quits it or |timeout_ms| passes. True
  // when it was quit by something else than the time-out; |elapsed_ms| then
  // tells when.
  bool RunLoopFor(DWORD timeout_ms, ULONGLONG* elapsed_ms = nullptr) {
    // The time-out of an earlier run may still be pending: it does nothing.
    const int run = ++run_;
    timed_out_ = false;
    const ULONGLONG start = GetTickCount64();
    CefPostDelayedTask(TID_UI, new cef_testing::FunctionTask([this, run] {
                         if (run != run_)
                           return;
                         timed_out_ = true;
                         CefQuitMessageLoop();
                       }),
                       timeout_ms);
    RunQuittableMessageLoop();
    if (elapsed_ms)
      *elapsed_ms = GetTickCount64() - start;
    return !timed_out_;
  }

  // Set before SetUp by tests that start CEF with an application.
  CefRefPtr<CefApp> app_;
  const std::wstring log_ = qelv_test::TempFilePath(L"watch_log");
  ScopedHandle shutdown_event_;
  ScopedHandle launcher_;
  std::thread watch_;
  int run_ = 0;
  bool timed_out_ = false;
};

TEST_F(LauncherWatchTest, LauncherEndQuitsTheLoop) {
  StartWatch(static_cast<int32_t>(StartLauncher()));
  CefPostTask(TID_UI, new cef_testing::FunctionTask([this] { EndLauncher(); }));
  ULONGLONG elapsed = 0;
  EXPECT_TRUE(RunLoopFor(kLostAfterMs, &elapsed));
  EXPECT_LT(elapsed, kQuitWithinMs);
}

TEST_F(LauncherWatchTest, LauncherThatNoLongerExistsCountsAsEnded) {
  StartWatch(kNoSuchProcess);
  ULONGLONG elapsed = 0;
  EXPECT_TRUE(RunLoopFor(kLostAfterMs, &elapsed));
  EXPECT_LT(elapsed, kQuitWithinMs);
  const std::string log = qelv_test::ReadSharedFile(log_);
  EXPECT_NE(std::string::npos,
            log.find("Could not open the launcher process 2147483644 (error "
                     "87)"))
      << log;
}

// A launcher that exists but may not be opened may still end the host
// through its service: the host runs on, without watching it.
TEST_F(LauncherWatchTest, LauncherThatCannotBeOpenedIsNotWatched) {
  const DWORD launcher_pid = StartLauncher();
  StartWatch(static_cast<int32_t>(launcher_pid), OpenDenied);
  EndLauncher();
  EXPECT_FALSE(RunLoopFor(1500));
  const std::string log = qelv_test::ReadSharedFile(log_);
  EXPECT_NE(std::string::npos,
            log.find("Could not open the launcher process " +
                     std::to_string(launcher_pid) + " (error 5)"))
      << log;
}

TEST_F(LauncherWatchTest, QuitProvedByATokenRedrawnMeanwhileStillComes) {
  StartWatch(static_cast<int32_t>(StartLauncher()));
  CefPostTask(TID_UI, new cef_testing::FunctionTask([this] {
                // The launcher ends while the UI thread is busy: the watch
                // thread's quit message waits in the queue while a wrong
                // quit message, handled first, draws a new token.
                const int32_t token = g_quit_token.load();
                EndLauncher();
                // Once the watch thread's quit message waits in the queue.
                EXPECT_TRUE(qelv_test::WaitFor(
                    [] {
                      MSG queued;
                      return PeekMessageW(&queued, g_message_window,
                                          WM_APP_QUIT, WM_APP_QUIT,
                                          PM_NOREMOVE) != FALSE;
                    },
                    kQuitWithinMs));
                SendMessageW(g_message_window, WM_APP_QUIT, 40000, 0);
                EXPECT_NE(token, g_quit_token.load());
              }));
  ULONGLONG elapsed = 0;
  EXPECT_TRUE(RunLoopFor(kLostAfterMs, &elapsed));
  EXPECT_LT(elapsed, kQuitWithinMs);
}

TEST_F(LauncherWatchTest, WithoutTheControlWindowTheUiThreadQuitsTheLoop) {
  DestroyWindow(g_message_window);
  StartWatch(static_cast<int32_t>(StartLauncher()));
  EndLauncher();
  ULONGLONG elapsed = 0;
  EXPECT_TRUE(RunLoopFor(kLostAfterMs, &elapsed));
  EXPECT_LT(elapsed, kQuitWithinMs);
}

TEST_F(LauncherWatchTest, ShutdownFirstQuitsNothing) {
  StartWatch(static_cast<int32_t>(StartLauncher()));
  SetEvent(shutdown_event_.Get());
  watch_.join();
  EndLauncher();
  EXPECT_FALSE(RunLoopFor(700));
}

TEST_F(LauncherWatchTest, OnlyTheCurrentTokenOrTheMarkerQuits) {
  const int32_t token = g_quit_token.load();
  // A wrong token does not quit, and the old token no longer does either.
  PostMessageW(g_message_window, WM_APP_QUIT, QuitTokenParam(token + 1), 0);
  PostMessageW(g_message_window, WM_APP_QUIT, QuitTokenParam(token), 0);
  EXPECT_FALSE(RunLoopFor(500));
  EXPECT_NE(token, g_quit_token.load());

  PostMessageW(g_message_window, WM_APP_QUIT,
               QuitTokenParam(g_quit_token.load()), 0);
  EXPECT_TRUE(RunLoopFor(kLostAfterMs));
  PostMessageW(g_message_window, WM_APP_QUIT, 40000, kQuitMarker);
  EXPECT_TRUE(RunLoopFor(kLostAfterMs));
}

class LauncherWatchShutdownTest : public LauncherWatchTest {
 protected:
  LauncherWatchShutdownTest() { app_ = new PumpOnReleaseApp; }
};

// The launcher ends while the loop is ending on another road: the watch
// thread's quits (its message, the message again, a task) are still waiting
// when the loop is over. Handled while CEF shuts down, they quit nothing.
TEST_F(LauncherWatchShutdownTest, QuitsLeftWaitingQuitNothingInShutdown) {
  StartWatch(static_cast<int32_t>(StartLauncher()));
  CefPostTask(TID_UI, new cef_testing::FunctionTask([this] {
                EndLauncher();
                // Nothing reports the watch thread's retries: the wait spans
                // its second message and its task.
                Sleep(1300);
                CefQuitMessageLoop();
              }));
  EXPECT_TRUE(RunLoopFor(kLostAfterMs));
  // TearDown shuts CEF down, which releases the application: with
  // assertions on, a quit it passed on to CEF then would end this process.
}

}  // namespace
