/*
 * Wraps the Win32 calls a test uses to reach another process's windows: a timed SendMessage that
 * yields nothing on failure, an EnumWindows search by process id and exact class name, and readers
 * of a window's rectangle and topmost style.
 */
#include "tests/support/host_windows.h"

namespace qelv_test {

std::optional<LRESULT> SendToWindow(HWND window,
                                    UINT message,
                                    WPARAM wparam,
                                    LPARAM lparam,
                                    unsigned timeout_ms) {
  DWORD_PTR result = 0;
  // SMTO_ABORTIFHUNG gives up at once on a hung window instead of waiting out the whole timeout.
  if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG,
                           timeout_ms, &result)) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(result);
}

namespace {

struct Search {
  DWORD process_id;
  std::wstring class_name;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t class_name[256] = {};
  GetClassNameW(window, class_name, 256);
  if (process == search->process_id && search->class_name == class_name)
    search->found.push_back(window);
  // Returning TRUE keeps the enumeration going, so every matching window is collected.
  return TRUE;
}

}  // namespace

std::vector<HWND> TopLevelWindowsOf(DWORD process_id,
                                    const std::wstring& class_name) {
  Search search{process_id, class_name, {}};
  EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

RECT WindowRectOf(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  return rect;
}

bool IsTopmost(HWND window) {
  return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

LPARAM ClientPoint(int x, int y) {
  // Each coordinate keeps only its low 16 bits, e.g. x = -1 packs as 0xFFFF, which signed
  // extraction on the receiving side reads back as -1.
  return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

}  // namespace qelv_test
