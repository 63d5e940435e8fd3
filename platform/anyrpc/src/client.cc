#include "anyrpc/client.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "anyrpc/error.h"
#include "anyrpc/json.h"
#include "http_answer.h"

namespace anyrpc {

namespace {

// Ids of all requests of the process, from 1 on.
std::atomic<int64_t> g_next_request_id{1};

void StartWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

SOCKET AsSocket(uintptr_t s) {
  return static_cast<SOCKET>(s);
}

void SetFault(Value& result, int code, const std::string& message) {
  result.SetMap();
  result["code"] = code;
  result["message"] = message;
}

}  // namespace

std::string BuildJsonRpcRequest(const std::string& host,
                                int port,
                                const char* method,
                                const Value& params,
                                int64_t id) {
  std::string body = "{\"jsonrpc\":\"2.0\",\"method\":";
  WriteJson(Value(method ? method : ""), &body);
  if (params.IsValid()) {
    body += ",\"params\":";
    WriteJson(params, &body);
  }
  body += ",\"id\":";
  body += std::to_string(id);
  body += '}';

  std::string request;
  request.reserve(body.size() + 256);
  request += "POST /RPC2 HTTP/1.1\r\n";
  request += "User-Agent: AnyRPC v1.0.2 (Release)\r\n";
  request += "Host: " + host + ":" + std::to_string(port) + "\r\n";
  request += std::string("Content-Type: ") + kJsonRpcContentType + "\r\n";
  request += std::string("Accept: ") + kJsonRpcContentType + "\r\n";
  request += "Content-length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n";
  request += body;
  return request;
}

// The end of one call's budget.
class JsonHttpClient::Deadline {
 public:
  explicit Deadline(unsigned milliseconds)
      : end_(std::chrono::steady_clock::now() +
             std::chrono::milliseconds(milliseconds)) {}

  // Rounded up: 0 only once the budget has run out, so that a wait cut
  // short by it is also seen as Expired() afterwards.
  long RemainingMs() const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        end_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<long>(left.count()) : 0;
  }
  bool Expired() const { return std::chrono::steady_clock::now() >= end_; }

 private:
  std::chrono::steady_clock::time_point end_;
};

namespace {

enum class WaitResult { kReady, kTimedOut, kError };

// Waits until |s| can be read (or written) or the deadline passes. A socket
// that reports an error (a refused connect) counts as ready for writing: the
// caller finds the error on its next call.
template <typename DeadlineT>
WaitResult WaitFor(SOCKET s, bool write, const DeadlineT& deadline) {
  for (;;) {
    const long remaining = deadline.RemainingMs();
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval tv;
    tv.tv_sec = remaining / 1000;
    tv.tv_usec = (remaining % 1000) * 1000;
    const int n = select(0, write ? nullptr : &ready, write ? &ready : nullptr,
                         &failed, &tv);
    if (n == SOCKET_ERROR)
      return WaitResult::kError;
    if (n > 0)
      return WaitResult::kReady;
    if (remaining == 0)
      return WaitResult::kTimedOut;
    // select may return a little early; wait for the rest of the budget.
  }
}

}  // namespace

JsonHttpClient::JsonHttpClient() : socket_(INVALID_SOCKET) {
  StartWinsock();
}

JsonHttpClient::JsonHttpClient(const char* host, int port) : JsonHttpClient() {
  SetServer(host, port);
}

JsonHttpClient::~JsonHttpClient() {
  Close();
}

void JsonHttpClient::SetServer(const char* host, int port) {
  host_ = host ? host : "";
  port_ = port;
  Close();
}

bool JsonHttpClient::IsConnected() const {
  return AsSocket(socket_) != INVALID_SOCKET;
}

void JsonHttpClient::Close() {
  if (AsSocket(socket_) != INVALID_SOCKET) {
    closesocket(AsSocket(socket_));
    socket_ = INVALID_SOCKET;
  }
}

bool JsonHttpClient::Connect() {
  Close();
  return OpenConnection(Deadline(timeout_ms_));
}

