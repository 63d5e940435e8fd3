/*
 * Serves the launcher's JSON-RPC endpoint. The listener hands each accepted connection to Serve,
 * which reads requests in a loop and passes each one to HandleRequest until one of them asks for
 * the connection to close. HandleRequest parses the JSON-RPC body and the JSON text inside
 * params.payload, and checks the stamp before anything else. It then picks either a JSON-RPC error
 * or the script's answer, writes one "rpc" event, counts the method and notifies ExitControl and
 * the observer. SendAnswer turns the answer object into the bytes on the wire. Method counts are
 * shared by all connection threads under counts_mutex_, and sequence numbers come from an atomic
 * counter.
 */
#include "tools/launcher_double/rpc_server.h"

#include <windows.h>

#include "tools/launcher_double/answer_script.h"
#include "tools/launcher_double/event_log.h"
#include "tools/launcher_double/exit_control.h"
#include "tools/launcher_double/stamp_checker.h"

namespace launcher_double {

using nlohmann::ordered_json;

namespace {

// This is the only JSON-RPC method name answered from the script; any other "method" value gets a
// method-not-found error.
constexpr char kRpcMethod[] = "ProcessRpcMessage";

// Gives the reason phrase for the status line. A status outside the table, such as 302, still gets
// a valid line: "302 Status".
const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Searching resumes after the inserted text, so a replacement that itself contains |from| is not
// replaced again. For example, "{id}-{id}" with "7" becomes "7-7".
std::string ReplaceAll(std::string text,
                       const std::string& from,
                       const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

ordered_json JsonRpcError(int code, const char* message) {
  return ordered_json::object(
      {{"error", ordered_json::object({{"code", code}, {"message", message}})},
       {"source", "double"}});
}

}  // namespace

ordered_json DescribeRequest(const HttpRequest& request) {
  ordered_json headers = ordered_json::array();
  for (const auto& [name, value] : request.headers)
    headers.push_back(ordered_json::array({name, value}));
  return ordered_json::object({{"line", request.request_line},
                               {"headers", headers},
                               {"body", request.body}});
}

RpcServer::RpcServer(EventLog* log,
                     AnswerScript* script,
                     const StampChecker* stamps,
                     ExitControl* exit_control)
    : log_(log),
      script_(script),
      stamps_(stamps),
      exit_control_(exit_control) {}

bool RpcServer::Listen(int port) {
  return listener_.Listen(port);
}

void RpcServer::Start() {
  listener_.Start(
      [this](SocketHandle socket, int id) { Serve(std::move(socket), id); });
}

// Each connection runs its own loop on its own thread. A malformed request is answered with 400
// and ends the connection, because the position in the byte stream after it is unknown.
void RpcServer::Serve(SocketHandle socket, int connection_id) {
  HttpConnection connection(std::move(socket));
  for (;;) {
    HttpRequest request;
    std::string error;
    switch (connection.ReadRequest(&request, &error)) {
      case HttpConnection::ReadResult::kClosed:
        log_->Write(
            {{"event", "rpc_connection_closed"}, {"conn", connection_id}});
        return;
      case HttpConnection::ReadResult::kMalformed:
        log_->Write({{"event", "rpc_bad_request"},
                     {"conn", connection_id},
                     {"reason", error}});
        connection.Send(
            "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
            "Connection: close\r\n\r\n");
        return;
      case HttpConnection::ReadResult::kRequest:
        if (!HandleRequest(&connection, request, connection_id))
          return;
        break;
    }
  }
}

bool RpcServer::HandleRequest(HttpConnection* connection,
                              const HttpRequest& request,
                              int connection_id) {
  // Parsing runs with exceptions off, so bad JSON gives a discarded value instead of throwing on
  // the connection thread.
  ordered_json body = ordered_json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    log_->Write({{"event", "rpc_bad_request"},
                 {"conn", connection_id},
                 {"reason", "body is not a JSON object"},
                 {"request", DescribeRequest(request)}});
    connection->Send(
        "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n");
    return false;
  }

  // A missing id is logged and echoed back as null.
  const ordered_json id = body.contains("id") ? body["id"] : ordered_json();
  ordered_json payload;  // null unless the payload text is a JSON object
  std::string payload_text;
  bool has_payload_text = false;
  // The payload is JSON text carried as a string inside params. payload_text keeps it verbatim
  // even when it is not an object, so the log shows exactly what arrived.
  if (body.contains("params") && body["params"].is_object() &&
      body["params"].contains("payload") &&
      body["params"]["payload"].is_string()) {
    payload_text = body["params"]["payload"].get<std::string>();
    has_payload_text = true;
    ordered_json parsed = ordered_json::parse(payload_text, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object())
      payload = std::move(parsed);
  }
  // The stamp is only valid while the call is in progress: check it before
  // anything else happens to this request.
  const ordered_json stamp = stamps_->Check(payload);

