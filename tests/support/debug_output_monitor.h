#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win/scoped_handle.h"

namespace qelv_test {

// Receives what every process passes to OutputDebugString while no debugger
// is attached, through the system's shared "DBWIN_BUFFER" (the protocol that
// debug-output viewers use). One monitor may exist at a time in the whole
// session, so tests that use it must not run side by side.
class DebugOutputMonitor {
 public:
  struct Line {
    DWORD pid;
    std::string text;
  };

  DebugOutputMonitor();
  ~DebugOutputMonitor();
  DebugOutputMonitor(const DebugOutputMonitor&) = delete;
  DebugOutputMonitor& operator=(const DebugOutputMonitor&) = delete;

  bool ok() const { return buffer_ != nullptr; }
  // The texts received from process `pid`, in order.
  std::vector<std::string> TextsOf(DWORD pid);

 private:
  void Run();

  ScopedHandle mapping_;
  ScopedHandle buffer_ready_;
  ScopedHandle data_ready_;
  const char* buffer_ = nullptr;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<Line> lines_;
  std::thread thread_;
};

}  // namespace qelv_test
