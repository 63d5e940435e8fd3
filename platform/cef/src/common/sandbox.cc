#include "include/cef_sandbox_win.h"

// The stand-in has no sandbox: the information is a token that only has to
// be created and freed in pairs.
namespace {
struct SandboxInfo {
  int unused = 0;
};
}  // namespace

extern "C" void* cef_sandbox_info_create() {
  return new SandboxInfo;
}

extern "C" void cef_sandbox_info_destroy(void* sandbox_info) {
  delete static_cast<SandboxInfo*>(sandbox_info);
}

// Exported by every executable that links CEF's sandbox library, for the
// modules of the process to find. No process of the stand-in is sandboxed,
// and there are no target services or handle verifier to share.
extern "C" __declspec(dllexport) bool IsSandboxedProcess() {
  return false;
}

extern "C" __declspec(dllexport) void* GetMainTargetServices() {
  return nullptr;
}

extern "C" __declspec(dllexport) void* GetHandleVerifier() {
  return nullptr;
}
