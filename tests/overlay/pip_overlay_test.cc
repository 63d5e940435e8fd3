// The overlay's rules in the test process, on real windows and real named
// objects: the overlay area, the handle's semaphores, the client's objects
// with "pip", the mouse-over event and the click that activates the game.

#include <windows.h>
#include <windowsx.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/client_minimal.h"
#include "app/qelvcef/main_window_proc.h"
#include "app/qelvcef/pip_overlay.h"
#include "app/shared/client_util_win.h"
#include "win/scoped_handle.h"
#include "tests/overlay/overlay_test_util.h"
#include "tests/support/pip_objects.h"

using overlay_test::HostGlobalsTest;
using overlay_test::RecordingWindow;
using qelv_test::ReadEventState;
using qelv_test::ReadSemaphoreCount;

namespace {

std::wstring ObjectName(const wchar_t* prefix) {
  return prefix + FormatPipParentPid();
}

std::wstring SemaphoreName(wchar_t which) {
  return L"Local\\qelv_pip_handle_sem" + std::wstring(1, which) +
         FormatPipParentPid();
}

LPARAM Point(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

}  // namespace

TEST(PipAreaTest, PointsOfTheAreaOnRealWindows) {
  RecordingWindow page(1280, 720);
  RecordingWindow overlay(480, 272);
  struct Case {
    HWND window;
    int x, y;
    bool inside;
  } cases[] = {
      // 481 x 273 points, 16 in from the right and bottom edges.
      {page.hwnd(), 784, 432, true},
      {page.hwnd(), 1264, 704, true},
      {page.hwnd(), 1000, 600, true},
      {page.hwnd(), 783, 432, false},
      {page.hwnd(), 784, 431, false},
      {page.hwnd(), 1265, 704, false},
      {page.hwnd(), 1264, 705, false},
      {page.hwnd(), 0, 0, false},
      {page.hwnd(), 1279, 719, false},
      // The overlay window's page: the same area runs past its top left
      // corner and stops 15 pixels short of its right and bottom edges.
      {overlay.hwnd(), -16, -16, true},
      {overlay.hwnd(), 0, 0, true},
      {overlay.hwnd(), 464, 256, true},
      {overlay.hwnd(), 465, 100, false},
      {overlay.hwnd(), 100, 257, false},
      {overlay.hwnd(), -17, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.inside, IsInPipArea(c.window, c.x, c.y))
        << (c.window == page.hwnd() ? "page " : "overlay ") << c.x << ","
        << c.y;
  }
  EXPECT_FALSE(IsInPipArea(nullptr, 0, 0));
}

class PipHandleTest : public HostGlobalsTest {};

TEST_F(PipHandleTest, HandleIsPublishedByteByByteAndReplaced) {
  // Bits above 31 are not published.
  g_pip_handle = 0xFFFFFFFF12345678ull;
  SetPipActive(true);
  EXPECT_EQ(0x78, ReadSemaphoreCount(SemaphoreName(L'a')));
  EXPECT_EQ(0x56, ReadSemaphoreCount(SemaphoreName(L'b')));
  EXPECT_EQ(0x34, ReadSemaphoreCount(SemaphoreName(L'c')));
  EXPECT_EQ(0x12, ReadSemaphoreCount(SemaphoreName(L'd')));
  EXPECT_EQ(false, ReadEventState(ObjectName(L"Local\\qelv_pip_fs_active")));

  // A new handle: the semaphores are made afresh with its bytes.
  g_pip_handle = 0x0A0B0C0D;
  SetPipActive(true);
  EXPECT_EQ(0x0D, ReadSemaphoreCount(SemaphoreName(L'a')));
  EXPECT_EQ(0x0C, ReadSemaphoreCount(SemaphoreName(L'b')));
  EXPECT_EQ(0x0B, ReadSemaphoreCount(SemaphoreName(L'c')));
  EXPECT_EQ(0x0A, ReadSemaphoreCount(SemaphoreName(L'd')));

  g_pip_handle = 0;
  SetPipActive(false);
  for (wchar_t which : {L'a', L'b', L'c', L'd'})
    EXPECT_FALSE(ReadSemaphoreCount(SemaphoreName(which))) << which;
  EXPECT_FALSE(ReadEventState(ObjectName(L"Local\\qelv_pip_fs_active")));
}

TEST_F(PipHandleTest, ObjectsThatExistOrCannotBeMadeDoNotStopTheOthers) {
  // Another holder keeps "sema" open with a count of its own: the host uses
  // that semaphore as it is.
  ScopedHandle held(
      CreateSemaphoreW(nullptr, 5, 0x7FFFFFFF, SemaphoreName(L'a').c_str()));
  ASSERT_TRUE(held.IsValid());
  // An event holds the name of "semc": no semaphore can be made there.
  ScopedHandle squatter(
      CreateEventW(nullptr, TRUE, FALSE, SemaphoreName(L'c').c_str()));
  ASSERT_TRUE(squatter.IsValid());

  g_pip_handle = 0x44332211;
  SetPipActive(true);
  EXPECT_TRUE(g_pip_handle_sema.IsValid());
  EXPECT_EQ(5, ReadSemaphoreCount(SemaphoreName(L'a')));
  EXPECT_EQ(0x22, ReadSemaphoreCount(SemaphoreName(L'b')));
  EXPECT_FALSE(g_pip_handle_semc.IsValid());
  EXPECT_EQ(0x44, ReadSemaphoreCount(SemaphoreName(L'd')));
  EXPECT_TRUE(g_pip_fs_active_event.IsValid());
}

// The client's objects with "pip", made at its construction.
class PipClientTest : public HostGlobalsTest {
 protected:
  void SetUp() override {
    HostGlobalsTest::SetUp();
    g_app_settings.pip = true;
    drm_ = L"t" + std::to_wstring(GetCurrentProcessId());
    g_app_settings.drm = drm_;
  }
  void TearDown() override {
    // The client keeps its events for the life of the process; here they
    // must not outlive the test.
    if (client_) {
      if (client_->pip_mouse_over_event())
        CloseHandle(client_->pip_mouse_over_event());
      if (client_->pip_requested_event())
        CloseHandle(client_->pip_requested_event());
    }
    client_ = nullptr;
    HostGlobalsTest::TearDown();
  }

