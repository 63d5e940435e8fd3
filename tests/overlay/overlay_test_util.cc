/*
 * Shared fixtures for the overlay tests. A LauncherServiceEnvironment is registered with gtest for
 * the whole run. ReceivedMethods reads method names back from the requests that service recorded.
 * RecordingWindow makes off-screen popups whose procedure logs every message per window handle in
 * one shared map. HostGlobalsTest points the host's globals at test values and resets them
 * afterwards, so no test sees another's state.
 */
#include "tests/overlay/overlay_test_util.h"

#include <map>

#include <nlohmann/json.hpp>

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/client_minimal.h"
#include "app/qelvcef/main_window_proc.h"
#include "app/qelvcef/pip_overlay.h"

namespace overlay_test {

namespace {

// The pointer exists only so the registration runs during static initialization, before the tests
// start; gtest takes ownership of the environment.
const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(
        new qelv_test::LauncherServiceEnvironment);

constexpr wchar_t kRecordingClass[] = L"overlay_test_recording";

// A function-local static map is built on first use, whatever the order of static initialization.
// It is keyed by handle so each window keeps its own log.
std::map<HWND, std::vector<UINT>>& Received() {
  static std::map<HWND, std::vector<UINT>> received;
  return received;
}

}  // namespace

std::vector<std::string> ReceivedMethods() {
  std::vector<std::string> methods;
  for (const auto& request : LauncherService()->requests()) {
    const auto payload =
        nlohmann::json::parse(request.Payload(), nullptr, false);
    methods.push_back(payload.is_object() && payload.contains("method")
                          ? payload["method"].get<std::string>()
                          : std::string("?"));
  }
  return methods;
}

RecordingWindow::RecordingWindow(int width, int height) {
  // The class is registered once per process; later windows reuse it.
  static bool registered = [] {
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &RecordingWindow::Proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kRecordingClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  EXPECT_TRUE(registered);
  // A popup without borders: its client rectangle is the window's size.
  hwnd_ = CreateWindowExW(0, kRecordingClass, L"", WS_POPUP, 0, -30000, width,
                          height, nullptr, nullptr, GetModuleHandleW(nullptr),
                          nullptr);
  EXPECT_NE(nullptr, hwnd_);
  clear();
}

RecordingWindow::~RecordingWindow() {
  if (hwnd_) {
    // Destroyed through its own procedure, whatever subclassed it.
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(&RecordingWindow::Proc));
    DestroyWindow(hwnd_);
  }
  // Erased only after destruction, because WM_DESTROY passes through Proc, which would create the
  // entry again.
  Received().erase(hwnd_);
}

const std::vector<UINT>& RecordingWindow::received() const {
  // operator[] adds an empty log for a handle not seen yet, so this never fails.
  return Received()[hwnd_];
}

void RecordingWindow::clear() {
  Received()[hwnd_].clear();
}

// static
LRESULT CALLBACK RecordingWindow::Proc(HWND hwnd,
                                       UINT message,
                                       WPARAM wparam,
                                       LPARAM lparam) {
  // Logged before any handling, so passed-on messages appear too.
  Received()[hwnd].push_back(message);
  switch (message) {
    case WM_CLOSE:
      // Kept: the tests destroy the window themselves.
      return kPassedOn;
    case WM_MOVE:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_DESTROY:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      DefWindowProcW(hwnd, message, wparam, lparam);
      return kPassedOn;
    default:
      // Application messages are not given to the default procedure, so the kPassedOn result shows
      // they reached this procedure.
      if (message >= WM_USER)
        return kPassedOn;
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

void HostGlobalsTest::SetUp() {
  LauncherService()->SetHandler(nullptr);
  LauncherService()->ClearRequests();
  // An id no launcher of a parallel test has: the objects' names are ours.
  g_pip_parent_pid = 3000000000u + GetCurrentProcessId();
}

// Undoes what SetUp and the tests set, restoring zero, null, false or empty values.
void HostGlobalsTest::TearDown() {
  g_client = nullptr;
  g_main_browser = nullptr;
  g_pip_handle = 0;
  ClosePipHandleSemaphores();
  ClosePipFsActiveEvent();
  if (g_pip_hook_active_event) {
    CloseHandle(g_pip_hook_active_event);
    g_pip_hook_active_event = nullptr;
  }
  g_pip_parent_pid = 0;
  g_main_window_prev_proc = nullptr;
  g_main_child_prev_proc = nullptr;
  g_app_settings.pip = false;
  g_app_settings.pip_fullscreen = false;
  g_app_settings.irt = false;
  g_app_settings.drm.clear();
  SetInstanceSuffix(L"");
}

}  // namespace overlay_test
