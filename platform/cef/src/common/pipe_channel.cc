/*
 * Sends payloads over an overlapped named pipe as frames that begin with a four-byte little-endian
 * length, using one worker thread per channel. Start launches Run on that thread. On the server
 * side, Run first loops through WaitForClient and ReadProof until check_ accepts a client. Both
 * sides then share one loop that keeps a read pending, writes outbox_ entries one at a time and
 * cuts whole frames out of inbox_ for on_frame_. Other threads touch only outbox_, stopping_ and
 * closed_, under mutex_, and signal wake_event_; Close sets stopping_ and joins. MarkClosed runs
 * as Run ends, calling on_closed_ unless Close asked for the stop.
 */
#include "src/common/pipe_channel.h"

#include <vector>

#include "include/base/cef_logging.h"

namespace cef_internal {
namespace {

// Sizes both pipe buffers and Run's read buffer.
constexpr DWORD kPipeBufferSize = 64 * 1024;

// Writes the size low byte first: a 300-byte payload starts with 0x2C 0x01 0x00 0x00. Send checks
// the size against kMaxFrameSize first, so it fits in uint32_t there.
std::string WithLength(std::string payload) {
  uint32_t size = static_cast<uint32_t>(payload.size());
  std::string frame;
  frame.reserve(4 + payload.size());
  for (int i = 0; i < 4; ++i)
    frame.push_back(static_cast<char>(size >> (8 * i)));
  frame += payload;
  return frame;
}

// The little-endian length that WithLength put at |pos| of |bytes|, which
// holds at least four bytes from there.
uint32_t FrameLengthAt(const std::string& bytes, size_t pos) {
  uint32_t size = 0;
  for (int i = 0; i < 4; ++i)
    size |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[pos + i]))
            << (8 * i);
  return size;
}

// A manual-reset event, closed with its holder.
ScopedHandle ManualResetEvent() {
  return ScopedHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

}  // namespace

std::wstring RendererPipeName(DWORD browser_pid) {
  return L"\\\\.\\pipe\\cef_stand_in.renderer." + std::to_wstring(browser_pid);
}

// wake_event_ is auto-reset, so one SetEvent wakes one wait and then clears itself; a signal set
// while no wait runs stays set for the next one.
PipeChannel::PipeChannel(HANDLE pipe, bool server)
    : pipe_(pipe),
      server_(server),
      wake_event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

// Joins the worker before the members it uses are destroyed.
PipeChannel::~PipeChannel() {
  Close();
}

// static
std::unique_ptr<PipeChannel> PipeChannel::CreateServer(const std::wstring& name,
                                                       ClientCheck check) {
  // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail when the name already exists, and the
  // instance limit of 1 allows no second instance; overlapped mode lets the worker wait on I/O
  // together with wake_event_.
  const DWORD open_mode =
      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
  HANDLE pipe =
      CreateNamedPipeW(name.c_str(), open_mode,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
                           PIPE_REJECT_REMOTE_CLIENTS,
                       1, kPipeBufferSize, kPipeBufferSize, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE &&
      GetLastError() == ERROR_INVALID_PARAMETER) {
    // Systems that do not know PIPE_REJECT_REMOTE_CLIENTS.
    pipe = CreateNamedPipeW(name.c_str(), open_mode,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1,
                            kPipeBufferSize, kPipeBufferSize, 0, nullptr);
  }
  if (pipe == INVALID_HANDLE_VALUE) {
    LOG(ERROR) << "Could not create the renderer pipe";
    return nullptr;
  }
  // check_ is set before Start, so the worker reads it without the lock.
  std::unique_ptr<PipeChannel> channel(new PipeChannel(pipe, true));
  channel->check_ = std::move(check);
  return channel;
}

