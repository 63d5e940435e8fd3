#pragma once

// Events of the browser process.

#include <vector>

#include "include/cef_base.h"
#include "include/cef_command_line.h"

class CefBrowserProcessHandler : public virtual CefBaseRefCounted {
 public:
  // Schemes whose cookies are kept besides (or, with include_defaults
  // false, instead of) "http", "https", "ws" and "wss". Called on the UI
  // thread during CefInitialize.
  virtual void GetCookieableSchemes(std::vector<CefString>& schemes,
                                    bool& include_defaults) {}

  // CEF is up; called once, on the UI thread, from the message loop after
  // CefInitialize returned. Browsers may be created from here on.
  virtual void OnContextInitialized() {}

  // A subprocess is about to start; its command line may be changed.
  // Called on the UI thread when the launch is asked for; the process
  // itself starts afterwards, on the process launcher thread.
  virtual void OnBeforeChildProcessLaunch(
      CefRefPtr<CefCommandLine> command_line) {}

  // With external_message_pump: CefDoMessageLoopWork should be called on
  // the UI thread within delay_ms (0 or less: at once). Any thread.
  virtual void OnScheduleMessagePumpWork(int64 delay_ms) {}
};
