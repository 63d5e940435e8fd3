// main() of the in-process browser-client tests: CEF's subprocess roles
// first (CefInitialize starts this executable again for them), then the
// tests.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "include/cef_app.h"

int main(int argc, char** argv) {
  const int exit_code = CefExecuteProcess(
      CefMainArgs(GetModuleHandleW(nullptr)), nullptr, nullptr);
  if (exit_code >= 0)
    return exit_code;
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
