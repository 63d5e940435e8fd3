#pragma once

// The launcher service of a test process that talks to it through the
// host's own senders: a loopback HTTP server made before the first test
// and gone after the last (the host's RPC client is one per process), whose
// port the host's settings name (g_app_settings.launcher_ipc).

#include <gtest/gtest.h>

#include "tests/support/loopback_http_server.h"

namespace qelv_test {

// Register once per test executable, before any environment that needs the
// service (environments start in the order they were added).
class LauncherServiceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

// The service while the environment runs, else null.
LoopbackHttpServer* LauncherService();

}  // namespace qelv_test
