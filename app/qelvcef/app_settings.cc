/*
 * Fills the global settings from the browser process's command line. ParseSwitches reads each
 * switch through small helpers that leave a field unchanged when its switch is absent. It returns
 * false when any of the four launcher values is missing or below 1, raises the window's size and
 * minimum size to lower bounds, and appends the launcher's page hash to the start URL. Integer
 * switches go through ParseIntSwitchValue, which throws on bad text in the way 32-bit std::stol
 * does.
 */
#include "app/qelvcef/app_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>

#include "include/cef_command_line.h"

#include "app/qelvcef/rpc_link.h"
#include "app/qelvcef/time_code.h"

AppSettings g_app_settings;

namespace {
// Lower bounds of the main window's size and minimum size.
constexpr int kMinWidth = 800;
constexpr int kMinHeight = 600;
constexpr int kIrtMinSize = 650;  // both dimensions with "irt"
}  // namespace

int ParseIntSwitchValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  const size_t digits_start = i;
  int64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (!overflow) {
      // Accumulation stops once the magnitude passes 2^31, so value stays far below the int64_t
      // limit.
      value = value * 10 + (text[i] - '0');
      // Keep reading digits after an overflow: stol consumes them all.
      overflow = value > int64_t{INT32_MAX} + 1;
    }
  }
  // Empty text, a lone sign or "abc" reach this point with no digits read.
  if (i == digits_start)
    throw std::invalid_argument("invalid stol argument");
  if (negative)
    value = -value;
  if (overflow || value > INT32_MAX || value < INT32_MIN)
    throw std::out_of_range("stol argument out of range");
  return static_cast<int>(value);
}

namespace {

// An integer switch's value; absent switches leave `target` unchanged.
void ReadInt(CefRefPtr<CefCommandLine> command_line,
             const char* name,
             int& target) {
  if (command_line->HasSwitch(name))
    target = ParseIntSwitchValue(command_line->GetSwitchValue(name));
}

void ReadUtf8(CefRefPtr<CefCommandLine> command_line,
              const char* name,
              std::string& target) {
  if (command_line->HasSwitch(name))
    target = command_line->GetSwitchValue(name).ToString();
}

void ReadUtf16(CefRefPtr<CefCommandLine> command_line,
               const char* name,
               std::wstring& target) {
  if (command_line->HasSwitch(name))
    target = command_line->GetSwitchValue(name).ToWString();
}

void ReadFlag(CefRefPtr<CefCommandLine> command_line,
              const char* name,
              bool& target) {
  // The switch's value text is ignored; presence alone sets the flag, and it is never cleared.
  if (command_line->HasSwitch(name))
    target = true;
}

}  // namespace

bool ParseSwitches(CefRefPtr<CefCommandLine> command_line) {
  AppSettings& s = g_app_settings;
  const std::string token = MakeSocketToken();

  int launcher_pid = 0, launcher_ipc = 0, socket_port = 0, web_port = 0;
  ReadInt(command_line, switches::kLauncherPid, launcher_pid);
  ReadInt(command_line, switches::kLauncherIpc, launcher_ipc);
  ReadInt(command_line, switches::kSocketPort, socket_port);
  ReadInt(command_line, switches::kWebPort, web_port);

  ReadUtf16(command_line, switches::kCachePath, s.cache_path);
  ReadUtf16(command_line, switches::kLogFile, s.log_file);

  // The cache path and log file are already stored when this returns false.
  if (launcher_pid < 1 || launcher_ipc < 1 || socket_port < 1 || web_port < 1)
    return false;

  if (command_line->HasSwitch(switches::kStartUrl)) {
    ReadUtf8(command_line, switches::kStartUrl, s.start_url);
    ReadFlag(command_line, switches::kHideStartUrl, s.hide_start_url);
  } else {
    s.start_url = "https://localhost:" + std::to_string(web_port);
  }

  ReadUtf8(command_line, switches::kEnv, s.env);
  ReadUtf16(command_line, switches::kDrm, s.drm);

  ReadFlag(command_line, switches::kChromed, s.chromed);
  ReadFlag(command_line, switches::kFixedSize, s.fixed_size);
  ReadFlag(command_line, switches::kIrt, s.irt);
  ReadFlag(command_line, switches::kPip, s.pip);
  // pip-fullscreen is honoured only alongside pip.
  if (command_line->HasSwitch(switches::kPip))
    ReadFlag(command_line, switches::kPipFullscreen, s.pip_fullscreen);
  ReadFlag(command_line, switches::kRemoteDebuggingPort, s.remote_debugging);

  ReadInt(command_line, switches::kLeft, s.left);
  ReadInt(command_line, switches::kTop, s.top);
  ReadInt(command_line, switches::kWidth, s.width);
  ReadInt(command_line, switches::kHeight, s.height);
  ReadUtf8(command_line, switches::kShow, s.show);
  ReadInt(command_line, switches::kMinWidth, s.min_width);
  ReadInt(command_line, switches::kMinHeight, s.min_height);

  // With irt a width of 640 becomes 650; without it a min_width of 0 becomes 800.
  const bool irt = command_line->HasSwitch(switches::kIrt);
  const int width_bound = irt ? kIrtMinSize : kMinWidth;
  const int height_bound = irt ? kIrtMinSize : kMinHeight;
  s.width = std::max(s.width, width_bound);
  s.min_width = std::max(s.min_width, width_bound);
  s.height = std::max(s.height, height_bound);
  s.min_height = std::max(s.min_height, height_bound);

  // The launcher values reach the settings only after they pass the check above.
  s.launcher_pid = launcher_pid;
  s.launcher_ipc = launcher_ipc;
  s.socket_port = socket_port;
  s.socket_token = token;
  s.product_version = kProductVersion;

  // If this throws, every field above is already written.
  s.start_url += RequestPageHash();
  return true;
}
