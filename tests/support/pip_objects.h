#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace qelv_test {

// The overlay's named kernel objects, seen from outside the host the way
// the overlay hook module sees them.

// The current count of the semaphore |name|: one release (which reports the
// count before it) and one wait to take it back, so the count is unchanged
// afterwards. Nothing when no such semaphore is open anywhere.
std::optional<LONG> ReadSemaphoreCount(const std::wstring& name);

// Whether the event |name| is signalled; nothing when no such event is open.
std::optional<bool> ReadEventState(const std::wstring& name);

// The name of a per-launcher overlay object: |prefix| and the decimal id.
std::wstring PipObjectName(const wchar_t* prefix, DWORD launcher_pid);

}  // namespace qelv_test
