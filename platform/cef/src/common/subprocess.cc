#include "src/common/subprocess.h"

#include <mutex>

#include "include/base/cef_logging.h"
#include "include/cef_command_line.h"
#include "src/common/context.h"

namespace cef_internal {

namespace {

// Switches of the link between the browser process and its subprocesses:
// handle values, in decimal, that the child inherits.
const char kBrowserProcessSwitch[] = "cef-browser-process";
const char kShutdownEventSwitch[] = "cef-shutdown-event";

// Owns a handle; closes it when it goes.
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE h) : handle_(h) {}
  ScopedHandle(ScopedHandle&& o) : handle_(o.release()) {}
  ScopedHandle& operator=(ScopedHandle&& o) {
    reset(o.release());
    return *this;
  }
  ~ScopedHandle() { reset(); }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }
  void reset(HANDLE h = nullptr) {
    if (handle_ && handle_ != INVALID_HANDLE_VALUE)
      CloseHandle(handle_);
    handle_ = h;
  }

 private:
  HANDLE handle_ = nullptr;
};

struct Child {
  std::string type;
  ScopedHandle process;
};

// Browser side. Guarded by g_lock.
std::mutex g_lock;
// Set in CefShutdown for the running subprocesses; manual reset, made for
// each CefInitialize..CefShutdown span on first launch.
ScopedHandle g_shutdown_event;
std::vector<Child> g_children;
std::vector<LaunchedSubprocess> g_launched;

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0)
      return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// A handle of this process made inheritable for one child.
ScopedHandle InheritableCopy(HANDLE source, DWORD access) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &copy,
                       access, TRUE, 0)) {
    return ScopedHandle();
  }
  return ScopedHandle(copy);
}

std::string HandleText(HANDLE h) {
  return std::to_string(reinterpret_cast<uintptr_t>(h));
}

// Starts the child so that it inherits only `inherit`.
bool CreateChild(const std::wstring& program,
                 std::wstring command_line,
                 std::vector<HANDLE> inherit,
                 PROCESS_INFORMATION* pi) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> buffer(size);
  auto* attributes =
      reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer.data());
  bool have_list =
      size && InitializeProcThreadAttributeList(attributes, 1, 0, &size);
  if (have_list &&
      !UpdateProcThreadAttribute(
          attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
          inherit.size() * sizeof(HANDLE), nullptr, nullptr)) {
    DeleteProcThreadAttributeList(attributes);
    have_list = false;
  }
  STARTUPINFOEXW si = {};
  si.StartupInfo.cb = have_list ? sizeof(si) : sizeof(si.StartupInfo);
  si.lpAttributeList = have_list ? attributes : nullptr;
  const BOOL ok =
      CreateProcessW(program.c_str(), &command_line[0], nullptr, nullptr, TRUE,
                     have_list ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr,
                     nullptr, &si.StartupInfo, pi);
  const DWORD error = GetLastError();
  if (have_list)
    DeleteProcThreadAttributeList(attributes);
  SetLastError(error);
  return ok != FALSE;
}

// Subprocess side: the inherited handles, read once from the switches.
struct BrowserLink {
  HANDLE process = nullptr;
  HANDLE shutdown = nullptr;
};

bool ParseHandle(const CefString& text, HANDLE* out) {
  const std::string s = text.ToString();
  if (s.empty() || s.size() > 20 ||
      s.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *out = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::stoull(s)));
  return *out != nullptr;
}

const BrowserLink& GetBrowserLink() {
  static const BrowserLink link = [] {
    BrowserLink result;
    CefRefPtr<CefCommandLine> command_line =
        CefCommandLine::GetGlobalCommandLine();
    HANDLE process = nullptr;
    HANDLE shutdown = nullptr;
    // The values are checked: a subprocess started by hand may carry
    // anything here.
    if (ParseHandle(command_line->GetSwitchValue(kBrowserProcessSwitch),
                    &process) &&
        GetProcessId(process) != 0) {
      result.process = process;
    }
    if (result.process &&
        ParseHandle(command_line->GetSwitchValue(kShutdownEventSwitch),
                    &shutdown) &&
        WaitForSingleObject(shutdown, 0) != WAIT_FAILED) {
      result.shutdown = shutdown;
    }
    return result;
  }();
  return link;
}

}  // namespace

