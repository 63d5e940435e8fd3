#pragma once

// The source that every log line of the browser process's client side
// names: the main client handler, the JSON-RPC link, the popups, the
// window procedures, the overlay and the page scripts all log as the one
// unit the launcher's log readers know. Fixed text; not the file's path.
inline constexpr char kClientLogSource[] = "app/qelvcef/client_minimal";
