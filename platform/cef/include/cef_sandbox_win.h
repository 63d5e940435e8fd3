#pragma once

// The sandbox information of CEF's sandbox library, handed to
// CefExecuteProcess and CefInitialize in every process.

#ifdef __cplusplus
extern "C" {
#endif

// Creates the sandbox information; free it with cef_sandbox_info_destroy.
void* cef_sandbox_info_create();
void cef_sandbox_info_destroy(void* sandbox_info);

#ifdef __cplusplus
}

// Holds the sandbox information for the life of a scope.
class CefScopedSandboxInfo {
 public:
  CefScopedSandboxInfo() : sandbox_info_(cef_sandbox_info_create()) {}
  ~CefScopedSandboxInfo() { cef_sandbox_info_destroy(sandbox_info_); }
  CefScopedSandboxInfo(const CefScopedSandboxInfo&) = delete;
  CefScopedSandboxInfo& operator=(const CefScopedSandboxInfo&) = delete;

  void* sandbox_info() const { return sandbox_info_; }

 private:
  void* sandbox_info_;
};
#endif