DWORD LaunchSubprocess(
    const std::string& type,
    const std::vector<std::pair<std::string, std::string>>& extra_switches) {
  BrowserContext context;
  if (!GetBrowserContext(&context)) {
    LOG(ERROR) << "Cannot start a " << type
               << " subprocess: CEF is not initialized";
    return 0;
  }
  const std::wstring program =
      context.settings.browser_subprocess_path.empty()
          ? ModulePath()
          : context.settings.browser_subprocess_path.ToWString();

  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->SetProgram(program);
  command_line->AppendSwitchWithValue("type", type);
  for (const auto& entry : extra_switches) {
    if (entry.second.empty())
      command_line->AppendSwitch(entry.first);
    else
      command_line->AppendSwitchWithValue(entry.first, entry.second);
  }
  if (!context.log_file.empty())
    command_line->AppendSwitchWithValue("log-file", context.log_file);
  if (!context.log_severity.empty())
    command_line->AppendSwitchWithValue("log-severity", context.log_severity);
  if (!context.settings.locale.empty())
    command_line->AppendSwitchWithValue("lang", context.settings.locale);
  if (context.app) {
    if (auto handler = context.app->GetBrowserProcessHandler())
      handler->OnBeforeChildProcessLaunch(command_line);
  }

  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_shutdown_event.get())
    g_shutdown_event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ScopedHandle self = InheritableCopy(
      GetCurrentProcess(), SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION);
  ScopedHandle shutdown =
      g_shutdown_event.get()
          ? InheritableCopy(g_shutdown_event.get(), SYNCHRONIZE)
          : ScopedHandle();
  if (!self.get() || !shutdown.get()) {
    LOG(ERROR) << "Cannot start a " << type
               << " subprocess: no handles to hand on: " << GetLastError();
    return 0;
  }
  command_line->AppendSwitchWithValue(kBrowserProcessSwitch,
                                      HandleText(self.get()));
  command_line->AppendSwitchWithValue(kShutdownEventSwitch,
                                      HandleText(shutdown.get()));
  const std::wstring text = command_line->GetCommandLineString().ToWString();

  PROCESS_INFORMATION pi = {};
  if (!CreateChild(command_line->GetProgram().ToWString(), text,
                   {self.get(), shutdown.get()}, &pi)) {
    LOG(ERROR) << "Could not start the " << type << " subprocess "
               << CefString(program) << ": " << GetLastError();
    return 0;
  }
  CloseHandle(pi.hThread);
  g_children.push_back(Child{type, ScopedHandle(pi.hProcess)});
  g_launched.push_back(LaunchedSubprocess{type, pi.dwProcessId, text});
  return pi.dwProcessId;
}

void EndSubprocesses(DWORD timeout_ms) {
  std::vector<Child> children;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_shutdown_event.get())
      SetEvent(g_shutdown_event.get());
    children.swap(g_children);
  }
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (auto& child : children) {
    const ULONGLONG now = GetTickCount64();
    const DWORD wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    if (WaitForSingleObject(child.process.get(), wait) != WAIT_OBJECT_0) {
      LOG(WARNING) << "The " << child.type
                   << " subprocess did not end in time; ending it";
      TerminateProcess(child.process.get(), 1);
      WaitForSingleObject(child.process.get(), 1000);
    }
  }
  std::lock_guard<std::mutex> guard(g_lock);
  g_shutdown_event.reset();
}

HANDLE BrowserProcessHandle() {
  return GetBrowserLink().process;
}

HANDLE BrowserShutdownEvent() {
  return GetBrowserLink().shutdown;
}

bool WaitForBrowserProcessEnd() {
  const BrowserLink& link = GetBrowserLink();
  if (!link.process) {
    LOG(WARNING) << "This subprocess was not started by a browser process; "
                    "it ends";
    return false;
  }
  HANDLE handles[2] = {link.process, link.shutdown};
  const DWORD count = link.shutdown ? 2 : 1;
  if (WaitForMultipleObjects(count, handles, FALSE, INFINITE) == WAIT_FAILED)
    WaitForSingleObject(link.process, INFINITE);
  return true;
}

int RunSubprocessUntilBrowserEnds(const std::string& type) {
  return WaitForBrowserProcessEnd() ? 0 : 1;
}

std::vector<LaunchedSubprocess> GetLaunchedSubprocesses() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_launched;
}

void ClearLaunchedSubprocesses() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_launched.clear();
}

}  // namespace cef_internal
