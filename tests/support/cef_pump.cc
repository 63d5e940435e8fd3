/*
 * Pumps CEF's message loop on the calling thread in short turns until a condition holds or a
 * deadline passes, and when switched on takes and counts loop quits after each turn; RunFor pumps
 * with a condition that never holds, and TakeLoopQuits resets the count before a run.
 */
#include "tests/support/cef_pump.h"

#include <windows.h>

#include <algorithm>

#include "cef_testing/startup_controls.h"
#include "include/cef_app.h"

namespace qelv_test {

namespace {

// The UI thread's only: the pump runs there.
bool g_take_quits = false;
int g_taken_quits = 0;

}  // namespace

bool RunUntil(const std::function<bool()>& done, int timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    CefDoMessageLoopWork();
    if (g_take_quits && cef_testing::TakeMessageLoopQuit())
      ++g_taken_quits;
    if (done())
      return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline)
      return false;
    // Sleeps no longer than what is left of the deadline, e.g. 3 ms before it rather than the full
    // kPumpPollMs.
    MsgWaitForMultipleObjectsEx(
        0, nullptr,
        static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, kPumpPollMs)),
        QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

void RunFor(int ms) {
  RunUntil([] { return false; }, ms);
}

void TakeLoopQuits(bool take) {
  g_take_quits = take;
  if (take) {
    cef_testing::TakeMessageLoopQuit();
    g_taken_quits = 0;
  }
}

int TakenLoopQuits() {
  return g_taken_quits;
}

}  // namespace qelv_test
