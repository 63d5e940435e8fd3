#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace launcher_double {

class EventLog;

// The launcher's window-message commands to the host's main window, sent as
// the script's "commands" say: after the count-th call of a message of the
// launcher service, to the window whose handle the host gave with
// "set-window-handle" (the latest one). Safe to use from any thread.
//
//   "commands": [
//     {"after_method": "set-window-handle", "count": 1, "delay_ms": 300,
//      "message": "0x8004", "wparam": 0, "lparam": 0, "post": false}
//   ]
//
// Each command is sent on a thread of its own (SendMessageTimeoutW, 5 s,
// unless "post" is true) and recorded as a "command" line.
class WindowCommands {
 public:
  WindowCommands(EventLog* log, std::vector<nlohmann::ordered_json> commands);
  WindowCommands(const WindowCommands&) = delete;
  WindowCommands& operator=(const WindowCommands&) = delete;

  // Checks a script's "commands" member; false with |error| filled when it
  // is no list of commands.
  static bool Validate(const nlohmann::ordered_json& commands,
                       std::string* error);

  // The |count|-th message of the service named |method|, with its parsed
  // payload.
  void OnMethod(const std::string& method,
                int count,
                const nlohmann::ordered_json& payload);

 private:
  void Send(nlohmann::ordered_json command, HWND target);

  EventLog* const log_;
  const std::vector<nlohmann::ordered_json> commands_;
  std::mutex mutex_;
  HWND main_window_ = nullptr;  // guarded by |mutex_|
};

}  // namespace launcher_double
