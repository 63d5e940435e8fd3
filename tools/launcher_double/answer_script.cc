/*
 * Reads a JSON script that says how the launcher double answers each method, when it exits, how it
 * steps the pip hook, how long window replies wait and which window commands it runs. Load checks
 * the script and fills answers_, exit_conditions_, pip_hook_steps_, window_reply_delay_ms_ and
 * commands_, stopping with an error text at the first bad member. NextAnswer then hands out
 * answers per method under mutex_, counting calls in calls_. It fills in DefaultResult where a
 * scripted answer has no outcome of its own.
 */
#include "tools/launcher_double/answer_script.h"

#include <set>

#include "tools/launcher_double/window_commands.h"

namespace launcher_double {

using nlohmann::ordered_json;

namespace {

// The page hash is appended to the start URL as it is; a fragment keeps the
// page's path intact for the static file server.
constexpr char kDefaultPageHash[] = "#qelv-double";

// Lists every member an answer object may have; any other key makes the script fail to load.
const std::set<std::string>& AnswerKeys() {
  static const std::set<std::string> keys = {
      "result", "error", "delay_ms", "drop", "close",       "status",
      "id",     "body",  "headers",  "raw",  "http_version"};
  return keys;
}

// Turns one script entry into an answer object; returns false on an entry
// that cannot be an answer.
bool NormalizeAnswer(const ordered_json& entry,
                     ordered_json* answer,
                     std::string* error) {
  if (!entry.is_object()) {
    // A bare text, boolean, number or null is the result itself.
    *answer = ordered_json::object({{"result", entry}});
    return true;
  }
  // Only delay_ms, status, raw, body, http_version and headers get type checks below; the other
  // allowed members are kept as they are.
  for (auto& [key, value] : entry.items()) {
    if (!AnswerKeys().count(key)) {
      *error = "unknown answer member \"" + key + "\"";
      return false;
    }
  }
  if (entry.contains("delay_ms") && !entry["delay_ms"].is_number_integer()) {
    *error = "\"delay_ms\" must be an integer";
    return false;
  }
  if (entry.contains("status") && !entry["status"].is_number_integer()) {
    *error = "\"status\" must be an integer";
    return false;
  }
  for (const char* key : {"raw", "body", "http_version"}) {
    if (entry.contains(key) && !entry[key].is_string()) {
      *error = std::string("\"") + key + "\" must be a text";
      return false;
    }
  }
  if (entry.contains("headers") && !entry["headers"].is_array()) {
    *error = "\"headers\" must be a list of header lines";
    return false;
  }
  *answer = entry;
  return true;
}

// The first kind present wins: after_method (only when it is text), then after_window_message,
// then after_ms (only when it is an integer). An after_method that is not text falls through to
// the others.
bool ParseExitCondition(const ordered_json& entry,
                        ExitCondition* condition,
                        std::string* error) {
  if (!entry.is_object()) {
    *error = "an exit condition must be an object";
    return false;
  }
  if (entry.contains("after_method") && entry["after_method"].is_string()) {
    condition->kind = ExitCondition::Kind::kAfterMethod;
    condition->method = entry["after_method"].get<std::string>();
  } else if (entry.contains("after_window_message")) {
    condition->kind = ExitCondition::Kind::kAfterWindowMessage;
    uint64_t message = 0;
    // The number may be a JSON number or text such as "0x10", and anything above 32 bits is
    // rejected.
    if (!ReadScriptNumber(entry["after_window_message"], &message) ||
        message > UINT32_MAX) {
      *error = "\"after_window_message\" must be a message number";
      return false;
    }
    condition->message = static_cast<uint32_t>(message);
  } else if (entry.contains("after_ms") &&
             entry["after_ms"].is_number_integer()) {
    condition->kind = ExitCondition::Kind::kAfterMs;
    condition->delay_ms = entry["after_ms"].get<int64_t>();
  } else {
    *error =
        "an exit condition needs \"after_method\", \"after_window_message\" "
        "or \"after_ms\"";
    return false;
  }
  if (entry.contains("count")) {
    if (!entry["count"].is_number_integer() || entry["count"].get<int>() < 1) {
      *error = "\"count\" must be an integer of at least 1";
      return false;
    }
    condition->count = entry["count"].get<int>();
  }
  if (entry.contains("delay_ms")) {
    if (!entry["delay_ms"].is_number_integer()) {
      *error = "\"delay_ms\" must be an integer";
      return false;
    }
    // Added to what after_ms set, so after_ms 100 with delay_ms 50 gives 150.
    condition->delay_ms += entry["delay_ms"].get<int64_t>();
  }
  if (entry.contains("exit_code")) {
    if (!entry["exit_code"].is_number_integer()) {
      *error = "\"exit_code\" must be an integer";
      return false;
    }
    condition->exit_code = entry["exit_code"].get<int>();
  }
  return true;
}

}  // namespace

bool AnswerScript::Load(const std::string& text, std::string* error) {
  ordered_json script = ordered_json::parse(text, nullptr, false);
  if (script.is_discarded() || !script.is_object()) {
    *error = "the script is not a JSON object";
    return false;
  }
  for (auto& [key, value] : script.items()) {
    if (key != "answers" && key != "exit" && key != "window" &&
        key != "pip_hook" && key != "commands") {
      *error = "unknown script member \"" + key + "\"";
      return false;
    }
  }
  if (script.contains("answers")) {
    if (!script["answers"].is_object()) {
      *error = "\"answers\" must be an object";
      return false;
    }
    // Each method maps to a single answer or to a list whose items are used in call order.
    for (auto& [method, entry] : script["answers"].items()) {
      ordered_json list = ordered_json::array();
      if (entry.is_array()) {
        // An empty list is refused because NextAnswer takes an item at most size - 1 of every
        // list.
        if (entry.empty()) {
          *error = "the answers of \"" + method + "\" are an empty list";
          return false;
        }
        for (const auto& item : entry) {
          ordered_json answer;
          if (!NormalizeAnswer(item, &answer, error)) {
            *error = method + ": " + *error;
            return false;
          }
          list.push_back(answer);
        }
      } else {
        ordered_json answer;
        if (!NormalizeAnswer(entry, &answer, error)) {
          *error = method + ": " + *error;
          return false;
        }
        list.push_back(answer);
      }
      answers_[method] = list;
    }
  }
  if (script.contains("exit")) {
    const ordered_json& exits = script["exit"];
    // A single exit condition is taken as a list of one; pip_hook below does the same.
    const ordered_json list =
        exits.is_array() ? exits : ordered_json::array({exits});
    for (const auto& entry : list) {
      ExitCondition condition;
      if (!ParseExitCondition(entry, &condition, error))
        return false;
      exit_conditions_.push_back(condition);
    }
  }
  if (script.contains("pip_hook")) {
    const ordered_json& steps = script["pip_hook"];
    const ordered_json list =
        steps.is_array() ? steps : ordered_json::array({steps});
    for (const auto& entry : list) {
      PipHookStep step;
      if (!ParseExitCondition(entry, &step.when, error))
        return false;
      // Pip hook steps share the exit-condition parser but may only wait for a method or a time.
      if (step.when.kind == ExitCondition::Kind::kAfterWindowMessage) {
        *error = "a \"pip_hook\" step needs \"after_method\" or \"after_ms\"";
        return false;
      }
      const std::string action =
          entry.is_object() && entry.contains("do") && entry["do"].is_string()
              ? entry["do"].get<std::string>()
              : std::string();
      if (action != "set" && action != "reset") {
        *error = "a \"pip_hook\" step needs \"do\": \"set\" or \"reset\"";
        return false;
      }
      // "set" gives a signalled step and "reset" an unsignalled one.
      step.signalled = action == "set";
      pip_hook_steps_.push_back(step);
    }
  }
  if (script.contains("window")) {
    const ordered_json& window = script["window"];
    if (!window.is_object() ||
        (window.contains("reply_delay_ms") &&
         !window["reply_delay_ms"].is_number_integer())) {
      *error = "\"window\" must be an object with an integer reply_delay_ms";
      return false;
    }
    // A window object without reply_delay_ms sets the delay to 0.
    window_reply_delay_ms_ = window.value("reply_delay_ms", int64_t{0});
  }
  if (script.contains("commands")) {
    // The whole list is validated before any command is kept, so a bad command leaves commands_
    // unchanged.
    if (!WindowCommands::Validate(script["commands"], error))
      return false;
    for (const auto& command : script["commands"])
      commands_.push_back(command);
  }
  return true;
}

ordered_json AnswerScript::NextAnswer(const std::string& method) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Calls are counted per method, also for methods with no scripted answer.
  const size_t call = calls_[method]++;
  const char* source = "script";
  const ordered_json* list = nullptr;
  if (answers_.contains(method)) {
    list = &answers_[method];
  } else if (answers_.contains("*")) {
    list = &answers_["*"];
    source = "script:*";
  }
  ordered_json answer;
  if (list) {
    // Past the end of the list the last answer repeats: with [a, b] the calls get a, b, b, b.
    answer = (*list)[std::min(call, list->size() - 1)];
  } else {
    answer = ordered_json::object();
    source = "default";
  }
  // An answer with none of these members, such as {"delay_ms": 100}, gets the default result and
  // keeps its delay. Only the copy is changed, never the stored list.
  if (!answer.contains("result") && !answer.contains("error") &&
      !answer.contains("raw") && !answer.contains("drop") &&
      !answer.contains("body")) {
    answer["result"] = DefaultResult(method);
  }
  // The source tells scripted, wildcard and default answers apart.
  answer["source"] = source;
  return answer;
}

// static
ordered_json AnswerScript::DefaultResult(const std::string& method) {
  if (method == "get-page-hash")
    return kDefaultPageHash;
  if (method == "get-login-url")
    return "";
  if (method == "get-env-vars")
    return "{}";
  // "can-close-app", "should-open-popup", every event and anything unknown.
  return true;
}

// Unsigned is checked first because a large unsigned number also counts as an integer. A negative
// integer wraps, so -1 becomes 2^64 - 1, which ParseExitCondition then rejects as above 32 bits.
bool ReadScriptNumber(const ordered_json& value, uint64_t* number) {
  if (value.is_number_unsigned()) {
    *number = value.get<uint64_t>();
    return true;
  }
  if (value.is_number_integer()) {
    *number = static_cast<uint64_t>(value.get<int64_t>());
    return true;
  }
  if (value.is_string()) {
    try {
      size_t used = 0;
      const std::string text = value.get<std::string>();
      *number = std::stoull(text, &used, 0);
      return used == text.size();
    } catch (const std::exception&) {
      return false;
    }
  }
  return false;
}

}  // namespace launcher_double
