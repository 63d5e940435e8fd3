#include "include/base/cef_logging.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "win/scoped_handle.h"
#include "include/cef_command_line.h"
#include "src/common/logging_sink.h"

namespace {

struct LogState {
  std::mutex lock;
  std::wstring file;  // empty: the standard error stream
  int min_level = cef::logging::LOG_INFO;
};

LogState& StateUnconfigured() {
  static LogState state;
  return state;
}

// A subprocess is started with its browser's "log-file" and "log-severity"
// switches and logs there from its first line on, so that what the host
// logs before handing the process to CEF is not lost on a standard error
// stream nobody reads. CefInitialize and CefExecuteProcess configure
// logging again with the same values.
void ConfigureFromSubprocessSwitches() {
  CefRefPtr<CefCommandLine> command_line =
      CefCommandLine::GetGlobalCommandLine();
  if (command_line->GetSwitchValue("type").empty() ||
      !command_line->HasSwitch("log-file")) {
    return;
  }
  cef_internal::ConfigureSubprocessLogging(command_line);
}

LogState& State() {
  static std::once_flag once;
  std::call_once(once, ConfigureFromSubprocessSwitches);
  return StateUnconfigured();
}

const char* SeverityName(int severity) {
  switch (severity) {
    case cef::logging::LOG_INFO:
      return "INFO";
    case cef::logging::LOG_WARNING:
      return "WARNING";
    case cef::logging::LOG_ERROR:
      return "ERROR";
    case cef::logging::LOG_FATAL:
      return "FATAL";
    default:
      return severity < 0 ? "VERBOSE1" : "UNKNOWN";
  }
}

}  // namespace

namespace cef_internal {

void SetLogDestination(const std::wstring& file, int min_level) {
  LogState& state = StateUnconfigured();
  std::lock_guard<std::mutex> guard(state.lock);
  state.file = file;
  state.min_level = min_level;
}

std::string FormatLogLine(const char* file,
                          int line,
                          int severity,
                          const char* message) {
  // Chromium on Windows drops the directories of a Windows path. Names given
  // with forward slashes (the build's source-relative __FILE__, or a unit
  // name such as "app/shared/client_util_win") are kept as they are.
  const char* name = file ? file : "";
  for (const char* p = name; *p; ++p) {
    if (*p == '\\')
      name = p + 1;
  }
  SYSTEMTIME t;
  GetLocalTime(&t);
  char prefix[128];
  snprintf(prefix, sizeof(prefix),
           "[%lu:%lu:%02d%02d/%02d%02d%02d.%03d:%s:", GetCurrentProcessId(),
           GetCurrentThreadId(), t.wMonth, t.wDay, t.wHour, t.wMinute,
           t.wSecond, t.wMilliseconds, SeverityName(severity));
  std::string out = prefix;
  out += name;
  out += "(" + std::to_string(line) + ")] ";
  out += message ? message : "";
  out += "\n";
  return out;
}

}  // namespace cef_internal

extern "C" int cef_get_min_log_level() {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.min_level;
}

extern "C" int cef_get_vlog_level(const char*, size_t) {
  return 0;
}

extern "C" void cef_log(const char* file,
                        int line,
                        int severity,
                        const char* message) {
  const std::string text =
      cef_internal::FormatLogLine(file, line, severity, message);
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // Also for callers that did not ask LOG_IS_ON first; a minimum above
  // FATAL turns logging off.
  if (severity < state.min_level)
    return;
  bool written = false;
  if (!state.file.empty()) {
    // Opened for every line: several processes append to one log file.
    ScopedHandle file(CreateFileW(state.file.c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.IsValid()) {
      DWORD n = 0;
      written = WriteFile(file.Get(), text.data(),
                          static_cast<DWORD>(text.size()), &n, nullptr);
    }
  }
  if (!written) {
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
  }
}

namespace cef {
namespace logging {

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : file_(file),
      line_(line),
      severity_(severity),
      last_error_(GetLastError()) {}

LogMessage::LogMessage(const char* file, int line, std::string* result)
    : file_(file),
      line_(line),
      severity_(LOG_FATAL),
      last_error_(GetLastError()) {
  stream_ << "Check failed: " << *result;
}

LogMessage::~LogMessage() {
  cef_log(file_, line_, severity_, stream_.str().c_str());
  if (severity_ == LOG_FATAL) {
    if (IsDebuggerPresent())
      DebugBreak();
    // As Chromium's immediate crash: the process ends at once with an
    // illegal instruction. abort() would first ask the user through a
    // message box in a GUI process, and wait for the answer.
    __builtin_trap();
  }
  SetLastError(last_error_);
}

}  // namespace logging
}  // namespace cef
