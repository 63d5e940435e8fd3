#include "app/shared/client_util_win.h"

#include <bcrypt.h>
#include <ntsecapi.h>
#include <tlhelp32.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_sandbox_win.h"
#include "include/cef_task.h"

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/browser_app.h"
#include "app/shared/client_app_renderer.h"
#include "app/shared/client_manager.h"
#include "app/shared/external_url.h"
#include "app/shared/host_logging.h"
#include "win/scoped_handle.h"

std::atomic<int32_t> g_quit_token{0};
HANDLE g_shutdown_event = nullptr;
HWND g_message_window = nullptr;

namespace {

constexpr char kLogSource[] = "app/shared/client_util_win";
constexpr wchar_t kPipModule[] = L"qelv_pip64.dll";
constexpr wchar_t kPipGpuVariable[] = L"QELV_PIP_GPU";
constexpr wchar_t kPipPidVariable[] = L"QELV_PID";

// Class names are atoms, which hold at most 255 characters; the system
// refuses longer ones (and Wine's heap does not survive the attempt).
constexpr size_t kMaxClassNameLength = 255;

// How long the host's end waits for its browsers to close.
constexpr int kBrowserCloseWaitMs = 5000;

// How long the watch thread gives its quit to end the loop before it tries
// again.
constexpr DWORD kQuitRetryMs = 500;

// Whether CEF's message loop runs, so that a quit from outside CEF may end
// it. Set and cleared by RunQuittableMessageLoop around CefRunMessageLoop;
// read by MessageWindowProc and QuitMessageLoopTask. UI thread only. A quit
// message or task can reach the UI thread outside the loop: the control
// window exists before CefInitialize, and whatever waits in its queue when
// the loop ends is handled by anything that pumps the thread afterwards.
bool g_message_loop_running = false;

// The longest a start failure waits for the launcher's window to take the
// message: the send's own timeout, and some.
constexpr DWORD kStartFailureWaitMs = 2 * kSendMessageTimeoutMs;

// CEF's sandbox information: created first, freed last, in every process.
class ScopedSandboxInfo {
 public:
  ScopedSandboxInfo() : info_(cef_sandbox_info_create()) {}
  ~ScopedSandboxInfo() { cef_sandbox_info_destroy(info_); }
  ScopedSandboxInfo(const ScopedSandboxInfo&) = delete;
  ScopedSandboxInfo& operator=(const ScopedSandboxInfo&) = delete;
  void* get() const { return info_; }

 private:
  void* info_;
};

// The launcher-watch thread. Normally released through the shutdown event
// and joined by RunMain before the host ends its browsers and CEF; should an
// exception leave RunMain while the thread runs, it is released and joined
// here, so that unwinding never destroys a joinable thread (which would end the
// process before the launcher is told why). The shutdown event must outlive it.
class WatchThread {
 public:
  explicit WatchThread(int32_t launcher_pid)
      : thread_(WatchParentProcess, launcher_pid, OpenProcessToWatch) {}
  ~WatchThread() {
    if (thread_.joinable()) {
      if (g_shutdown_event)
        SetEvent(g_shutdown_event);
      thread_.join();
    }
  }
  WatchThread(const WatchThread&) = delete;
  WatchThread& operator=(const WatchThread&) = delete;
  void Join() { thread_.join(); }

 private:
  std::thread thread_;
};

// UI thread. Ends CEF's message loop when it runs; a quit that comes
// before it runs or after it has ended is dropped (the watch thread tries
// again while the loop may still come).
void QuitRunningMessageLoop() {
  if (g_message_loop_running)
    CefQuitMessageLoop();
}

// Ends CEF's message loop from the UI thread.
class QuitMessageLoopTask : public CefTask {
 public:
  QuitMessageLoopTask() = default;
  QuitMessageLoopTask(const QuitMessageLoopTask&) = delete;
  QuitMessageLoopTask& operator=(const QuitMessageLoopTask&) = delete;

  // CefTask methods:
  void Execute() override { QuitRunningMessageLoop(); }

