#include "src/common/subprocess.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "win/scoped_handle.h"
#include "include/base/cef_logging.h"
#include "include/cef_command_line.h"
#include "src/common/context.h"
#include "src/common/message_loop.h"
#include "src/common/shutdown_checker.h"

namespace cef_internal {

namespace {

// Switches of the link between the browser process and its subprocesses:
// handle values, in decimal, that the child inherits.
const char kBrowserProcessSwitch[] = "cef-browser-process";
const char kShutdownEventSwitch[] = "cef-shutdown-event";

struct Child {
  std::string type;
  ScopedHandle process;
};

// Browser side. Guarded by g_lock, which is only ever held briefly: the
// UI thread asks for launches under it.
std::mutex g_lock;
std::condition_variable g_launches_changed;
// Set in CefShutdown for the running subprocesses; manual reset, made for
// each CefInitialize..CefShutdown span on first launch.
ScopedHandle g_shutdown_event;
std::vector<Child> g_children;
std::vector<LaunchedSubprocess> g_launched;
// Counts the CefShutdown calls: a launch asked for before the latest one
// starts nothing.
uint64_t g_span = 0;
// Launches asked for and not yet decided.
int g_pending_launches = 0;
// Tests: launches wait, unmade, while set.
bool g_launches_held = false;
// Tests: subprocesses are made with their first thread suspended, and left
// so, while set.
bool g_leave_unstarted = false;

// Held by the launcher thread while it makes a process, and by
// EndSubprocesses before it collects the children, so that a process being
// made is among them.
std::mutex g_making_lock;

// One launch asked for; decided (and counted off) when it goes, whether it
// ran or its thread dropped it unrun.
class PendingLaunch {
 public:
  PendingLaunch(uint64_t span, LaunchCallback launched)
      : span_(span), launched_(std::move(launched)) {}
  ~PendingLaunch() {
    if (!decided_ && launched_)
      launched_(0);
    {
      std::lock_guard<std::mutex> guard(g_lock);
      --g_pending_launches;
    }
    g_launches_changed.notify_all();
  }
  PendingLaunch(const PendingLaunch&) = delete;
  PendingLaunch& operator=(const PendingLaunch&) = delete;

  uint64_t span() const { return span_; }
  void Decide(DWORD process_id) {
    decided_ = true;
    if (launched_)
      launched_(process_id);
  }
  // Never asked for after all: nobody is told.
  void Abandon() { decided_ = true; }

 private:
  const uint64_t span_;
  LaunchCallback launched_;
  bool decided_ = false;
};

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

// The job every subprocess of this process is made in. It ends them all
// when its last handle closes, and only this process holds it (never
// inherited): so no subprocess outlives this process, whatever moment or
// way it ends at, even one still starting up, which has no link yet to
// notice the end by. As Chromium's sandbox does with the job of each of its
// children. Made once, on the launcher thread, and kept for the life of the
// process: the system closes it as the process ends. Null when the system
// gives none (logged); the subprocesses then still end with this process
// through their link, once they have it.
HANDLE SubprocessJob() {
  DCHECK(IsCurrentThread(TID_PROCESS_LAUNCHER));
  static const HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (made && !SetInformationJobObject(made, JobObjectExtendedLimitInformation,
                                         &limits, sizeof(limits))) {
      CloseHandle(made);
      made = nullptr;
    }
    if (!made) {
      LOG(ERROR) << "No job for the subprocesses; they end with this process "
                    "only once linked to it: "
                 << GetLastError();
    }
    return made;
  }();
  return job;
}

// Starts the child so that it inherits only `inherit`, inside `job` from
// its first instruction on when `job` is not null. (A child put in the job
// only after it is made would outlive this process if it ended in between,
// suspended for ever.)
bool CreateChild(const std::wstring& program,
                 std::wstring command_line,
                 std::vector<HANDLE> inherit,
                 HANDLE job,
                 bool suspended,
                 std::vector<wchar_t>* environment,
                 PROCESS_INFORMATION* pi) {
  const DWORD count = job ? 2 : 1;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, count, 0, &size);
  std::vector<char> buffer(size);
  auto* attributes =
      reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer.data());
  if (!size || !InitializeProcThreadAttributeList(attributes, count, 0, &size))
    return false;
  if (!UpdateProcThreadAttribute(
          attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
          inherit.size() * sizeof(HANDLE), nullptr, nullptr) ||
      (job && !UpdateProcThreadAttribute(attributes, 0,
                                         PROC_THREAD_ATTRIBUTE_JOB_LIST, &job,
                                         sizeof(job), nullptr, nullptr))) {
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    SetLastError(error);
    return false;
  }
  STARTUPINFOEXW si = {};
  si.StartupInfo.cb = sizeof(si);
  si.lpAttributeList = attributes;
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT;
  if (suspended)
    flags |= CREATE_SUSPENDED;
  void* environment_block = nullptr;
  if (environment && !environment->empty()) {
    flags |= CREATE_UNICODE_ENVIRONMENT;
    environment_block = environment->data();
  }
  const BOOL ok =
      CreateProcessW(program.c_str(), &command_line[0], nullptr, nullptr, TRUE,
                     flags, environment_block, nullptr, &si.StartupInfo, pi);
  const DWORD error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  SetLastError(error);
  return ok != FALSE;
}

// This process's environment block as it is now, with its closing empty
// string; empty when the system gives none or it holds no variable (the
// child then inherits the environment of the moment it starts).
std::vector<wchar_t> CopyEnvironment() {
  std::vector<wchar_t> block;
  wchar_t* strings = GetEnvironmentStringsW();
  if (!strings)
    return block;
  const wchar_t* end = strings;
  while (*end)
    end += wcslen(end) + 1;
  if (end != strings)
    block.assign(static_cast<const wchar_t*>(strings), end + 1);
  FreeEnvironmentStringsW(strings);
  return block;
}

