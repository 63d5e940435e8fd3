/*
 * Listens on the system-wide debug-output channel: the constructor opens or creates two named
 * auto-reset events and the named shared section, maps it read-only and starts a reader thread
 * that files each message by sender pid in a locked list, which TextsOf filters. Without all three
 * handles and the view no thread runs. The destructor sets the stop flag, joins the thread and
 * unmaps the view.
 */
#include "tests/support/debug_output_monitor.h"

namespace qelv_test {

namespace {
constexpr DWORD kBufferSize = 4096;
}  // namespace

DebugOutputMonitor::DebugOutputMonitor() {
  buffer_ready_.Reset(
      CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY"));
  data_ready_.Reset(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY"));
  mapping_.Reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr,
                                    PAGE_READWRITE, 0, kBufferSize,
                                    L"DBWIN_BUFFER"));
  if (!buffer_ready_ || !data_ready_ || !mapping_)
    return;
  buffer_ = static_cast<const char*>(
      MapViewOfFile(mapping_.Get(), FILE_MAP_READ, 0, 0, kBufferSize));
  if (buffer_)
    thread_ = std::thread(&DebugOutputMonitor::Run, this);
}

DebugOutputMonitor::~DebugOutputMonitor() {
  stop_ = true;
  if (thread_.joinable())
    thread_.join();
  if (buffer_)
    UnmapViewOfFile(buffer_);
}

std::vector<std::string> DebugOutputMonitor::TextsOf(DWORD pid) {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::string> texts;
  for (const auto& line : lines_) {
    if (line.pid == pid)
      texts.push_back(line.text);
  }
  return texts;
}

void DebugOutputMonitor::Run() {
  // A writer may fill the buffer only after this signal, and each message is acknowledged the same
  // way once copied.
  SetEvent(buffer_ready_.Get());
  while (!stop_) {
    // The 50 ms wait lets the loop notice stop_ within about that time.
    if (WaitForSingleObject(data_ready_.Get(), 50) != WAIT_OBJECT_0)
      continue;
    Line line;
    memcpy(&line.pid, buffer_, sizeof(DWORD));
    // The text after the 4-byte pid ends at its terminator or at the buffer's end, so it is at
    // most 4092 bytes.
    line.text = std::string(
        buffer_ + sizeof(DWORD),
        strnlen(buffer_ + sizeof(DWORD), kBufferSize - sizeof(DWORD)));
    {
      std::lock_guard<std::mutex> guard(lock_);
      lines_.push_back(line);
    }
    SetEvent(buffer_ready_.Get());
  }
}

}  // namespace qelv_test
