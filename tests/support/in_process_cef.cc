/*
 * Implements the gtest environment that brings CEF up in the test process: the constructor fixes
 * the log path, SetUp initialises CEF with the sandbox off, and TearDown runs the caller's hook
 * before CefShutdown.
 */
#include "tests/support/in_process_cef.h"

#include <windows.h>

#include <utility>

#include "include/cef_app.h"

namespace qelv_test {

InProcessCef::InProcessCef(std::wstring log_name,
                           cef_log_severity_t severity,
                           std::function<void()> before_shutdown)
    : severity_(severity), before_shutdown_(std::move(before_shutdown)) {
  if (!log_name.empty()) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW's result ends in a backslash, so the name is appended directly.
    log_path_ = std::wstring(temp) + log_name;
  }
}

void InProcessCef::SetUp() {
  CefSettings settings;
  settings.no_sandbox = true;
  if (!log_path_.empty())
    settings.log_file = log_path_;
  settings.log_severity = severity_;
  ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings,
                            nullptr, nullptr));
}

void InProcessCef::TearDown() {
  if (before_shutdown_)
    before_shutdown_();
  CefShutdown();
}

}  // namespace qelv_test
