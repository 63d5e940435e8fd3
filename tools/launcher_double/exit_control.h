#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "win/scoped_handle.h"
#include "tools/launcher_double/answer_script.h"

namespace launcher_double {

// Decides when the double ends. The first request wins; the main thread
// waits on event() and then ends the process with exit_code(). Safe to use
// from any thread.
class ExitControl {
 public:
  explicit ExitControl(std::vector<ExitCondition> conditions);
  ~ExitControl();
  ExitControl(const ExitControl&) = delete;
  ExitControl& operator=(const ExitControl&) = delete;

  // Arms the time-based conditions; call once the double is serving.
  void Start();

  // Arms the conditions that the |count|-th RPC message of its name
  // completes.
  void OnMethod(const std::string& method, int count);
  // Counts a recorded window message against the conditions, and arms the
  // ones it completes.
  void OnWindowMessage(uint32_t message);

  // Ends the double now (first call wins).
  void Request(const std::string& reason, int exit_code);

  HANDLE event() const { return event_.Get(); }
  std::string reason() const;
  int exit_code() const;

 private:
  // Requests the exit |delay_ms| from now, on a thread of its own.
  void RequestAfter(int64_t delay_ms, const std::string& reason, int code);

  ScopedHandle event_;
  const std::vector<ExitCondition> conditions_;

  mutable std::mutex mutex_;
  // Guarded by |mutex_|:
  std::map<uint32_t, int> message_counts_;
  bool requested_ = false;
  std::string reason_;
  int exit_code_ = 0;
};

}  // namespace launcher_double
