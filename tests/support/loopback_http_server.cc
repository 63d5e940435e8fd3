#include "tests/support/loopback_http_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace qelv_test {

namespace {

constexpr int kPollMs = 20;

// WSAStartup runs once per process, however many servers or port probes are made, and is never
// undone.
void StartWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

// Waits up to kPollMs for |s| to become readable; 1 readable, 0 not yet,
// -1 error.
int PollReadable(SOCKET s) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  // Winsock ignores select's first argument; the short timeout keeps the loops waking so that they
  // see stopping_.
  timeval tv = {0, kPollMs * 1000};
  const int n = select(0, &readable, nullptr, nullptr, &tv);
  return n == SOCKET_ERROR ? -1 : (n > 0 ? 1 : 0);
}

bool SendAll(SOCKET s, const char* data, std::size_t size) {
  while (size > 0) {
    const int n = send(s, data, static_cast<int>(size), 0);
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The content length of a request head, or 0.
std::size_t RequestContentLength(const std::string& head) {
  const std::string lower = Lower(head);
  // Searching the lowercased copy makes the header name case-insensitive, and the offsets still
  // fit the original because lowering keeps the length. The leading CR LF keeps a match out of the
  // request line.
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos)
    return 0;
  // 17 is the length of "\r\ncontent-length:", and strtoull skips the spaces after the colon; for
  // example, "Content-Length: 42" gives 42, and text that is not a number gives 0.
  return static_cast<std::size_t>(
      std::strtoull(head.c_str() + at + 17, nullptr, 10));
}

}  // namespace

int FreeLoopbackPort() {
  StartWinsock();
  // Binding to port 0 lets the system choose, and getsockname reads the choice back. The probe is
  // then closed, so another socket may take the port before the caller binds it; a failed bind
  // gives 0.
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int port = 0;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) ==
      0) {
    int length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  closesocket(probe);
  return port;
}

int64_t HttpRequest::JsonRpcId() const {
  // Read from the text rather than through a JSON parser: the body may carry
  // bytes that are no valid UTF-8, and the client always writes "id" last.
  const std::size_t at = body.rfind(",\"id\":");
  if (at == std::string::npos)
    return -1;
  char* end = nullptr;
  // 6 is the length of ",\"id\":". For example, a body ending in ,"id":7} gives 7, and anything
  // other than digits followed directly by } gives -1.
  const long long id = std::strtoll(body.c_str() + at + 6, &end, 10);
  if (end == body.c_str() + at + 6 || *end != '}')
    return -1;
  return id;
}

std::string HttpRequest::Payload() const {
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_object() && json.contains("params") &&
      json["params"].is_object() && json["params"].contains("payload") &&
      json["params"]["payload"].is_string()) {
    return json["params"]["payload"].get<std::string>();
  }
  return std::string();
}

std::string HttpAnswer(const std::string& body,
                       const std::string& extra_headers,
                       const std::string& status_line,
                       bool content_length) {
  std::string answer = status_line + "\r\n";
  if (content_length)
    answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  answer += extra_headers;
  answer += "\r\n";
  answer += body;
  return answer;
}

std::string JsonRpcResultBody(int64_t id, const std::string& result_json) {
  // result_json is inserted as raw JSON text; for example, id 3 with "\"ok\"" gives
  // {"jsonrpc":"2.0","id":3,"result":"ok"}.
  return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) +
         ",\"result\":" + result_json + "}";
}

HttpReply ReplyWithResult(const HttpRequest& request,
                          const std::string& result_json) {
  HttpReply reply;
  reply.bytes = HttpAnswer(JsonRpcResultBody(request.JsonRpcId(), result_json),
                           "Content-Type: application/json-rpc\r\n");
  return reply;
}

LoopbackHttpServer::LoopbackHttpServer(int port)
    : port_(port), listener_(INVALID_SOCKET) {
  StartWinsock();
  Start();
}

LoopbackHttpServer::~LoopbackHttpServer() {
  Stop();
}

bool LoopbackHttpServer::listening() const {
  return listener_ != INVALID_SOCKET;
}

bool LoopbackHttpServer::Start() {
  if (listening())
    return true;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET)
    return false;
  BOOL reuse = TRUE;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse),
             sizeof(reuse));
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(s, SOMAXCONN) != 0) {
    closesocket(s);
    return false;
  }
  int size = sizeof(address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  // When the port was 0, storing the chosen port back means a later Start after Stop listens on
  // the same number.
  port_ = ntohs(address.sin_port);
  listener_ = s;
  // stopping_ must be cleared before the accept thread starts, or after a Stop its loop would end
  // at once.
  stopping_ = false;
  accept_thread_ = std::thread(&LoopbackHttpServer::AcceptLoop, this);
  return true;
}

