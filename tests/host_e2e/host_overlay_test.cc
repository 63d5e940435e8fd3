// The "pip" overlay of the real host, seen from another process as the
// launcher and the overlay hook module see it: the named objects, the page's
// overlay area, the game activation and the overlay window that follows the
// main window's focus.

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "win/scoped_handle.h"
#include "app/shared/window_messages.h"
#include "tests/support/host_windows.h"
#include "tests/support/launcher_double_run.h"
#include "tests/support/pip_objects.h"
#include "tests/support/process_util.h"

using nlohmann::json;
using qelv_test::ClientPoint;
using qelv_test::LauncherDoubleOptions;
using qelv_test::LauncherDoubleRun;
using qelv_test::PipObjectName;
using qelv_test::ReadEventState;
using qelv_test::ReadSemaphoreCount;
using qelv_test::SendToWindow;
using qelv_test::WaitFor;

namespace {

constexpr unsigned kWaitMs = 20000;
constexpr int kParked = -30000;

// A host with "pip" (and the overlay window with "pip-fullscreen"), whose
// launcher double has made the hook's event first and answers as |script|
// says.
class HostOverlayTest : public ::testing::Test {
 protected:
  void Start(bool fullscreen, const json& script = json::object()) {
    drm_ = L"e2e" + std::to_wstring(GetCurrentProcessId());
    // The renderer records every script the host runs in a page.
    page_script_ = qelv_test::TempFilePath(L"pip_page_script");
    page_results_ = page_script_ + L".results.jsonl";
    ASSERT_TRUE(qelv_test::WriteWholeFile(page_script_, "{\"steps\": []}"));
    LauncherDoubleOptions options;
    options.script = script;
    options.double_args = {L"--start-page=main.html", L"--pip-hook=set"};
    options.host_args = {L"--pip", L"--drm=" + drm_,
                         L"--cef-test-page-script=" + page_script_};
    if (fullscreen)
      options.host_args.push_back(L"--pip-fullscreen");
    ASSERT_TRUE(run_.Start(options));
    const auto window = run_.WaitForMainWindowHandle(kWaitMs);
    ASSERT_TRUE(window);
    window_ = *window;
    // The start-up login check follows the first load end at once.
    ASSERT_TRUE(run_.WaitForRpc("get-login-url", kWaitMs));
    // The page's window, subclassed at the first load end.
    page_ = GetWindow(window_, GW_CHILD);
    ASSERT_NE(nullptr, page_);
    hook_.Reset(OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE,
                           Name(L"Local\\qelv_pip_hook_active").c_str()));
    ASSERT_TRUE(hook_.IsValid());
  }
  void TearDown() override {
    hook_.Reset();
    run_.Kill();
    DeleteFileW(page_script_.c_str());
    DeleteFileW(page_results_.c_str());
  }

  // What the renderer recorded.
  std::vector<json> PageEvents() const {
    return qelv_test::ParseJsonLines(qelv_test::ReadSharedFile(page_results_));
  }
  // The scripts run in pages whose address contains |url_part| and whose
  // text contains |code_part|.
  size_t Scripts(const std::string& url_part,
                 const std::string& code_part) const {
    size_t count = 0;
    for (const json& line : PageEvents()) {
      if (line.value("event", "") == "script" &&
          line.value("url", "").find(url_part) != std::string::npos &&
          line.value("code", "").find(code_part) != std::string::npos) {
        ++count;
      }
    }
    return count;
  }
  // The messages named |name| that the pages received; only the main page
  // hears of popups.
  size_t Heard(const std::string& name) const {
    size_t count = 0;
    for (const json& line : PageEvents()) {
      if (line.value("event", "") == "message_received" &&
          line.value("name", "") == name) {
        ++count;
      }
    }
    return count;
  }
  bool WaitForScripts(const std::string& url_part,
                      const std::string& code_part,
                      size_t count) const {
    return WaitFor([&] { return Scripts(url_part, code_part) >= count; },
                   kWaitMs);
  }