// Launcher thread: makes the process that `pending` asked for, unless
// CefShutdown came first.
void MakeSubprocess(PendingLaunch* pending,
                    const std::string& type,
                    CefRefPtr<CefCommandLine> command_line,
                    std::vector<wchar_t>* environment) {
  DCHECK(IsCurrentThread(TID_PROCESS_LAUNCHER));
  std::lock_guard<std::mutex> making(g_making_lock);
  ScopedHandle self;
  ScopedHandle shutdown;
  bool leave_unstarted;
  {
    std::unique_lock<std::mutex> lock(g_lock);
    g_launches_changed.wait(lock, [pending] {
      return !g_launches_held || g_span != pending->span();
    });
    if (g_span != pending->span()) {
      pending->Decide(0);
      return;
    }
    leave_unstarted = g_leave_unstarted;
    if (!g_shutdown_event.Get())
      g_shutdown_event.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    self = InheritableCopy(GetCurrentProcess(),
                           SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION);
    if (g_shutdown_event.Get())
      shutdown = InheritableCopy(g_shutdown_event.Get(), SYNCHRONIZE);
  }
  if (!self.Get() || !shutdown.Get()) {
    LOG(ERROR) << "Cannot start a " << type
               << " subprocess: no handles to hand on: " << GetLastError();
    pending->Decide(0);
    return;
  }
  command_line->AppendSwitchWithValue(kBrowserProcessSwitch,
                                      HandleText(self.Get()));
  command_line->AppendSwitchWithValue(kShutdownEventSwitch,
                                      HandleText(shutdown.Get()));
  const std::wstring program = command_line->GetProgram().ToWString();
  const std::wstring text = command_line->GetCommandLineString().ToWString();

  PROCESS_INFORMATION pi = {};
  const HANDLE job = SubprocessJob();
  bool made = CreateChild(program, text, {self.Get(), shutdown.Get()}, job,
                          leave_unstarted, environment, &pi);
  if (!made && job) {
    // A system that refuses the job (an older one, or a job this process is
    // in that forbids it) still gets its subprocess.
    LOG(WARNING) << "Could not start the " << type
                 << " subprocess in the job of the subprocesses ("
                 << GetLastError() << "); starting it outside";
    made = CreateChild(program, text, {self.Get(), shutdown.Get()}, nullptr,
                       leave_unstarted, environment, &pi);
  }
  if (!made) {
    LOG(ERROR) << "Could not start the " << type << " subprocess "
               << CefString(program) << ": " << GetLastError();
    pending->Decide(0);
    return;
  }
  ScopedHandle process(pi.hProcess);
  ScopedHandle thread(pi.hThread);  // not needed
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_children.push_back(Child{type, std::move(process)});
    g_launched.push_back(LaunchedSubprocess{type, pi.dwProcessId, text});
  }
  pending->Decide(pi.dwProcessId);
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

bool LaunchSubprocess(
    const std::string& type,
    const std::vector<std::pair<std::string, std::string>>& extra_switches,
    LaunchCallback launched) {
  BrowserContext context;
  if (!GetBrowserContext(&context)) {
    LOG(ERROR) << "Cannot start a " << type
               << " subprocess: CEF is not initialized";
    return false;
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
    CheckHandlerCall();
    if (auto handler = context.app->GetBrowserProcessHandler())
      handler->OnBeforeChildProcessLaunch(command_line);
  }

  uint64_t span;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    span = g_span;
    ++g_pending_launches;
  }
  auto pending = std::make_shared<PendingLaunch>(span, std::move(launched));
  auto environment = std::make_shared<std::vector<wchar_t>>(CopyEnvironment());
  // The command line goes to the launcher thread whole; nothing here
  // touches it afterwards.
  auto make = [pending, type, command_line, environment] {
    MakeSubprocess(pending.get(), type, command_line, environment.get());
  };
  if (!PostToThread(TID_PROCESS_LAUNCHER, std::move(make))) {
    LOG(ERROR) << "Cannot start a " << type
               << " subprocess: no process launcher thread";
    pending->Abandon();
    return false;
  }
  return true;
}

void EndSubprocesses(DWORD timeout_ms) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_span;
  }
  g_launches_changed.notify_all();
  std::vector<Child> children;
  {
    // A process being made is among the children once this lock is ours.
    std::lock_guard<std::mutex> making(g_making_lock);
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_shutdown_event.Get())
      SetEvent(g_shutdown_event.Get());
    children.swap(g_children);
  }
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (auto& child : children) {
    const ULONGLONG now = GetTickCount64();
    const DWORD wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    if (WaitForSingleObject(child.process.Get(), wait) != WAIT_OBJECT_0) {
      LOG(WARNING) << "The " << child.type
                   << " subprocess did not end in time; ending it";
      TerminateProcess(child.process.Get(), 1);
      WaitForSingleObject(child.process.Get(), 1000);
    }
  }
  std::lock_guard<std::mutex> guard(g_lock);
  g_shutdown_event.Reset();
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

bool WaitForPendingLaunches(DWORD timeout_ms) {
  std::unique_lock<std::mutex> lock(g_lock);
  return g_launches_changed.wait_for(
      lock, std::chrono::milliseconds(timeout_ms),
      [] { return g_launches_held || g_pending_launches == 0; });
}

void LeaveSubprocessesUnstarted(bool leave) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_leave_unstarted = leave;
}

void HoldLaunches(bool hold) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_launches_held = hold;
  }
  g_launches_changed.notify_all();
}

}  // namespace cef_internal
