/*
 * Stamps each record with the milliseconds since the log was made and writes it as one JSON line
 * to an optional file and, in the chosen form, to the standard output. Both output strings are
 * built before the lock is taken, so only the writes are serialised, and lines from different
 * threads do not interleave.
 */
#include "tools/launcher_double/event_log.h"

#include "tools/launcher_double/readable_line.h"

namespace launcher_double {

namespace {

// Retries partial writes. A failed or zero-byte write gives up silently and leaves that line cut
// short rather than looping forever.
void WriteAll(HANDLE handle, const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(left), &written, nullptr) ||
        written == 0) {
      return;
    }
    data += written;
    left -= written;
  }
}

}  // namespace

// GetTickCount64 counts milliseconds since boot, so t_ms does not jump when the wall clock
// changes.
EventLog::EventLog() : start_ticks_(GetTickCount64()) {}

EventLog::~EventLog() = default;

bool EventLog::OpenFile(const std::wstring& path) {
  // Readers poll the file while the double runs: share everything.
  file_.Reset(
      CreateFileW(path.c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file_.IsValid();
}

int64_t EventLog::ElapsedMs() const {
  return static_cast<int64_t>(GetTickCount64() - start_ticks_);
}

void EventLog::Write(nlohmann::ordered_json line) {
  // The line is rebuilt so that "event" comes first, then "t_ms", then the other keys in their
  // order. A caller's own "t_ms" replaces the stamp's value but keeps its place.
  nlohmann::ordered_json stamped = nlohmann::ordered_json::object();
  if (line.contains("event"))
    stamped["event"] = line["event"];
  stamped["t_ms"] = ElapsedMs();
  for (auto& [key, value] : line.items()) {
    if (key != "event")
      stamped[key] = value;
  }
  // Invalid UTF-8 from a peer must not stop the log.
  const std::string text =
      stamped.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
      "\n";
  const std::string readable = stdout_form_ == StdoutForm::kReadable
                                   ? ReadableLine(stamped) + "\n"
                                   : std::string();
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_.IsValid())
    WriteAll(file_.Get(), text);
  if (stdout_form_ != StdoutForm::kNone) {
    WriteAll(GetStdHandle(STD_OUTPUT_HANDLE),
             stdout_form_ == StdoutForm::kJson ? text : readable);
  }
}

}  // namespace launcher_double
