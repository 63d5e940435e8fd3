#include "include/cef_app.h"

#include <windows.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "include/cef_task.h"
#include "src/browser/browser_host_impl.h"
#include "src/browser/browser_list.h"
#include "src/browser/certificate_decisions.h"
#include "src/common/command_line.h"
#include "src/common/context.h"
#include "src/common/logging_sink.h"
#include "src/common/message_loop.h"
#include "src/common/shutdown_checker.h"
#include "src/common/subprocess.h"
#include "src/renderer/renderer_process.h"
#include "src/testing/startup_switches.h"

namespace {

// How long CefShutdown waits for the subprocesses before it ends them.
const DWORD kSubprocessExitTimeoutMs = 5000;

// A named background thread of the browser process with its own loop. As
// in Chromium, whoever starts it does not wait for it: tasks posted to it
// meanwhile wait for its loop.
class BackgroundThread {
 public:
  explicit BackgroundThread(cef_thread_id_t id)
      : loop_future_(started_.get_future()) {
    cef_internal::ExpectThread(id);
    thread_ = std::thread([this, id] {
      cef_internal::MessageLoop loop;
      cef_internal::RegisterThread(id, &loop);
      started_.set_value(&loop);
      loop.Run();
      cef_internal::RegisterThread(id, nullptr);
    });
  }
  ~BackgroundThread() {
    loop_future_.get()->Quit();
    thread_.join();
  }
  BackgroundThread(const BackgroundThread&) = delete;
  BackgroundThread& operator=(const BackgroundThread&) = delete;

 private:
  std::promise<cef_internal::MessageLoop*> started_;
  std::future<cef_internal::MessageLoop*> loop_future_;
  std::thread thread_;
};

// State of CEF in the browser process. Written by CefInitialize and
// CefShutdown on the UI thread; g_lock guards it against the readers on
// other threads (CefQuitMessageLoop, LaunchSubprocess).
std::mutex g_lock;
bool g_initialized = false;
cef_internal::BrowserContext g_context;
std::unique_ptr<cef_internal::MessageLoop> g_ui_loop;
std::vector<std::unique_ptr<BackgroundThread>> g_background_threads;

std::wstring DefaultLogFile() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  const size_t slash = dir.find_last_of(L"\\/");
  dir = slash == std::wstring::npos ? std::wstring() : dir.substr(0, slash + 1);
  return dir + L"debug.log";
}

// The "log-severity" value of a severity; empty for the default.
std::string SeveritySwitchValue(cef_log_severity_t severity) {
  switch (severity) {
    case LOGSEVERITY_VERBOSE:
      return "verbose";
    case LOGSEVERITY_INFO:
      return "info";
    case LOGSEVERITY_WARNING:
      return "warning";
    case LOGSEVERITY_ERROR:
      return "error";
    case LOGSEVERITY_FATAL:
      return "fatal";
    case LOGSEVERITY_DISABLE:
      return "disable";
    default:
      return std::string();
  }
}

// The lowest logged level for a "log-severity" value; "disable" logs
// nothing. False for a value that is no severity.
bool MinLevelOfSwitchValue(const std::string& value, int* min_level) {
  static const struct {
    const char* name;
    int level;
  } kLevels[] = {
      {"", cef::logging::LOG_INFO},
      {"verbose", cef::logging::LOG_VERBOSE},
      {"info", cef::logging::LOG_INFO},
      {"warning", cef::logging::LOG_WARNING},
      {"error", cef::logging::LOG_ERROR},
      {"fatal", cef::logging::LOG_FATAL},
      {"disable", cef::logging::LOG_NUM_SEVERITIES},
  };
  std::string lower = value;
  for (auto& c : lower)
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  for (const auto& entry : kLevels) {
    if (lower == entry.name) {
      *min_level = entry.level;
      return true;
    }
  }
  return false;
}

// Sets up logging from the settings, which the switches "log-file" and
// "log-severity" override unless command-line arguments are disabled. Fills
// the log fields of the context.
void ConfigureBrowserLogging(const CefSettings& settings,
                             cef_internal::BrowserContext* context) {
  CefRefPtr<CefCommandLine> command_line =
      CefCommandLine::GetGlobalCommandLine();
  const bool use_switches = !settings.command_line_args_disabled;
  std::wstring file = settings.log_file.ToWString();
  if (use_switches && command_line->HasSwitch("log-file"))
    file = command_line->GetSwitchValue("log-file").ToWString();
  if (file.empty())
    file = DefaultLogFile();
  std::string severity = SeveritySwitchValue(settings.log_severity);
  int min_level = cef::logging::LOG_INFO;
  MinLevelOfSwitchValue(severity, &min_level);
  if (use_switches && command_line->HasSwitch("log-severity")) {
    const std::string value =
        command_line->GetSwitchValue("log-severity").ToString();
    if (MinLevelOfSwitchValue(value, &min_level))
      severity = value;
  }
  cef_internal::SetLogDestination(file, min_level);
  context->log_file = file;
  context->log_severity = severity;
}

