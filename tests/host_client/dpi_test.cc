// Sizes and places at 96 and at 144 DPI, through the real executable: the
// login popup, scaled by the host itself, and the Views windows, whose
// sizes CEF scales (DIP): the overlay window in its corner, wholly on the
// screen, with its overlay area, and the secondary windows at the
// rectangles their pages asked for. The screen's DPI is the Wine prefix's "LogPixels", which a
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
#include "app/shared/window_messages.h"
#include "tests/support/host_scripts.h"
#include "tests/support/host_windows.h"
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

constexpr unsigned kWaitMs = 15000;

struct Screen {
  int dpi_x = 0;
  int dpi_y = 0;
  int width = 0;
  int height = 0;
  int full_width = 0;   // SM_CXFULLSCREEN
  int full_height = 0;  // SM_CYFULLSCREEN

  // |dip| in pixels; the cases use numbers that scale exactly.
  int Px(int dip) const { return dip * dpi_x / 96; }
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
  screen.full_width = read["full_width"];
  screen.full_height = read["full_height"];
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

// The overlay window is 480 x 272 DIP: in its corner with all of it on the
// screen, and its overlay area (16 DIP in from its right and bottom edges)
// scaled with it.
TEST_P(HostDpiTest, OverlayWindowWhollyInItsCornerWithItsAreaScaled) {
  ScopedLogPixels dpi(GetParam());
  ASSERT_TRUE(dpi.ok());
  const std::optional<Screen> screen = ProbeScreen();
  ASSERT_TRUE(screen);
  ASSERT_EQ(static_cast<int>(GetParam()), screen->dpi_x);

  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  options.double_args = {L"--start-page=main.html", L"--pip-hook=set"};
  options.host_args = {L"--pip", L"--pip-fullscreen",
                       L"--drm=dpi" + std::to_wstring(GetCurrentProcessId())};
  ASSERT_TRUE(run.Start(options));
  const auto main_window = run.WaitForMainWindowHandle(kWaitMs);
  ASSERT_TRUE(main_window);
  ASSERT_TRUE(run.WaitForRpc("get-login-url", kWaitMs));
  ASSERT_EQ(1, qelv_test::SendToWindow(*main_window, WM_APP_SET_PIP_HANDLE,
                                       0x77));
  qelv_test::SendToWindow(*main_window, WM_KILLFOCUS,
                          reinterpret_cast<WPARAM>(GetDesktopWindow()), 0);
  HWND overlay = nullptr;
  ASSERT_TRUE(qelv_test::WaitFor(
      [&] {
        for (HWND window : qelv_test::TopLevelWindowsOf(run.host_pid(),
                                                        L"Chrome_WidgetWin_1")) {
          if (window != *main_window && IsWindowVisible(window))
            overlay = window;
        }
        return overlay != nullptr;
      },
      kWaitMs));

  const int width = screen->Px(480);
  const int height = screen->Px(272);
  const RECT rect = qelv_test::WindowRectOf(overlay);
  EXPECT_EQ(width, rect.right - rect.left);
  EXPECT_EQ(height, rect.bottom - rect.top);
  EXPECT_EQ(screen->full_width - width, rect.left);
  EXPECT_EQ(screen->full_height - height, rect.top);

  // A click released 12 DIP in from the right edge is outside the area;
  // one 50 DIP in from the top left is inside and brings the main window.
  HWND page = GetWindow(overlay, GW_CHILD);
  ASSERT_NE(nullptr, page);
  qelv_test::SendToWindow(page, WM_NCLBUTTONUP, HTCAPTION,
                          MAKELPARAM(rect.right - screen->Px(12),
                                     rect.top + screen->Px(50)));
  EXPECT_FALSE(IsWindowVisible(*main_window));
  EXPECT_EQ(0, qelv_test::SendToWindow(page, WM_NCLBUTTONUP, HTCAPTION,
                                       MAKELPARAM(rect.left + screen->Px(50),
                                                  rect.top + screen->Px(50))));
  EXPECT_TRUE(IsWindowVisible(*main_window));
  run.Kill();
}

// A page's rectangle is in CSS pixels, CEF's DIP: the secondary window is
// there in that one unit, its minimum size (the same numbers) no larger.
// A window asked for above the screen goes beside the main window's
// configured rectangle, whose width (1280 DIP by default) CEF scaled.
TEST_P(HostDpiTest, SecondaryWindowsAtTheirPagesRectangles) {
  ScopedLogPixels dpi(GetParam());
  ASSERT_TRUE(dpi.ok());
  const std::optional<Screen> screen = ProbeScreen();
  ASSERT_TRUE(screen);
  ASSERT_EQ(static_cast<int>(GetParam()), screen->dpi_x);

  const auto window_options = [](const std::string& url, int x, int y) {
    return json{{"x", x},         {"y", y},          {"width", 400},
                {"height", 300},  {"url", url},      {"windowType", ""},
                {"fixedSize", true}, {"chromed", false}};
  };
  const auto open_step = [](const std::string& in, const json& options) {
    // Once: every secondary page's address contains "main.html" too.
    return json{{"on", "context_created"},
                {"url_contains", in},
                {"times", 1},
                {"call", "open_window"},
                {"args", json::array({options})}};
  };
  HostScripts scripts;
  const int web_port = qelv_test::FreeLoopbackPort();
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  options.script = {{"answers", {{"get-page-hash", ""}}}};
  options.double_args = {L"--web-port=" + std::to_wstring(web_port),
                         L"--start-page=main.html"};
  options.host_args = scripts.HostArgs(
      json::object(),
      {{"steps", json::array({open_step("main.html", window_options("?w=1",
                                                                    200, 150)),
                              open_step("?w=1", window_options("?w=2", 10,
                                                               -50))})}});
  ASSERT_TRUE(scripts.written());
  ASSERT_TRUE(run.Start(options));

  const auto window_of = [&](const std::string& url_part) -> HWND {
    const auto load = scripts.WaitForBrowserEvent(
        [&](const json& e) {
          return e["event"] == "load_end" &&
                 e["url"].get<std::string>().find(url_part) !=
                     std::string::npos;
        },
        kWaitMs);
    if (!load)
      return nullptr;
    for (const json& created : scripts.BrowserEvents("browser_created")) {
      if (created["browser"] == (*load)["browser"])
        return HandleOf(created);
    }
    return nullptr;
  };
  const HWND first = window_of("?w=1");
  ASSERT_NE(nullptr, first);
  ASSERT_TRUE(qelv_test::WaitFor(
      [&] { return IsWindowVisible(first) != FALSE; }, kWaitMs));
  RECT rect = qelv_test::WindowRectOf(first);
  EXPECT_EQ(screen->Px(200), rect.left);
  EXPECT_EQ(screen->Px(150), rect.top);
  EXPECT_EQ(screen->Px(400), rect.right - rect.left);
  EXPECT_EQ(screen->Px(300), rect.bottom - rect.top);

  const HWND second = window_of("?w=2");
  ASSERT_NE(nullptr, second);
  ASSERT_TRUE(qelv_test::WaitFor(
      [&] { return qelv_test::WindowRectOf(second).top >= 0; }, kWaitMs));
  rect = qelv_test::WindowRectOf(second);
  EXPECT_EQ(screen->Px(1280), rect.left);
  EXPECT_EQ(0, rect.top);
  EXPECT_EQ(screen->Px(400), rect.right - rect.left);
  run.Kill();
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
                         {"height", GetSystemMetrics(SM_CYSCREEN)},
                         {"full_width", GetSystemMetrics(SM_CXFULLSCREEN)},
                         {"full_height", GetSystemMetrics(SM_CYFULLSCREEN)}};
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
