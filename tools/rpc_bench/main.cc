// rpc_bench: what one stamped message to the launcher service costs through
// the host's JSON-RPC link, against the same exchange written by hand on a
// raw socket.
//
//   rpc_bench.exe [--calls=N] [--double=PATH]
//
// starts the launcher double (launcher_double.exe beside this program) with
// this program as its host. The double starts it again with the launcher
// switches and --bench-child; that child makes N calls through
// BuildAndSendRpcMessage (stamped, on the client's one kept-alive connection),
// N times the same request bytes on a raw socket of its own, and N calls of
// a JsonHttpClient of its own with payloads stamped beforehand (the
// transport's share), interleaved in rotating order, and prints the median
// and 99th percentile of each and the ratio host link / raw socket. The
// double checks the stamp of every call against the child's memory, as it
// would the host's. Afterwards the driver reads the double's record and
// prints how many connections each side opened and how many stamps held.
//
// Last, the driver times the client's JSON reader on answers of 1,000,000
// bytes (the most the client accepts) of several shapes, the names that
// repeat among them: the longest must be decided well inside a call's
// 10-second budget.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/rpc_link.h"
#include "app/qelvcef/time_code.h"
#include "tools/common/command_line_args.h"
#include "tools/common/process_files.h"
#include "tools/common/utf8_text.h"

namespace {

constexpr int kDefaultCalls = 1000;
constexpr int kWarmUpCalls = 50;
// Same length for both, so that both sides send requests of the same size.
constexpr char kPhaseLibrary[] = "lib";
constexpr char kPhaseRaw[] = "raw";
constexpr char kPhaseClient[] = "cli";
constexpr char kUrl[] = "https://localhost:443/#bench";

using tools_common::Arguments;
using tools_common::SwitchValue;
using tools_common::Utf8;

bool HasSwitch(const std::vector<std::wstring>& args,
               const std::wstring& name) {
  return std::find(args.begin(), args.end(), L"--" + name) != args.end();
}

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) * 1e6 /
         static_cast<double>(frequency.QuadPart);
}

struct Figures {
  double median = 0;
  double p99 = 0;
};

Figures Summarise(std::vector<double> micros) {
  Figures f;
  if (micros.empty())
    return f;
  std::sort(micros.begin(), micros.end());
  f.median = micros[micros.size() / 2];
  size_t index = (micros.size() * 99 + 99) / 100;  // ceil(0.99 n)
  f.p99 = micros[std::min(micros.size(), index) - 1];
  return f;
}

// ---------------------------------------------------------------------------
// The raw side: one blocking socket with Nagle off, the request written in
// one send, the answer read until its Content-Length is complete.
// ---------------------------------------------------------------------------

class RawConnection {
 public:
  ~RawConnection() {
    if (socket_ != INVALID_SOCKET)
      closesocket(socket_);
  }

  bool Open(int port) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL no_delay = TRUE;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY,
               reinterpret_cast<const char*>(&no_delay), sizeof(no_delay));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(socket_, reinterpret_cast<sockaddr*>(&address),
                   sizeof(address)) == 0;
  }

  // Sends |request| and reads one answer; false on any failure.
  bool Exchange(const std::string& request) {
    if (send(socket_, request.data(), static_cast<int>(request.size()), 0) !=
        static_cast<int>(request.size())) {
      return false;
    }
    buffer_.clear();
    size_t total = 0;
    for (;;) {
      char chunk[16 * 1024];
      const int n = recv(socket_, chunk, sizeof(chunk), 0);
      if (n <= 0)
        return false;
      buffer_.append(chunk, static_cast<size_t>(n));
      if (total == 0) {
        const size_t head_end = buffer_.find("\r\n\r\n");
        if (head_end == std::string::npos)
          continue;
        const size_t at = buffer_.find("Content-Length: ");
        if (at == std::string::npos || at > head_end)
          return false;
        total =
            head_end + 4 + std::strtoul(buffer_.c_str() + at + 16, nullptr, 10);
      }
      if (buffer_.size() >= total)
        return buffer_.compare(0, 12, "HTTP/1.1 200") == 0;
    }
  }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  std::string buffer_;
};

// One line of the report: |label| in a column of its own, then the figures.
void PrintFigures(const char* label, const Figures& figures) {
  std::printf("  %-42s: median %8.1f us   p99 %8.1f us\n", label,
              figures.median, figures.p99);
}

// The bytes the client writes for a stamped "on-page-changed" whose stamp
// points at |code_buffer|, with request id |id|: the same builder's.
std::string RawRequest(int port, const char* code_buffer, int64_t id) {
  nlohmann::json message = {
      {"method", rpc_method::kOnPageChanged},
      {"type", kRpcEvent},
      {"params", {{"url", kUrl}, {"phase", kPhaseRaw}}},
      {"pid", static_cast<int64_t>(GetCurrentProcessId())},
      {"offset", static_cast<int64_t>(reinterpret_cast<intptr_t>(code_buffer))},
  };
  anyrpc::Value params;
  params["payload"] = message.dump();
  return anyrpc::BuildJsonRpcRequest(kRpcHost, port, kRpcMethod, params, id);
}