// static
std::unique_ptr<PipeChannel> PipeChannel::Connect(
    const std::wstring& name,
    DWORD timeout_ms,
    const std::vector<HANDLE>& give_up,
    bool* gave_up) {
  *gave_up = false;
  // Null handles are left out, since WaitForMultipleObjects fails on them.
  std::vector<HANDLE> watched;
  for (HANDLE h : give_up) {
    if (h)
      watched.push_back(h);
  }
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  while (true) {
    // give_up is polled before every attempt, so a signal wins even when the pipe is there.
    if (!watched.empty() &&
        WaitForMultipleObjects(static_cast<DWORD>(watched.size()),
                               watched.data(), FALSE, 0) != WAIT_TIMEOUT) {
      *gave_up = true;
      return nullptr;
    }
    HANDLE pipe = CreateFileW(
        name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
        nullptr);
    if (pipe != INVALID_HANDLE_VALUE)
      return std::unique_ptr<PipeChannel>(new PipeChannel(pipe, false));
    DWORD error = GetLastError();
    ULONGLONG now = GetTickCount64();
    // Only a busy pipe or one not yet created is retried; any other error, or the deadline,
    // returns null with the error put back as the last error.
    if (now >= deadline ||
        (error != ERROR_PIPE_BUSY && error != ERROR_FILE_NOT_FOUND)) {
      SetLastError(error);
      LOG(ERROR) << "Could not connect to the browser process's pipe";
      return nullptr;
    }
    DWORD remaining = static_cast<DWORD>(deadline - now);
    // Each pause is at most 20 ms and never passes the deadline (7 ms left: 7 ms). A missing pipe
    // waits on the give_up handles so that a signal cuts the pause short.
    DWORD pause = remaining < 20 ? remaining : 20;
    if (error == ERROR_PIPE_BUSY) {
      WaitNamedPipeW(name.c_str(), pause);
    } else if (watched.empty()) {
      Sleep(pause);  // the pipe is not made yet
    } else {
      WaitForMultipleObjects(static_cast<DWORD>(watched.size()), watched.data(),
                             FALSE, pause);
    }
  }
}

// The callbacks are stored before the thread starts, so Run reads them without the lock. Starting
// twice would assign to a joinable std::thread, which terminates.
void PipeChannel::Start(FrameCallback on_frame, ClosedCallback on_closed) {
  on_frame_ = std::move(on_frame);
  on_closed_ = std::move(on_closed);
  thread_ = std::thread(&PipeChannel::Run, this);
}

bool PipeChannel::Send(std::string payload) {
  // Checked here so that the receiver's same limit in ParseFrames accepts every frame sent this
  // way.
  if (payload.size() > kMaxFrameSize) {
    LOG(ERROR) << "A frame of " << payload.size()
               << " bytes is too large for the renderer pipe";
    return false;
  }
  return SendRawForTesting(WithLength(std::move(payload)));
}

bool PipeChannel::SendRawForTesting(std::string bytes) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Queued entries are written by Run in queue order.
    if (closed_ || stopping_)
      return false;
    outbox_.push_back(std::move(bytes));
  }
  SetEvent(wake_event_.Get());
  return true;
}

void PipeChannel::Close() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // stopping_ is set before the wake, so that every wait loop sees it; MarkClosed reads it to
    // skip on_closed_ for a stop that Close asked for.
    stopping_ = true;
  }
  SetEvent(wake_event_.Get());
  // Joining from the worker itself, for example from a callback, would deadlock. A second Close
  // (the destructor) finds the thread no longer joinable.
  if (thread_.joinable()) {
    DCHECK(thread_.get_id() != std::this_thread::get_id());
    thread_.join();
  }
}

bool PipeChannel::closed() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return closed_;
}

void PipeChannel::MarkClosed() {
  bool notify;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    closed_ = true;
    // Queued writes are dropped, and later Send calls return false.
    outbox_.clear();
    notify = !stopping_;
  }
  if (notify && on_closed_)
    on_closed_();
}

// The same pipe instance listens again after each rejected client.
bool PipeChannel::AcceptProvenClient() {
  while (true) {
    if (!WaitForClient())
      return false;
    std::string proof;
    const ReadResult result = ReadProof(&proof);
    if (result == ReadResult::kStopping)
      return false;
    if (result == ReadResult::kFrame && check_(proof))
      return true;
    // Some other process got to the pipe first, or a client that says
    // nothing holds it: drop it and wait for the next one.
    LOG(WARNING) << "Renderer pipe: dropped a client that did not prove it "
                    "is the renderer ("
                 << (result == ReadResult::kFrame ? "wrong first frame"
                     : result == ReadResult::kTimedOut
                         ? "no first frame in time"
                         : "read failed")
                 << ")";
    // Clears the rejected client's bytes so that they do not mix with the next client's.
    inbox_.clear();
    DisconnectNamedPipe(pipe_.Get());
  }
}