void CallOnBeforeCommandLineProcessing(CefRefPtr<CefApp> app,
                                       const std::string& process_type) {
  if (!app)
    return;
  cef_internal::WithWritableGlobalCommandLine(
      [&](CefRefPtr<CefCommandLine> command_line) {
        app->OnBeforeCommandLineProcessing(process_type, command_line);
      });
}

// The UI thread's message loop when called on the UI thread; otherwise
// logs that |caller| was called outside it and returns null.
cef_internal::MessageLoop* UiLoopOfThisThread(const char* caller) {
  cef_internal::MessageLoop* loop;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    loop = g_ui_loop.get();
  }
  if (!loop || !loop->BelongsToCurrentThread()) {
    LOG(ERROR) << caller << " called outside the UI thread";
    return nullptr;
  }
  return loop;
}

}  // namespace

namespace cef_internal {

void ConfigureSubprocessLogging(CefRefPtr<CefCommandLine> command_line) {
  int min_level = cef::logging::LOG_INFO;
  MinLevelOfSwitchValue(command_line->GetSwitchValue("log-severity"),
                        &min_level);
  std::wstring file = command_line->GetSwitchValue("log-file").ToWString();
  if (file.empty())
    file = DefaultLogFile();
  SetLogDestination(file, min_level);
}

}  // namespace cef_internal

namespace cef_internal {

bool GetBrowserContext(BrowserContext* context) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_initialized)
    return false;
  *context = g_context;
  return true;
}

bool IsBrowserContextValid() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_initialized;
}

}  // namespace cef_internal

int CefExecuteProcess(const CefMainArgs& args,
                      CefRefPtr<CefApp> application,
                      void* windows_sandbox_info) {
  CefRefPtr<CefCommandLine> command_line =
      CefCommandLine::GetGlobalCommandLine();
  // As in Chromium, a "type" switch without a value is the browser process.
  const std::string type = command_line->GetSwitchValue("type").ToString();
  if (type.empty())
    return -1;
  CallOnBeforeCommandLineProcessing(application, type);
  cef_internal::ConfigureSubprocessLogging(command_line);
  if (type == "renderer")
    return cef_internal::RunRendererProcess(args, application);
  return cef_internal::RunSubprocessUntilBrowserEnds(type);
}

bool CefInitialize(const CefMainArgs& args,
                   const CefSettings& settings,
                   CefRefPtr<CefApp> application,
                   void* windows_sandbox_info) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_initialized) {
      LOG(ERROR) << "CefInitialize called twice";
      return false;
    }
  }
  if (settings.multi_threaded_message_loop) {
    LOG(ERROR) << "multi_threaded_message_loop is not supported: run "
                  "CefRunMessageLoop on the main thread";
    return false;
  }
  if (CefCommandLine::GetGlobalCommandLine()->HasSwitch(
          cef_internal::kTestInitializeFailsSwitch)) {
    LOG(ERROR) << "CefInitialize fails, as the switch "
               << cef_internal::kTestInitializeFailsSwitch << " asks";
    return false;
  }

  cef_internal::SetCefShutDown(false);
  CallOnBeforeCommandLineProcessing(application, std::string());
  cef_internal::BrowserContext context;
  context.settings = settings;
  context.app = application;
  ConfigureBrowserLogging(settings, &context);

  auto ui_loop = std::make_unique<cef_internal::MessageLoop>();
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_context = context;
    g_ui_loop = std::move(ui_loop);
    g_initialized = true;
  }
  cef_internal::RegisterThread(TID_UI, g_ui_loop.get());
  for (cef_thread_id_t id :
       {TID_FILE_BACKGROUND, TID_FILE_USER_VISIBLE, TID_FILE_USER_BLOCKING,
        TID_PROCESS_LAUNCHER, TID_IO}) {
    g_background_threads.push_back(std::make_unique<BackgroundThread>(id));
  }

  // Both start on TID_PROCESS_LAUNCHER, GPU first, as in Chromium: the UI
  // thread goes on at once. The renderer's pipe is made here already, so
  // what is sent to it waits for it.
  cef_internal::LaunchSubprocess("gpu-process", {});
  cef_internal::StartRendererProcess();

  // As CEF's with its own message loop: the context counts as initialized
  // and the global request context is ready here already, so the handler
  // hears of it inside this call, on the UI thread, not from the loop.
  if (application) {
    cef_internal::CheckHandlerCall();
    if (auto handler = application->GetBrowserProcessHandler())
      handler->OnContextInitialized();
  }
  return true;
}

