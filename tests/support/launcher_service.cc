/*
 * Creates one loopback service before the tests and deletes it after the last, and points
 * g_app_settings.launcher_ipc at its port so the host's senders reach it.
 */
#include "tests/support/launcher_service.h"

#include "app/qelvcef/app_settings.h"

namespace qelv_test {

namespace {

LoopbackHttpServer* g_service = nullptr;

}  // namespace

void LauncherServiceEnvironment::SetUp() {
  g_service = new LoopbackHttpServer();
  ASSERT_TRUE(g_service->listening());
  g_app_settings.launcher_ipc = g_service->port();
}

void LauncherServiceEnvironment::TearDown() {
  delete g_service;
  g_service = nullptr;
}

LoopbackHttpServer* LauncherService() {
  return g_service;
}

}  // namespace qelv_test
