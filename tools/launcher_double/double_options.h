#pragma once

#include <optional>
#include <string>
#include <vector>

namespace launcher_double {

// The double's command line. See README.md for each option.
struct DoubleOptions {
  std::wstring script_path;
  std::wstring out_path;
  bool to_stdout = false;    // --stdout: readable lines there too
  bool stdout_json = false;  // --stdout=json: the JSON lines instead

  std::wstring host_path;  // empty: qelvcef.exe beside the double
  std::vector<std::wstring> host_extra_args;
  std::wstring host_stdout;
  std::wstring host_stderr;

  int rpc_port = 0;  // 0: chosen by the system
  int web_port = 0;
  int socket_port = 0;    // 0: a free port chosen by the system
  std::wstring web_root;  // empty: resources\main beside the host, if any
  std::string web_index = "index.html";
  std::wstring start_page;  // set: pass --start-url for the web port
  bool has_start_page = false;

  // The four launcher switches the host gets. Unset: the real value;
  // "none": left out; anything else: passed instead of the real value.
  std::optional<std::wstring> host_launcher_pid;
  std::optional<std::wstring> host_launcher_ipc;
  std::optional<std::wstring> host_socket_port;
  std::optional<std::wstring> host_web_port;

  // "set" or "reset": make the overlay hook's event, in that state, before
  // the host starts. Empty: none.
  std::wstring pip_hook;

  bool create_window = true;
  bool irt_window = false;
  long long timeout_ms = 0;  // 0: none
};

// Returns false with a message in |error| on an unknown option or a bad
// value.
bool ParseDoubleOptions(const std::vector<std::wstring>& args,
                        DoubleOptions* options,
                        std::string* error);

extern const char kUsage[];

}  // namespace launcher_double
