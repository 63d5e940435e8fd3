/*
 * Turns the scripted exit conditions into a single exit request. Time-based conditions are armed
 * by Start, and method and message conditions are armed when their exact count is reached. A
 * delayed request waits on a detached thread. Request keeps only the first reason and code and
 * sets a manual-reset event, which wakes the main thread and also ends every pending delay early.
 */
#include "tools/launcher_double/exit_control.h"

#include <thread>

namespace launcher_double {

// The event is manual-reset and starts unset, so once set it stays set for the main thread and for
// every delay thread.
ExitControl::ExitControl(std::vector<ExitCondition> conditions)
    : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      conditions_(std::move(conditions)) {}

ExitControl::~ExitControl() = default;

void ExitControl::Start() {
  for (const ExitCondition& condition : conditions_) {
    if (condition.kind == ExitCondition::Kind::kAfterMs)
      RequestAfter(condition.delay_ms, "after_ms", condition.exit_code);
  }
}

// The condition fires only on an exact count: a condition with count 2 arms on the second call and
// never again.
void ExitControl::OnMethod(const std::string& method, int count) {
  for (const ExitCondition& condition : conditions_) {
    if (condition.kind == ExitCondition::Kind::kAfterMethod &&
        condition.method == method && condition.count == count) {
      RequestAfter(condition.delay_ms, "after_method:" + method,
                   condition.exit_code);
    }
  }
}

void ExitControl::OnWindowMessage(uint32_t message) {
  int count;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts are kept per message number under the lock. The conditions are const and are read
    // without it.
    count = ++message_counts_[message];
  }
  for (const ExitCondition& condition : conditions_) {
    if (condition.kind == ExitCondition::Kind::kAfterWindowMessage &&
        condition.message == message && condition.count == count) {
      RequestAfter(condition.delay_ms,
                   "after_window_message:" + std::to_string(message),
                   condition.exit_code);
    }
  }
}

void ExitControl::Request(const std::string& reason, int exit_code) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (requested_)
      return;
    requested_ = true;
    reason_ = reason;
    exit_code_ = exit_code;
  }
  SetEvent(event_.Get());
}

void ExitControl::RequestAfter(int64_t delay_ms,
                               const std::string& reason,
                               int code) {
  // A zero or negative delay requests the exit at once, on the caller's thread.
  if (delay_ms <= 0) {
    Request(reason, code);
    return;
  }
  // The event doubles as the cancel signal: once any exit is requested the
  // wait ends early and this one loses.
  HANDLE event = event_.Get();
  std::thread([this, event, delay_ms, reason, code] {
    if (WaitForSingleObject(event, static_cast<DWORD>(delay_ms)) ==
        WAIT_TIMEOUT) {
      Request(reason, code);
    }
  }).detach();
}

std::string ExitControl::reason() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reason_;
}

int ExitControl::exit_code() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exit_code_;
}

}  // namespace launcher_double
