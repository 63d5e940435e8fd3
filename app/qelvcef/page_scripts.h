#pragma once

// Every script the host runs in a page, as text: the banner of the main
// page, the environment for a trusted page (its JSON, which the renderer
// hands to the page), and the blinking pixels that the overlay hook module
// watches. Whatever a script carries from
// outside the host (the command line, the start URL, the launcher
// service's answers) is escaped or checked here, for where it goes.

#include <string>

#include "include/cef_browser.h"

// Runs |script| in |browser|'s main frame, with the frame's own address as
// the script's. Nothing without a browser, a main frame or a script.
void RunInMainFrame(CefRefPtr<CefBrowser> browser, const std::string& script);

// |text| as a double-quoted JavaScript string literal that reads back as
// |text| and holds no quote, backslash, line end or '<' of its own, so that
// it can stand anywhere in a script, an inline one included.
std::string JsStringLiteral(const std::string& text);

// The script that shows |text| in the main page's banner, as text.
std::string BannerScript(const std::string& text);

// The environment of a page that has none from the launcher service.
inline constexpr char kEmptyEnvironment[] = "{}";

// The environment the launcher service answered, as a page gets it: a text
// that is no JSON (empty, cut short, or anything else the service may
// answer) becomes "{}", so that a page never runs the service's text as
// code, nor meets a syntax error.
// The renderer hands it to the page that asked (EnvironmentAssignment).
std::string EnvironmentJson(const std::string& environment);

// The blink scripts: the main page's (run once, at the main window's first
// load end, with its pixels paused) and the overlay page's (at each of its
// load ends, blinking at once on a black page).
std::string MainPageBlinkScript();
std::string PipPageBlinkScript();

// The script that starts (at once) or stops (3 s later) the animation of a
// page's blinking pixels.
std::string BlinkAnimationScript(bool running);
