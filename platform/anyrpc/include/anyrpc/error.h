#pragma once

#include <exception>
#include <string>

namespace anyrpc {

// Error codes carried by AnyRpcException and by the fault objects that the
// client writes into a call's result when the call fails on its own side.
enum AnyRpcErrorCode {
  AnyRpcErrorParseError = -32700,
  AnyRpcErrorInvalidRequest = -32600,
  AnyRpcErrorInternalError = -32603,
  AnyRpcErrorTransportError = -32300,
  AnyRpcErrorResponseParseError = -32301,
  AnyRpcErrorInvalidResponse = -32302,
  AnyRpcErrorTimeout = -32303,
  AnyRpcErrorValueAccess = -32099,
};

// Thrown when a value is read as a type it does not hold (reading a number as
// text, indexing a text as a map, ...).
class AnyRpcException : public std::exception {
 public:
  AnyRpcException(int code, const std::string& message)
      : code_(code), message_(message) {}

  int GetCode() const { return code_; }
  const std::string& GetMessage() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int code_;
  std::string message_;
};

}  // namespace anyrpc
