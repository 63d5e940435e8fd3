// The test executable is also its own CEF subprocess and helper process.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "include/cef_app.h"
#include "include/cef_command_line.h"
#include "tests/cef_startup/startup_test_util.h"

// Helper modes come first and return a negative value when none applies; CefExecuteProcess returns
// -1 in the browser process, and the report-browser-role switch then answers with a fixed exit
// code instead of running the tests.
int main(int argc, char** argv) {
  const int helper_code = startup_test::RunHelperMode();
  if (helper_code >= 0)
    return helper_code;
  const int exit_code = CefExecuteProcess(
      CefMainArgs(GetModuleHandleW(nullptr)), nullptr, nullptr);
  if (exit_code >= 0)
    return exit_code;
  if (CefCommandLine::GetGlobalCommandLine()->HasSwitch(
          startup_test::kReportBrowserRole)) {
    return startup_test::kBrowserRoleExitCode;
  }
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