bool JsonHttpClient::OpenConnection(const Deadline& deadline) {
  Close();
  if (port_ <= 0 || port_ > 65535)
    return false;

  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port_));
  if (inet_pton(AF_INET, host_.c_str(), &address.sin_addr) != 1) {
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host_.c_str(), nullptr, &hints, &found) != 0 || !found)
      return false;
    address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  }

  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET)
    return false;
  u_long non_blocking = 1;
  BOOL no_delay = TRUE;
  if (ioctlsocket(s, FIONBIO, &non_blocking) != 0 ||
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY,
                 reinterpret_cast<const char*>(&no_delay),
                 sizeof(no_delay)) != 0) {
    closesocket(s);
    return false;
  }
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    if (WSAGetLastError() != WSAEWOULDBLOCK ||
        WaitFor(s, /*write=*/true, deadline) != WaitResult::kReady) {
      closesocket(s);
      return false;
    }
    int error = 0;
    int size = sizeof(error);
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                   &size) != 0 ||
        error != 0) {
      closesocket(s);
      return false;
    }
  }
  // Connected: from here on blocking calls bounded by the socket's time-outs,
  // one system call per send and per read.
  u_long blocking = 0;
  if (ioctlsocket(s, FIONBIO, &blocking) != 0) {
    closesocket(s);
    return false;
  }
  socket_ = s;
  send_timeout_ms_ = 0;
  receive_timeout_ms_ = 0;
  return true;
}

bool JsonHttpClient::LimitNextWait(bool receive, const Deadline& deadline) {
  const long remaining = deadline.RemainingMs();
  if (remaining <= 0)
    return false;
  // The socket's time-out follows what is left of the budget: lowered
  // whenever it would outlast it, and raised again when it is well short of
  // it, as at the start of a call after one whose answer came late (else
  // that call's leftover would cut this one short). A new call's budget is
  // as long as the last one's, so on a kept connection this rarely costs a
  // system call.
  constexpr unsigned long kSlackMs = 50;
  unsigned long& current = receive ? receive_timeout_ms_ : send_timeout_ms_;
  const unsigned long left = static_cast<unsigned long>(remaining);
  if (current == 0 || current > left || current + kSlackMs < left) {
    DWORD value = static_cast<DWORD>(remaining);
    if (setsockopt(AsSocket(socket_), SOL_SOCKET,
                   receive ? SO_RCVTIMEO : SO_SNDTIMEO,
                   reinterpret_cast<const char*>(&value), sizeof(value)) != 0) {
      return false;
    }
    current = value;
  }
  return true;
}

JsonHttpClient::IoResult JsonHttpClient::SendAll(const std::string& data,
                                                 const Deadline& deadline) {
  const SOCKET s = AsSocket(socket_);
  std::size_t sent = 0;
  while (sent < data.size()) {
    if (!LimitNextWait(/*receive=*/false, deadline))
      return IoResult::kTimedOut;
    const int chunk =
        static_cast<int>(std::min<std::size_t>(data.size() - sent, 1 << 30));
    const int n = send(s, data.data() + sent, chunk, 0);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAETIMEDOUT)
      return IoResult::kTimedOut;
    return IoResult::kFailed;
  }
  return IoResult::kOk;
}

JsonHttpClient::IoResult JsonHttpClient::ReadAnswer(const Deadline& deadline,
                                                    std::string* body,
                                                    bool* keep_alive,
                                                    std::string* error) {
  const SOCKET s = AsSocket(socket_);
  std::string buffer;
  std::size_t scan_from = 0;
  bool status_checked = false;
  std::size_t status_scan_from = 0;
  std::size_t head_length = 0;
  internal::AnswerHead head;
  char chunk[16 * 1024];

  for (;;) {
    if (!LimitNextWait(/*receive=*/true, deadline))
      return IoResult::kTimedOut;
    const int n = recv(s, chunk, sizeof(chunk), 0);
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAETIMEDOUT)
      return IoResult::kTimedOut;
    if (n <= 0) {
      if (buffer.empty())
        return IoResult::kClosedEarly;
      *error = "connection closed during the answer";
      return IoResult::kFailed;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));

    if (head_length == 0) {
      // Refuse a wrong status as soon as its line is there, not at the end
      // of a head that may never come.
      if (!status_checked) {
        // Only the new bytes are searched: an answer that arrives a byte at
        // a time costs no more than one that arrives whole.
        const std::size_t nl = buffer.find('\n', status_scan_from);
        status_scan_from = buffer.size();
        if (nl != std::string::npos) {
          std::size_t len = nl;
          if (len > 0 && buffer[len - 1] == '\r')
            --len;
          if (!internal::StatusLineAccepted(buffer.data(), len)) {
            *error = "status is not 200";
            return IoResult::kFailed;
          }
          status_checked = true;
        } else if (buffer.compare(
                       0, std::min<std::size_t>(buffer.size(), 5), "HTTP/",
                       std::min<std::size_t>(buffer.size(), 5)) != 0) {
          *error = "not an HTTP answer";
          return IoResult::kFailed;
        }
      }
      head_length =
          internal::FindHeadEnd(buffer.data(), buffer.size(), &scan_from);
      if (head_length == 0) {
        if (buffer.size() > kMaxHeaderLength) {
          *error = "header too long";
          return IoResult::kFailed;
        }
        continue;
      }
      if (head_length > kMaxHeaderLength + 2) {
        *error = "header too long";
        return IoResult::kFailed;
      }
      if (!internal::ParseAnswerHead(buffer.data(), head_length,
                                     kMaxContentLength, &head, error)) {
        return IoResult::kFailed;
      }
    }
    const std::size_t total = head_length + head.content_length;
    if (buffer.size() >= total) {
      body->assign(buffer, head_length, head.content_length);
      // Bytes beyond the answer were never asked for: do not let them pass
      // for the answer of the next call.
      *keep_alive = head.keep_alive && buffer.size() == total;
      return IoResult::kOk;
    }
  }
}

