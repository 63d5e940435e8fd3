#include "app/qelvcef/rpc_link.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/client_log_source.h"
#include "app/qelvcef/time_code.h"
#include "app/shared/client_manager.h"
#include "app/shared/host_logging.h"

std::atomic<bool> g_rpc_connect_pending{true};

RpcClient::RpcClient(int32_t port, const char* host)
    : port_(port), host_(host) {}

RpcClient::~RpcClient() = default;

anyrpc::JsonHttpClient* RpcClient::CreateClient() {
  return new anyrpc::JsonHttpClient();
}

bool RpcClient::Connect() {
  if (client_)
    return false;
  client_.reset(CreateClient());
  client_->SetServer(GetHost(), port_);
  client_->SetTimeout(kRpcTimeoutMs);
  return client_->Connect();
}

const char* RpcClient::GetHost() {
  return host_;
}

void RpcClient::Close() {
  client_.reset();
}

bool RpcClient::Call(const char* method,
                     anyrpc::Value& params,
                     anyrpc::Value& result) {
  // Only reachable without a client after making it threw, which ends
  // start-up; still, fail the call rather than crash.
  if (!client_)
    return false;
  return client_->Call(method, params, result);
}

RpcClient* GetRpcClient() {
  static RpcClient g_rpc_client(g_app_settings.launcher_ipc, kRpcHost);
  if (g_rpc_connect_pending.exchange(false)) {
    bool connected = false;
    try {
      connected = g_rpc_client.Connect();
    } catch (...) {
      throw std::runtime_error("Could not initialize app");
    }
    if (!connected)
      HOST_LOG(kClientLogSource, ERROR) << "Could not initialize RPC client";
  }
  return &g_rpc_client;
}

void StampRpcPayload(anyrpc::Value& params, char* code_buffer) {
  TimeCodeGenerator generator;
  generator.now = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  generator.step = kTimeCodeStep;
  const std::string code = ComputeTimeCode(generator, 0);
  if (code.size() != kRpcCodeLength)
    return;
  std::memcpy(code_buffer, code.data(), kRpcCodeLength);

  anyrpc::Value& payload = params["payload"];
  nlohmann::json message = nlohmann::json::parse(
      std::string(payload.GetString(), payload.GetStringLength()),
      /*cb=*/nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  message["pid"] = static_cast<int64_t>(GetCurrentProcessId());
  message["offset"] = static_cast<int64_t>(
      reinterpret_cast<intptr_t>(static_cast<void*>(code_buffer)));
  payload = message.dump();
}

bool SendRpcMessage(anyrpc::Value& params, anyrpc::Value& result) {
  // The service reads the code from this buffer while the call is in
  // progress, at the address the stamp gave as "offset".
  char code_buffer[kRpcCodeLength];
  StampRpcPayload(params, code_buffer);
  return GetRpcClient()->Call(kRpcMethod, params, result);
}

std::string MakeRpcMessageText(const char* method,
                               const char* type,
                               const nlohmann::json& params) {
  nlohmann::json message;
  message["method"] = method;
  message["type"] = type;
  if (!params.is_null())
    message["params"] = params;
  return message.dump();
}

bool BuildAndSendRpcMessage(const char* method,
                            const char* type,
                            const nlohmann::json& params,
                            anyrpc::Value& result) {
  // Once the host has begun to end, the service hears nothing more from it.
  if (IsHostShuttingDown()) {
    HOST_LOG(kClientLogSource, INFO)
        << "Not sent, the host is ending: " << method;
    return false;
  }
  anyrpc::Value rpc_params;
  rpc_params.SetMap();
  rpc_params["payload"] = MakeRpcMessageText(method, type, params);
  return SendRpcMessage(rpc_params, result);
}

void SendAuthCode(const std::string& code) {
  anyrpc::Value result;
  BuildAndSendRpcMessage(rpc_method::kSetAuthCode, kRpcEvent, {{"code", code}},
                         result);
}

std::string RequestLoginUrl(bool starting_up) {
  anyrpc::Value result;
  BuildAndSendRpcMessage(rpc_method::kGetLoginUrl, kRpcRequest,
                         {{"starting-up", starting_up}}, result);
  return result.IsString() ? std::string(result.GetString()) : std::string();
}

bool RequestCanCloseApp() {
  anyrpc::Value result;
  BuildAndSendRpcMessage(rpc_method::kCanCloseApp, kRpcRequest, nullptr,
                         result);
  return result.IsBool() ? result.GetBool() : true;
}

std::string RequestEnvVars() {
  anyrpc::Value result;
  BuildAndSendRpcMessage(rpc_method::kGetEnvVars, kRpcRequest, nullptr, result);
  if (!result.IsString())
    return "{}";
  // The text becomes script in every page ("window.__launcher__.env=" text
  // ";"): only a JSON text is sure to be one expression there, so anything
  // else (an empty text, a half object, script) gives the default.
  const std::string text = result.GetString();  // up to its first zero
  return nlohmann::json::accept(text) ? text : "{}";
}

void SendWindowMessageEvent(HWND window,
                            uint32_t message,
                            uint64_t wparam,
                            int64_t lparam) {
  const nlohmann::json params = {
      {"hwnd", static_cast<int64_t>(reinterpret_cast<intptr_t>(window))},
      {"msg", message},
      {"wparam", wparam},
      {"lparam", lparam},
  };
  anyrpc::Value result;
  if (!BuildAndSendRpcMessage(rpc_method::kOnWindowMsg, kRpcEvent, params,
                              result)) {
    HOST_LOG(kClientLogSource, ERROR) << "RPC failure";
  }
}

std::string RequestPageHash() {
  anyrpc::Value result;
  BuildAndSendRpcMessage(rpc_method::kGetPageHash, kRpcRequest, nullptr,
                         result);
  // Throws anyrpc::AnyRpcException when the answer is no text.
  return result.GetString();
}
