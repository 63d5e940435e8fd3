// A stand-in for the host in tests of the launcher double: speaks to the
// double over raw sockets and window messages as the host would (its
// requests are the host's own bytes, from AnyRPC's request builder), and
// reports what it got back as JSON lines.
//
// Arguments are actions run in order (after the launcher's switches):
//   --report=FILE             where the JSON lines go (first)
//   --stamp=good|wrong-digits|wrong-pid|none|bad-offset
//                             how later calls are stamped (default good)
//   --call=METHOD[:TYPE[:PARAMS]]
//                             one "ProcessRpcMessage" call (PARAMS: JSON)
//   --message=MSG[:WPARAM[:LPARAM]][@CLASS]
//                             SendMessageTimeoutW to the launcher's window
//   --get=PATH                GET on the web port
//   --wait-launcher           wait (up to 20 s) for the launcher to end
//   --exit=N                  end now with exit code N

#include <windows.h>
#include <winsock2.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "anyrpc/anyrpc.h"
#include "win/scoped_handle.h"
#include "tools/launcher_double/time_code.h"

namespace {

using nlohmann::json;

// Stays invalid until --report opens the file; Report drops every line written before that.
HANDLE g_report = INVALID_HANDLE_VALUE;

void Report(const json& line) {
  if (g_report == INVALID_HANDLE_VALUE)
    return;
  // Each line is one JSON object. Invalid UTF-8 in a string, such as raw reply bytes, is replaced
  // instead of making dump throw.
  const std::string text =
      line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  DWORD written = 0;
  WriteFile(g_report, text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

// Keeps the low byte of each wide character, so only ASCII arguments come through unchanged.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text)
    out += static_cast<char>(c);
  return out;
}

// One kept-alive connection to a loopback port.
class Client {
 public:
  // No socket is opened here; the first Exchange connects.
  explicit Client(int port) : port_(port) {}
  ~Client() { Disconnect(); }

  // Reported as "conn". A test sees 2 once the peer has closed the first connection and Exchange
  // has connected again.
  int connects() const { return connects_; }

  // Sends |request| (one send) and reads one answer. Fills |answer| with
  // status line, headers, body and whether the peer closed.
  void Exchange(const std::string& request, json* answer) {
    const ULONGLONG start = GetTickCount64();
    // An open socket is reused, so calls stay on one kept-alive connection until either side
    // closes it.
    if (socket_ == INVALID_SOCKET && !Connect()) {
      (*answer)["error"] = "connect failed";
      return;
    }
    (*answer)["conn"] = connects_;
    if (send(socket_, request.data(), static_cast<int>(request.size()), 0) !=
        static_cast<int>(request.size())) {
      (*answer)["error"] = "send failed";
      Disconnect();
      return;
    }
    std::string buffer;
    size_t head_end;
    bool closed = false;
    // Reads until the blank line that ends the headers. If the peer closes or recv fails before
    // then, whatever arrived goes out as "partial", which is empty when the peer dropped without
    // answering.
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill(&buffer)) {
        closed = true;
        break;
      }
    }
    if (closed) {
      (*answer)["closed_by_peer"] = true;
      (*answer)["partial"] = buffer;
      (*answer)["ms"] = GetTickCount64() - start;
      Disconnect();
      return;
    }
    const std::string head = buffer.substr(0, head_end);
    // Bytes received past the header end already belong to the body.
    std::string body = buffer.substr(head_end + 4);
    size_t line_end = head.find("\r\n");
    (*answer)["status_line"] = head.substr(0, line_end);
    json headers = json::array();
    size_t length = 0;
    bool close = false;
    // Starts after the status line. The last header has no CRLF inside head, so find returns npos
    // and the loop ends after taking it.
    while (line_end != std::string::npos) {
      const size_t begin = line_end + 2;
      line_end = head.find("\r\n", begin);
      const std::string line =
          head.substr(begin, line_end == std::string::npos ? std::string::npos
                                                           : line_end - begin);
      headers.push_back(line);
      std::string lower = line;
      for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      if (lower.rfind("content-length:", 0) == 0)
        length = std::stoul(line.substr(15));
      if (lower == "connection: close")
        close = true;
    }
    (*answer)["headers"] = headers;
    // Reads until Content-Length bytes are in or a read fails. Bytes beyond that length are kept
    // in the body.
    while (body.size() < length && Fill(&body)) {
    }
    (*answer)["body"] = body;
    (*answer)["ms"] = GetTickCount64() - start;
    // A body shorter than Content-Length means a read failed. recv returns 0 only on an orderly
    // close; after the 10 s timeout it returns -1, which is reported as not closed. Either way the
    // socket is dropped, and the next Exchange reconnects.
    if (close || body.size() < length) {
      // The double must close after "Connection: close": see whether it did.
      char byte;
      (*answer)["closed_by_peer"] = recv(socket_, &byte, 1, 0) == 0;
      Disconnect();
    } else {
      (*answer)["closed_by_peer"] = false;
    }
  }