 private:
  IMPLEMENT_REFCOUNTING(QuitMessageLoopTask);
};

// The watch thread's quit message, proved by the current token.
bool PostQuitToControlWindow() {
  return g_message_window &&
         PostMessageW(g_message_window, WM_APP_QUIT,
                      QuitTokenParam(g_quit_token.load()), 0);
}

// The last resort of DrawQuitToken: a value that changes with every draw
// and that no other process knows in advance, though it is no secret to
// one that can watch this process closely.
uint32_t QuitTokenFromCounters() {
  LARGE_INTEGER counter = {};
  QueryPerformanceCounter(&counter);
  uint64_t x = static_cast<uint64_t>(counter.QuadPart) ^
               (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
               GetCurrentThreadId() ^ reinterpret_cast<uintptr_t>(&counter);
  // The finaliser of SplitMix64: every bit of the input reaches the output.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>(x ^ (x >> 31));
}

// The launcher has ended (or no longer exists): the loop must end. The
// quit message may not get there (the post fails, the window is gone) or no
// longer count when it does (a wrong quit message drew a new token in
// between). Until RunMain, past the loop, signals the shutdown event, the
// thread posts again with the token of the moment and, from the second
// round on or when posting fails, has the UI thread quit the loop directly.
void QuitForLauncherEnd() {
  OutputDebugStringA("Parent has quit");
  PostQuitToControlWindow();
  for (int round = 1;; ++round) {
    // Signalled: the loop has ended. Failed: there is no event to wait on,
    // nor a RunMain that would signal it.
    if (WaitForSingleObject(g_shutdown_event, kQuitRetryMs) != WAIT_TIMEOUT)
      return;
    // Before CefInitialize the task cannot be posted; the message, waiting
    // in the queue, ends the loop as soon as it runs. Either quits only
    // while the loop runs. RunMain joins this thread before CefShutdown:
    // no post comes from here while CEF shuts down.
    if (!PostQuitToControlWindow() || round >= 2)
      CefPostTask(TID_UI, new QuitMessageLoopTask());
  }
}

void WriteNotEnoughParams() {
  // A GUI-subsystem process may have no C runtime stream; write to the
  // handle the parent gave us as well when the runtime has none.
  if (fputs("Not enough params\n", stderr) >= 0 && fflush(stderr) == 0)
    return;
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err && err != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(err, "Not enough params\n", 18, &written, nullptr);
  }
}

void FillCefSettings(CefSettings& settings) {
  CefString(&settings.cache_path) = g_app_settings.cache_path;
  CefString(&settings.user_agent_product) = g_app_settings.product_version;
  settings.background_color = 0x000000FF;
  if (!g_app_settings.log_file.empty())
    CefString(&settings.log_file) = g_app_settings.log_file;
}

void SetPipEnvironment() {
  const std::wstring parent =
      std::to_wstring(GetParentProcessId(GetCurrentProcessId()));
  SetEnvironmentVariableW(kPipGpuVariable, L"1");
  SetEnvironmentVariableW(kPipPidVariable, parent.c_str());
}

}  // namespace

CefRefPtr<CefCommandLine> CreateProcessCommandLine() {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  const wchar_t* text = GetCommandLineW();
  command_line->InitFromString(text ? text : L"");
  return command_line;
}

ProcessRole GetProcessRole(CefRefPtr<CefCommandLine> command_line) {
  if (!command_line->HasSwitch(switches::kType))
    return ProcessRole::Browser;
  const std::string type = command_line->GetSwitchValue(switches::kType);
  if (type == "renderer")
    return ProcessRole::Renderer;
  if (type == "gpu-process")
    return ProcessRole::Gpu;
  if (type == kExternalUrlProcessType)
    return ProcessRole::ExternalUrl;
  return ProcessRole::Other;
}

void LoadPipModule() {
  if (!LoadLibraryW(kPipModule))
    HOST_LOG(kLogSource, ERROR) << "Could not find PiP module";
}

