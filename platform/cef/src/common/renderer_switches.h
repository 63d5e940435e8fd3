#pragma once

// Switches of the stand-in's renderer process, shared by the browser process
// that sets them and the renderer that reads them.

namespace cef_internal {

// The token the renderer presents on the pipe (set by the browser process).
constexpr char kRendererTokenSwitch[] = "cef-renderer-token";

// Tests: a JSON file of page steps that the renderer plays, given to the
// browser process and handed on to the renderer (see cef_testing's
// page_script.h).
constexpr char kTestPageScriptSwitch[] = "cef-test-page-script";

}  // namespace cef_internal
