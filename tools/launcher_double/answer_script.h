#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace launcher_double {

// One scripted way to end the double.
struct ExitCondition {
  enum class Kind { kAfterMethod, kAfterWindowMessage, kAfterMs };
  Kind kind = Kind::kAfterMs;
  std::string method;    // kAfterMethod: the RPC message's "method"
  uint32_t message = 0;  // kAfterWindowMessage
  int count = 1;         // the n-th occurrence triggers
  int64_t delay_ms = 0;  // from that occurrence (kAfterMs: from start)
  int exit_code = 0;
};

// One scripted change of the overlay hook's event: when |when| is met
// (its exit_code unused), the event is set or reset.
struct PipHookStep {
  ExitCondition when;
  bool signalled = false;
};

// The answers and exit conditions read from the script file, plus the
// built-in answers for whatever the script leaves out. Safe to use from any
// thread.
//
// Script (every member optional):
//   {
//     "answers": { "<method>": ANSWER or [ANSWER, ...], "*": ANSWER },
//     "exit": CONDITION or [CONDITION, ...],
//     "window": { "reply_delay_ms": N },
//     "pip_hook": STEP or [STEP, ...]
//   }
// A list gives the answers of the first, second, ... call; its last entry
// answers every later call. See README.md for ANSWER and CONDITION.
class AnswerScript {
 public:
  AnswerScript() = default;
  AnswerScript(const AnswerScript&) = delete;
  AnswerScript& operator=(const AnswerScript&) = delete;

  // Returns false and fills |error| when the text is not a valid script.
  bool Load(const std::string& text, std::string* error);

  // The answer to the next call of |method|, always an object; it holds
  // "result" or "error" unless it is a "raw" or "drop" answer. "source" says
  // where it came from: "script", "script:*" or "default".
  nlohmann::ordered_json NextAnswer(const std::string& method);

  const std::vector<ExitCondition>& exit_conditions() const {
    return exit_conditions_;
  }
  int64_t window_reply_delay_ms() const { return window_reply_delay_ms_; }
  const std::vector<PipHookStep>& pip_hook_steps() const {
    return pip_hook_steps_;
  }
  // The script's "commands" (see window_commands.h), checked.
  const std::vector<nlohmann::ordered_json>& commands() const {
    return commands_;
  }

  // What the double answers when the script says nothing about |method|.
  static nlohmann::ordered_json DefaultResult(const std::string& method);

 private:
  std::mutex mutex_;
  nlohmann::ordered_json answers_ = nlohmann::ordered_json::object();
  std::map<std::string, size_t> calls_;  // guarded by |mutex_|
  std::vector<ExitCondition> exit_conditions_;
  int64_t window_reply_delay_ms_ = 0;
  std::vector<PipHookStep> pip_hook_steps_;
  std::vector<nlohmann::ordered_json> commands_;
};

// A number of the script: a JSON integer (a negative one as its two's
// complement), or a text in C notation ("0x8004", "32772"). False for
// anything else.
bool ReadScriptNumber(const nlohmann::ordered_json& value, uint64_t* number);

}  // namespace launcher_double
