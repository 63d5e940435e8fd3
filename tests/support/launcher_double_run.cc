/*
 * Runs launcher_double.exe as a child process and lets tests read the JSON-lines output file it
 * writes while it runs. Start builds the command line and starts the double suspended. It then
 * puts the double in a kill-on-close job, resumes it and waits for its start line, whose pids and
 * ports the accessors read. The Wait methods poll by rereading the whole output file. Kill and the
 * destructor end the host, the double and the job; on a failed test the destructor also prints the
 * output before deleting the temporary files.
 */
#include "tests/support/launcher_double_run.h"

#include <cstdio>

#include "tools/common/utf8_text.h"

namespace qelv_test {

using nlohmann::json;

namespace {

constexpr DWORD kPollMs = 10;

std::wstring Quote(const std::wstring& argument) {
  if (!argument.empty() &&
      argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // A run of backslashes before a quote is doubled plus one, so the quote is escaped; before any
    // other character the run stays as it is.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes are doubled so they cannot escape the closing quote.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

std::optional<DWORD> WaitForProcess(HANDLE process, unsigned timeout_ms) {
  // Gives nothing for a null handle, a wait that times out or fails, or an exit code that cannot
  // be read.
  if (!process || WaitForSingleObject(process, timeout_ms) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code))
    return std::nullopt;
  return code;
}

}  // namespace

// Splits the text on newlines and skips empty lines; text after the last newline is ignored, which
// leaves out a line still being written, and a line that is not valid JSON is kept as {"unparsed":
// line} instead of throwing.
std::vector<json> ParseJsonLines(const std::string& text) {
  std::vector<json> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    const std::string line = text.substr(start, end - start);
    if (line.empty())
      continue;
    json parsed = json::parse(line, nullptr, false);
    lines.push_back(parsed.is_discarded() ? json{{"unparsed", line}}
                                          : std::move(parsed));
  }
  return lines;
}

LauncherDoubleRun::LauncherDoubleRun() {
  // One unique base name per run; the files beside it share it.
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  wchar_t base[MAX_PATH] = {};
  // With 0 as its number GetTempFileNameW creates an empty file under a fresh name; base_ holds
  // it, the destructor deletes it, and every other file of the run appends a suffix to it.
  GetTempFileNameW(folder, L"ldr", 0, base);
  base_ = base;
}

LauncherDoubleRun::~LauncherDoubleRun() {
  Kill();
  // HasFailure checks the currently running test, so output is printed only when that test has
  // failed so far.
  if (::testing::Test::HasFailure()) {
    std::printf("--- launcher double output (%s) ---\n%s",
                tools_common::Utf8(out_path_).c_str(),
                ReadSharedFile(out_path_).c_str());
    const std::string err = HostStderr();
    if (!err.empty())
      std::printf("--- host stderr ---\n%s\n", err.c_str());
    std::fflush(stdout);
  }
  // Closed before the files go: closing the job ends whatever is left of
  // the processes that may hold them.
  host_process_.Reset();
  double_process_.Reset();
  job_.Reset();
  for (const std::wstring* path :
       {&out_path_, &script_path_, &host_stdout_path_, &host_stderr_path_,
        &double_stderr_path_, &base_}) {
    // Paths that Start never set are empty and are skipped.
    if (!path->empty())
      DeleteFileW(path->c_str());
  }
}

std::wstring LauncherDoubleRun::TempPath(const wchar_t* suffix) {
  // E.g. a base of ldrA1.tmp and the suffix .out.jsonl give ldrA1.tmp.out.jsonl in the same
  // folder.
  return base_ + suffix;
}

::testing::AssertionResult LauncherDoubleRun::Start(
    const LauncherDoubleOptions& options,
    unsigned start_timeout_ms) {
  // All paths are set before anything can fail, so the destructor removes whatever Start created.
  out_path_ = TempPath(L".out.jsonl");
  script_path_ = TempPath(L".script.json");
  double_stderr_path_ = TempPath(L".double-stderr.txt");
  if (!WriteWholeFile(script_path_, options.script.dump(2)))
    return ::testing::AssertionFailure() << "cannot write the script";

  // The double is looked for beside the test executable and runs with that folder as its working
  // directory.
  const std::wstring exe = ExecutableFolder() + L"\\launcher_double.exe";
  std::wstring command_line = Quote(exe) + L" " + Quote(L"--out=" + out_path_) +
                              L" " + Quote(L"--script=" + script_path_);
  // A timeout_ms of 0 adds no switch at all.
  if (options.timeout_ms)
    command_line += L" --timeout-ms=" + std::to_wstring(options.timeout_ms);
  if (!options.host_path.empty())
    command_line += L" " + Quote(L"--host=" + options.host_path);
  if (options.capture_host_output) {
    host_stdout_path_ = TempPath(L".host-stdout.txt");
    host_stderr_path_ = TempPath(L".host-stderr.txt");
    command_line += L" " + Quote(L"--host-stdout=" + host_stdout_path_) + L" " +
                    Quote(L"--host-stderr=" + host_stderr_path_);
  }
  for (const std::wstring& arg : options.double_args)
    command_line += L" " + Quote(arg);
  // host_args follow the -- separator, after all of the double's own switches.
  command_line += L" --";
  for (const std::wstring& arg : options.host_args)
    command_line += L" " + Quote(arg);

  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  // The stderr file is opened inheritable and shared, so the child can write it while the test
  // reads it; only hStdError is set among the standard handles.
  ScopedHandle err(CreateFileW(double_stderr_path_.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = err.Get();
  PROCESS_INFORMATION info = {};
  BOOL created = FALSE;
  DWORD create_error = 0;
  // Wine now and then fails a process start with ERROR_INTERNAL_ERROR when
  // the new process dies during its own set-up; a second try goes through.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Started suspended so the process is in the job before it can start any child of its own.
    created = CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr,
                             TRUE, CREATE_SUSPENDED, nullptr,
                             ExecutableFolder().c_str(), &startup, &info);
    create_error = GetLastError();
    if (created || create_error != ERROR_INTERNAL_ERROR)
      break;
    Sleep(50);
  }
  // The parent's copy of the stderr handle is closed after CreateProcessW, whether the start
  // worked or not.
  err.Reset();
  if (!created) {
    return ::testing::AssertionFailure()
           << "cannot start " << tools_common::Utf8(exe) << ": error "
           << create_error;
  }
  // A job lets Kill() end the host's own children too.
  job_.Reset(CreateJobObjectW(nullptr, nullptr));
  if (job_) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job_.Get(), JobObjectExtendedLimitInformation,
                            &limits, sizeof(limits));
    // If assignment fails the run goes on without a job, and Kill then ends only the two processes
    // whose handles it holds.
    if (!AssignProcessToJobObject(job_.Get(), info.hProcess))
      job_.Reset();
  }
  // The thread handle is needed only to resume the process and is closed when it goes out of
  // scope.
  ScopedHandle thread(info.hThread);
  ResumeThread(thread.Get());
  double_process_.Reset(info.hProcess);

  std::optional<json> start = WaitForEvent("start", start_timeout_ms);
  if (!start) {
    return ::testing::AssertionFailure()
           << "the launcher double wrote no start line; its stderr: "
           << DoubleStderr();
  }
  start_line_ = *start;
  // host_pid is used only when it is an unsigned number; otherwise host_process_ stays empty and
  // WaitForHostExit falls back to the host_exit event.
  if (start_line_["host_pid"].is_number_unsigned()) {
    // Held from here on, so that the host's exit code outlives the double.
    host_process_.Reset(OpenProcess(
        SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
        FALSE, start_line_["host_pid"].get<DWORD>()));
  }
  return ::testing::AssertionSuccess();
}

