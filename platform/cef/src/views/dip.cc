#include "src/views/dip.h"

#include <algorithm>
#include <climits>

namespace cef_internal {

namespace {

constexpr int kDefaultDpi = 96;

// Functions of newer Windows, looked up once: without them the process has
// one DPI, the screen's.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

template <class Fn>
Fn Lookup(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (!handle)
    handle = LoadLibraryW(module);
  return handle ? reinterpret_cast<Fn>(
                      reinterpret_cast<void*>(GetProcAddress(handle, name)))
                : nullptr;
}

GetDpiForMonitorFn GetDpiForMonitorFunction() {
  static const GetDpiForMonitorFn function =
      Lookup<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
  return function;
}

AdjustForDpiFn AdjustForDpiFunction() {
  static const AdjustForDpiFn function =
      Lookup<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  return function;
}

int ScreenDpi() {
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
  if (dc)
    ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : kDefaultDpi;
}

// Division that rounds toward minus infinity (positions) or plus infinity
// (sizes), for either sign, saturated to the range of int as Chromium's
// conversions saturate: a page's numbers can be anything.
long long FloorDivWide(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    --q;
  return q;
}

int Saturated(long long value) {
  return static_cast<int>(
      std::min<long long>(std::max<long long>(value, INT_MIN), INT_MAX));
}

int FloorDiv(long long a, long long b) {
  return Saturated(FloorDivWide(a, b));
}

int CeilDiv(long long a, long long b) {
  return Saturated(-FloorDivWide(-a, b));
}

}  // namespace

int DpiForWindow(HWND window) {
  // Chromium scales a window by its monitor's effective DPI (the effective
  // DPI is 96 for a process that is not DPI aware).
  HMONITOR monitor =
      window ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
             : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  if (GetDpiForMonitorFn get_dpi = GetDpiForMonitorFunction()) {
    const int kEffectiveDpi = 0;
    if (SUCCEEDED(get_dpi(monitor, kEffectiveDpi, &dpi_x, &dpi_y)) &&
        dpi_x > 0) {
      return static_cast<int>(dpi_x);
    }
  }
  return ScreenDpi();
}

int DipToPixelPosition(int dip, int dpi) {
  return FloorDiv(static_cast<long long>(dip) * dpi, kDefaultDpi);
}

int PixelToDipPosition(int pixels, int dpi) {
  return FloorDiv(static_cast<long long>(pixels) * kDefaultDpi, dpi);
}

int DipToPixelSize(int dip, int dpi) {
  return CeilDiv(static_cast<long long>(dip) * dpi, kDefaultDpi);
}

int PixelToDipSize(int pixels, int dpi) {
  return CeilDiv(static_cast<long long>(pixels) * kDefaultDpi, dpi);
}

CefRect DipToPixelRect(const CefRect& dip, int dpi) {
  return CefRect(DipToPixelPosition(dip.x, dpi), DipToPixelPosition(dip.y, dpi),
                 DipToPixelSize(dip.width, dpi),
                 DipToPixelSize(dip.height, dpi));
}

CefRect PixelToDipRect(const CefRect& pixels, int dpi) {
  return CefRect(
      PixelToDipPosition(pixels.x, dpi), PixelToDipPosition(pixels.y, dpi),
      PixelToDipSize(pixels.width, dpi), PixelToDipSize(pixels.height, dpi));
}

CefSize DipToPixelSize(const CefSize& dip, int dpi) {
  return CefSize(DipToPixelSize(dip.width, dpi),
                 DipToPixelSize(dip.height, dpi));
}

POINT PixelToDipPoint(POINT pixels, int dpi) {
  return POINT{PixelToDipPosition(pixels.x, dpi),
               PixelToDipPosition(pixels.y, dpi)};
}

SIZE WindowSizeForClient(SIZE client, DWORD style, DWORD ex_style, int dpi) {
  RECT rect = {0, 0, client.cx, client.cy};
  // The frame is the one Windows draws at the window's own DPI.
  AdjustForDpiFn adjust = AdjustForDpiFunction();
  if (!adjust || !adjust(&rect, style, FALSE, ex_style, dpi))
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace cef_internal
