// Start-up with no launcher service listening: the first message connects
// once, logs the failure and fails; a service that comes up later is reached
// by the next message without any log line. A process of its own, since the
// connection attempt happens once per process.

#include <winsock2.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/rpc_link.h"
#include "tests/support/loopback_http_server.h"

namespace {

using ::testing::HasSubstr;

TEST(RpcStart, NoServiceAtStartThenServiceComesUp) {
  const int port = qelv_test::FreeLoopbackPort();
  ASSERT_GT(port, 0);
  g_app_settings.launcher_ipc = port;

  ::testing::internal::CaptureStderr();
  EXPECT_THROW(RequestPageHash(), anyrpc::AnyRpcException);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Could not initialize RPC client"));
  EXPECT_THAT(log, HasSubstr("client_minimal"));
  EXPECT_FALSE(g_rpc_connect_pending);

  // Later messages fall back quietly while the service is down.
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(RequestCanCloseApp());
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());

  qelv_test::LoopbackHttpServer service(port);
  ASSERT_TRUE(service.listening());
  service.SetHandler([](const qelv_test::HttpRequest& r) {
    return qelv_test::ReplyWithResult(r, "\"#later\"");
  });
  ::testing::internal::CaptureStderr();
  EXPECT_EQ("#later", RequestPageHash());
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
  // Ids count every message of the process, the ones that failed included.
  const auto requests = service.requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(3, requests[0].JsonRpcId());
}

}  // namespace
