#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/launcher_double/http_io.h"

namespace launcher_double {

class AnswerScript;
class EventLog;
class ExitControl;
class StampChecker;

// The launcher service: JSON-RPC 2.0 over HTTP/1.1 on 127.0.0.1 with the one
// method "ProcessRpcMessage". Records every call (checking its stamp before
// anything is answered) and answers as the script says. One thread accepts,
// one thread serves each connection; connections are kept alive.
class RpcServer {
 public:
  RpcServer(EventLog* log,
            AnswerScript* script,
            const StampChecker* stamps,
            ExitControl* exit_control);
  RpcServer(const RpcServer&) = delete;
  RpcServer& operator=(const RpcServer&) = delete;

  bool Listen(int port);
  int port() const { return listener_.port(); }
  // Starts accepting on a thread of its own; it runs for the life of the
  // process.
  void Start();
  // Every message of the service received: its name, how many of that
  // name have come so far (this one included), its parsed payload.
  using MethodObserver =
      std::function<void(const std::string& method,
                         int count,
                         const nlohmann::ordered_json& payload)>;
  // Also tells |observer| of every message received (after it is recorded
  // and counted, before it is answered), on the connection's thread. Set
  // before Start.
  void set_method_observer(MethodObserver observer) {
    method_observer_ = std::move(observer);
  }

 private:
  void Serve(SocketHandle socket, int connection_id);
  // Handles one request; returns false when the connection must close.
  bool HandleRequest(HttpConnection* connection,
                     const HttpRequest& request,
                     int connection_id);
  // Writes the scripted answer; returns false when the connection must
  // close.
  bool SendAnswer(HttpConnection* connection,
                  const HttpRequest& request,
                  const nlohmann::ordered_json& id,
                  const nlohmann::ordered_json& answer);

  EventLog* const log_;
  AnswerScript* const script_;
  const StampChecker* const stamps_;
  ExitControl* const exit_control_;
  LoopbackListener listener_;
  std::atomic<int> next_call_seq_{1};
  std::mutex counts_mutex_;
  std::map<std::string, int> method_counts_;  // guarded by |counts_mutex_|
  MethodObserver method_observer_;
};

// Describes a request for the log: request line, headers in order, body.
nlohmann::ordered_json DescribeRequest(const HttpRequest& request);

}  // namespace launcher_double