  std::wstring MouseOverName() const {
    return L"Local\\qelv_pip_mouseover" + drm_;
  }
  std::wstring HookName() const {
    return L"Local\\qelv_pip_hook_active" +
           std::to_wstring(GetParentProcessId(GetCurrentProcessId()));
  }

  // The hook module's event, made before the client as the module must.
  void CreateHookEvent(bool signalled) {
    hook_.Reset(CreateEventW(nullptr, TRUE, signalled, HookName().c_str()));
    ASSERT_TRUE(hook_.IsValid());
  }

  std::wstring drm_;
  ScopedHandle hook_;
  CefRefPtr<LauncherClient> client_;
};

TEST_F(PipClientTest, MakesItsEventsAndOpensTheHooks) {
  // A mouse-over event left signalled by an earlier host is reset.
  ScopedHandle stale(
      CreateEventW(nullptr, TRUE, TRUE, MouseOverName().c_str()));
  CreateHookEvent(/*signalled=*/true);
  client_ = new LauncherClient();

  ASSERT_NE(nullptr, client_->pip_mouse_over_event());
  EXPECT_EQ(false, ReadEventState(MouseOverName()));
  EXPECT_NE(nullptr, client_->pip_requested_event());
  EXPECT_EQ(GetParentProcessId(GetCurrentProcessId()), g_pip_parent_pid);
  ASSERT_NE(nullptr, g_pip_hook_active_event);

  // Active once the main window's client is known and a handle is there.
  EXPECT_FALSE(IsPipHookActive());
  g_client = client_.get();
  EXPECT_FALSE(IsPipHookActive());
  g_pip_handle = 1;
  EXPECT_TRUE(IsPipHookActive());
  ResetEvent(hook_.Get());
  EXPECT_FALSE(IsPipHookActive());
}

TEST_F(PipClientTest, WithoutTheMouseOverEventTheOverlayStaysIdle) {
  // A semaphore holds the event's name: the event cannot be made.
  ScopedHandle squatter(
      CreateSemaphoreW(nullptr, 0, 1, MouseOverName().c_str()));
  ASSERT_TRUE(squatter.IsValid());
  CreateHookEvent(/*signalled=*/true);
  client_ = new LauncherClient();

  EXPECT_EQ(nullptr, client_->pip_mouse_over_event());
  EXPECT_EQ(nullptr, client_->pip_requested_event());
  EXPECT_EQ(nullptr, g_pip_hook_active_event);
  g_client = client_.get();
  g_pip_handle = 1;
  EXPECT_FALSE(IsPipHookActive());
}

TEST_F(PipClientTest, WithoutPipNoObjectIsMade) {
  g_app_settings.pip = false;
  CreateHookEvent(/*signalled=*/true);
  client_ = new LauncherClient();
  EXPECT_EQ(nullptr, client_->pip_mouse_over_event());
  EXPECT_EQ(nullptr, client_->pip_requested_event());
  EXPECT_EQ(nullptr, g_pip_hook_active_event);
  EXPECT_FALSE(ReadEventState(MouseOverName()));
}

// The main page's window: pointer moves and clicks while the hook is active.
class PipPageWindowTest : public PipClientTest {
 protected:
  void SetUp() override {
    PipClientTest::SetUp();
    CreateHookEvent(/*signalled=*/true);
    client_ = new LauncherClient();
    g_client = client_.get();
    g_main_child_prev_proc = &RecordingWindow::Proc;
    g_pip_handle = 0x1234;
    SetPipActive(true);
  }

