#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "win/scoped_handle.h"

namespace launcher_double {

// Writes what the double saw as JSON lines, one object per line, to a file
// (for tests and tools), and to the standard output either as the same JSON
// lines or as one short readable line each (for a person watching). Each
// line goes out with one WriteFile, so a reader polling the file sees whole
// lines as soon as they are written. Safe to call from any thread.
class EventLog {
 public:
  enum class StdoutForm { kNone, kReadable, kJson };

  EventLog();
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Opens (truncates) |path|. Returns false when the file cannot be created.
  bool OpenFile(const std::wstring& path);
  void SetStdoutForm(StdoutForm form) { stdout_form_ = form; }

  // Adds "t_ms" (milliseconds since the log was made) after "event" and
  // writes the line.
  void Write(nlohmann::ordered_json line);

  int64_t ElapsedMs() const;

 private:
  std::mutex mutex_;
  ScopedHandle file_;
  StdoutForm stdout_form_ = StdoutForm::kNone;
  ULONGLONG start_ticks_;
};

}  // namespace launcher_double