std::string CurrentCode() {
  TimeCodeGenerator generator;
  generator.now = static_cast<int64_t>(time(nullptr));
  return ComputeTimeCode(generator, 0);
}

// ---------------------------------------------------------------------------
// Child: started by the double with the launcher switches.
// ---------------------------------------------------------------------------

int RunChild(const std::vector<std::wstring>& args) {
  const int port = _wtoi(SwitchValue(args, L"launcher-ipc", L"0").c_str());
  const int calls =
      std::max(1, _wtoi(SwitchValue(args, L"calls", L"1000").c_str()));
  if (port <= 0) {
    std::fprintf(stderr, "rpc_bench: no --launcher-ipc\n");
    return 2;
  }
  g_app_settings.launcher_ipc = port;

  RawConnection raw;
  if (!raw.Open(port)) {
    std::fprintf(stderr, "rpc_bench: raw connection failed\n");
    return 3;
  }
  char raw_code[kRpcCodeLength];
  int64_t raw_id = 1000000;
  // The library's client on its own, with a payload stamped beforehand: the
  // transport's share of the host link's cost.
  anyrpc::JsonHttpClient client("127.0.0.1", port);
  client.SetTimeout(kRpcTimeoutMs);
  char client_code[kRpcCodeLength];

  // Each kind prepares what is not its own work, then times one exchange.
  struct Timing {
    bool ok;
    double micros;
  };
  auto host_link = [&]() -> Timing {
    const nlohmann::json params = {{"url", kUrl}, {"phase", kPhaseLibrary}};
    anyrpc::Value result;
    const double t0 = Now();
    const bool ok = BuildAndSendRpcMessage(rpc_method::kOnPageChanged,
                                           kRpcEvent, params, result);
    return {ok, Now() - t0};
  };
  auto raw_socket = [&]() -> Timing {
    std::memcpy(raw_code, CurrentCode().data(), kRpcCodeLength);
    const std::string request = RawRequest(port, raw_code, ++raw_id);
    const double t0 = Now();
    const bool ok = raw.Exchange(request);
    return {ok, Now() - t0};
  };
  std::vector<double> stamp_us;
  auto client_alone = [&]() -> Timing {
    anyrpc::Value params;
    params["payload"] =
        MakeRpcMessageText(rpc_method::kOnPageChanged, kRpcEvent,
                           {{"url", kUrl}, {"phase", kPhaseClient}});
    const double ts = Now();
    StampRpcPayload(params, client_code);
    const double t0 = Now();
    stamp_us.push_back(t0 - ts);
    anyrpc::Value result;
    const bool ok = client.Call(kRpcMethod, params, result);
    return {ok, Now() - t0};
  };
  const std::function<Timing()> kinds[] = {host_link, raw_socket, client_alone};
  std::vector<double> micros[3];
  int failures = 0;
  for (int i = -kWarmUpCalls; i < calls; ++i) {
    // Each kind goes first in a third of the rounds: the first exchange of a
    // round meets a server still busy with the last one of the round before.
    for (int k = 0; k < 3; ++k) {
      const int kind = (i + 3 * kWarmUpCalls + k) % 3;
      const Timing t = kinds[kind]();
      if (!t.ok)
        ++failures;
      if (i >= 0)
        micros[kind].push_back(t.micros);
    }
  }

  const Figures library = Summarise(micros[0]);
  const Figures bare = Summarise(micros[1]);
  const Figures client_only = Summarise(micros[2]);
  const Figures stamp = Summarise(stamp_us);
  std::printf(
      "rpc_bench: %d calls of each kind (after %d warm-up rounds), "
      "interleaved, against the launcher double on 127.0.0.1:%d\n",
      calls, kWarmUpCalls, port);
  PrintFigures("host link (stamped BuildAndSendRpcMessage)", library);
  PrintFigures("raw socket (same bytes, one send)", bare);
  PrintFigures("client alone (payload stamped beforehand)", client_only);
  PrintFigures("the stamp alone", stamp);
  std::printf(
      "  ratio host link / raw                     : median %8.3f"
      "      p99 %8.3f\n",
      library.median / bare.median, library.p99 / bare.p99);
  std::printf("  failed exchanges: %d\n", failures);
  std::fflush(stdout);
  return failures == 0 ? 0 : 4;
}

// ---------------------------------------------------------------------------
// The JSON reader on the largest answers the client takes.
// ---------------------------------------------------------------------------

// A JSON-RPC answer whose "result" repeats |item| (with its index where
// |item| holds "%d") between |open| and |close|, up to |total| bytes.
std::string LargeAnswer(const char* open,
                        const char* item,
                        const char* close,
                        size_t total,
                        int cycle = 0) {
  const std::string head = "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":";
  std::string answer = head + open;
  char piece[128];
  for (int i = 0;; ++i) {
    std::snprintf(piece, sizeof(piece), item, cycle ? i % cycle : i);
    const size_t rest = std::strlen(close) + 1;
    if (answer.size() + std::strlen(piece) + 1 + rest > total)
      break;
    if (i)
      answer += ',';
    answer += piece;
  }
  answer += close;
  answer += '}';
  return answer;
}

