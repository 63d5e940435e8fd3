#pragma once

#include <winsock2.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace launcher_double {

// Owns one socket; closes it on destruction.
class SocketHandle {
 public:
  SocketHandle() = default;
  explicit SocketHandle(SOCKET socket) : socket_(socket) {}
  ~SocketHandle() { Reset(); }
  SocketHandle(SocketHandle&& other) noexcept : socket_(other.Release()) {}
  SocketHandle& operator=(SocketHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      socket_ = other.Release();
    }
    return *this;
  }
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;

  SOCKET get() const { return socket_; }
  bool valid() const { return socket_ != INVALID_SOCKET; }
  SOCKET Release() {
    SOCKET s = socket_;
    socket_ = INVALID_SOCKET;
    return s;
  }
  void Reset() {
    if (socket_ != INVALID_SOCKET)
      closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }

 private:
  SOCKET socket_ = INVALID_SOCKET;
};

// Listens on 127.0.0.1:|port| (0 lets the system choose). Returns an invalid
// handle on failure; |bound_port| receives the port in use.
SocketHandle ListenOnLoopback(int port, int* bound_port);

// Asks the system for a free loopback port (bound and released at once).
int PickFreePort();

// Keeps the host and its children from inheriting |socket|.
void MakeNotInheritable(SOCKET socket);

// Readies an accepted connection: not inheritable, no Nagle delay.
void PrepareAccepted(SOCKET socket);

// Listens on 127.0.0.1 and hands every accepted connection, readied and
// numbered from 1, to a thread of its own.
class LoopbackListener {
 public:
  // Runs on the connection's own thread; owns the connection.
  using ServeFunction =
      std::function<void(SocketHandle socket, int connection_id)>;

  LoopbackListener() = default;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // |port| 0 lets the system choose.
  bool Listen(int port);
  int port() const { return port_; }
  // Starts accepting on a thread of its own; it runs for the life of the
  // process.
  void Start(ServeFunction serve);

 private:
  void AcceptLoop();

  SocketHandle socket_;
  int port_ = 0;
  ServeFunction serve_;
  std::atomic<int> next_connection_id_{1};
};

struct HttpRequest {
  std::string request_line;
  std::string method;
  std::string target;
  std::string version;
  // In the order received, names as written.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // First value of the header |name| (compared without regard to case).
  const std::string* FindHeader(const std::string& name) const;
  // Whether the peer wants the connection kept after the answer.
  bool KeepAlive() const;
};

// Reads HTTP/1.1 requests one after the other from one connection.
class HttpConnection {
 public:
  enum class ReadResult { kRequest, kClosed, kMalformed };

  explicit HttpConnection(SocketHandle socket) : socket_(std::move(socket)) {}

  // Reads the next whole request (head and Content-Length body). On
  // kMalformed |error| says why.
  ReadResult ReadRequest(HttpRequest* request, std::string* error);

  // Writes |data| with as few sends as the stack allows: one, normally.
  bool Send(const std::string& data);

  void Close() { socket_.Reset(); }

 private:
  bool Fill();

  SocketHandle socket_;
  std::string buffer_;
};

// Lower-cases ASCII letters.
std::string AsciiLower(std::string text);

}  // namespace launcher_double