  std::wstring Name(const wchar_t* prefix) const {
    return PipObjectName(prefix, run_.double_pid());
  }
  std::optional<LONG> Semaphore(wchar_t which) const {
    return ReadSemaphoreCount(L"Local\\qelv_pip_handle_sem" +
                              std::wstring(1, which) +
                              std::to_wstring(run_.double_pid()));
  }
  std::optional<bool> MouseOver() const {
    return ReadEventState(L"Local\\qelv_pip_mouseover" + drm_);
  }
  std::optional<bool> FullScreenActive() const {
    return ReadEventState(Name(L"Local\\qelv_pip_fs_active"));
  }
  // A point in the page's overlay area, or just outside it.
  LPARAM PagePoint(bool inside) const {
    RECT client = {};
    GetClientRect(page_, &client);
    return inside ? ClientPoint(client.right - 16, client.bottom - 16)
                  : ClientPoint(client.right - 15, client.bottom - 16);
  }
  // The host's Views windows other than the main window.
  std::vector<HWND> OverlayWindows() const {
    std::vector<HWND> found;
    for (HWND window :
         qelv_test::TopLevelWindowsOf(run_.host_pid(), L"Chrome_WidgetWin_1")) {
      if (window != window_)
        found.push_back(window);
    }
    return found;
  }
  HWND WaitForOverlayWindow() const {
    HWND found = nullptr;
    WaitFor(
        [&] {
          const std::vector<HWND> windows = OverlayWindows();
          found = windows.empty() ? nullptr : windows[0];
          return found != nullptr;
        },
        kWaitMs);
    return found;
  }
  // The launcher service's "on-page-changed" messages for |url|.
  size_t PageChanges(const std::string& url) const {
    size_t count = 0;
    for (const json& call : run_.RpcCalls("on-page-changed"))
      count += call["payload"]["params"].value("url", "") == url;
    return count;
  }
  size_t ActivateGameCalls() const {
    return run_.RpcCalls("activate-game").size();
  }

  LauncherDoubleRun run_;
  std::wstring drm_;
  HWND window_ = nullptr;
  HWND page_ = nullptr;
  ScopedHandle hook_;
  std::wstring page_script_;
  std::wstring page_results_;
};

constexpr char kRunning[] = "animationPlayState = 'running'";
constexpr char kPausedLater[] = "}, 3000);";

}  // namespace

