/*
 * Checks the stamp a host puts in each RPC payload. It matches "pid" against the host given to
 * SetHost, then reads six bytes at "offset" in that process and compares them with the time-step
 * code for now and for the step before. Each check returns at its first failure, with a result and
 * the details gathered so far, for the log.
 */
#include "tools/launcher_double/stamp_checker.h"

#include <cstdint>
#include <string>

#include "qelv_build_config.h"
#include "tools/launcher_double/time_code.h"

namespace launcher_double {

using nlohmann::ordered_json;

void StampChecker::SetHost(HANDLE process, DWORD pid) {
  process_ = process;
  pid_ = pid;
}

ordered_json StampChecker::Check(const ordered_json& payload) const {
  ordered_json check = ordered_json::object();
  if (!payload.is_object()) {
    check["result"] = "no_payload";
    return check;
  }
  // Both atomics are loaded once, so a single check always sees one consistent host even if
  // SetHost runs at the same time.
  const HANDLE process = process_;
  const DWORD host_pid = pid_;
  if (!payload.contains("pid") || !payload["pid"].is_number_integer()) {
    check["result"] = "no_pid";
    return check;
  }
  check["pid"] = payload["pid"];
  check["host_pid"] = host_pid;
  if (!process) {
    check["result"] = "no_host";
    return check;
  }
  // A negative pid is never an unsigned number in the JSON, so it is reported as wrong_pid.
  if (!payload["pid"].is_number_unsigned() ||
      payload["pid"].get<uint64_t>() != host_pid) {
    check["result"] = "wrong_pid";
    return check;
  }
  if (!payload.contains("offset") || !payload["offset"].is_number_integer()) {
    check["result"] = "no_offset";
    return check;
  }
  // The host writes the offset as a signed 64-bit integer.
  const uint64_t offset =
      payload["offset"].is_number_unsigned()
          ? payload["offset"].get<uint64_t>()
          : static_cast<uint64_t>(payload["offset"].get<int64_t>());
  // A negative offset has already been cast to its two's-complement address, e.g. -1 becomes
  // 2^64-1.
  check["offset"] = offset;

  char bytes[6] = {};
  SIZE_T read = 0;
  // The time is taken before the read, so both codes below refer to the moment the call was being
  // checked.
  const int64_t now = UnixNow();
  if (!ReadProcessMemory(process, reinterpret_cast<LPCVOID>(offset), bytes,
                         sizeof(bytes), &read) ||
      read != sizeof(bytes)) {
    check["result"] = "read_failed";
    check["error"] = GetLastError();
    return check;
  }
  const std::string digits(bytes, sizeof(bytes));
  const std::string current = TimeStepCodeAt(now);
  const std::string previous = TimeStepCodeAt(now - QELV_TIME_CODE_STEP);
  check["read"] = digits;
  // An empty code means the HMAC failed; these guards keep an empty code from ever counting as a
  // match.
  if (!current.empty() && digits == current) {
    check["result"] = "ok";
    check["step"] = "current";
  } else if (!previous.empty() && digits == previous) {
    check["result"] = "ok";
    check["step"] = "previous";
  } else {
    check["result"] = "digits_differ";
    check["expected"] = current;
  }
  return check;
}

}  // namespace launcher_double
