/*
 * Probes the overlay's named objects from outside the host. Each object is opened by name and its
 * state is read without a lasting change, and per-launcher names are built by appending the
 * decimal pid.
 */
#include "tests/support/pip_objects.h"

#include "win/scoped_handle.h"

namespace qelv_test {

std::optional<LONG> ReadSemaphoreCount(const std::wstring& name) {
  ScopedHandle semaphore(OpenSemaphoreW(SEMAPHORE_MODIFY_STATE | SYNCHRONIZE,
                                        FALSE, name.c_str()));
  if (!semaphore)
    return std::nullopt;
  LONG previous = -1;
  std::optional<LONG> count;
  if (ReleaseSemaphore(semaphore.Get(), 1, &previous)) {
    count = previous;
    // Takes back the unit just released. When the semaphore is already at its maximum, the release
    // fails and nothing is returned.
    WaitForSingleObject(semaphore.Get(), 0);
  }
  return count;
}

std::optional<bool> ReadEventState(const std::wstring& name) {
  ScopedHandle event(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
  if (!event)
    return std::nullopt;
  // For an auto-reset event, a successful zero wait also resets it.
  return WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0;
}

std::wstring PipObjectName(const wchar_t* prefix, DWORD launcher_pid) {
  return prefix + std::to_wstring(launcher_pid);
}

}  // namespace qelv_test
