#pragma once

#include <string>

#include "include/internal/cef_ptr.h"

class CefCommandLine;

// The host's settings, read from the command line once at start-up.
// Written only by its static initialisation and by ParseSwitches (browser
// process, main thread, before any other thread starts); read everywhere
// afterwards, so it needs no lock. In subprocesses it keeps its defaults.
struct AppSettings {
  int launcher_pid = 0;  // the launcher process, watched for its exit
  int launcher_ipc = 0;  // port of the launcher service on 127.0.0.1
  int socket_port = 0;   // handed to the pages with the socket token
  int left = 0;
  int top = 0;
  int width = 1280;
  int height = 720;
  int min_width = 0;
  int min_height = 0;
  std::string show = "normal";
  std::string start_url;     // ends with the page hash after ParseSwitches
  std::string socket_token;  // 40 lowercase hexadecimal characters
  std::wstring cache_path;
  std::wstring log_file;
  std::string product_version;
  bool chromed = false;
  bool pip = false;
  bool pip_fullscreen = false;
  bool remote_debugging = false;
  bool fixed_size = false;
  bool irt = false;
  bool hide_start_url = false;
  std::wstring drm;  // per-instance suffix of window-class and object names
  std::string env;
};

extern AppSettings g_app_settings;

// Switch names shared by the reader and by anyone who builds a command line.
namespace switches {
constexpr char kLauncherPid[] = "launcher-pid";
constexpr char kLauncherIpc[] = "launcher-ipc";
constexpr char kSocketPort[] = "socket-port";
constexpr char kWebPort[] = "web-port";
constexpr char kCachePath[] = "cache-path";
constexpr char kLogFile[] = "log-file";
constexpr char kStartUrl[] = "start-url";
constexpr char kHideStartUrl[] = "hide-start-url";
constexpr char kEnv[] = "env";
constexpr char kDrm[] = "drm";
constexpr char kChromed[] = "chromed";
constexpr char kFixedSize[] = "fixed-size";
constexpr char kIrt[] = "irt";
constexpr char kPip[] = "pip";
constexpr char kPipFullscreen[] = "pip-fullscreen";
constexpr char kRemoteDebuggingPort[] = "remote-debugging-port";
constexpr char kLeft[] = "left";
constexpr char kTop[] = "top";
constexpr char kWidth[] = "width";
constexpr char kHeight[] = "height";
constexpr char kShow[] = "show";
constexpr char kMinWidth[] = "min-width";
constexpr char kMinHeight[] = "min-height";
constexpr char kType[] = "type";
constexpr char kRunLoadTest[] = "run-load-test";
}  // namespace switches

constexpr char kProductVersion[] = "Chrome/99.2.12+0a66df28079307cb7";

// Reads an integer the way std::stol reads base-10 text where long is 32
// bits (Windows): leading white space skipped, optional sign, digits, the
// rest ignored. Throws std::invalid_argument("invalid stol argument") when
// no digits are there and std::out_of_range("stol argument out of range")
// outside the 32-bit signed range.
int ParseIntSwitchValue(const std::string& text);

// Fills g_app_settings from the command line. Returns false when one of the
// four launcher values is missing or below 1. Ends by asking the launcher
// service for the page hash; exceptions (bad integers, a failed page-hash
// request) leave this function.
bool ParseSwitches(CefRefPtr<CefCommandLine> command_line);