int RunMain(HINSTANCE instance) {
  CefEnableHighDPISupport();
  ScopedSandboxInfo sandbox_info;
  CefMainArgs main_args(instance);
  CefRefPtr<CefCommandLine> command_line = CreateProcessCommandLine();

  const ProcessRole role = GetProcessRole(command_line);
  CefRefPtr<CefApp> app;
  switch (role) {
    case ProcessRole::Browser:
      if (!ParseSwitches(command_line)) {
        WriteNotEnoughParams();
        std::exit(1);
      }
      app = CreateBrowserApp(g_app_settings.start_url);
      break;
    case ProcessRole::Renderer:
      app = CreateClientAppRenderer();
      break;
    case ProcessRole::Gpu:
      // Present with any value, the empty one included.
      SetLastError(ERROR_SUCCESS);
      if (GetEnvironmentVariableW(kPipGpuVariable, nullptr, 0) > 0 ||
          GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
        LoadPipModule();
      }
      break;
    case ProcessRole::ExternalUrl:
      // The host's own: never CEF's.
      return RunExternalUrlProcess(command_line);
    case ProcessRole::Other:
      break;
  }

  const int exit_code =
      CefExecuteProcess(main_args, app.get(), sandbox_info.get());
  if (exit_code >= 0)
    return exit_code;
  if (role != ProcessRole::Browser) {
    // CEF took a "type" it does not know (the empty one) for the browser
    // process. Going on would start a browser process that never read its
    // switches and has no launcher to watch, so nothing would ever end it.
    HOST_LOG(kLogSource, ERROR) << "Unknown process type";
    return 1;
  }

  // Browser process from here on.
  ClientManager manager;
  CefSettings settings;
  FillCefSettings(settings);
  if (g_app_settings.pip)
    SetPipEnvironment();

  g_quit_token.store(DrawQuitToken());
  // Closed when RunMain ends, after the watch thread that waits on it has
  // been joined (on every road out, exceptions included).
  ScopedHandle shutdown_event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!shutdown_event.IsValid()) {
    throw std::system_error(static_cast<int>(GetLastError()),
                            std::system_category(),
                            "Could not create the shutdown event");
  }
  g_shutdown_event = shutdown_event.Get();
  // Without the control window a close of the main window that the service
  // allows could not end the loop: refuse to start, and tell the launcher.
  g_message_window = CreateMessageWindow(instance, g_app_settings.drm);
  if (!g_message_window)
    throw std::runtime_error("Could not create window");
  WatchThread watch_thread(g_app_settings.launcher_pid);

  if (!CefInitialize(main_args, settings, app.get(), sandbox_info.get())) {
    HOST_LOG(kLogSource, ERROR) << "Could not initialize CEF";
    throw std::runtime_error("Could not initialize CEF");
  }
  RunQuittableMessageLoop();

  // The watch thread ends first: no other thread posts to CEF from here on.
  SetEvent(g_shutdown_event);
  watch_thread.Join();
  // Every browser closes before CefShutdown, as CEF requires.
  if (!manager.CloseAllBrowsers(kBrowserCloseWaitMs)) {
    // A browser that does not close (a page that never lets go, a hung
    // renderer) must not hold the host for ever; CefShutdown with a
    // browser still open would stop on CEF's check in a debug build. The
    // host ends as it stands, with the normal exit code: its subprocesses
    // end with it.
    HOST_LOG(kLogSource, ERROR) << "The host ends without CefShutdown";
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), 0);
  }
  CefShutdown();
  return 0;
}

bool SystemRandom(void* buffer, ULONG size) {
  return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer),
                                        size, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool SystemFallbackRandom(void* buffer, ULONG size) {
  return RtlGenRandom(buffer, size);
}

int32_t DrawQuitToken(RandomSource source, RandomSource fallback) {
  uint32_t token = 0;
  if (source(&token, sizeof(token)))
    return static_cast<int32_t>(token);
  HOST_LOG(kLogSource, ERROR)
      << "Could not draw the quit token from the system's generator";
  if (fallback(&token, sizeof(token)))
    return static_cast<int32_t>(token);
  HOST_LOG(kLogSource, ERROR)
      << "Could not draw the quit token from the fallback generator either";
  return static_cast<int32_t>(QuitTokenFromCounters());
}

WPARAM QuitTokenParam(int32_t token) {
  return static_cast<WPARAM>(static_cast<LONG_PTR>(token));
}

void RunQuittableMessageLoop() {
  g_message_loop_running = true;
  CefRunMessageLoop();
  g_message_loop_running = false;
}

std::wstring LauncherWindowClassName(bool irt) {
  std::wstring name = kLauncherWindowClass;
  if (irt)
    name += kIrtSuffix;
  return name;
}

std::wstring LauncherWindowClass(const wchar_t* command_line_text) {
  return LauncherWindowClassName(command_line_text &&
                                 wcsstr(command_line_text, L"--irt"));
}

