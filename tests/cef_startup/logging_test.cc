// CEF's log lines go to the log file of CefSettings, in CEF's format, from
// the configured severity on.

#include <windows.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "include/base/cef_logging.h"
#include "include/cef_app.h"
#include "tests/cef_startup/startup_test_util.h"

namespace {

// Splits at '\n' with getline; a last line with no newline still counts, and an empty text gives
// an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

// Logs one line of each severity with CEF running at `severity`; returns
// the log file's lines.
std::vector<std::string> LogAtSeverity(cef_log_severity_t severity) {
  // A fresh directory per call, so each severity reads only its own log file, and the read comes
  // after CefShutdown.
  startup_test::TempDir dir;
  CefSettings settings;
  settings.log_file = dir.File(L"cef.log");
  settings.log_severity = severity;
  // EXPECT rather than ASSERT: a failed start still logs, shuts down and returns whatever the file
  // holds.
  EXPECT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings,
                            nullptr, nullptr));
  // One line per severity, so a run yields at most four lines; log_severity decides which of them
  // appear.
  LOG(VERBOSE) << "verbose-line";
  LOG(INFO) << "info-line";
  LOG(WARNING) << "warning-line";
  LOG(ERROR) << "error-line";
  CefShutdown();
  return Lines(startup_test::ReadFile(dir.File(L"cef.log")));
}

// True at the first line holding text as a substring; false for an empty vector.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& line : lines) {
    if (line.find(text) != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

TEST(LoggingTest, WritesCefLineFormatToTheLogFile) {
  // From WARNING on, only the warning and error lines may appear, so exactly two lines, in the
  // order they were logged.
  const auto lines = LogAtSeverity(LOGSEVERITY_WARNING);
  ASSERT_EQ(2u, lines.size());
  // [pid:tid:MMDD/HHMMSS.mmm:SEVERITY:file(line)] message
  const std::regex format(
      R"(^\[(\d+):(\d+):\d{4}/\d{6}\.\d{3}:(WARNING|ERROR):tests/cef_startup/logging_test\.cc\(\d+\)\] (.*)$)");
  // Groups: 1 pid, 2 thread ID, 3 severity, 4 message; regex_match must cover the whole line, and
  // the file part must name this test's source file.
  std::smatch match;
  ASSERT_TRUE(std::regex_match(lines[0], match, format)) << lines[0];
  // LOG ran on the test thread, so the line must carry this process's and this thread's IDs.
  EXPECT_EQ(std::to_string(GetCurrentProcessId()), match[1].str());
  EXPECT_EQ(std::to_string(GetCurrentThreadId()), match[2].str());
  EXPECT_EQ("WARNING", match[3].str());
  EXPECT_EQ("warning-line", match[4].str());
  ASSERT_TRUE(std::regex_match(lines[1], match, format)) << lines[1];
  EXPECT_EQ("ERROR", match[3].str());
  EXPECT_EQ("error-line", match[4].str());
}

TEST(LoggingTest, HonoursTheSeverity) {
  // Each row gives a severity and which of the four lines must appear: DEFAULT keeps verbose out,
  // and verbose lines carry the tag VERBOSE1.
  const struct {
    cef_log_severity_t severity;
    bool verbose, info, warning, error;
  } cases[] = {
      {LOGSEVERITY_DEFAULT, false, true, true, true},
      {LOGSEVERITY_VERBOSE, true, true, true, true},
      {LOGSEVERITY_ERROR, false, false, false, true},
      {LOGSEVERITY_DISABLE, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.severity);
    const auto lines = LogAtSeverity(c.severity);
    EXPECT_EQ(c.verbose, Contains(lines, ":VERBOSE1:"));
    EXPECT_EQ(c.info, Contains(lines, ":INFO:"));
    EXPECT_EQ(c.warning, Contains(lines, ":WARNING:"));
    EXPECT_EQ(c.error, Contains(lines, ":ERROR:"));
    // DISABLE must leave no lines at all, not just none of the four tags.
    if (c.severity == LOGSEVERITY_DISABLE) {
      EXPECT_TRUE(lines.empty());
    }
  }
}

TEST(LoggingTest, KeepsTheLastErrorAcrossALogCall) {
  startup_test::TempDir dir;
  CefSettings settings;
  settings.log_file = dir.File(L"cef.log");
  ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings,
                            nullptr, nullptr));
  // The code is streamed inside the message, so the line holds ERROR_ACCESS_DENIED's value 5, and
  // it must still be the last error after the LOG statement.
  SetLastError(ERROR_ACCESS_DENIED);
  LOG(ERROR) << "Could not do it. Err: " << GetLastError();
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  // A second code at another severity, so the check does not rest on one value or one path.
  SetLastError(ERROR_FILE_NOT_FOUND);
  LOG(INFO) << "info";
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  CefShutdown();
  EXPECT_THAT(startup_test::ReadFile(dir.File(L"cef.log")),
              testing::HasSubstr("] Could not do it. Err: 5\n"));
}