TEST_F(HostOverlayTest, HandleMouseOverAndActivation) {
  Start(/*fullscreen=*/false);
  // The main page got its two pixels, standing still.
  EXPECT_TRUE(WaitForScripts("main.html", "'brp blink'", 1));
  EXPECT_EQ(1u, Scripts("main.html", "d.style.animationPlayState = 'paused'"));

  // The handle's low 32 bits, one byte a semaphore, for the module to read.
  EXPECT_EQ(1, SendToWindow(window_, WM_APP_SET_PIP_HANDLE,
                            (WPARAM{0xABCD} << 32) | 0x12345678));
  // The pixels blink while a handle is handed over.
  EXPECT_TRUE(WaitForScripts("main.html", kRunning, 1));
  EXPECT_EQ(0x78, Semaphore(L'a'));
  EXPECT_EQ(0x56, Semaphore(L'b'));
  EXPECT_EQ(0x34, Semaphore(L'c'));
  EXPECT_EQ(0x12, Semaphore(L'd'));
  EXPECT_EQ(false, FullScreenActive());
  // A new handle replaces them.
  EXPECT_EQ(1, SendToWindow(window_, WM_APP_SET_PIP_HANDLE, 0x01020304));
  EXPECT_EQ(0x04, Semaphore(L'a'));
  EXPECT_EQ(0x03, Semaphore(L'b'));
  EXPECT_EQ(0x02, Semaphore(L'c'));
  EXPECT_EQ(0x01, Semaphore(L'd'));

  // The pointer over the page's overlay area, while the hook is active.
  EXPECT_EQ(false, MouseOver());
  SendToWindow(page_, WM_MOUSEMOVE, 0, PagePoint(true));
  EXPECT_EQ(true, MouseOver());
  SendToWindow(page_, WM_MOUSEMOVE, 0, PagePoint(false));
  EXPECT_EQ(false, MouseOver());
  // The hook off: moves change nothing.
  ResetEvent(hook_.Get());
  SendToWindow(page_, WM_MOUSEMOVE, 0, PagePoint(true));
  EXPECT_EQ(false, MouseOver());
  SendToWindow(page_, WM_LBUTTONUP, 0, PagePoint(true));
  EXPECT_EQ(0u, ActivateGameCalls());
  SetEvent(hook_.Get());
  SendToWindow(page_, WM_MOUSEMOVE, 0, PagePoint(true));
  EXPECT_EQ(true, MouseOver());

  // A click outside the area is the page's; inside it activates the game
  // once and spends the handle.
  SendToWindow(page_, WM_LBUTTONUP, 0, PagePoint(false));
  EXPECT_EQ(0u, ActivateGameCalls());
  EXPECT_EQ(0, SendToWindow(page_, WM_LBUTTONUP, 0, PagePoint(true)));
  ASSERT_TRUE(run_.WaitForRpc("activate-game", kWaitMs));
  EXPECT_TRUE(WaitForScripts("main.html", kPausedLater, 1));
  EXPECT_FALSE(Semaphore(L'a'));
  EXPECT_FALSE(FullScreenActive());
  SendToWindow(page_, WM_LBUTTONUP, 0, PagePoint(true));
  SendToWindow(window_, WM_LBUTTONUP, 0, ClientPoint(100, 100));
  // Nothing reports a call not made: a while for a wrong second one.
  Sleep(200);
  EXPECT_EQ(1u, ActivateGameCalls());
  const json payload = run_.RpcCalls("activate-game")[0]["payload"];
  EXPECT_EQ("event", payload["type"]);
  EXPECT_FALSE(payload.contains("params"));

  // The handle back, then cleared by the launcher: the objects go.
  EXPECT_EQ(1, SendToWindow(window_, WM_APP_SET_PIP_HANDLE, 0x55));
  EXPECT_EQ(0x55, Semaphore(L'a'));
  EXPECT_EQ(1, SendToWindow(window_, WM_APP_SET_PIP_HANDLE, 0));
  for (wchar_t which : {L'a', L'b', L'c', L'd'})
    EXPECT_FALSE(Semaphore(which)) << static_cast<char>(which);
  EXPECT_FALSE(FullScreenActive());

  // Focusing the page goes to the page's window (which has the focus
  // already here; the unit tests show the hand-over).
  EXPECT_EQ(1, SendToWindow(window_, WM_APP_FOCUS_PAGE));

  // Without "pip-fullscreen" focus changes make no overlay window.
  EXPECT_EQ(1, SendToWindow(window_, WM_APP_SET_PIP_HANDLE, 0x55));
  SendToWindow(window_, WM_KILLFOCUS, 0, 0);
  // Nothing reports a window not made: past the half second it would take.
  Sleep(700);
  EXPECT_TRUE(OverlayWindows().empty());
  EXPECT_TRUE(run_.HostRunning());
}

