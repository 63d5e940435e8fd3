#pragma once

#include <windows.h>

#include <atomic>

#include <nlohmann/json.hpp>

namespace launcher_double {

// Checks the stamp of an RPC message while the call is in progress: "pid"
// must be the host's process id, and the six bytes at "offset" in the host's
// address space must be the current time-step code (or the previous one, for
// a call that straddles a step boundary).
class StampChecker {
 public:
  StampChecker() = default;
  StampChecker(const StampChecker&) = delete;
  StampChecker& operator=(const StampChecker&) = delete;

  // Set once, before the host runs; |process| needs PROCESS_VM_READ.
  void SetHost(HANDLE process, DWORD pid);

  // Returns {"result": "ok" | "no_payload" | "no_pid" | "wrong_pid" |
  // "no_host" | "no_offset" | "read_failed" | "digits_differ", ...details}.
  nlohmann::ordered_json Check(const nlohmann::ordered_json& payload) const;

 private:
  std::atomic<HANDLE> process_{nullptr};
  std::atomic<DWORD> pid_{0};
};

}  // namespace launcher_double