 private:
  bool Connect() {
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET)
      return false;
    // A 10 000 ms receive timeout makes recv fail instead of blocking forever when the double
    // never answers.
    DWORD timeout = 10000;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO,
               reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port_));
    if (connect(socket_, reinterpret_cast<sockaddr*>(&address),
                sizeof(address)) != 0) {
      Disconnect();
      return false;
    }
    ++connects_;
    return true;
  }
  bool Fill(std::string* buffer) {
    char chunk[8192];
    const int received = recv(socket_, chunk, sizeof(chunk), 0);
    // 0 means an orderly close, and a negative value means an error or the receive timeout; both
    // end the read.
    if (received <= 0)
      return false;
    buffer->append(chunk, static_cast<size_t>(received));
    return true;
  }
  void Disconnect() {
    if (socket_ != INVALID_SOCKET)
      closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }

  const int port_;
  SOCKET socket_ = INVALID_SOCKET;
  int connects_ = 0;
};

// The code buffer of the call in progress, as the host keeps it.
char g_code_buffer[6];

// Sends one ProcessRpcMessage request whose single param is the payload, stamped as the current
// mode asks, and reports the answer under the request's id.
void Call(Client* client,
          int port,
          const std::string& stamp,
          DWORD launcher_pid,
          const std::string& spec) {
  // Ids start at 1 and rise over every call in the process, so each request has its own id.
  static int next_id = 1;
  // METHOD[:TYPE[:PARAMS]]; PARAMS is JSON and may hold colons itself.
  const size_t colon = spec.find(':');
  const std::string method = spec.substr(0, colon);
  std::string type = "request";
  std::string params;
  if (colon != std::string::npos) {
    // Only the first two colons split. For example,
    // "set-window-handle:event:{\"window_handle\":4660,\"window_id\":1}" gives the method
    // set-window-handle, the type event and the remaining JSON as params.
    const size_t second = spec.find(':', colon + 1);
    type = spec.substr(colon + 1, second == std::string::npos
                                      ? std::string::npos
                                      : second - colon - 1);
    if (second != std::string::npos)
      params = spec.substr(second + 1);
  }

  json payload = {{"method", method}, {"type", type}};
  if (!params.empty())
    payload["params"] = json::parse(params);
  std::string code =
      launcher_double::TimeStepCodeAt(launcher_double::UnixNow());
  // Shifting each digit by 5 modulo 10 changes every one, for example '2' to '7' and '8' to '3',
  // so the code can't match.
  if (stamp == "wrong-digits") {
    for (char& c : code)
      c = static_cast<char>('0' + (c - '0' + 5) % 10);
  }
  // Copies exactly six bytes, so the code must have at least six characters. The "offset" stamp
  // below is this buffer's address.
  memcpy(g_code_buffer, code.data(), sizeof(g_code_buffer));
  // "none" leaves out pid and offset. "wrong-pid" names the launcher's own process instead of this
  // one. "bad-offset" sends 8 instead of the buffer's address.
  if (stamp != "none") {
    payload["pid"] =
        stamp == "wrong-pid" ? launcher_pid : GetCurrentProcessId();
    payload["offset"] = stamp == "bad-offset"
                            ? int64_t{8}
                            : reinterpret_cast<int64_t>(g_code_buffer);
  }
  const int id = next_id++;
  anyrpc::Value rpc_params;
  // The payload is sent as a JSON string inside params, not as a nested object.
  rpc_params["payload"] = payload.dump();
  const std::string request = anyrpc::BuildJsonRpcRequest(
      "127.0.0.1", port, "ProcessRpcMessage", rpc_params, id);
  json answer = {{"action", "call"}, {"method", method}, {"id", id}};
  client->Exchange(request, &answer);
  Report(answer);
}

}  // namespace

