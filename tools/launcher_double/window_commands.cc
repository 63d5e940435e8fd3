/*
 * Checks a script's "commands" list, then, for each reported launcher-service call, keeps the
 * latest window handle given by "set-window-handle" and fires every command whose "after_method"
 * and "count" match that call. Matching runs on the caller's thread. Each firing hands a copy of
 * the command and the current handle to a detached thread, which waits "delay_ms", posts or sends
 * the message and writes one "command" line to the event log. The handle is read under the mutex
 * once per call, so all commands fired by one call share one target.
 */
#include "tools/launcher_double/window_commands.h"

#include <thread>

#include "tools/launcher_double/answer_script.h"
#include "tools/launcher_double/event_log.h"

namespace launcher_double {

using nlohmann::ordered_json;

namespace {

// With SMTO_ABORTIFHUNG, a window that already looks hung ends the wait at once instead of after
// these 5 seconds.
constexpr UINT kSendTimeoutMs = 5000;

}  // namespace

WindowCommands::WindowCommands(EventLog* log,
                               std::vector<ordered_json> commands)
    : log_(log), commands_(std::move(commands)) {}

// static
bool WindowCommands::Validate(const ordered_json& commands,
                              std::string* error) {
  if (!commands.is_array()) {
    *error = "\"commands\" must be a list";
    return false;
  }
  // Scratch only: Validate checks that each value reads as a number and keeps none of them.
  uint64_t number = 0;
  for (const ordered_json& command : commands) {
    if (!command.is_object() || !command.contains("after_method") ||
        !command["after_method"].is_string() || !command.contains("message") ||
        !ReadScriptNumber(command["message"], &number)) {
      *error =
          "a command needs \"after_method\" (a text) and \"message\" (a "
          "number)";
      return false;
    }
    // Optional members; an absent one takes its default on the sending thread (count 1, the others
    // 0).
    for (const char* key : {"wparam", "lparam", "count", "delay_ms"}) {
      if (command.contains(key) && !ReadScriptNumber(command[key], &number)) {
        *error = std::string("\"") + key + "\" must be a number";
        return false;
      }
    }
    // Read on the sending thread, where a wrong type would end the double.
    if (command.contains("post") && !command["post"].is_boolean()) {
      *error = "\"post\" must be true or false";
      return false;
    }
  }
  return true;
}

void WindowCommands::OnMethod(const std::string& method,
                              int count,
                              const ordered_json& payload) {
  HWND target;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The handle is stored before matching, so a command fired by this same "set-window-handle"
    // call already targets the window it names.
    if (method == "set-window-handle" && payload.is_object() &&
        payload.contains("params") && payload["params"].is_object() &&
        payload["params"].contains("window_handle") &&
        payload["params"]["window_handle"].is_number_integer()) {
      main_window_ = reinterpret_cast<HWND>(static_cast<intptr_t>(
          payload["params"]["window_handle"].get<int64_t>()));
    }
    target = main_window_;
  }
  for (const ordered_json& command : commands_) {
    // A command without "count" fires on the first call of its method only; with "count": 2 it
    // fires on the second call and never again.
    uint64_t wanted = 1;
    if (command.contains("count"))
      ReadScriptNumber(command["count"], &wanted);
    if (command["after_method"] == method &&
        static_cast<int>(wanted) == count) {
      Send(command, target);
    }
  }
}

// The command is taken by value, so the thread owns its own copy.
void WindowCommands::Send(ordered_json command, HWND target) {
  std::thread([this, command, target] {
    uint64_t delay_ms = 0, message = 0, wparam = 0, lparam = 0;
    if (command.contains("delay_ms"))
      ReadScriptNumber(command["delay_ms"], &delay_ms);
    ReadScriptNumber(command["message"], &message);
    if (command.contains("wparam"))
      ReadScriptNumber(command["wparam"], &wparam);
    if (command.contains("lparam"))
      ReadScriptNumber(command["lparam"], &lparam);
    if (delay_ms)
      Sleep(static_cast<DWORD>(delay_ms));
    const bool post = command.value("post", false);
    ordered_json line = ordered_json::object();
    line["event"] = "command";
    line["msg"] = message;
    line["wparam"] = wparam;
    line["lparam"] = static_cast<int64_t>(lparam);
    line["target"] = reinterpret_cast<uintptr_t>(target);
    line["post"] = post;
    // Without a handle nothing is sent; the line is still logged, with the error.
    if (!target) {
      line["error"] = "no main window handle yet";
      log_->Write(line);
      return;
    }
    if (post) {
      const BOOL ok = PostMessageW(target, static_cast<UINT>(message),
                                   static_cast<WPARAM>(wparam),
                                   static_cast<LPARAM>(lparam));
      line["result"] = ok != FALSE;
      if (!ok)
        line["error"] = GetLastError();
    } else {
      DWORD_PTR result = 0;
      const LRESULT ok = SendMessageTimeoutW(
          target, static_cast<UINT>(message), static_cast<WPARAM>(wparam),
          static_cast<LPARAM>(lparam), SMTO_ABORTIFHUNG, kSendTimeoutMs,
          &result);
      // Zero means failure or timeout; otherwise the window procedure's answer is logged as
      // "result".
      if (ok)
        line["result"] = static_cast<int64_t>(result);
      else
        line["error"] = GetLastError();
    }
    log_->Write(line);
  }).detach();
}

}  // namespace launcher_double
