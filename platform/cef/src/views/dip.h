#pragma once

// Views measure in density-independent pixels (DIP), Win32 in pixels. As in
// Chromium on Windows, one DIP is the window's monitor's DPI over 96 pixels:
// a 480 x 272 view is 720 x 408 pixels at 144 DPI. A process that is not
// DPI aware sees 96 DPI everywhere, so its DIP are pixels.

#include <windows.h>

#include "include/internal/cef_types_geometry.h"

namespace cef_internal {

// The DPI of |window|'s monitor; of the primary monitor when |window| is
// null.
int DpiForWindow(HWND window);

// Positions are floored both ways and sizes ceiled both ways, as
// Chromium's screen conversions do, so that nothing of a view is cut off.
// Screen coordinates scale about the primary monitor's origin.
int DipToPixelPosition(int dip, int dpi);
int PixelToDipPosition(int pixels, int dpi);
int DipToPixelSize(int dip, int dpi);
int PixelToDipSize(int pixels, int dpi);

CefRect DipToPixelRect(const CefRect& dip, int dpi);
CefRect PixelToDipRect(const CefRect& pixels, int dpi);
CefSize DipToPixelSize(const CefSize& dip, int dpi);
POINT PixelToDipPoint(POINT pixels, int dpi);

// The window size in pixels, for |style| and |ex_style| at |dpi|, whose
// client area is |client| pixels.
SIZE WindowSizeForClient(SIZE client, DWORD style, DWORD ex_style, int dpi);

}  // namespace cef_internal
