#pragma once

// The JSON-RPC link to the launcher service.
//
// Every message goes through the one JSON-RPC method "ProcessRpcMessage" of
// the launcher service on 127.0.0.1 at AppSettings::launcher_ipc. Its one
// parameter, "payload", is the host's own message as compact JSON text:
// {"method": ..., "type": "event" | "request"[, "params": {...}]}, stamped
// right before each call with "pid" and "offset". All of it runs on the
// browser process's main thread (before CEF starts, then CEF's UI thread).

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "anyrpc/anyrpc.h"
#include "app/qelvcef/client_log_source.h"
#include "app/shared/host_logging.h"

// The JSON-RPC method, host and per-call budget of the launcher service.
constexpr char kRpcMethod[] = "ProcessRpcMessage";
constexpr char kRpcHost[] = "127.0.0.1";
constexpr unsigned kRpcTimeoutMs = 10000;

// Values of an RPC message's "type".
constexpr char kRpcEvent[] = "event";
constexpr char kRpcRequest[] = "request";

// Values of an RPC message's "method", shared with whoever answers them.
namespace rpc_method {
constexpr char kSetAuthCode[] = "set-auth-code";
constexpr char kGetLoginUrl[] = "get-login-url";
constexpr char kCanCloseApp[] = "can-close-app";
constexpr char kGetEnvVars[] = "get-env-vars";
constexpr char kOnWindowMsg[] = "on-window-msg";
constexpr char kGetPageHash[] = "get-page-hash";
constexpr char kOnPageChanged[] = "on-page-changed";
constexpr char kActivateGame[] = "activate-game";
constexpr char kSetWindowHandle[] = "set-window-handle";
constexpr char kPopupClosed[] = "popup-closed";
constexpr char kShouldOpenPopup[] = "should-open-popup";
}  // namespace rpc_method

// Length of a time-step code, and of the buffer whose address a stamped
// message carries as "offset".
constexpr size_t kRpcCodeLength = 6;

// Holds the process's one JSON-RPC client to the launcher service.
class RpcClient {
 public:
  RpcClient(int32_t port, const char* host);
  virtual ~RpcClient();

  RpcClient(const RpcClient&) = delete;
  RpcClient& operator=(const RpcClient&) = delete;

  // A default-constructed client, owned by the caller.
  virtual anyrpc::JsonHttpClient* CreateClient();
  // Makes, configures (server, 10-second budget) and connects the client.
  // False at once when the client was already made.
  virtual bool Connect();
  virtual const char* GetHost();
  // Deletes the client. The host never calls it.
  virtual void Close();

  // The client's call; false when no client was made.
  bool Call(const char* method, anyrpc::Value& params, anyrpc::Value& result);

 private:
  // Null until the first Connect, then set for the life of the holder.
  std::unique_ptr<anyrpc::JsonHttpClient> client_;
  int32_t port_;
  const char* host_;
};

// True until the first GetRpcClient, which connects once and clears it.
extern std::atomic<bool> g_rpc_connect_pending;

// The process's RpcClient (a function-local static, made at the first call
// with the port AppSettings::launcher_ipc holds then). The first call also
// connects: a failed connection logs "Could not initialize RPC client" and
// start-up goes on; an exception while making or connecting the client
// becomes std::runtime_error("Could not initialize app").
RpcClient* GetRpcClient();

// Stamps the payload of |params| and calls "ProcessRpcMessage" with it.
// True when the call succeeded; |result| then holds the answer. Throws what
// the stamp throws (a payload that is no JSON object text).
bool SendRpcMessage(anyrpc::Value& params, anyrpc::Value& result);

// Adds "pid" (this process's id) and "offset" (the address of |code_buffer|)
// to the JSON text of params["payload"], and writes the six digits of the
// current time-step code into |code_buffer| (kRpcCodeLength bytes, no
// terminator). The text is rewritten from an object ordered by key, in
// compact form. When no six-digit code can be made, the payload and the
// buffer stay as they are.
void StampRpcPayload(anyrpc::Value& params, char* code_buffer);

// The message {"method", "type"[, "params"]} as compact JSON text, keys in
// byte order. |params| is left out when it is null.
std::string MakeRpcMessageText(const char* method,
                               const char* type,
                               const nlohmann::json& params = nullptr);

// Builds a message (see MakeRpcMessageText), wraps it as "payload" and sends
// it with SendRpcMessage; |result| holds the answer afterwards.
bool BuildAndSendRpcMessage(const char* method,
                            const char* type,
                            const nlohmann::json& params,
                            anyrpc::Value& result);

// Typed senders. A request falls back to its default when the call fails or
// the answer has another type; no sender retries or catches exceptions.

// "set-auth-code" with the login code caught in the popup's address.
void SendAuthCode(const std::string& code);
// "get-login-url": the login address, or empty.
std::string RequestLoginUrl(bool starting_up);
// "can-close-app": false only when the service answers the boolean false.
bool RequestCanCloseApp();
// "get-env-vars": the pages' environment as JSON text, or "{}" when the
// answer is no JSON text.
std::string RequestEnvVars();
// "on-window-msg" with a main-window message's own values; a failed call
// logs "RPC failure".
void SendWindowMessageEvent(HWND window,
                            uint32_t message,
                            uint64_t wparam,
                            int64_t lparam);
// "get-page-hash": the text that ends the start URL. Throws
// anyrpc::AnyRpcException when the answer is no text (a failed call too).
std::string RequestPageHash();

// Runs |send|, a call to the launcher service made from inside a CEF
// callback, which must never throw: an exception (a text that cannot be
// written as JSON, such as one cut inside a UTF-8 sequence) is logged and
// the call counts as failed.
template <typename Send>
bool SendGuarded(Send send) {
  try {
    send();
    return true;
  } catch (...) {
    HOST_LOG(kClientLogSource, ERROR)
        << "Unexpected error during RPC processing";
    return false;
  }
}
