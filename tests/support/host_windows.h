#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace qelv_test {

// The host's windows as another process (the launcher, the overlay module)
// sees and drives them.

// Sends |message| to |window| and returns its answer; nothing when the
// window did not answer within |timeout_ms| (or is gone).
std::optional<LRESULT> SendToWindow(HWND window,
                                    UINT message,
                                    WPARAM wparam = 0,
                                    LPARAM lparam = 0,
                                    unsigned timeout_ms = 15000);

// The visible and hidden top-level windows of |process_id| whose class is
// |class_name|.
std::vector<HWND> TopLevelWindowsOf(DWORD process_id,
                                    const std::wstring& class_name);

// The window's rectangle on the screen.
RECT WindowRectOf(HWND window);
bool IsTopmost(HWND window);

// A client point of |window| packed as a mouse message's lParam.
LPARAM ClientPoint(int x, int y);

}  // namespace qelv_test
