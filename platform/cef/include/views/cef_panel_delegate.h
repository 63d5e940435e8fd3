#pragma once

// Callbacks of a panel: those of a view.

#include "include/views/cef_view_delegate.h"

class CefPanelDelegate : public CefViewDelegate {};
