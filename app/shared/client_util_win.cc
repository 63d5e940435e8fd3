#include "app/shared/client_util_win.h"

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "include/cef_app.h"
#include "include/cef_sandbox_win.h"

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/browser_app.h"
#include "app/shared/client_app_renderer.h"
#include "app/shared/client_manager.h"
#include "app/shared/host_logging.h"

std::atomic<int32_t> g_quit_token{0};
HANDLE g_shutdown_event = nullptr;
HWND g_message_window = nullptr;

namespace {

constexpr char kLogSource[] = "app/shared/client_util_win";
constexpr wchar_t kPipModule[] = L"qelv_pip64.dll";
constexpr wchar_t kPipGpuVariable[] = L"QELV_PIP_GPU";
constexpr wchar_t kPipPidVariable[] = L"QELV_PID";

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
// and joined by RunMain after CefShutdown; should an exception leave RunMain
// while the thread runs, it is released and joined here, so that unwinding
// never destroys a joinable thread (which would end the process before the
// launcher is told why).
class WatchThread {
 public:
  explicit WatchThread(int32_t launcher_pid)
      : thread_(WatchParentProcess, launcher_pid) {}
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

  srand(static_cast<unsigned>(time(nullptr)));
  g_quit_token.store(rand());
  g_shutdown_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_message_window = CreateMessageWindow(instance, g_app_settings.drm);
  WatchThread watch_thread(g_app_settings.launcher_pid);

  CefInitialize(main_args, settings, app.get(), sandbox_info.get());
  CefRunMessageLoop();

  if (g_shutdown_event) {
    SetEvent(g_shutdown_event);
    CloseHandle(g_shutdown_event);
  }
  CefShutdown();
  watch_thread.Join();
  return 0;
}

std::wstring LauncherWindowClass(const wchar_t* command_line_text) {
  std::wstring name = kLauncherWindowClass;
  if (command_line_text && wcsstr(command_line_text, L"--irt"))
    name += kIrtSuffix;
  return name;
}

void SendStartFailure(int exit_code, const wchar_t* command_line_text) {
  const std::wstring window_class = LauncherWindowClass(command_line_text);
  HWND launcher =
      FindWindowExW(nullptr, nullptr, window_class.c_str(), nullptr);
  if (!launcher)
    return;
  DWORD_PTR result = 0;
  SendMessageTimeoutW(launcher, WM_APP_START_FAILED,
                      static_cast<WPARAM>(exit_code), 0, kSendMessageFlags,
                      kSendMessageTimeoutMs, &result);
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

  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = MessageWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = class_name.c_str();
  if (!RegisterClassExW(&wc)) {
    OutputDebugStringA("Could not create window");
    return nullptr;
  }
  return CreateWindowExW(0, class_name.c_str(), L"", 0, 0, 0, 0, 0,
                         HWND_MESSAGE, nullptr, nullptr, nullptr);
}

LRESULT CALLBACK MessageWindowProc(HWND window,
                                   UINT message,
                                   WPARAM wparam,
                                   LPARAM lparam) {
  if (message == WM_APP_QUIT) {
    const WPARAM token =
        static_cast<WPARAM>(static_cast<LONG_PTR>(g_quit_token.load()));
    if (wparam == token || lparam == kQuitMarker) {
      CefQuitMessageLoop();
      return 0;
    }
    // Whoever guessed wrong must not get a second try at the same token.
    g_quit_token.exchange(rand());
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void WatchParentProcess(int32_t launcher_pid) {
  HANDLE process =
      OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(launcher_pid));
  if (!process)
    return;
  const HANDLE handles[] = {g_shutdown_event, process};
  const DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  if (result == WAIT_OBJECT_0 + 1) {
    OutputDebugStringA("Parent has quit");
    if (g_message_window) {
      PostMessageW(
          g_message_window, WM_APP_QUIT,
          static_cast<WPARAM>(static_cast<LONG_PTR>(g_quit_token.load())), 0);
    }
  }
  CloseHandle(process);
  OutputDebugStringA("Exiting thread");
}

DWORD GetParentProcessId(DWORD process_id) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  DWORD parent = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == process_id) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  CloseHandle(snapshot);
  return parent;
}
