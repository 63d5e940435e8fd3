#pragma once

// A duplex named pipe between the browser process and the renderer process,
// carrying length-prefixed frames. One thread per channel does all of its
// I/O, overlapped, so that reading and writing never wait for each other.

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cef_internal {

// The pipe of the renderer link of the browser process `browser_pid`.
std::wstring RendererPipeName(DWORD browser_pid);

class PipeChannel {
 public:
  // Frames larger than this are refused.
  static constexpr uint32_t kMaxFrameSize = 64 * 1024 * 1024;

  // Called on the channel's thread: one whole frame (the payload, without
  // its length; return false to end the channel), and the end of the
  // channel (the other side closed, a malformed length made the stream
  // unreadable, or a frame callback refused). OnClosed comes once, last.
  using FrameCallback = std::function<bool(std::string payload)>;
  using ClosedCallback = std::function<void()>;

  // Browser side: makes the pipe (failing when another process already
  // holds the name) and waits for one client once started. Writes are held
  // back until ReleaseWrites, so that nothing reaches a client before it
  // has proven who it is. Null on failure (logged).
  static std::unique_ptr<PipeChannel> CreateServer(const std::wstring& name);
  // Renderer side: connects to an existing pipe, waiting up to timeout_ms
  // for it to exist. Gives up at once, quietly, when one of the
  // `give_up` handles (null ones are skipped) is signalled; *gave_up then
  // says so. Null on failure (logged unless given up).
  static std::unique_ptr<PipeChannel> Connect(
      const std::wstring& name,
      DWORD timeout_ms,
      const std::vector<HANDLE>& give_up,
      bool* gave_up);

  ~PipeChannel();
  PipeChannel(const PipeChannel&) = delete;
  PipeChannel& operator=(const PipeChannel&) = delete;

  void Start(FrameCallback on_frame, ClosedCallback on_closed);
  // Any thread. Queues a frame; false once the channel has closed.
  bool Send(std::string payload);
  // Any thread. Lets held-back writes go (server side).
  void ReleaseWrites();
  // Any thread but the channel's own. Ends the thread and the pipe; no
  // callback runs afterwards.
  void Close();
  bool closed() const;

  // Tests: writes raw bytes as they are, without a length (for malformed
  // frames).
  bool SendRawForTesting(std::string bytes);

 private:
  PipeChannel(HANDLE pipe, bool server);
  void Run();
  bool WaitForClient();
  void ParseFrames();
  void MarkClosed();

  HANDLE pipe_;
  const bool server_;
  HANDLE wake_event_;
  std::thread thread_;
  FrameCallback on_frame_;
  ClosedCallback on_closed_;
  std::string inbox_;
  bool broken_ = false;  // a malformed length was read

  mutable std::mutex mutex_;
  std::deque<std::string> outbox_;  // whole encoded writes
  bool writes_held_;
  bool stopping_ = false;
  bool closed_ = false;
};

}  // namespace cef_internal