TEST_F(HostOverlayTest, OverlayWindowFollowsTheMainWindowsFocus) {
  Start(/*fullscreen=*/true);
  ASSERT_EQ(1, SendToWindow(window_, WM_APP_SET_PIP_HANDLE, 0x77));
  const int corner_x = GetSystemMetrics(SM_CXFULLSCREEN) - 480;
  const int corner_y = GetSystemMetrics(SM_CYFULLSCREEN) - 272;

  // Focus moving to the main window's own page makes no overlay window.
  SendToWindow(window_, WM_KILLFOCUS, reinterpret_cast<WPARAM>(page_), 0);
  EXPECT_TRUE(OverlayWindows().empty());

  // Focus leaving for another window makes it; the focus back within its
  // first half second keeps it from showing.
  SendToWindow(window_, WM_KILLFOCUS,
               reinterpret_cast<WPARAM>(GetDesktopWindow()), 0);
  HWND overlay = WaitForOverlayWindow();
  ASSERT_NE(nullptr, overlay);
  // A black page whose pixels blink at once.
  EXPECT_TRUE(WaitForScripts("about:blank", "background-color: #000", 1));
  EXPECT_EQ(0u, Scripts("about:blank", "'paused'"));
  EXPECT_EQ(true, FullScreenActive());
  SendToWindow(window_, WM_SETFOCUS, 0, 0);
  EXPECT_EQ(false, FullScreenActive());
  // Nothing reports a window not shown: past the half second it would take.
  Sleep(1000);
  EXPECT_FALSE(IsWindowVisible(overlay));

  // Focus leaving again: shown at once in the corner, on top of all, not
  // activated.
  SendToWindow(window_, WM_KILLFOCUS, 0, 0);
  EXPECT_TRUE(IsWindowVisible(overlay));
  RECT rect = qelv_test::WindowRectOf(overlay);
  EXPECT_EQ(corner_x, rect.left);
  EXPECT_EQ(corner_y, rect.top);
  EXPECT_EQ(480, rect.right - rect.left);
  EXPECT_EQ(272, rect.bottom - rect.top);
  EXPECT_TRUE(qelv_test::IsTopmost(overlay));
  EXPECT_NE(overlay, GetForegroundWindow());
  EXPECT_EQ(true, FullScreenActive());
  EXPECT_EQ(1u, OverlayWindows().size());

  // The main window gets the focus back: parked off-screen.
  SendToWindow(window_, WM_SETFOCUS, 0, 0);
  EXPECT_FALSE(IsWindowVisible(overlay));
  rect = qelv_test::WindowRectOf(overlay);
  EXPECT_EQ(kParked, rect.left);
  EXPECT_EQ(kParked, rect.top);
  EXPECT_FALSE(qelv_test::IsTopmost(overlay));
  EXPECT_EQ(false, FullScreenActive());

  // Its page is its caption; a click released on it brings the main window
  // to the front.
  SendToWindow(window_, WM_KILLFOCUS, 0, 0);
  ASSERT_TRUE(IsWindowVisible(overlay));
  HWND overlay_page = GetWindow(overlay, GW_CHILD);
  ASSERT_NE(nullptr, overlay_page);
  EXPECT_EQ(HTCAPTION, SendToWindow(overlay_page, WM_NCHITTEST, 0,
                                    MAKELPARAM(corner_x + 10, corner_y + 10)));
  EXPECT_FALSE(IsWindowVisible(window_));
  // 15 pixels in from its right edge lies outside the area.
  SendToWindow(overlay_page, WM_NCLBUTTONUP, HTCAPTION,
               MAKELPARAM(corner_x + 470, corner_y + 100));
  EXPECT_FALSE(IsWindowVisible(window_));
  EXPECT_EQ(0, SendToWindow(overlay_page, WM_NCLBUTTONUP, HTCAPTION,
                            MAKELPARAM(corner_x + 100, corner_y + 100)));
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_EQ(false, FullScreenActive());

  // A game activation hides it too.
  SendToWindow(window_, WM_KILLFOCUS, 0, 0);
  ASSERT_TRUE(IsWindowVisible(overlay));
  EXPECT_EQ(0, SendToWindow(page_, WM_LBUTTONUP, 0, PagePoint(true)));
  EXPECT_FALSE(IsWindowVisible(overlay));
  EXPECT_EQ(kParked, qelv_test::WindowRectOf(overlay).left);
  // And the launcher clearing the handle, after a new one.
  ASSERT_EQ(1, SendToWindow(window_, WM_APP_SET_PIP_HANDLE, 0x78));
  // Both pages' pixels blink again.
  EXPECT_TRUE(WaitForScripts("about:blank", kRunning, 1));
  SendToWindow(window_, WM_KILLFOCUS, 0, 0);
  ASSERT_TRUE(IsWindowVisible(overlay));
  EXPECT_EQ(1, SendToWindow(window_, WM_APP_SET_PIP_HANDLE, 0));
  EXPECT_FALSE(IsWindowVisible(overlay));
  // Without a handle the hook is not active: no overlay.
  SendToWindow(window_, WM_KILLFOCUS, 0, 0);
  EXPECT_FALSE(IsWindowVisible(overlay));
  EXPECT_TRUE(run_.HostRunning());
}

