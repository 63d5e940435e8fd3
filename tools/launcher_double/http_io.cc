#include "tools/launcher_double/http_io.h"

#include <ws2tcpip.h>

#include <cstdlib>
#include <thread>

namespace launcher_double {

namespace {

// Caps of 64 KiB for the head and 16 MiB for a body.
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;

// Trims only spaces and tabs; a value that is all blanks becomes empty.
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos)
    return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

// Lowercases ASCII letters only and leaves other bytes, including UTF-8, unchanged.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The host may be started with handle inheritance turned on, and this keeps the double's sockets
// out of it.
void MakeNotInheritable(SOCKET socket) {
  SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT,
                       0);
}

void PrepareAccepted(SOCKET socket) {
  MakeNotInheritable(socket);
  // Answers go out in one send each; no reason to let Nagle hold a tail.
  BOOL no_delay = TRUE;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY,
             reinterpret_cast<const char*>(&no_delay), sizeof(no_delay));
}

// Port 0 lets the system choose, and getsockname reports the real port. On any failure an empty
// handle is returned and |bound_port| is not touched.
SocketHandle ListenOnLoopback(int port, int* bound_port) {
  SocketHandle socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!socket.valid())
    return {};
  MakeNotInheritable(socket.get());
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  if (bind(socket.get(), reinterpret_cast<sockaddr*>(&address),
           sizeof(address)) != 0 ||
      listen(socket.get(), SOMAXCONN) != 0) {
    return {};
  }
  int length = sizeof(address);
  if (getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address),
                  &length) != 0) {
    return {};
  }
  *bound_port = ntohs(address.sin_port);
  return socket;
}

bool LoopbackListener::Listen(int port) {
  socket_ = ListenOnLoopback(port, &port_);
  return socket_.valid();
}

void LoopbackListener::Start(ServeFunction serve) {
  serve_ = std::move(serve);
  std::thread([this] { AcceptLoop(); }).detach();
}

void LoopbackListener::AcceptLoop() {
  for (;;) {
    // A failed accept ends the loop and with it the accept thread.
    SocketHandle socket(accept(socket_.get(), nullptr, nullptr));
    if (!socket.valid())
      return;
    PrepareAccepted(socket.get());
    // Only the accept thread touches this counter, so each connection gets the next id in order.
    const int id = next_connection_id_++;
    std::thread([this, id](SocketHandle s) { serve_(std::move(s), id); },
                std::move(socket))
        .detach();
  }
}

// The socket closes on return, so the port is known to be free only at that moment.
int PickFreePort() {
  int port = 0;
  SocketHandle socket = ListenOnLoopback(0, &port);
  return socket.valid() ? port : 0;
}

// Matches names without regard to ASCII case. With duplicate headers, the first one wins.
const std::string* HttpRequest::FindHeader(const std::string& name) const {
  const std::string wanted = AsciiLower(name);
  for (const auto& [header, value] : headers) {
    if (AsciiLower(header) == wanted)
      return &value;
  }
  return nullptr;
}

// HTTP/1.0 keeps the connection only with "keep-alive", and any other version keeps it unless the
// value is "close". The whole value is compared, so "keep-alive, Upgrade" does not count as
// keep-alive.
bool HttpRequest::KeepAlive() const {
  const std::string* connection = FindHeader("connection");
  const std::string value = connection ? AsciiLower(*connection) : "";
  if (version == "HTTP/1.0")
    return value == "keep-alive";
  return value != "close";
}

bool HttpConnection::Fill() {
  char chunk[16 * 1024];
  int received = recv(socket_.get(), chunk, sizeof(chunk), 0);
  // recv returns 0 on an orderly close and a negative value on an error; both end the read.
  if (received <= 0)
    return false;
  buffer_.append(chunk, static_cast<size_t>(received));
  return true;
}

HttpConnection::ReadResult HttpConnection::ReadRequest(HttpRequest* request,
                                                       std::string* error) {
  size_t head_end;
  while ((head_end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    // The limit is checked before each read, so the buffer can pass 64 KiB by up to one chunk
    // before it is rejected.
    if (buffer_.size() > kMaxHeadBytes) {
      *error = "request head too long";
      return ReadResult::kMalformed;
    }
    if (!Fill()) {
      // A close with nothing buffered is a clean end between requests, not an error.
      if (buffer_.empty())
        return ReadResult::kClosed;
      *error = "connection closed inside the request head";
      return ReadResult::kMalformed;
    }
  }
  const std::string head = buffer_.substr(0, head_end);
  // Drops the head and its four-byte blank line, keeping any body or following request bytes.
  buffer_.erase(0, head_end + 4);

  *request = HttpRequest();
  size_t line_end = head.find("\r\n");
  request->request_line = head.substr(0, line_end);
  // Splitting at the first and last space keeps spaces inside the target: "GET /a b HTTP/1.1"
  // gives the target "/a b". A line with a single space fails.
  const size_t first_space = request->request_line.find(' ');
  const size_t last_space = request->request_line.rfind(' ');
  if (first_space == std::string::npos || last_space == first_space) {
    *error = "malformed request line";
    return ReadResult::kMalformed;
  }
  request->method = request->request_line.substr(0, first_space);
  request->target = request->request_line.substr(first_space + 1,
                                                 last_space - first_space - 1);
  request->version = request->request_line.substr(last_space + 1);

  while (line_end != std::string::npos) {
    const size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string line =
        head.substr(start, line_end == std::string::npos ? std::string::npos
                                                         : line_end - start);
    const size_t colon = line.find(':');
    // A colon at position 0 would mean an empty header name.
    if (colon == std::string::npos || colon == 0) {
      *error = "malformed header line";
      return ReadResult::kMalformed;
    }
    request->headers.emplace_back(line.substr(0, colon),
                                  Trim(line.substr(colon + 1)));
  }

  // Any Transfer-Encoding header is rejected, so chunked bodies are never read.
  if (request->FindHeader("transfer-encoding")) {
    *error = "transfer encodings are not supported";
    return ReadResult::kMalformed;
  }
  size_t length = 0;
  if (const std::string* value = request->FindHeader("content-length")) {
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(value->c_str(), &end, 10);
    // Emptiness is checked separately because strtoull returns 0 for "". Trailing text such as
    // "12abc" leaves |end| short of the terminator, and the request fails.
    if (value->empty() || *end != '\0' || parsed > kMaxBodyBytes) {
      *error = "bad Content-Length";
      return ReadResult::kMalformed;
    }
    length = static_cast<size_t>(parsed);
  }
  while (buffer_.size() < length) {
    if (!Fill()) {
      *error = "connection closed inside the request body";
      return ReadResult::kMalformed;
    }
  }
  // Bytes beyond Content-Length stay in the buffer for the next request on the connection.
  request->body = buffer_.substr(0, length);
  buffer_.erase(0, length);
  return ReadResult::kRequest;
}

bool HttpConnection::Send(const std::string& data) {
  const char* next = data.data();
  size_t left = data.size();
  while (left > 0) {
    // send may take only part of the data; the loop continues until everything is sent or a call
    // fails.
    const int sent = send(socket_.get(), next, static_cast<int>(left), 0);
    if (sent <= 0)
      return false;
    next += sent;
    left -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace launcher_double
