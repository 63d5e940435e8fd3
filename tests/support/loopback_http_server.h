#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qelv_test {

// A loopback port that nothing listened on a moment ago; 0 when none could
// be had.
int FreeLoopbackPort();

// One request as the server read it off the wire.
struct HttpRequest {
  int connection = 0;  // serial number of its connection, from 1
  std::string head;    // request line and header lines, with the empty line
  std::string body;

  std::string Raw() const { return head + body; }
  // The JSON-RPC "id" of the body, or -1 when it has none.
  int64_t JsonRpcId() const;
  // The "payload" text inside the body's "params", or empty.
  std::string Payload() const;
};

// What the server does with one request.
struct HttpReply {
  enum class Action {
    kSend,          // write |bytes| and wait for the next request
    kSendAndClose,  // write |bytes|, then close the connection
    kClose,         // close the connection without answering
    kHold,          // never answer; keep the connection open
  };
  Action action = Action::kSend;
  std::string bytes;
  // When set, |bytes| go out one byte every |drip_ms| milliseconds.
  int drip_ms = 0;
};

// An HTTP answer: the status line, "Content-Length" (unless |extra_headers|
// already carries the framing the case wants), |extra_headers| (each ending
// in CR LF), the empty line and |body|.
std::string HttpAnswer(const std::string& body,
                       const std::string& extra_headers = "",
                       const std::string& status_line = "HTTP/1.1 200 OK",
                       bool content_length = true);
// The body of a JSON-RPC 2.0 answer carrying |result_json| for |id|.
std::string JsonRpcResultBody(int64_t id, const std::string& result_json);
// A complete 200 answer to |request| carrying |result_json|.
HttpReply ReplyWithResult(const HttpRequest& request,
                          const std::string& result_json);

// A scriptable HTTP/1.1 server on 127.0.0.1 for tests, running on threads of
// the test process: every request goes to a handler that says what to send
// back and what to do with the connection. It counts connections and keeps
// every request it read. By default it answers each request with the result
// "ok" and keeps the connection open.
class LoopbackHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;
  // Says, for a new connection's serial number, whether to serve it; a
  // connection it refuses is closed at once, before anything is read.
  using ConnectionFilter = std::function<bool(int connection)>;

  // Listens on |port|, or on a free port when 0.
  explicit LoopbackHttpServer(int port = 0);
  ~LoopbackHttpServer();

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool listening() const;
  int port() const { return port_; }

  void SetHandler(Handler handler);
  void SetConnectionFilter(ConnectionFilter filter);

  int connections() const;
  std::vector<HttpRequest> requests() const;
  void ClearRequests();
  // Waits (without sleeping past the moment) until |count| requests arrived.
  bool WaitForRequests(std::size_t count, int timeout_ms);

  // Closes the listening socket and every connection: the service is down.
  void Stop();
  // Listens again on the same port.
  bool Start();

 private:
  void AcceptLoop();
  void Serve(uintptr_t socket, int connection);
  bool Pause(int milliseconds);  // false when stopping

  int port_ = 0;
  uintptr_t listener_;
  std::thread accept_thread_;
  std::vector<std::thread> connection_threads_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> stopping_{false};
  Handler handler_;
  ConnectionFilter filter_;
  int connections_ = 0;
  std::vector<HttpRequest> requests_;
};

}  // namespace qelv_test