// The host knows its overlay window by the window it made for it: a new
// browser has no address yet when the host first hears of it.
TEST_F(HostOverlayTest, TheOverlayIsNoPopupAndComesBackAfterItsClose) {
  // No login at start-up; the login asked for later opens a popup.
  Start(/*fullscreen=*/true,
        {{"answers", {{"get-login-url", json::array({"", "about:blank"})}}}});
  ASSERT_EQ(1, SendToWindow(window_, WM_APP_SET_PIP_HANDLE, 0x77));
  SendToWindow(window_, WM_KILLFOCUS,
               reinterpret_cast<WPARAM>(GetDesktopWindow()), 0);
  const HWND overlay = WaitForOverlayWindow();
  ASSERT_NE(nullptr, overlay);
  ASSERT_TRUE(WaitForScripts("about:blank", "background-color: #000", 1));
  ASSERT_TRUE(
      WaitFor([&] { return IsWindowVisible(overlay) != FALSE; }, kWaitMs));
  // The main page never hears of it as of a popup.
  EXPECT_EQ(0u, Heard("popup_on_open"));

  // While it is shown, a login popup opens over the disabled main window,
  // and its close is the popup's.
  EXPECT_EQ(1, SendToWindow(window_, WM_APP_OPEN_LOGIN));
  std::vector<HWND> popups;
  ASSERT_TRUE(WaitFor(
      [&] {
        popups =
            qelv_test::TopLevelWindowsOf(run_.host_pid(), L"CefBrowserWindow");
        return !popups.empty();
      },
      kWaitMs));
  ASSERT_TRUE(WaitFor([&] { return Heard("popup_on_open") == 1; }, kWaitMs));
  EXPECT_FALSE(IsWindowEnabled(window_));
  // Closed once its page (after the overlay's) has loaded.
  ASSERT_TRUE(
      WaitFor([&] { return PageChanges("about:blank") == 2; }, kWaitMs));
  PostMessageW(popups[0], WM_CLOSE, 0, 0);
  // After the start-up one, the popup's own.
  const auto closed = run_.WaitForRpc("popup-closed", kWaitMs, 2);
  ASSERT_TRUE(closed);
  EXPECT_EQ("about:blank", (*closed)["payload"]["params"]["url"]);
  EXPECT_TRUE(
      WaitFor([&] { return IsWindowEnabled(window_) != FALSE; }, kWaitMs));
  EXPECT_TRUE(IsWindowVisible(overlay));

  // The overlay window closes: the next focus loss makes a new one, shown.
  PostMessageW(overlay, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return OverlayWindows().empty(); }, kWaitMs));
  EXPECT_EQ(false, FullScreenActive());
  SendToWindow(window_, WM_SETFOCUS, 0, 0);
  SendToWindow(window_, WM_KILLFOCUS,
               reinterpret_cast<WPARAM>(GetDesktopWindow()), 0);
  const HWND again = WaitForOverlayWindow();
  ASSERT_NE(nullptr, again);
  EXPECT_TRUE(WaitForScripts("about:blank", "background-color: #000", 2));
  EXPECT_TRUE(
      WaitFor([&] { return IsWindowVisible(again) != FALSE; }, kWaitMs));
  EXPECT_EQ(true, FullScreenActive());
  // Only the login popup was ever a popup.
  EXPECT_EQ(1u, Heard("popup_on_open"));
  EXPECT_EQ(1u, Heard("popup_on_close"));
  EXPECT_TRUE(run_.HostRunning());
}