  std::string method;
  if (payload.is_object() && payload.contains("method") &&
      payload["method"].is_string()) {
    method = payload["method"].get<std::string>();
  }
  const ordered_json rpc_method =
      body.contains("method") ? body["method"] : ordered_json();

  ordered_json answer;
  // A wrong RPC method is checked first, then a missing or non-object payload. Only a well-formed
  // call asks the script for an answer.
  if (rpc_method != kRpcMethod)
    answer = JsonRpcError(-32601, "Method not found");
  else if (payload.is_null())
    answer = JsonRpcError(-32602, "Invalid params");
  else
    answer = script_->NextAnswer(method);

  // The record is written before the answer is sent and before any scripted delay, so it exists
  // even if the peer goes away.
  ordered_json line = ordered_json::object();
  line["event"] = "rpc";
  line["seq"] = next_call_seq_++;
  line["conn"] = connection_id;
  line["method"] = method.empty() ? ordered_json() : ordered_json(method);
  line["type"] = payload.is_object() && payload.contains("type")
                     ? payload["type"]
                     : ordered_json();
  line["id"] = id;
  line["rpc_method"] = rpc_method;
  line["payload"] = payload;
  line["payload_text"] =
      has_payload_text ? ordered_json(payload_text) : ordered_json();
  line["stamp"] = stamp;
  line["request"] = DescribeRequest(request);
  line["answer"] = answer;
  log_->Write(line);
  // The count is taken under the lock, but ExitControl and the observer run outside it, so they
  // can block without stalling other connections. Each receives this call's count, e.g. 3 for the
  // third call of a method.
  if (!method.empty()) {
    int count;
    {
      std::lock_guard<std::mutex> lock(counts_mutex_);
      count = ++method_counts_[method];
    }
    exit_control_->OnMethod(method, count);
    if (method_observer_)
      method_observer_(method, count, payload);
  }

  return SendAnswer(connection, request, id, answer);
}

bool RpcServer::SendAnswer(HttpConnection* connection,
                           const HttpRequest& request,
                           const ordered_json& id,
                           const ordered_json& answer) {
  // A scripted delay holds up only this connection's thread.
  const int64_t delay_ms = answer.value("delay_ms", int64_t{0});
  if (delay_ms > 0)
    Sleep(static_cast<DWORD>(delay_ms));

  // A "drop" answer closes the connection without sending any reply.
  if (answer.value("drop", false)) {
    connection->Close();
    return false;
  }
  // The connection closes after the reply when the script asks for it or when the client did not
  // ask to keep the connection alive.
  const bool close = answer.value("close", false) || !request.KeepAlive();
  std::string text;
  if (answer.contains("raw")) {
    // A "raw" answer is sent as-is, except that "{id}" is replaced by the request id as JSON text.
    // An id of 7 stays 7, the id a is sent in quotes, and a missing id becomes null.
    text = ReplaceAll(answer["raw"].get<std::string>(), "{id}", id.dump());
  } else {
    std::string body;
    if (answer.contains("body")) {
      body = answer["body"].get<std::string>();
    } else {
      ordered_json reply = ordered_json::object();
      reply["jsonrpc"] = "2.0";
      // The script can supply its own id, e.g. one that differs from the request's.
      reply["id"] = answer.contains("id") ? answer["id"] : id;
      if (answer.contains("error"))
        reply["error"] = answer["error"];
      else
        reply["result"] = answer["result"];
      // The replace handler turns invalid UTF-8 in strings into U+FFFD instead of throwing.
      body =
          reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    // Content-Length is counted from the body built here, so a scripted status or extra headers
    // cannot make it wrong. Entries in "headers" that are not strings are skipped.
    const int status = answer.value("status", 200);
    text = answer.value("http_version", std::string("HTTP/1.1")) + " " +
           std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
    text += "Content-Type: application/json-rpc\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (close)
      text += "Connection: close\r\n";
    if (answer.contains("headers")) {
      for (const auto& header : answer["headers"]) {
        if (header.is_string())
          text += header.get<std::string>() + "\r\n";
      }
    }
    text += "\r\n" + body;
  }
  // One send per answer: a header and body in two sends cost a delayed-ACK
  // round trip on the peer's side.
  if (!connection->Send(text) || close) {
    connection->Close();
    return false;
  }
  return true;
}

}  // namespace launcher_double