// Actions run in argument order. The launcher's switches come first, so the ports and pid are set
// before the first --call or --get makes its client.
int wmain(int argc, wchar_t** argv) {
  WSADATA wsa_data;
  WSAStartup(MAKEWORD(2, 2), &wsa_data);
  DWORD launcher_pid = 0;
  int rpc_port = 0;
  int web_port = 0;
  std::string stamp = "good";
  // Every argument is collected for the start line, so a test can compare exactly what the
  // launcher passed.
  json args = json::array();
  for (int i = 1; i < argc; ++i)
    args.push_back(Narrow(argv[i]));
  Client* rpc = nullptr;
  Client* web = nullptr;

  // Arguments with an unknown name are skipped; this covers other launcher switches and plain
  // words.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = Narrow(argv[i]);
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const std::string value =
        equals == std::string::npos ? "" : arg.substr(equals + 1);
    if (name == "--launcher-pid") {
      launcher_pid = static_cast<DWORD>(std::atoll(value.c_str()));
    } else if (name == "--launcher-ipc") {
      rpc_port = std::atoi(value.c_str());
    } else if (name == "--web-port") {
      web_port = std::atoi(value.c_str());
    } else if (name == "--report") {
      // The offset 9 skips "--report=" in the wide argument, so the path is not narrowed.
      // CREATE_ALWAYS truncates an existing file.
      g_report =
          CreateFileW(argv[i] + 9, GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      Report({{"action", "start"},
              {"pid", GetCurrentProcessId()},
              {"args", args}});
    } else if (name == "--stamp") {
      stamp = value;
    } else if (name == "--call") {
      // Each client is made once, with the port known at that moment, and is kept for every later
      // call.
      if (!rpc)
        rpc = new Client(rpc_port);
      Call(rpc, rpc_port, stamp, launcher_pid, value);
    } else if (name == "--message") {
      std::string spec = value;
      // The default target is the launcher's window class. "@CLASS" replaces it, and the class is
      // widened byte by byte.
      std::wstring window_class = L"qelvwndclass";
      const size_t at = spec.find('@');
      if (at != std::string::npos) {
        window_class = std::wstring(spec.begin() + at + 1, spec.end());
        spec.resize(at);
      }
      size_t used = 0;
      // Base 0 accepts hex with 0x. used counts the characters consumed, and used + 1 skips the
      // colon. For example, "0x8123:7:-5" gives message 0x8123, wparam 7 and lparam -5.
      const UINT message = std::stoul(spec, &used, 0);
      WPARAM wparam = 0;
      LPARAM lparam = 0;
      if (used < spec.size()) {
        spec = spec.substr(used + 1);
        wparam = std::stoull(spec, &used, 0);
        if (used < spec.size())
          lparam = std::stoll(spec.substr(used + 1), nullptr, 0);
      }
      // If no window has that class, nothing is sent and "found" is reported false.
      HWND window =
          FindWindowExW(nullptr, nullptr, window_class.c_str(), nullptr);
      DWORD_PTR result = 0;
      if (window) {
        SendMessageTimeoutW(window, message, wparam, lparam, 0xB, 1000,
                            &result);
      }
      Report({{"action", "message"}, {"found", window != nullptr}});
    } else if (name == "--get") {
      if (!web)
        web = new Client(web_port);
      json answer = {{"action", "get"}, {"path", value}};
      // A minimal HTTP/1.1 GET without "Connection: close", so later gets can reuse the
      // connection.
      web->Exchange("GET " + value + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                    &answer);
      Report(answer);
    } else if (name == "--wait-launcher") {
      // If the launcher has already gone or can't be opened, the handle is null and ended is
      // false.
      ScopedHandle launcher(OpenProcess(SYNCHRONIZE, FALSE, launcher_pid));
      const bool ended =
          launcher &&
          WaitForSingleObject(launcher.Get(), 20000) == WAIT_OBJECT_0;
      Report({{"action", "wait_launcher"}, {"ended", ended}});
    } else if (name == "--exit") {
      // ExitProcess does not return, so the final exit-0 line is written only when no --exit came.
      Report({{"action", "exit"}, {"code", std::stoi(value)}});
      ExitProcess(static_cast<UINT>(std::stoi(value)));
    }
  }
  Report({{"action", "exit"}, {"code", 0}});
  return 0;
}
