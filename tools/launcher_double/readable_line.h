#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace launcher_double {

// One short line for a person watching the double (scripts/run) in place of
// the JSON record |record| (as the event log writes it, with "event" and
// "t_ms"): the time since the start, who speaks to whom, what about, the
// parameters that matter and the answer, e.g.
//   "   0.412s  host -> service   set-window-handle  window_handle=0x1234  ..."
//   "   0.530s  host -> web       GET /main.html  -> 200 (2304 bytes)"
// The JSON record stays the full account; a record of a kind this does not
// know gets its members listed. No newline at the end.
std::string ReadableLine(const nlohmann::ordered_json& record);

// |text| as it may go to a terminal: control characters (C0, DEL, C1),
// line and paragraph separators and bidirectional overrides become
// "\u{XXXX}", bytes that are no UTF-8 become "\xNN", everything else stays.
// Texts from the host and its pages can hold escape sequences that would
// drive the terminal of whoever watches. Past |max_chars| characters the rest
// becomes "...".
std::string TerminalSafe(const std::string& text, size_t max_chars);

}  // namespace launcher_double
