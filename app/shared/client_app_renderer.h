#pragma once

#include "include/cef_app.h"

// The renderer process's application object.
CefRefPtr<CefApp> CreateClientAppRenderer();