namespace {

// CefShutdown's first work, as CEF's: every task still queued for the UI
// and IO threads runs (the context already counts as shutting down). Tasks
// those bring to the UI thread run too; delayed ones not due yet do not.
void RunQueuedTasks(cef_internal::MessageLoop* ui_loop) {
  ui_loop->RunUntilIdle();
  HANDLE io_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (io_done &&
      cef_internal::PostToThread(TID_IO, [io_done] { SetEvent(io_done); })) {
    // Messages sent to this thread's windows meanwhile are handled.
    while (MsgWaitForMultipleObjects(1, &io_done, FALSE, INFINITE,
                                     QS_SENDMESSAGE) != WAIT_OBJECT_0) {
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
  if (io_done)
    CloseHandle(io_done);
  ui_loop->RunUntilIdle();
}

}  // namespace

void CefShutdown() {
  {
    // From here on no subprocess starts and no context is handed out.
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_initialized) {
      LOG(ERROR) << "CefShutdown called without CefInitialize";
      return;
    }
    g_initialized = false;
  }
  DCHECK(CefCurrentlyOn(TID_UI));
  // As CEF's wrapper does, before any work: from here on a call into the
  // application's handlers, or one of its calls on a browser, frame, view
  // or window, is a reference held at CefShutdown.
  cef_internal::SetCefShutDown(true);
  cef_internal::ScopedOwnCode own_code;
  RunQueuedTasks(g_ui_loop.get());
  // As CEF's browser-info manager does, the browsers still open are
  // destroyed next, while the renderer still hears of it. Each calls the
  // client's OnBeforeClose: an application that left one open stops here
  // with DCHECKs on.
  cef_internal::DestroyAllBrowsers();
  // The certificate errors let through go with the request contexts.
  cef_internal::ClearCertificateDecisions(nullptr);
  cef_internal::StopRendererProcess();
  // Also drops the launches not yet made: no subprocess starts from here on.
  cef_internal::EndSubprocesses(kSubprocessExitTimeoutMs);
  // Each background thread runs what is queued for it, then ends.
  g_background_threads.clear();
  cef_internal::RegisterThread(TID_UI, nullptr);
  std::unique_ptr<cef_internal::MessageLoop> ui_loop;
  cef_internal::BrowserContext context;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    ui_loop = std::move(g_ui_loop);
    std::swap(context, g_context);
  }
  // Tasks posted meanwhile, which never run, and the application object are
  // released here, outside the lock, since their destructors may call back
  // into CEF.
  ui_loop.reset();
  {
    // The application object goes as the application's own code.
    cef_internal::ScopedApplicationCode application_code;
    context = cef_internal::BrowserContext();
  }
  // Each browser holds CEF's global request context, which CEF checks is
  // referenced by itself alone at this point: a browser object still alive
  // is one the application kept.
  DCHECK_EQ(0, cef_internal::BrowserHostImpl::LiveCount())
      << "Browser objects are still referenced at CefShutdown: did you "
         "forget to release a CefBrowser reference?";
}

namespace cef_internal {

bool TakeUiLoopQuit() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_ui_loop && g_ui_loop->TakeQuit();
}

}  // namespace cef_internal

void CefDoMessageLoopWork() {
  if (cef_internal::MessageLoop* loop =
          UiLoopOfThisThread("CefDoMessageLoopWork"))
    loop->RunPending();
}

void CefRunMessageLoop() {
  if (cef_internal::MessageLoop* loop = UiLoopOfThisThread("CefRunMessageLoop"))
    loop->Run();
}

void CefQuitMessageLoop() {
  // As in CEF, a quit is a programmer's error (fatal with assertions on)
  // outside a valid context, that is before CefInitialize or once
  // CefShutdown has begun, and on any thread but the one that called
  // CefInitialize. The thread is compared under the lock: only the UI
  // thread itself destroys its loop.
  // The loop ends once idle; a quit while no loop runs is dropped.
  bool context_valid = false;
  bool on_ui_thread = false;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    context_valid = g_initialized && g_ui_loop;
    if (context_valid && g_ui_loop->BelongsToCurrentThread()) {
      on_ui_thread = true;
      g_ui_loop->QuitIfRunning();
    }
  }
  if (!context_valid) {
    NOTREACHED() << "CefQuitMessageLoop: context not valid";
  } else if (!on_ui_thread) {
    NOTREACHED() << "CefQuitMessageLoop: called on invalid thread";
  }
}

void CefSetOSModalLoop(bool osModalLoop) {}

void CefEnableHighDPISupport() {
  // Per-monitor awareness through shcore when the system has it, else the
  // system-wide awareness of older Windows.
  typedef HRESULT(WINAPI * SetAwarenessFn)(int);
  if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
    auto set_awareness =
        reinterpret_cast<SetAwarenessFn>(reinterpret_cast<void*>(
            GetProcAddress(shcore, "SetProcessDpiAwareness")));
    const int kProcessPerMonitorDpiAware = 2;
    if (set_awareness) {
      const HRESULT hr = set_awareness(kProcessPerMonitorDpiAware);
      if (SUCCEEDED(hr) || hr == E_ACCESSDENIED)  // already set
        return;
    }
  }
  SetProcessDPIAware();
}