TEST(HostOverlayFailureTest, ObjectsThatCannotBeMadeAreLoggedAndLeftOut) {
  // A semaphore holds the event's name before the host starts.
  const std::wstring drm = L"taken" + std::to_wstring(GetCurrentProcessId());
  ScopedHandle squatter(CreateSemaphoreW(
      nullptr, 0, 1, (L"Local\\qelv_pip_mouseover" + drm).c_str()));
  ASSERT_TRUE(squatter.IsValid());
  const std::wstring log = qelv_test::TempFilePath(L"pip_fail_log");
  LauncherDoubleRun run;
  LauncherDoubleOptions options;
  options.double_args = {L"--start-page=main.html", L"--pip-hook=set"};
  options.host_args = {L"--pip", L"--pip-fullscreen", L"--drm=" + drm,
                       L"--log-file=" + log};
  ASSERT_TRUE(run.Start(options));
  const auto window = run.WaitForMainWindowHandle(kWaitMs);
  ASSERT_TRUE(window);
  ASSERT_TRUE(run.WaitForRpc("get-login-url", kWaitMs));
  EXPECT_NE(std::string::npos, qelv_test::ReadSharedFile(log).find(
                                   ":ERROR:app/qelvcef/client_minimal("))
      << qelv_test::ReadSharedFile(log);
  EXPECT_NE(std::string::npos, qelv_test::ReadSharedFile(log).find(
                                   "] Could not create pip mouse over event"));

  // The overlay stays idle; the launcher's handle is still published, under
  // names that end in 0 (the parent's id was never read). A semaphore that
  // another process holds is used as it is; one whose name an event holds
  // cannot be made: both are logged, and the others are made all the same.
  ScopedHandle held(CreateSemaphoreW(nullptr, 9, 0x7FFFFFFF,
                                     L"Local\\qelv_pip_handle_semb0"));
  ScopedHandle event_squatter(
      CreateEventW(nullptr, TRUE, FALSE, L"Local\\qelv_pip_handle_semc0"));
  ASSERT_TRUE(held.IsValid());
  ASSERT_TRUE(event_squatter.IsValid());
  EXPECT_EQ(1, SendToWindow(*window, WM_APP_SET_PIP_HANDLE, 0x44332211));
  EXPECT_EQ(0x11, ReadSemaphoreCount(L"Local\\qelv_pip_handle_sema0"));
  EXPECT_EQ(9, ReadSemaphoreCount(L"Local\\qelv_pip_handle_semb0"));
  EXPECT_EQ(0x44, ReadSemaphoreCount(L"Local\\qelv_pip_handle_semd0"));
  const std::string text = qelv_test::ReadSharedFile(log);
  EXPECT_NE(std::string::npos,
            text.find(":WARNING:app/qelvcef/client_minimal("))
      << text;
  EXPECT_NE(std::string::npos,
            text.find("] Named object already exists, using it: "
                      "Local\\qelv_pip_handle_semb0"));
  EXPECT_NE(std::string::npos,
            text.find("] Could not create pip handle semaphore "
                      "Local\\qelv_pip_handle_semc0. Err: "));
  held.Reset();
  event_squatter.Reset();
  SendToWindow(*window, WM_KILLFOCUS, 0, 0);
  // Nothing reports a window not made: past the half second it would take.
  Sleep(700);
  EXPECT_EQ(1u,
            qelv_test::TopLevelWindowsOf(run.host_pid(), L"Chrome_WidgetWin_1")
                .size());
  EXPECT_EQ(1, SendToWindow(*window, WM_APP_SET_PIP_HANDLE, 0));
  EXPECT_TRUE(run.HostRunning());
  run.Kill();
  squatter.Reset();
  DeleteFileW(log.c_str());
}
