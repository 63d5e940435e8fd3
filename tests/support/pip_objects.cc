#include "tests/support/pip_objects.h"

namespace qelv_test {

std::optional<LONG> ReadSemaphoreCount(const std::wstring& name) {
  HANDLE semaphore =
      OpenSemaphoreW(SEMAPHORE_MODIFY_STATE | SYNCHRONIZE, FALSE, name.c_str());
  if (!semaphore)
    return std::nullopt;
  LONG previous = -1;
  std::optional<LONG> count;
  if (ReleaseSemaphore(semaphore, 1, &previous)) {
    count = previous;
    WaitForSingleObject(semaphore, 0);
  }
  CloseHandle(semaphore);
  return count;
}

std::optional<bool> ReadEventState(const std::wstring& name) {
  HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
  if (!event)
    return std::nullopt;
  const bool signalled = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
  CloseHandle(event);
  return signalled;
}

std::wstring PipObjectName(const wchar_t* prefix, DWORD launcher_pid) {
  return prefix + std::to_wstring(launcher_pid);
}

}  // namespace qelv_test
