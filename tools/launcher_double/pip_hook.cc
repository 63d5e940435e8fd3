/*
 * Creates the overlay hook's named manual-reset event and changes its state as the script's steps
 * come due, logging each change. Create must run first. Start arms the time-based steps once, and
 * OnMethod arms the method-based steps as the RPC observer reports each call. A delayed step gets
 * a detached thread that captures `this`, sleeps, then signals, so the object must outlive every
 * such thread.
 */
#include "tools/launcher_double/pip_hook.h"

#include <thread>

#include <nlohmann/json.hpp>

#include "tools/launcher_double/event_log.h"

namespace launcher_double {

PipHookEvent::PipHookEvent(EventLog* log, std::vector<PipHookStep> steps)
    : log_(log), steps_(std::move(steps)) {}

PipHookEvent::~PipHookEvent() = default;

bool PipHookEvent::Create(DWORD launcher_pid, bool signalled) {
  name_ = kNamePrefix + std::to_wstring(launcher_pid);
  event_.Reset(
      CreateEventW(nullptr, TRUE, signalled ? TRUE : FALSE, name_.c_str()));
  // When the named event already exists, CreateEventW ignores the initial state, so the wanted
  // state is applied explicitly.
  if (event_.IsValid() && GetLastError() == ERROR_ALREADY_EXISTS) {
    // Left over from an earlier double of the same id: take its state.
    if (signalled)
      SetEvent(event_.Get());
    else
      ResetEvent(event_.Get());
  }
  return event_.IsValid();
}

void PipHookEvent::Start() {
  for (const PipHookStep& step : steps_) {
    if (step.when.kind == ExitCondition::Kind::kAfterMs)
      SignalAfter(step.when.delay_ms, step.signalled, "after_ms");
  }
}

void PipHookEvent::OnMethod(const std::string& method, int count) {
  for (const PipHookStep& step : steps_) {
    // The count must match exactly, so a step with count 2 fires on the second call of that method
    // and never on a later one.
    if (step.when.kind == ExitCondition::Kind::kAfterMethod &&
        step.when.method == method && step.when.count == count) {
      SignalAfter(step.when.delay_ms, step.signalled, "after_method:" + method);
    }
  }
}

void PipHookEvent::SignalAfter(int64_t delay_ms,
                               bool signalled,
                               const std::string& reason) {
  // A delay of zero or less signals at once on the caller's thread, which for OnMethod is the RPC
  // thread.
  if (delay_ms <= 0) {
    Signal(signalled, reason);
    return;
  }
  std::thread([this, delay_ms, signalled, reason] {
    Sleep(static_cast<DWORD>(delay_ms));
    Signal(signalled, reason);
  }).detach();
}

void PipHookEvent::Signal(bool signalled, const std::string& reason) {
  bool done = false;
  // Without an event the change is still logged, with done false.
  if (event_.IsValid()) {
    done = (signalled ? SetEvent(event_.Get()) : ResetEvent(event_.Get())) !=
           FALSE;
  }
  log_->Write({{"event", "pip_hook"},
               {"signalled", signalled},
               {"reason", reason},
               {"done", done}});
}

}  // namespace launcher_double
