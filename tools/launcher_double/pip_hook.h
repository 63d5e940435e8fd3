#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win/scoped_handle.h"
#include "tools/launcher_double/answer_script.h"

namespace launcher_double {

class EventLog;

// The overlay hook module's event "Local\qelv_pip_hook_active<launcher
// pid>", made here as the launcher's overlay side makes it: before the
// host starts, since the host only opens it once, when its main client is
// made. Manual reset; signalled means "the hook is active". Kept open for
// the double's life. The script's "pip_hook" steps set and reset it later.
// Safe to use from any thread.
class PipHookEvent {
 public:
  static constexpr wchar_t kNamePrefix[] = L"Local\\qelv_pip_hook_active";

  PipHookEvent(EventLog* log, std::vector<PipHookStep> steps);
  ~PipHookEvent();
  PipHookEvent(const PipHookEvent&) = delete;
  PipHookEvent& operator=(const PipHookEvent&) = delete;

  // Makes the event for |launcher_pid| in the given state. False when it
  // cannot be made.
  bool Create(DWORD launcher_pid, bool signalled);
  // Arms the time-based steps; call once the double is serving.
  void Start();
  // Arms the steps that the |count|-th RPC message of its name completes.
  void OnMethod(const std::string& method, int count);

  bool created() const { return event_.IsValid(); }
  const std::wstring& name() const { return name_; }

 private:
  // Sets or resets the event (when there is one) |delay_ms| from now, and
  // records it with |reason|.
  void SignalAfter(int64_t delay_ms, bool signalled, const std::string& reason);
  void Signal(bool signalled, const std::string& reason);

  EventLog* const log_;
  const std::vector<PipHookStep> steps_;
  ScopedHandle event_;
  std::wstring name_;
};

}  // namespace launcher_double