void BenchLargeAnswers() {
  constexpr size_t kAnswerBytes = anyrpc::JsonHttpClient::kMaxContentLength;
  constexpr int kRuns = 7;
  struct Shape {
    const char* name;
    std::string text;
  };
  std::string long_text = "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":\"";
  while (long_text.size() + 40 < kAnswerBytes)
    long_text += "caf\xC3\xA9 \\u00e9\\n escaped \\\" and plain text ";
  long_text += "\"}";
  std::string deep = "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":[";
  while (deep.size() + 600 < kAnswerBytes)
    deep += std::string(250, '[') + std::string(250, ']') + ",";
  deep += "0]}";
  const Shape shapes[] = {
      // 20,000 names, then the same names again and again.
      {"20000 names, each repeated",
       LargeAnswer("{", "\"name%d\":1", "}", kAnswerBytes, 20000)},
      {"one name repeated", LargeAnswer("{", "\"same\":%d", "}", kAnswerBytes)},
      {"names that differ after a zero byte",
       LargeAnswer("{", "\"a\\u0000%d\":0", "}", kAnswerBytes, 50000)},
      {"distinct names", LargeAnswer("{", "\"n%d\":[]", "}", kAnswerBytes)},
      {"numbers", LargeAnswer("[", "%d.25e-3", "]", kAnswerBytes)},
      {"one long text with escapes", long_text},
      {"arrays nested 250 deep", deep},
  };
  std::printf(
      "rpc_bench: the JSON reader (anyrpc::ParseJson) on answers of %zu "
      "bytes, %d runs each\n",
      kAnswerBytes, kRuns);
  for (const Shape& shape : shapes) {
    std::vector<double> micros;
    bool parsed = true;
    for (int run = 0; run < kRuns; ++run) {
      anyrpc::Value value;
      const double t0 = Now();
      parsed = anyrpc::ParseJson(shape.text, &value) && parsed;
      micros.push_back(Now() - t0);
    }
    std::sort(micros.begin(), micros.end());
    std::printf("  %-42s: median %8.1f ms   max %8.1f ms%s\n", shape.name,
                micros[micros.size() / 2] / 1000, micros.back() / 1000,
                parsed ? "" : "   (refused)");
  }
}

// ---------------------------------------------------------------------------
// Driver: starts the double and reads its record.
// ---------------------------------------------------------------------------

int RunDriver(const std::vector<std::wstring>& args) {
  const std::wstring self = ExecutablePath();
  const std::wstring folder = tools_common::FolderOf(self) + L"\\";
  const std::wstring double_path =
      SwitchValue(args, L"double", folder + L"launcher_double.exe");
  const std::wstring calls = SwitchValue(args, L"calls", L"1000");
  const std::wstring record = folder + L"rpc_bench_double.jsonl";

  if (GetFileAttributesW(double_path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "rpc_bench: %s not found\n",
                 Utf8(double_path).c_str());
    return 2;
  }
  const std::wstring command =
      L"\"" + double_path + L"\" --out=\"" + record + L"\" --host=\"" + self +
      L"\" --host-stdout=- --host-stderr=- --no-window"
      L" --timeout-ms=300000 -- --bench-child --calls=" +
      calls;
  const std::optional<DWORD> double_exit =
      tools_common::RunToEnd(double_path, command, folder);
  if (!double_exit) {
    std::fprintf(stderr, "rpc_bench: could not start the double (%lu)\n",
                 GetLastError());
    return 2;
  }

  std::map<std::string, std::set<int>> connections;
  std::map<std::string, int> calls_seen, stamps_ok;
  int host_exit = -1;
  for (const nlohmann::json& event : tools_common::ReadJsonLines(record)) {
    if (event.value("event", "") == "host_exit")
      host_exit = event.value("exit_code", -1);
    if (event.value("event", "") != "rpc")
      continue;
    std::string phase = "?";
    const auto& payload = event["payload"];
    if (payload.is_object() && payload.contains("params") &&
        payload["params"].is_object()) {
      phase = payload["params"].value("phase", "?");
    }
    connections[phase].insert(event.value("conn", 0));
    ++calls_seen[phase];
    if (event["stamp"].is_object() &&
        event["stamp"].value("result", "") == "ok") {
      ++stamps_ok[phase];
    }
  }
  const std::pair<const char*, const char*> phases[] = {
      {kPhaseLibrary, "host link   "},
      {kPhaseRaw, "raw socket  "},
      {kPhaseClient, "client alone"}};
  for (const auto& [phase, name] : phases) {
    std::printf(
        "  %s: %d calls seen by the double on %zu connection(s), "
        "%d stamps held\n",
        name, calls_seen[phase], connections[phase].size(), stamps_ok[phase]);
  }
  std::printf("  bench child exit code %d, double exit code %lu\n", host_exit,
              *double_exit);
  BenchLargeAnswers();
  return host_exit == 0 ? 0 : 1;
}

}  // namespace

int main() {
  const std::vector<std::wstring> args = Arguments();
  if (HasSwitch(args, L"bench-child"))
    return RunChild(args);
  return RunDriver(args);
}
