#include "tools/launcher_double/pip_hook.h"

namespace launcher_double {

PipHookEvent::~PipHookEvent() {
  if (event_)
    CloseHandle(event_);
}

bool PipHookEvent::Create(DWORD launcher_pid, bool signalled) {
  name_ = kNamePrefix + std::to_wstring(launcher_pid);
  event_ = CreateEventW(nullptr, TRUE, signalled ? TRUE : FALSE, name_.c_str());
  if (event_ && GetLastError() == ERROR_ALREADY_EXISTS) {
    // Left over from an earlier double of the same id: take its state.
    if (signalled)
      SetEvent(event_);
    else
      ResetEvent(event_);
  }
  return event_ != nullptr;
}

bool PipHookEvent::Signal(bool signalled) {
  if (!event_)
    return false;
  return (signalled ? SetEvent(event_) : ResetEvent(event_)) != FALSE;
}

}  // namespace launcher_double
