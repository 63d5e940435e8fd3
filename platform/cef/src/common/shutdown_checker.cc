#include "src/common/shutdown_checker.h"

#include <atomic>

#include "include/base/cef_logging.h"

namespace cef_internal {

namespace {
std::atomic<bool> g_cef_shut_down{false};
}  // namespace

void SetCefShutDown(bool shut_down) {
  g_cef_shut_down.store(shut_down);
}

void AssertNotShutDown() {
  DCHECK(!g_cef_shut_down.load())
      << "Object reference incorrectly held at CefShutdown";
}

}  // namespace cef_internal