bool JsonHttpClient::Call(const char* method, Value& params, Value& result) {
  const Deadline deadline(timeout_ms_);
  result.SetInvalid();
  const int64_t id = g_next_request_id.fetch_add(1);
  const std::string request =
      BuildJsonRpcRequest(host_, port_, method, params, id);

  std::string body;
  bool keep_alive = false;
  for (int attempt = 0;; ++attempt) {
    const bool reused = IsConnected();
    if (!reused && !OpenConnection(deadline)) {
      if (deadline.Expired())
        SetFault(result, AnyRpcErrorTimeout, "Timed out connecting to server");
      else
        SetFault(result, AnyRpcErrorTransportError,
                 "Could not connect to server");
      return false;
    }
    IoResult io = SendAll(request, deadline);
    const bool sent = io == IoResult::kOk;
    std::string error;
    if (sent)
      io = ReadAnswer(deadline, &body, &keep_alive, &error);
    if (io == IoResult::kOk)
      break;
    Close();
    if (io == IoResult::kTimedOut) {
      SetFault(result, AnyRpcErrorTimeout, "Timed out waiting for the answer");
      return false;
    }
    if (io == IoResult::kFailed && !error.empty()) {
      SetFault(result, AnyRpcErrorInvalidResponse, "Invalid answer: " + error);
      return false;
    }
    // The request did not get through: the send failed, or a kept
    // connection that the service had meanwhile closed took it and closed
    // before any answer. Once more on a new connection. A new connection
    // that closes without an answer may have delivered the request, and a
    // second send could deliver it twice.
    if (attempt == 1 || (sent && !reused)) {
      SetFault(result, AnyRpcErrorTransportError,
               "Connection closed before the answer");
      return false;
    }
  }

  Value answer;
  std::string parse_error;
  if (!ParseJson(body, &answer, &parse_error) || !answer.IsMap()) {
    Close();
    SetFault(result, AnyRpcErrorResponseParseError,
             "Answer is no JSON object: " + parse_error);
    return false;
  }
  const Value* answer_id = answer.FindMember("id");
  if (!answer_id || !answer_id->IsInt64() || answer_id->GetInt64() != id) {
    // Possibly the late answer of an earlier call: the connection is out of
    // step with its requests.
    Close();
    SetFault(result, AnyRpcErrorInvalidResponse, "Answer id does not match");
    return false;
  }
  if (!keep_alive)
    Close();
  const Value* version = answer.FindMember("jsonrpc");
  if (!version || !version->IsString() || version->GetStringLength() != 3 ||
      std::string(version->GetString(), 3) != "2.0") {
    SetFault(result, AnyRpcErrorInvalidResponse, "Answer is not JSON-RPC 2.0");
    return false;
  }
  if (Value* error = answer.FindMember("error")) {
    if (error->IsMap())
      result = std::move(*error);
    else
      SetFault(result, AnyRpcErrorInvalidResponse, "Error is not an object");
    return false;
  }
  if (Value* value = answer.FindMember("result")) {
    result = std::move(*value);
    return true;
  }
  SetFault(result, AnyRpcErrorInvalidResponse, "Answer has no result");
  return false;
}

}  // namespace anyrpc
