#pragma once

// Helpers of the main client handler's life-span and load handling
// (client_life_span.cc), for the handler itself and its tests.

#include <windows.h>

#include <optional>
#include <string>

class LauncherClient;

// Icon resources of the executable: the application icon (16 to 256 px)
// and the small icon (16 to 32 px).
constexpr int kAppIconResource = 100;
constexpr int kSmallIconResource = 101;

// Sets one icon of |client|'s main window from the executable's resources;
// logs "Could not set icon ..." when it cannot be loaded.
void SetWindowIcon(LauncherClient* client,
                   int resource_id,
                   WPARAM icon_type,
                   int cx,
                   int cy);

// Tells the launcher service that no login popup is open (any more), with
// the popup's last address (empty when none was opened).
void SendPopupClosedEvent(const std::string& url);

// The login code in a popup's address: the 32 characters after the first
// "&code=", or, when there is none, after the first "?code=". Nothing when
// neither marker is there or fewer than 32 characters follow it.
std::optional<std::string> FindLoginCode(const std::string& url);

// The text of the main page's banner from the settings ("dev-mode",
// "start-url=<origin>", the "env" value, joined by " | "); empty when the
// settings ask for no banner.
std::string BannerText();
