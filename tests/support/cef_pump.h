#pragma once

// The one way tests run CEF's message loop on the UI thread of their own
// process until something has happened: a turn of CefDoMessageLoopWork,
// then the condition, then a wait for the next message or task (at most
// kPumpPollMs, so that results of background threads are seen soon).

#include <functional>

namespace qelv_test {

constexpr int kPumpPollMs = 5;
constexpr int kPumpTimeoutMs = 5000;

// Runs CEF's loop until |done| answers true or |timeout_ms| has passed;
// returns |done|'s last answer.
bool RunUntil(const std::function<bool()>& done,
              int timeout_ms = kPumpTimeoutMs);
// Runs CEF's loop for about |ms| milliseconds (to show that nothing more
// happens).
void RunFor(int ms);

// A CefQuitMessageLoop that comes while the pump runs ends nothing: as in
// CEF, a quit while no CefRunMessageLoop runs is dropped. A test process
// that asks what the code under test would have ended can have the pump
// take each quit as it comes (cef_testing::TakeMessageLoopQuit) and count
// it. Turning taking on forgets a quit from before and starts the count
// at 0.
void TakeLoopQuits(bool take);
// The quits taken since taking was last turned on.
int TakenLoopQuits();

}  // namespace qelv_test
