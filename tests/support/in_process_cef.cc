#include "tests/support/in_process_cef.h"

#include <windows.h>

#include <utility>

#include "include/cef_app.h"

namespace qelv_test {

InProcessCef::InProcessCef(std::wstring log_name,
                           cef_log_severity_t severity,
                           std::function<void()> before_shutdown)
    : log_name_(std::move(log_name)),
      severity_(severity),
      before_shutdown_(std::move(before_shutdown)) {}

void InProcessCef::SetUp() {
  CefSettings settings;
  settings.no_sandbox = true;
  if (!log_name_.empty()) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    settings.log_file = std::wstring(temp) + log_name_;
  }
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