std::vector<json> LauncherDoubleRun::Lines() const {
  return ParseJsonLines(ReadSharedFile(out_path_));
}

std::vector<json> LauncherDoubleRun::Events(const std::string& event) const {
  std::vector<json> result;
  // Every call rereads and reparses the whole output file.
  for (json& line : Lines()) {
    if (line.value("event", "") == event)
      result.push_back(std::move(line));
  }
  return result;
}

std::vector<json> LauncherDoubleRun::RpcCalls(const std::string& method) const {
  std::vector<json> result;
  for (json& line : Events("rpc")) {
    // An empty method keeps every rpc line; a line whose method is not a string never matches a
    // named one.
    if (method.empty() ||
        (line["method"].is_string() && line["method"] == method)) {
      result.push_back(std::move(line));
    }
  }
  return result;
}

bool LauncherDoubleRun::DoubleEnded() const {
  return double_process_ &&
         WaitForSingleObject(double_process_.Get(), 0) == WAIT_OBJECT_0;
}

std::optional<json> LauncherDoubleRun::WaitForLine(
    const std::function<bool(const json&)>& predicate,
    unsigned timeout_ms) const {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    // Whether the double had ended is read before the file, so that a last
    // line written just before the end is not missed.
    const bool ended = DoubleEnded();
    for (const json& line : Lines()) {
      if (predicate(line))
        return line;
    }
    // Once the double has ended, the look just made was the last one that could find anything.
    if (ended || GetTickCount64() >= deadline)
      return std::nullopt;
    // Poll: the output file has no change notification that works the same
    // under Wine, and lines arrive within milliseconds.
    if (double_process_)
      WaitForSingleObject(double_process_.Get(), kPollMs);
    else
      Sleep(kPollMs);
  }
}

