#pragma once

// Browsers played for end-to-end tests of a real executable. Given
// "--cef-test-browser-script=<file>", the browser process reads the file at
// its first browser: a JSON object whose "steps" say what a page or its
// user does when (a popup, a link with a referrer, a middle click, a title,
// full screen, a close), whose "certificate_errors" make hosts' fetches
// meet certificate errors, and whose "results" names a file where the
// stand-in writes, one JSON object a line, what its browsers and Views
// windows did. The format is described in the stand-in's README. Without
// the switch every function here does nothing. UI thread.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "include/internal/cef_types_geometry.h"

namespace cef_internal {

class BrowserHostImpl;

extern const char kBrowserScriptSwitch[];

// Reports |event| of |browser| with |details| and runs the steps that wait
// for it.
void ReportBrowserEvent(const std::string& event,
                        BrowserHostImpl* browser,
                        nlohmann::ordered_json details = {});

// Reports that a Views window got new draggable regions.
void ReportDraggableRegions(void* window_handle,
                            const std::vector<CefDraggableRegion>& regions);

}  // namespace cef_internal
