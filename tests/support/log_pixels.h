#pragma once

// The Wine prefix's screen DPI for the processes started from now on: the
// value "LogPixels" of HKCU\Control Panel\Desktop, which a process reads
// when it starts (Xvfb's own DPI is ignored). Every process started while
// it is changed reads it, so a test that changes it runs alone (CTest's
// RUN_SERIAL).

#include <windows.h>

namespace qelv_test {

// Sets the value, and puts the earlier one back (or removes it) when it
// goes.
class ScopedLogPixels {
 public:
  explicit ScopedLogPixels(DWORD dpi);
  ~ScopedLogPixels();
  ScopedLogPixels(const ScopedLogPixels&) = delete;
  ScopedLogPixels& operator=(const ScopedLogPixels&) = delete;

  bool ok() const { return ok_; }

 private:
  DWORD saved_ = 0;
  bool had_value_ = false;
  bool ok_ = false;
};

}  // namespace qelv_test
