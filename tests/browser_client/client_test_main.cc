// main() of the in-process browser-client tests: the subprocess roles first
// (CefInitialize starts this executable again for CEF's, a link handed to
// the system for the host's own), then the tests.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "include/cef_app.h"

#include "app/shared/client_util_win.h"
#include "app/shared/external_url.h"

int main(int argc, char** argv) {
  CefRefPtr<CefCommandLine> command_line = CreateProcessCommandLine();
  if (GetProcessRole(command_line) == ProcessRole::ExternalUrl)
    return RunExternalUrlProcess(command_line);
  const int exit_code = CefExecuteProcess(
      CefMainArgs(GetModuleHandleW(nullptr)), nullptr, nullptr);
  if (exit_code >= 0)
    return exit_code;
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