void LoopbackHttpServer::Stop() {
  // Setting the flag first makes every loop end within one poll, and the notification wakes any
  // Pause so that dripping replies stop.
  stopping_ = true;
  changed_.notify_all();
  if (accept_thread_.joinable())
    accept_thread_.join();
  // The accept thread has ended: nobody adds connection threads any more.
  for (std::thread& t : connection_threads_)
    t.join();
  connection_threads_.clear();
  if (listening()) {
    closesocket(static_cast<SOCKET>(listener_));
    listener_ = INVALID_SOCKET;
  }
}

void LoopbackHttpServer::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

void LoopbackHttpServer::SetConnectionFilter(ConnectionFilter filter) {
  std::lock_guard<std::mutex> lock(mutex_);
  filter_ = std::move(filter);
}

int LoopbackHttpServer::connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

std::vector<HttpRequest> LoopbackHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

bool LoopbackHttpServer::WaitForRequests(std::size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return requests_.size() >= count; });
}

bool LoopbackHttpServer::Pause(int milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Sleeps for the whole time unless Stop sets stopping_; other notifications only make it check
  // the flag again.
  return !changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [&] { return stopping_.load(); });
}

void LoopbackHttpServer::AcceptLoop() {
  const SOCKET listener = static_cast<SOCKET>(listener_);
  while (!stopping_) {
    // Polling instead of blocking in accept lets the loop notice stopping_.
    if (PollReadable(listener) != 1)
      continue;
    SOCKET s = accept(listener, nullptr, nullptr);
    if (s == INVALID_SOCKET)
      continue;
    BOOL no_delay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY,
               reinterpret_cast<const char*>(&no_delay), sizeof(no_delay));
    int connection;
    ConnectionFilter filter;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connection = ++connections_;
      // The filter is copied under the lock and called outside it, so a filter may call
      // connections() without deadlocking.
      filter = filter_;
    }
    changed_.notify_all();
    if (filter && !filter(connection)) {
      closesocket(s);
      continue;
    }
    // Only this thread adds to connection_threads_, and Stop reads it only after joining this
    // thread, so the vector needs no lock.
    connection_threads_.emplace_back(&LoopbackHttpServer::Serve, this,
                                     static_cast<uintptr_t>(s), connection);
  }
}

void LoopbackHttpServer::Serve(uintptr_t socket, int connection) {
  const SOCKET s = static_cast<SOCKET>(socket);
  std::string buffer;
  bool holding = false;
  char chunk[16 * 1024];
  while (!stopping_) {
    const int ready = PollReadable(s);
    if (ready < 0)
      break;
    if (ready == 0)
      continue;
    const int n = recv(s, chunk, sizeof(chunk), 0);
    if (n <= 0)
      break;
    if (holding)
      continue;  // read and drop: the request stays unanswered
    buffer.append(chunk, static_cast<std::size_t>(n));

    bool close_now = false;
    for (;;) {
      // Handles every complete request in the buffer, so pipelined requests are answered in order;
      // a partial head or body waits for more bytes.
      const std::size_t head_end = buffer.find("\r\n\r\n");
      if (head_end == std::string::npos)
        break;
      HttpRequest request;
      request.connection = connection;
      request.head = buffer.substr(0, head_end + 4);
      const std::size_t length = RequestContentLength(request.head);
      // For example, a 100-byte head with Content-Length 20 needs 120 buffered bytes before the
      // request is taken.
      if (buffer.size() < head_end + 4 + length)
        break;
      request.body = buffer.substr(head_end + 4, length);
      buffer.erase(0, head_end + 4 + length);

      Handler handler;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Run outside the lock, so a test can call SetHandler or requests() while a slow handler
        // is still running.
        handler = handler_;
      }
      const HttpReply reply =
          handler ? handler(request) : ReplyWithResult(request, "\"ok\"");
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded after the handler has decided the reply but before any byte is sent, so a
        // waiter may wake before the answer goes out.
        requests_.push_back(request);
      }
      changed_.notify_all();

      if (reply.action == HttpReply::Action::kHold) {
        holding = true;
        break;
      }
      if (reply.action == HttpReply::Action::kClose) {
        close_now = true;
        break;
      }
      bool sent = true;
      if (reply.drip_ms > 0) {
        for (std::size_t i = 0; sent && i < reply.bytes.size(); ++i) {
          // Sends one byte, then waits drip_ms; a Stop during the drip ends it and closes the
          // connection.
          sent = SendAll(s, reply.bytes.data() + i, 1) && Pause(reply.drip_ms);
        }
      } else {
        sent = SendAll(s, reply.bytes.data(), reply.bytes.size());
      }
      if (!sent || reply.action == HttpReply::Action::kSendAndClose) {
        close_now = true;
        break;
      }
    }
    if (close_now)
      break;
  }
  closesocket(s);
}

}  // namespace qelv_test
