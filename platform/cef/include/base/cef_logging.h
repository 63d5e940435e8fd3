#pragma once

// CEF's logging macros: LOG(severity) << ..., LOG_IF, DLOG, CHECK, DCHECK,
// NOTREACHED. Each message names its source file and line and goes to the
// log file of CefSettings (or the standard error stream before CEF starts).
// A message keeps the thread's last-error value, as Chromium's does.

#include <sstream>
#include <string>

#include "include/internal/cef_logging_internal.h"

namespace cef {
namespace logging {

typedef int LogSeverity;
const LogSeverity LOG_VERBOSE = -1;
const LogSeverity LOG_INFO = 0;
const LogSeverity LOG_WARNING = 1;
const LogSeverity LOG_ERROR = 2;
const LogSeverity LOG_FATAL = 3;
const LogSeverity LOG_NUM_SEVERITIES = 4;
// <windows.h> (wingdi.h) defines ERROR as 0, so LOG(ERROR) after it names
// LOG_0; Chromium's logging takes the same way out.
const LogSeverity LOG_0 = LOG_ERROR;
#if defined(NDEBUG) && !defined(DCHECK_ALWAYS_ON)
const LogSeverity LOG_DFATAL = LOG_ERROR;
#else
const LogSeverity LOG_DFATAL = LOG_FATAL;
#endif

inline int GetMinLogLevel() {
  return cef_get_min_log_level();
}

class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  // For CHECK(): names the failed condition.
  LogMessage(const char* file, int line, std::string* result);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  ~LogMessage();

  std::ostream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  LogSeverity severity_;
  unsigned long last_error_;  // restored after the message is written
  std::ostringstream stream_;
};

// Turns a stream expression into void, so that the lazy-stream ternary
// below has matching branch types.
class LogMessageVoidify {
 public:
  LogMessageVoidify() {}
  void operator&(std::ostream&) {}
};

}  // namespace logging
}  // namespace cef

#define LOG_IS_ON(severity) \
  ((::cef::logging::LOG_##severity) >= ::cef::logging::GetMinLogLevel())

#define LAZY_STREAM(stream, condition) \
  !(condition) ? (void)0 : ::cef::logging::LogMessageVoidify() & (stream)

#define COMPACT_GOOGLE_LOG_EX(severity) \
  ::cef::logging::LogMessage(__FILE__, __LINE__, ::cef::logging::LOG_##severity)

#define LOG_STREAM(severity) COMPACT_GOOGLE_LOG_EX(severity).stream()

#define LOG(severity) LAZY_STREAM(LOG_STREAM(severity), LOG_IS_ON(severity))
#define LOG_IF(severity, condition) \
  LAZY_STREAM(LOG_STREAM(severity), LOG_IS_ON(severity) && (condition))

#define CHECK(condition)                                            \
  LAZY_STREAM(::cef::logging::LogMessage(__FILE__, __LINE__,        \
                                         ::cef::logging::LOG_FATAL) \
                      .stream()                                     \
                  << "Check failed: " #condition ". ",              \
              !(condition))

// As in CEF, DCHECK_ALWAYS_ON keeps the checks in an optimised build.
#if defined(NDEBUG) && !defined(DCHECK_ALWAYS_ON)
#define DCHECK_IS_ON() 0
#else
#define DCHECK_IS_ON() 1
#endif

#define DLOG(severity) \
  LAZY_STREAM(LOG_STREAM(severity), DCHECK_IS_ON() && LOG_IS_ON(severity))
#define DLOG_IF(severity, condition) \
  LAZY_STREAM(LOG_STREAM(severity),  \
              DCHECK_IS_ON() && LOG_IS_ON(severity) && (condition))

#define DCHECK(condition)                                           \
  LAZY_STREAM(::cef::logging::LogMessage(__FILE__, __LINE__,        \
                                         ::cef::logging::LOG_FATAL) \
                      .stream()                                     \
                  << "Check failed: " #condition ". ",              \
              DCHECK_IS_ON() && !(condition))

#define NOTREACHED() DCHECK(false)

// Comparisons, as CEF code writes them: DCHECK_EQ(a, b) and the like.
#define CHECK_EQ(val1, val2) CHECK((val1) == (val2))
#define CHECK_NE(val1, val2) CHECK((val1) != (val2))
#define CHECK_LE(val1, val2) CHECK((val1) <= (val2))
#define CHECK_LT(val1, val2) CHECK((val1) < (val2))
#define CHECK_GE(val1, val2) CHECK((val1) >= (val2))
#define CHECK_GT(val1, val2) CHECK((val1) > (val2))
#define DCHECK_EQ(val1, val2) DCHECK((val1) == (val2))
#define DCHECK_NE(val1, val2) DCHECK((val1) != (val2))
#define DCHECK_LE(val1, val2) DCHECK((val1) <= (val2))
#define DCHECK_LT(val1, val2) DCHECK((val1) < (val2))
#define DCHECK_GE(val1, val2) DCHECK((val1) >= (val2))
#define DCHECK_GT(val1, val2) DCHECK((val1) > (val2))
