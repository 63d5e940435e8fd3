/*
 * Keeps a process-wide shut-down flag and a per-thread count of own-code scopes. CheckHandlerCall
 * fails its DCHECK after shutdown in every case, while the other two checks pass whenever the
 * count is above zero.
 */
#include "src/common/shutdown_checker.h"

#include <atomic>

#include "include/base/cef_logging.h"

namespace cef_internal {

namespace {

std::atomic<bool> g_cef_shut_down{false};

// Above 0 while the stand-in's own code runs on this thread.
thread_local int t_own_code = 0;

const char kHeldAtShutdown[] =
    "Object reference incorrectly held at CefShutdown";

}  // namespace

void SetCefShutDown(bool shut_down) {
  g_cef_shut_down.store(shut_down);
}

bool IsCefShutDown() {
  return g_cef_shut_down.load();
}

void CheckHandlerCall() {
  DCHECK(!g_cef_shut_down.load()) << kHeldAtShutdown;
}

void CheckObjectCall() {
  DCHECK(t_own_code > 0 || !g_cef_shut_down.load()) << kHeldAtShutdown;
}

void CheckLastReference() {
  DCHECK(t_own_code > 0 || !g_cef_shut_down.load()) << kHeldAtShutdown;
}

ScopedOwnCode::ScopedOwnCode() : saved_(t_own_code) {
  ++t_own_code;
}

// Both scope classes restore the saved count rather than decrementing it, so scopes must end in
// reverse order of creation.
ScopedOwnCode::~ScopedOwnCode() {
  t_own_code = saved_;
}

ScopedApplicationCode::ScopedApplicationCode() : saved_(t_own_code) {
  t_own_code = 0;
}

ScopedApplicationCode::~ScopedApplicationCode() {
  t_own_code = saved_;
}

}  // namespace cef_internal
