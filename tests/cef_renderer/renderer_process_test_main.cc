// main() of renderer_process_test: the renderer role CEF starts from this
// executable runs the test's renderer app; otherwise the tests run.

#include <windows.h>

#include <gtest/gtest.h>

#include "include/cef_app.h"
#include "renderer_process_test_app.h"

int main(int argc, char** argv) {
  const int exit_code =
      CefExecuteProcess(CefMainArgs(GetModuleHandleW(nullptr)),
                        renderer_test::CreateRendererApp(), nullptr);
  if (exit_code >= 0)
    return exit_code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
