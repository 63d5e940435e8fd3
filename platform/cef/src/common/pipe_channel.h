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

#include "win/scoped_handle.h"

namespace cef_internal {

// The pipe of the renderer link of the browser process `browser_pid`.
std::wstring RendererPipeName(DWORD browser_pid);

class PipeChannel {
 public:
  // Frames larger than this are refused.
  static constexpr uint32_t kMaxFrameSize = 64 * 1024 * 1024;
  // A client's first frame, its proof, is small and comes at once.
  static constexpr uint32_t kMaxProofSize = 4096;
  static constexpr DWORD kProofTimeoutMs = 5000;

  // Called on the channel's thread: one whole frame (the payload, without
  // its length; return false to end the channel), and the end of the
  // channel (the other side closed, a malformed length made the stream
  // unreadable, or a frame callback refused). OnClosed comes once, last.
  using FrameCallback = std::function<bool(std::string payload)>;
  using ClosedCallback = std::function<void()>;

  // Whether a client's first frame (its payload) proves that it is the
  // expected peer. Called on the channel's thread.
  using ClientCheck = std::function<bool(const std::string& first_frame)>;

  // Browser side: makes the pipe (failing when another process already
  // holds the name) and, once started, listens until a client proves who it
  // is with its first frame, within kProofTimeoutMs of connecting. Any other
  // client (a wrong first frame, none in time) is dropped, and the pipe
  // listens again; nothing is sent to a client, nor delivered from it, until
  // it has proven itself. The proof is not handed to the frame callback.
  // Null on failure (logged).
  static std::unique_ptr<PipeChannel> CreateServer(const std::wstring& name,
                                                   ClientCheck check);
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
  // Any thread but the channel's own. Ends the thread and the pipe; no
  // callback runs afterwards.
  void Close();
  bool closed() const;

  // Tests: writes raw bytes as they are, without a length (for malformed
  // frames).
  bool SendRawForTesting(std::string bytes);

 private:
  enum class ReadResult { kFrame, kTimedOut, kFailed, kStopping };

  PipeChannel(HANDLE pipe, bool server);
  void Run();
  // Server: waits for clients until one proves itself; false when the
  // channel stops or the pipe fails.
  bool AcceptProvenClient();
  bool WaitForClient();
  // Reads the first frame of a new client into |payload| (its bytes beyond
  // it stay in inbox_), within kProofTimeoutMs.
  ReadResult ReadProof(std::string* payload);
  void ParseFrames();
  void MarkClosed();

  ScopedHandle pipe_;
  const bool server_;
  ClientCheck check_;  // server only
  ScopedHandle wake_event_;
  std::thread thread_;
  FrameCallback on_frame_;
  ClosedCallback on_closed_;
  std::string inbox_;
  bool broken_ = false;  // a malformed length was read

  mutable std::mutex mutex_;
  std::deque<std::string> outbox_;  // whole encoded writes
  bool stopping_ = false;
  bool closed_ = false;
};

}  // namespace cef_internal
