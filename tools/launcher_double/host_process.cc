/*
 * Starts the host executable suspended with a quoted command line, optionally wiring its standard
 * output and error to files or to the double's own streams. StdStream creates inheritable handles
 * that live only during Start; handle inheritance is turned on only when at least one of them
 * exists. Start then keeps the process handle, the main-thread handle and the process id, and
 * Resume lets the host's main thread run.
 */
#include "tools/launcher_double/host_process.h"

namespace launcher_double {

namespace {

// An inheritable handle for one of the host's standard streams; closed by
// the destructor once the host has its own copy.
class StdStream {
 public:
  // An empty path means no handle, and the stream is left to the host's default. "-" with no
  // usable handle of our own also yields no handle, but it still counts as success.
  bool Open(const std::wstring& path, DWORD std_handle) {
    if (path.empty())
      return true;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, TRUE};
    if (path == L"-") {
      HANDLE own = GetStdHandle(std_handle);
      if (!own || own == INVALID_HANDLE_VALUE)
        return true;
      HANDLE copy = nullptr;
      // The copy is made inheritable; closing it later leaves the double's own handle open.
      if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy,
                           0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return false;
      }
      handle_.Reset(copy);
    } else {
      HANDLE file = CreateFileW(
          path.c_str(), GENERIC_WRITE,
          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE)
        return false;
      handle_.Reset(file);
    }
    return true;
  }
  HANDLE get() const { return handle_.Get(); }

 private:
  ScopedHandle handle_;
};

}  // namespace

std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() &&
      argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  // The inner while skips a run of backslashes; the for's ++i then moves past the one character
  // appended after them.
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < argument.size() && argument[i] == L'\\') {
      ++backslashes;
      ++i;
    }
    if (i == argument.size()) {
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    if (argument[i] == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted += argument[i];
  }
  quoted += L'"';
  return quoted;
}

HostProcess::~HostProcess() = default;

bool HostProcess::Start(const std::wstring& executable,
                        const std::vector<std::wstring>& arguments,
                        const std::wstring& stdout_path,
                        const std::wstring& stderr_path,
                        DWORD* error) {
  command_line_ = QuoteArgument(executable);
  for (const std::wstring& argument : arguments)
    command_line_ += L" " + QuoteArgument(argument);

  StdStream out;
  StdStream err;
  if (!out.Open(stdout_path, STD_OUTPUT_HANDLE) ||
      !err.Open(stderr_path, STD_ERROR_HANDLE)) {
    *error = GetLastError();
    return false;
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  // When only one stream is redirected, the other is passed as null, and the standard input is
  // always null here.
  const bool redirect = out.get() || err.get();
  if (redirect) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
  }
  // The host runs in its own folder, as a launcher would start it.
  std::wstring folder = executable;
  const size_t slash = folder.find_last_of(L"\\/");
  folder =
      slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);

  // CreateProcessW may write into the command-line buffer, so it gets a writable copy that is
  // refreshed before each retry.
  std::wstring mutable_command_line = command_line_;
  PROCESS_INFORMATION info = {};
  // Wine now and then fails a process start with ERROR_INTERNAL_ERROR when
  // the new process dies during its own set-up; a second try goes through.
  for (int attempt = 0;; ++attempt) {
    if (CreateProcessW(executable.c_str(), mutable_command_line.data(), nullptr,
                       nullptr, redirect ? TRUE : FALSE, CREATE_SUSPENDED,
                       nullptr, folder.empty() ? nullptr : folder.c_str(),
                       &startup, &info)) {
      break;
    }
    *error = GetLastError();
    // There are at most three attempts, 50 ms apart, and only ERROR_INTERNAL_ERROR is retried.
    if (*error != ERROR_INTERNAL_ERROR || attempt == 2)
      return false;
    Sleep(50);
    mutable_command_line = command_line_;
  }
  process_.Reset(info.hProcess);
  // The thread handle is kept so that Resume can release the suspended main thread.
  thread_.Reset(info.hThread);
  pid_ = info.dwProcessId;
  return true;
}

void HostProcess::Resume() {
  // Does nothing before a successful Start.
  if (thread_.IsValid())
    ResumeThread(thread_.Get());
}

}  // namespace launcher_double
