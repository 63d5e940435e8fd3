#pragma once

// This executable's full path, for the host and for every tool and test that
// looks for files beside its own executable. Header-only, so that programs
// that do not link the host's code use the same one.

#include <windows.h>

#include <string>
#include <vector>

// This executable's full path; empty when the system cannot tell it.
inline std::wstring ExecutablePath() {
  // Long paths: grow the buffer until the whole path fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(),
                                            static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return std::wstring();
    if (length < buffer.size())
      return std::wstring(buffer.data(), length);
    if (buffer.size() >= 32768)
      return std::wstring();
    buffer.resize(buffer.size() * 2);
  }
}
