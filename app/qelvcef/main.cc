#include <windows.h>

#include <exception>
#include <stdexcept>

#include "app/shared/client_util_win.h"

// Every process role enters here. Start-up failures arrive as exceptions: the
// launcher's window is told the exit code (1 for a runtime error, 2 for any
// other failure) before it is returned.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR command_line, int) {
  int exit_code;
  try {
    return RunMain(instance);
  } catch (const std::runtime_error&) {
    exit_code = 1;
  } catch (...) {
    exit_code = 2;
  }
  SendStartFailure(exit_code, command_line);
  return exit_code;
}