void SendStartFailure(int exit_code, const wchar_t* command_line_text) {
  const std::wstring window_class = LauncherWindowClass(command_line_text);
  HWND launcher =
      FindWindowExW(nullptr, nullptr, window_class.c_str(), nullptr);
  if (!launcher)
    return;
  auto send = [launcher, exit_code] {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(launcher, WM_APP_START_FAILED,
                        static_cast<WPARAM>(exit_code), 0, kSendMessageFlags,
                        kSendMessageTimeoutMs, &result);
  };
  // With SMTO_NOTIMEOUTIFNOTHUNG, Windows waits past the timeout for as
  // long as the window is slow but not hung: the send goes on a thread of
  // its own, and the exit waits for it a bounded time only (the process
  // ends that thread with it).
  struct SendState {
    std::mutex mutex;
    std::condition_variable sent;
    bool done = false;
  };
  auto state = std::make_shared<SendState>();
  try {
    std::thread([send, state] {
      send();
      {
        std::lock_guard<std::mutex> guard(state->mutex);
        state->done = true;
      }
      state->sent.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    send();  // no thread to spare: the system's own bound must do
    return;
  }
  std::unique_lock<std::mutex> lock(state->mutex);
  state->sent.wait_for(lock, std::chrono::milliseconds(kStartFailureWaitMs),
                       [&state] { return state->done; });
}

std::wstring MessageWindowClassName(bool irt, const std::wstring& drm) {
  std::wstring name = kMessageWindowClass;
  if (irt)
    name += kIrtSuffix;
  return name + drm;
}

HWND CreateMessageWindow(HINSTANCE instance, const std::wstring& drm) {
  // The class name must outlive the registration.
  static std::wstring class_name;
  class_name = MessageWindowClassName(g_app_settings.irt, drm);
  if (class_name.size() > kMaxClassNameLength) {
    OutputDebugStringA("Could not create window");
    HOST_LOG(kLogSource, ERROR)
        << "Could not create window: its class name would be "
        << class_name.size() << " characters long, more than "
        << kMaxClassNameLength << " (the \"drm\" switch is too long)";
    return nullptr;
  }

  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = MessageWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = class_name.c_str();
  if (!RegisterClassExW(&wc)) {
    OutputDebugStringA("Could not create window");
    HOST_LOG(kLogSource, ERROR) << "Could not create window";
    return nullptr;
  }
  HWND window = CreateWindowExW(0, class_name.c_str(), L"", 0, 0, 0, 0, 0,
                                HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window)
    HOST_LOG(kLogSource, ERROR) << "Could not create window";
  return window;
}

LRESULT CALLBACK MessageWindowProc(HWND window,
                                   UINT message,
                                   WPARAM wparam,
                                   LPARAM lparam) {
  if (message == WM_APP_QUIT) {
    if (wparam == QuitTokenParam(g_quit_token.load()) ||
        lparam == kQuitMarker) {
      QuitRunningMessageLoop();
      return 0;
    }
    // Whoever guessed wrong must not get a second try at the same token.
    g_quit_token.exchange(DrawQuitToken());
  }
  // Only the host ends this window, with the process. Any process on the
  // desktop can send it a close; taken, it would cut the launcher's road
  // out of the loop.
  if (message == WM_CLOSE ||
      (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE)) {
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HANDLE OpenProcessToWatch(DWORD process_id) {
  return OpenProcess(SYNCHRONIZE, FALSE, process_id);
}

void WatchParentProcess(int32_t launcher_pid, ProcessOpener open_process) {
  ScopedHandle process(open_process(static_cast<DWORD>(launcher_pid)));
  if (!process.IsValid()) {
    const DWORD error = GetLastError();
    HOST_LOG(kLogSource, ERROR) << "Could not open the launcher process "
                                << launcher_pid << " (error " << error << ")";
    // The system says "invalid parameter" for an id that no process has:
    // the launcher has already ended, and nothing would ever tell the host.
    // Any other failure (no access) leaves a launcher that may still be
    // there to end the host through its service: the host runs on, without
    // noticing the launcher's end.
    if (error != ERROR_INVALID_PARAMETER)
      return;
    QuitForLauncherEnd();
  } else {
    const HANDLE handles[] = {g_shutdown_event, process.Get()};
    if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) ==
        WAIT_OBJECT_0 + 1) {
      QuitForLauncherEnd();
    }
  }
  OutputDebugStringA("Exiting thread");
}

DWORD GetParentProcessId(DWORD process_id) {
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid())
    return 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ProcessID == process_id)
      return entry.th32ParentProcessID;
  }
  return 0;
}
