#pragma once

// Helpers of the popup side of the main client handler (client_popups.cc):
// the login popup's size, and the policy for the popups that pages ask CEF
// for, which become links opened by the system's default handler.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "include/cef_parser.h"
#include "include/internal/cef_types_geometry.h"

#include "anyrpc/anyrpc.h"

// The screen's resolution in dots per inch, read once per process.
struct ScreenDpi {
  int dpi_x = 0;
  int dpi_y = 0;
};
const ScreenDpi& GetScreenDpi();

// The login popup: 1000 x 700 pixels at 96 DPI, scaled with the DPI,
// centred on a screen of |screen_width| x |screen_height|.
CefRect LoginPopupRect(const ScreenDpi& dpi,
                       int screen_width,
                       int screen_height);

// The schemes whose links a page's popup request may open outside the host.
bool IsAllowedPopupScheme(const CefURLParts& parts);

// Helpers for reading the launcher service's answer to "should-open-popup".
bool IsNonEmptyJson(const nlohmann::json& value);
bool HasBoolField(const nlohmann::json& value, const char* key);
bool HasStringField(const nlohmann::json& value, const char* key);

// What to open for a page's popup request for |url| (parsed into |parts|)
// once the launcher service has answered "should-open-popup" with
// |result|. Nothing when the service refused the link.
std::optional<std::string> ResolveExternalUrl(const std::string& url,
                                              const CefURLParts& parts,
                                              const anyrpc::Value& result);