PipeChannel::ReadResult PipeChannel::ReadProof(std::string* payload) {
  ScopedHandle read_done = ManualResetEvent();
  OVERLAPPED overlapped = {};
  overlapped.hEvent = read_done.Get();
  const ULONGLONG deadline = GetTickCount64() + kProofTimeoutMs;
  char buffer[1024];
  bool pending = false;
  // Ends a read still pending before the client is given up.
  auto give_up = [&](ReadResult result) {
    if (pending) {
      CancelIo(pipe_.Get());
      DWORD ignored;
      GetOverlappedResult(pipe_.Get(), &overlapped, &ignored, TRUE);
    }
    return result;
  };
  while (true) {
    // Bytes already in inbox_ are used before reading more. An oversized length fails the client
    // without waiting for the rest of the frame.
    if (inbox_.size() >= 4) {
      const uint32_t size = FrameLengthAt(inbox_, 0);
      if (size > kMaxProofSize)
        return give_up(ReadResult::kFailed);
      // Bytes beyond the proof stay in inbox_ for Run: with 4+10+6 bytes and a length of 10, the
      // proof is 10 bytes and 6 bytes remain.
      if (inbox_.size() - 4 >= size) {
        *payload = inbox_.substr(4, size);
        inbox_.erase(0, 4 + size);
        return give_up(ReadResult::kFrame);  // nothing is pending here
      }
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline)
      return give_up(ReadResult::kTimedOut);
    if (!pending) {
      // Reset before each read so that the previous completion does not count for this one.
      ResetEvent(read_done.Get());
      if (!ReadFile(pipe_.Get(), buffer, sizeof(buffer), nullptr,
                    &overlapped) &&
          GetLastError() != ERROR_IO_PENDING) {
        return ReadResult::kFailed;
      }
      pending = true;
    }
    HANDLE handles[] = {read_done.Get(), wake_event_.Get()};
    // The timeout is positive, since now < deadline was checked above.
    const DWORD which = WaitForMultipleObjects(
        2, handles, FALSE, static_cast<DWORD>(deadline - now));
    if (which == WAIT_OBJECT_0) {
      pending = false;
      DWORD count = 0;
      if (!GetOverlappedResult(pipe_.Get(), &overlapped, &count, FALSE))
        return ReadResult::kFailed;
      inbox_.append(buffer, count);
    } else if (which == WAIT_OBJECT_0 + 1) {
      // A send or a close: only the close matters before the proof.
      std::lock_guard<std::mutex> guard(mutex_);
      if (stopping_)
        return give_up(ReadResult::kStopping);
    } else if (which == WAIT_TIMEOUT) {
      return give_up(ReadResult::kTimedOut);
    } else {
      return give_up(ReadResult::kFailed);
    }
  }
}

bool PipeChannel::WaitForClient() {
  ScopedHandle connected = ManualResetEvent();
  OVERLAPPED overlapped = {};
  overlapped.hEvent = connected.Get();
  // ERROR_PIPE_CONNECTED means a client connected before this call; that counts as connected.
  if (ConnectNamedPipe(pipe_.Get(), &overlapped))
    return true;
  DWORD error = GetLastError();
  if (error == ERROR_PIPE_CONNECTED)
    return true;
  if (error != ERROR_IO_PENDING) {
    LOG(ERROR) << "Could not wait for the renderer on its pipe";
    return false;
  }
  HANDLE handles[] = {connected.Get(), wake_event_.Get()};
  while (true) {
    // A wake without stopping_ (a Send) just waits again.
    DWORD which = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0)
      break;
    std::lock_guard<std::mutex> guard(mutex_);
    if (stopping_) {
      CancelIo(pipe_.Get());
      DWORD ignored;
      // Waits for the cancelled connect so that overlapped can leave this frame.
      GetOverlappedResult(pipe_.Get(), &overlapped, &ignored, TRUE);
      return false;
    }
  }
  DWORD ignored;
  if (!GetOverlappedResult(pipe_.Get(), &overlapped, &ignored, FALSE)) {
    LOG(ERROR) << "The renderer could not connect to its pipe";
    return false;
  }
  return true;
}

void PipeChannel::ParseFrames() {
  size_t pos = 0;
  // Walks whole frames from pos; a partial frame stays for the next read. With 9 bytes holding a
  // 5-byte frame plus 3 more, one frame is delivered and the 3 bytes are kept.
  while (inbox_.size() - pos >= 4) {
    const uint32_t size = FrameLengthAt(inbox_, pos);
    if (size > kMaxFrameSize) {
      // The stream cannot be followed past a bad length: end the link.
      LOG(ERROR) << "Renderer pipe: dropped a frame that claims " << size
                 << " bytes; closing the link";
      inbox_.clear();
      broken_ = true;
      return;
    }
    if (inbox_.size() - pos - 4 < size)
      break;
    std::string payload = inbox_.substr(pos + 4, size);
    pos += 4 + size;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      // Checked before each delivery so that no frame callback runs once Close has asked to stop.
      if (stopping_)
        return;
    }
    if (!on_frame_(std::move(payload))) {
      // broken_ ends Run's loop at its next check.
      broken_ = true;
      return;
    }
  }
  inbox_.erase(0, pos);
}

