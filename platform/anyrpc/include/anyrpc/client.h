#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "anyrpc/value.h"

namespace anyrpc {

// The content type of JSON-RPC over HTTP, sent and accepted.
constexpr char kJsonRpcContentType[] = "application/json-rpc";

// The bytes of one JSON-RPC 2.0 request over HTTP/1.1, exactly as
// JsonHttpClient::Call writes them: "POST /RPC2 HTTP/1.1", the headers
// User-Agent, Host (|host|:|port|), Content-Type, Accept and Content-length
// in that order, then the compact body {"jsonrpc":"2.0","method":|method|,
// "params":|params|,"id":|id|} ("params" left out when |params| is invalid).
// Tools and tests that must speak to the launcher service as the host does
// build their requests here.
std::string BuildJsonRpcRequest(const std::string& host,
                                int port,
                                const char* method,
                                const Value& params,
                                int64_t id);

// A JSON-RPC 2.0 client over HTTP/1.1 ("POST /RPC2", content type
// "application/json-rpc") that keeps one TCP connection open between calls
// when the server allows it.
//
// Every Call() is synchronous and ends within the time-out (SetTimeout, 10
// seconds unless set) counted from its start; connecting, sending and waiting
// for the answer share that budget. A call that finds no open connection opens
// one. When sending fails, or the connection is closed before any byte of the
// answer arrives (a kept connection that the server has closed meanwhile),
// the call closes the connection, opens a new one and sends once more. The
// request is written with one send on a socket with Nagle's algorithm off, so
// that an exchange costs one round trip.
//
// A call succeeds only for an answer with status 200, exactly one
// content-length of at most kMaxContentLength bytes, and a body that is a
// JSON-RPC 2.0 answer to the request's id carrying "result". The result value
// then holds the "result"; on any failure it holds an error object ("code",
// "message"): the server's own for an "error" answer, else one made here.
//
// Not thread-safe: one thread uses a client at a time.
class JsonHttpClient {
 public:
  static constexpr unsigned kDefaultTimeoutMs = 10000;
  static constexpr std::size_t kMaxContentLength = 1000000;
  static constexpr std::size_t kMaxHeaderLength = 64 * 1024;

  JsonHttpClient();
  JsonHttpClient(const char* host, int port);
  ~JsonHttpClient();

  JsonHttpClient(const JsonHttpClient&) = delete;
  JsonHttpClient& operator=(const JsonHttpClient&) = delete;

  // Sets the server of every later connection; closes any open one.
  void SetServer(const char* host, int port);
  // Sets the budget of each later connect and call, in milliseconds.
  void SetTimeout(unsigned milliseconds) { timeout_ms_ = milliseconds; }
  unsigned GetTimeout() const { return timeout_ms_; }
  const std::string& GetContentType() const { return content_type_; }

  // Opens a new connection to the server (closing any open one) within the
  // time-out. True when the TCP connection is open.
  bool Connect();
  bool IsConnected() const;
  void Close();

  // Calls |method| with |params| (written as they are: a map or an array).
  // |result| is overwritten; see the class comment.
  bool Call(const char* method, Value& params, Value& result);

 private:
  class Deadline;
  enum class IoResult { kOk, kFailed, kTimedOut, kClosedEarly };

  bool OpenConnection(const Deadline& deadline);
  // Bounds the socket's next blocking send or read by what is left of the
  // budget; false when nothing is left.
  bool LimitNextWait(bool receive, const Deadline& deadline);
  IoResult SendAll(const std::string& data, const Deadline& deadline);
  // Reads one complete HTTP answer; sets |keep_alive| from its headers.
  IoResult ReadAnswer(const Deadline& deadline,
                      std::string* body,
                      bool* keep_alive,
                      std::string* error);
  std::string host_;
  int port_ = 0;
  unsigned timeout_ms_ = kDefaultTimeoutMs;
  std::string content_type_ = kJsonRpcContentType;
  uintptr_t socket_;  // a SOCKET; INVALID_SOCKET when closed
  // The socket's send and receive time-outs as last set, in ms; 0: not set.
  unsigned long send_timeout_ms_ = 0;
  unsigned long receive_timeout_ms_ = 0;
};

}  // namespace anyrpc
