#pragma once

// CEF started once for a whole test executable, in the test's own process:
// the main thread becomes CEF's UI thread, and the executable is its own
// renderer and GPU subprocess (its main() runs CefExecuteProcess first).
// Every test then shares the one UI thread and renderer.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "include/internal/cef_types.h"

namespace qelv_test {

class InProcessCef : public ::testing::Environment {
 public:
  // |log_name|: a file in the temporary folder that takes CEF's log at
  // |severity|; empty, CEF's own default file. |before_shutdown| runs just
  // before CefShutdown, as an application's last steps before it.
  InProcessCef(std::wstring log_name,
               cef_log_severity_t severity,
               std::function<void()> before_shutdown = nullptr);

  // The log file in the temporary folder; empty for CEF's own default.
  const std::wstring& log_path() const { return log_path_; }

  // Calls CefInitialize (a fatal failure when it refuses).
  void SetUp() override;
  // Calls |before_shutdown|, then CefShutdown.
  void TearDown() override;

 private:
  std::wstring log_path_;
  const cef_log_severity_t severity_;
  const std::function<void()> before_shutdown_;
};

}  // namespace qelv_test