std::optional<json> LauncherDoubleRun::WaitForEvent(const std::string& event,
                                                    unsigned timeout_ms) const {
  return WaitForLine(
      [&](const json& line) { return line.value("event", "") == event; },
      timeout_ms);
}

std::optional<json> LauncherDoubleRun::WaitForRpc(const std::string& method,
                                                  unsigned timeout_ms,
                                                  int count) const {
  // Counted afresh on every look, which reads the whole output again.
  std::optional<json> found;
  WaitFor(
      [&] {
        // Read before the output, as WaitForLine does.
        const bool ended = DoubleEnded();
        const std::vector<json> calls = RpcCalls(method);
        // count is 1-based: with count 2 the second matching call is returned once two have been
        // written, and a count below 1 finds nothing, waiting until the double ends or time runs
        // out.
        if (count >= 1 && calls.size() >= static_cast<size_t>(count))
          found = calls[count - 1];
        // Stops early when the double has ended, since no more calls can arrive.
        return found || ended;
      },
      timeout_ms);
  return found;
}

std::optional<HWND> LauncherDoubleRun::WaitForMainWindowHandle(
    unsigned timeout_ms) const {
  std::optional<json> call = WaitForRpc("set-window-handle", timeout_ms);
  // Gives nothing when the call has no payload object or its params lack an integer window_handle.
  if (!call || !(*call)["payload"].is_object())
    return std::nullopt;
  // A missing params member reads as an empty object, which then fails the window_handle check.
  const json& params = (*call)["payload"].value("params", json::object());
  if (!params.contains("window_handle") ||
      !params["window_handle"].is_number_integer()) {
    return std::nullopt;
  }
  return reinterpret_cast<HWND>(
      static_cast<intptr_t>(params["window_handle"].get<int64_t>()));
}

DWORD LauncherDoubleRun::double_pid() const {
  // Gives 0 before a successful Start or when the start line has no pid member.
  return start_line_.value("pid", DWORD{0});
}

DWORD LauncherDoubleRun::host_pid() const {
  return start_line_["host_pid"].is_number_unsigned()
             ? start_line_["host_pid"].get<DWORD>()
             : 0;
}

int LauncherDoubleRun::rpc_port() const {
  return start_line_.value("rpc_port", 0);
}

int LauncherDoubleRun::web_port() const {
  return start_line_.value("web_port", 0);
}

std::optional<DWORD> LauncherDoubleRun::WaitForDoubleExit(unsigned timeout_ms) {
  return WaitForProcess(double_process_.Get(), timeout_ms);
}

std::optional<DWORD> LauncherDoubleRun::WaitForHostExit(unsigned timeout_ms) {
  // With a held handle the exit code comes from the process itself, even after the double has
  // ended.
  if (host_process_)
    return WaitForProcess(host_process_.Get(), timeout_ms);
  // The host was gone before it could be opened: the double saw its end.
  std::optional<json> exit = WaitForEvent("host_exit", timeout_ms);
  if (!exit)
    return std::nullopt;
  return (*exit)["exit_code"].get<DWORD>();
}

bool LauncherDoubleRun::HostRunning() const {
  // A zero wait that times out means the host has not ended; without a handle the host counts as
  // not running.
  return host_process_ &&
         WaitForSingleObject(host_process_.Get(), 0) == WAIT_TIMEOUT;
}

std::string LauncherDoubleRun::HostStdout() const {
  // Empty unless Start was asked to capture the host's output.
  return host_stdout_path_.empty() ? "" : ReadSharedFile(host_stdout_path_);
}

std::string LauncherDoubleRun::HostStderr() const {
  return host_stderr_path_.empty() ? "" : ReadSharedFile(host_stderr_path_);
}

std::string LauncherDoubleRun::DoubleStderr() const {
  return double_stderr_path_.empty() ? "" : ReadSharedFile(double_stderr_path_);
}

void LauncherDoubleRun::Kill() {
  // Each process is terminated only if it is still running, host first, with up to 5 seconds for
  // each to end.
  if (host_process_ &&
      WaitForSingleObject(host_process_.Get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(host_process_.Get(), 1);
    WaitForSingleObject(host_process_.Get(), 5000);
  }
  if (double_process_ &&
      WaitForSingleObject(double_process_.Get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(double_process_.Get(), 1);
    WaitForSingleObject(double_process_.Get(), 5000);
  }
  // Whatever the host started (its own subprocesses) is in the job too.
  if (job_)
    TerminateJobObject(job_.Get(), 1);
}

}  // namespace qelv_test
