// main() of the browser tests: CEF's subprocess roles first, then the
// helper modes, then the tests.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "include/cef_app.h"
#include "tests/cef_browser/browser_test_util.h"

int main(int argc, char** argv) {
  const int exit_code = CefExecuteProcess(
      CefMainArgs(GetModuleHandleW(nullptr)), nullptr, nullptr);
  if (exit_code >= 0)
    return exit_code;
  for (int (*helper)() :
       {browser_test::RunHelperMode, browser_test::RunShutdownHelper,
        browser_test::RunProcessMessageHelper}) {
    const int helper_code = helper();
    if (helper_code >= 0)
      return helper_code;
  }
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