  LRESULT Send(UINT message, int x, int y) {
    return MainChildWindowProc(page_.hwnd(), message, 0, Point(x, y));
  }
  std::optional<bool> MouseOver() const {
    return ReadEventState(MouseOverName());
  }

  // A small page: its area reaches past the top left corner, where the
  // coordinates are negative.
  RecordingWindow page_{400, 200};
};

TEST_F(PipPageWindowTest, PointerMovesSetAndResetTheMouseOverEvent) {
  // The area of a 400 x 200 page: x -96 to 384, y -88 to 184.
  EXPECT_EQ(RecordingWindow::kPassedOn, Send(WM_MOUSEMOVE, 384, 184));
  EXPECT_EQ(true, MouseOver());
  EXPECT_EQ(1u, page_.received().size());
  Send(WM_MOUSEMOVE, 385, 184);
  EXPECT_EQ(false, MouseOver());
  Send(WM_MOUSEMOVE, -96, -88);
  EXPECT_EQ(true, MouseOver());
  Send(WM_MOUSEMOVE, 390, 199);
  EXPECT_EQ(false, MouseOver());

  // While the hook is off, moves leave the event as it is.
  Send(WM_MOUSEMOVE, 10, 10);
  ASSERT_EQ(true, MouseOver());
  ResetEvent(hook_.Get());
  Send(WM_MOUSEMOVE, 399, 199);
  EXPECT_EQ(true, MouseOver());
  SetEvent(hook_.Get());
  g_pip_handle = 0;
  Send(WM_MOUSEMOVE, 399, 199);
  EXPECT_EQ(true, MouseOver());
}

TEST_F(PipPageWindowTest, AClickInTheAreaActivatesTheGameOnce) {
  // Outside the area: the page has it.
  EXPECT_EQ(RecordingWindow::kPassedOn, Send(WM_LBUTTONUP, 395, 195));
  EXPECT_TRUE(overlay_test::ReceivedMethods().empty());

  EXPECT_EQ(0, Send(WM_LBUTTONUP, 200, 100));
  EXPECT_EQ(1u, page_.received().size());
  EXPECT_EQ(std::vector<std::string>{"activate-game"},
            overlay_test::ReceivedMethods());
  EXPECT_EQ(0u, g_pip_handle);
  EXPECT_FALSE(ReadSemaphoreCount(SemaphoreName(L'a')));
  EXPECT_FALSE(g_pip_fs_active_event.IsValid());

  // The handle is spent: a second click goes to the page.
  EXPECT_EQ(RecordingWindow::kPassedOn, Send(WM_LBUTTONUP, 200, 100));
  EXPECT_EQ(1u, overlay_test::ReceivedMethods().size());
}

TEST_F(PipPageWindowTest, AClickIsSpentEvenWhenTheServiceIsDown) {
  overlay_test::LauncherService()->SetHandler(
      [](const qelv_test::HttpRequest&) {
        qelv_test::HttpReply reply;
        reply.action = qelv_test::HttpReply::Action::kClose;
        return reply;
      });
  EXPECT_EQ(0, Send(WM_LBUTTONUP, 200, 100));
  EXPECT_EQ(0u, g_pip_handle);
  EXPECT_EQ(RecordingWindow::kPassedOn, Send(WM_LBUTTONUP, 200, 100));
}

TEST_F(PipPageWindowTest, FocusCommandFocusesThePageAndGoesOn) {
  EXPECT_EQ(RecordingWindow::kPassedOn,
            MainChildWindowProc(page_.hwnd(), 0x8006, 0, 0));
  EXPECT_EQ(page_.hwnd(), GetFocus());
  ASSERT_FALSE(page_.received().empty());
  EXPECT_EQ(0x8006u, page_.received().back());
}
