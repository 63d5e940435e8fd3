// The login popup's size and place at 96 and at 144 DPI, through the real
// executable. The screen's DPI is the Wine prefix's "LogPixels", which a
// process reads when it starts: the test sets it, asks a fresh process of
// its own what a process now reads, runs the host, and puts the value back.
// It changes what every process started meanwhile reads, so CTest runs it
// alone (RUN_SERIAL).

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/shared/executable_path.h"
#include "tests/support/host_scripts.h"
#include "tests/support/launcher_double_run.h"
#include "tests/support/log_pixels.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/process_util.h"

namespace {

using host_test::HandleOf;
using host_test::HostScripts;
using nlohmann::json;
using qelv_test::LauncherDoubleOptions;
using qelv_test::LauncherDoubleRun;
using qelv_test::ScopedLogPixels;

constexpr char kProbeSwitch[] = "--probe-screen=";

struct Screen {
  int dpi_x = 0;
  int dpi_y = 0;
  int width = 0;
  int height = 0;
};

// What a DPI-aware process started now reads: asked of a fresh process of
// this executable, as the host is a fresh process.
std::optional<Screen> ProbeScreen() {
  const std::wstring out = qelv_test::TempFilePath(L"screen");
  qelv_test::ChildProcess probe;
  if (!probe.Start(L"\"" + ExecutablePath() + L"\" " +
                   host_test::Wide(kProbeSwitch) + out) ||
      probe.Wait(15000) != 0) {
    return std::nullopt;
  }
  const json read = json::parse(qelv_test::ReadSharedFile(out), nullptr, false);
  DeleteFileW(out.c_str());
  if (!read.is_object())
    return std::nullopt;
  Screen screen;
  screen.dpi_x = read["dpi_x"];
  screen.dpi_y = read["dpi_y"];
  screen.width = read["width"];
  screen.height = read["height"];
  return screen;
}

class HostDpiTest : public ::testing::TestWithParam<DWORD> {};

TEST_P(HostDpiTest, LoginPopupScaledFromTheDpiAndCentred) {
  ScopedLogPixels dpi(GetParam());
  ASSERT_TRUE(dpi.ok());
  const std::optional<Screen> screen = ProbeScreen();
  ASSERT_TRUE(screen);
  ASSERT_EQ(static_cast<int>(GetParam()), screen->dpi_x);

  HostScripts scripts;
  int web_port = 0;
  auto run = host_test::StartOnWebPort(
      [&](int port) {
        LauncherDoubleOptions options;
        options.double_args = {L"--start-page=main.html"};
        options.script = {
            {"answers",
             {{"get-login-url",
               "http://127.0.0.1:" + std::to_string(port) + "/main.html?l"}}}};
        options.host_args = scripts.HostArgs(json::object());
        return options;
      },
      &web_port);
  ASSERT_TRUE(run);
  auto created = scripts.WaitForBrowserEvent(
      [](const json& e) {
        return e["event"] == "browser_created" && e["view"] == false;
      },
      15000);
  ASSERT_TRUE(created);

  // 1000 x 700 at 96 DPI, in proportion to the DPI, centred on the screen.
  const int width = screen->dpi_x * 1000 / 96;
  const int height = screen->dpi_y * 700 / 96;
  RECT rect = {};
  ASSERT_TRUE(GetWindowRect(HandleOf(*created), &rect));
  EXPECT_EQ(width, rect.right - rect.left);
  EXPECT_EQ(height, rect.bottom - rect.top);
  EXPECT_EQ((screen->width - width) / 2, rect.left);
  EXPECT_EQ((screen->height - height) / 2, rect.top);
  run->Kill();
}

INSTANTIATE_TEST_SUITE_P(At96And144, HostDpiTest, ::testing::Values(96, 144));

}  // namespace

int main(int argc, char** argv) {
  // Window positions read in the host's own (DPI-aware) coordinates.
  SetProcessDPIAware();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(kProbeSwitch, 0) != 0)
      continue;
    HDC dc = GetDC(nullptr);
    const json screen = {{"dpi_x", GetDeviceCaps(dc, LOGPIXELSX)},
                         {"dpi_y", GetDeviceCaps(dc, LOGPIXELSY)},
                         {"width", GetSystemMetrics(SM_CXSCREEN)},
                         {"height", GetSystemMetrics(SM_CYSCREEN)}};
    ReleaseDC(nullptr, dc);
    FILE* out = fopen(arg.substr(sizeof(kProbeSwitch) - 1).c_str(), "wb");
    if (!out)
      return 1;
    fputs(screen.dump().c_str(), out);
    fclose(out);
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
