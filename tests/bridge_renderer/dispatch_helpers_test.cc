// The browser side's texts: the load-test line and which pages may have the
// launcher's secrets.

#include <gtest/gtest.h>

#include <string>

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/client_process_messages.h"
#include "app/shared/browser_util.h"

namespace {

TEST(LoadTestLineTest, PiecesInOrderWithALineFeed) {
  EXPECT_EQ("LOAD_TEST_FINISHED PID[4242] [] [1500 ms]\n",
            MakeLoadTestLine(4242, L"", 1500));
  // The command line as UTF-8, the numbers unsigned.
  EXPECT_EQ(
      "LOAD_TEST_FINISHED PID[4294967295] [C:\\h\xC3\xA9\\q.exe --x=\"a b\"] "
      "[4294967295 ms]\n",
      MakeLoadTestLine(0xFFFFFFFFu, L"C:\\h\u00e9\\q.exe --x=\"a b\"",
                       0u - 1u));
}

TEST(TrustedPageTest, StartOriginAndTheMainWindowsOwnPage) {
  const AppSettings saved = g_app_settings;
  g_app_settings.start_url = "https://localhost:8443/index.html#hash";
  SetMainWindowAddress(g_app_settings.start_url);
  EXPECT_TRUE(IsTrustedPageAddress("https://localhost:8443/other?x"));
  EXPECT_FALSE(IsTrustedPageAddress("https://localhost:8444/index.html"));
  EXPECT_FALSE(IsTrustedPageAddress("http://localhost:8443/index.html"));
  EXPECT_FALSE(IsTrustedPageAddress("https://127.0.0.1:8443/"));
  EXPECT_FALSE(IsTrustedPageAddress("data:text/html,x"));
  EXPECT_FALSE(IsTrustedPageAddress(""));

  // A page file the host opened itself is its own; another file is not.
  SetMainWindowAddress("C:/app/resources/main/main.html");
  EXPECT_TRUE(IsTrustedPageAddress("file:///C:/app/resources/main/main.html"));
  EXPECT_FALSE(IsTrustedPageAddress("file:///C:/Users/x/evil.html"));
  SetMainWindowAddress(std::string());
  g_app_settings = saved;
}

}  // namespace
