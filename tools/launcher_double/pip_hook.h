#pragma once

#include <windows.h>

#include <string>

namespace launcher_double {

// The overlay hook module's event "Local\qelv_pip_hook_active<launcher
// pid>", made here as the launcher's overlay side makes it: before the
// host starts, since the host only opens it once, when its main client is
// made. Manual reset; signalled means "the hook is active". Kept open for
// the double's life. Safe to use from any thread.
class PipHookEvent {
 public:
  static constexpr wchar_t kNamePrefix[] = L"Local\\qelv_pip_hook_active";

  PipHookEvent() = default;
  ~PipHookEvent();
  PipHookEvent(const PipHookEvent&) = delete;
  PipHookEvent& operator=(const PipHookEvent&) = delete;

  // Makes the event for |launcher_pid| in the given state. False when it
  // cannot be made.
  bool Create(DWORD launcher_pid, bool signalled);
  // Sets (true) or resets (false) it; false when there is none.
  bool Signal(bool signalled);

  bool created() const { return event_ != nullptr; }
  const std::wstring& name() const { return name_; }

 private:
  HANDLE event_ = nullptr;
  std::wstring name_;
};

}  // namespace launcher_double
