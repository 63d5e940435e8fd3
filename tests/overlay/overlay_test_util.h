#pragma once

// Shared by the overlay's and the main window procedure's tests in this
// executable: the loopback launcher service that the host's senders talk
// to, a real window to run the procedures on, and the host's globals put
// back after every test.

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/launcher_service.h"

namespace overlay_test {

// The launcher service of this test process; answers "true" unless a test
// says otherwise.
using qelv_test::LauncherService;
// The "method" of every message the service has received since the last
// clear, in order.
std::vector<std::string> ReceivedMethods();

// A top-level popup window of this thread with the given client size whose
// own procedure records the messages that reach it and answers kPassedOn.
class RecordingWindow {
 public:
  static constexpr LRESULT kPassedOn = 77;

  RecordingWindow(int width, int height);
  ~RecordingWindow();
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  // The messages that reached the recording procedure.
  const std::vector<UINT>& received() const;
  void clear();

  // The recording procedure, for the host's g_..._prev_proc globals.
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);

 private:
  HWND hwnd_ = nullptr;
};

// Resets the overlay's and the window procedures' globals, and the
// settings the tests change, after each test.
class HostGlobalsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace overlay_test