void PipeChannel::Run() {
  if (server_) {
    // Only a client that passed check_ reaches the main loop; ReadProof has already consumed the
    // proof.
    if (!AcceptProvenClient()) {
      MarkClosed();
      return;
    }
    // Frames the client sent right behind its proof.
    ParseFrames();
  }
  ScopedHandle read_done = ManualResetEvent();
  ScopedHandle write_done = ManualResetEvent();
  OVERLAPPED read_overlapped = {};
  OVERLAPPED write_overlapped = {};
  read_overlapped.hEvent = read_done.Get();
  write_overlapped.hEvent = write_done.Get();
  std::vector<char> buffer(kPipeBufferSize);
  bool read_pending = false;
  bool write_pending = false;
  std::string writing;
  size_t written = 0;

  while (!broken_) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (stopping_)
        break;
      // One outbox_ entry is written at a time; written counts partial completions, so the rest of
      // the entry goes out first.
      if (!write_pending && writing.empty() && !outbox_.empty()) {
        writing = std::move(outbox_.front());
        outbox_.pop_front();
        written = 0;
      }
    }
    // A read is kept pending at all times so that incoming frames, and the other side closing, are
    // seen while writes wait.
    if (!read_pending) {
      ResetEvent(read_done.Get());
      if (!ReadFile(pipe_.Get(), buffer.data(),
                    static_cast<DWORD>(buffer.size()), nullptr,
                    &read_overlapped) &&
          GetLastError() != ERROR_IO_PENDING) {
        if (GetLastError() != ERROR_BROKEN_PIPE &&
            GetLastError() != ERROR_PIPE_NOT_CONNECTED)
          LOG(ERROR) << "Could not read from the renderer pipe";
        break;
      }
      read_pending = true;
    }
    if (!write_pending && !writing.empty()) {
      ResetEvent(write_done.Get());
      if (!WriteFile(pipe_.Get(), writing.data() + written,
                     static_cast<DWORD>(writing.size() - written), nullptr,
                     &write_overlapped) &&
          GetLastError() != ERROR_IO_PENDING) {
        if (GetLastError() != ERROR_NO_DATA &&
            GetLastError() != ERROR_BROKEN_PIPE)
          LOG(ERROR) << "Could not write to the renderer pipe";
        break;
      }
      write_pending = true;
    }

    HANDLE handles[] = {read_done.Get(), wake_event_.Get(), write_done.Get()};
    // The write event is last, so it is left out of the wait unless a write is pending.
    DWORD which =
        WaitForMultipleObjects(write_pending ? 3 : 2, handles, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0) {
      read_pending = false;
      DWORD count = 0;
      if (!GetOverlappedResult(pipe_.Get(), &read_overlapped, &count, FALSE)) {
        DWORD error = GetLastError();
        if (error != ERROR_BROKEN_PIPE && error != ERROR_PIPE_NOT_CONNECTED &&
            error != ERROR_OPERATION_ABORTED)
          LOG(ERROR) << "Reading from the renderer pipe failed";
        break;
      }
      inbox_.append(buffer.data(), count);
      ParseFrames();
    } else if (which == WAIT_OBJECT_0 + 2) {
      write_pending = false;
      DWORD count = 0;
      if (!GetOverlappedResult(pipe_.Get(), &write_overlapped, &count, FALSE)) {
        DWORD error = GetLastError();
        if (error != ERROR_NO_DATA && error != ERROR_BROKEN_PIPE &&
            error != ERROR_OPERATION_ABORTED)
          LOG(ERROR) << "Writing to the renderer pipe failed";
        break;
      }
      written += count;
      // After a partial write, writing stays set and the next pass continues from written.
      if (written >= writing.size())
        writing.clear();
    } else if (which != WAIT_OBJECT_0 + 1) {
      LOG(ERROR) << "Waiting on the renderer pipe failed";
      break;
    }
  }

  // Pending I/O is cancelled and awaited before the OVERLAPPED structures and buffer go out of
  // scope.
  if (read_pending || write_pending) {
    CancelIo(pipe_.Get());
    DWORD ignored;
    if (read_pending)
      GetOverlappedResult(pipe_.Get(), &read_overlapped, &ignored, TRUE);
    if (write_pending)
      GetOverlappedResult(pipe_.Get(), &write_overlapped, &ignored, TRUE);
  }
  // Let the other side see the end at once.
  if (server_) {
    DisconnectNamedPipe(pipe_.Get());
  } else {
    pipe_.Reset();
  }
  MarkClosed();
}

}  // namespace cef_internal
