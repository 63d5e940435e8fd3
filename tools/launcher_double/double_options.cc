/*
 * Parses the double's command line into DoubleOptions and holds the usage text. Each argument is
 * split at its first "=" into a name and an optional value. Bare switches are matched first, then
 * any other name without a value is rejected, then valued options are stored or checked.
 * Everything after a lone "--" goes to the host untouched. Parsing stops at the first bad option,
 * and the fields set by earlier options stay set.
 */
#include "tools/launcher_double/double_options.h"

#include "tools/common/utf8_text.h"

namespace launcher_double {

const char kUsage[] =
    "usage: launcher_double.exe [options] [-- host arguments...]\n"
    "  --script=FILE         answers and exit conditions (JSON)\n"
    "  --out=FILE            write the JSON lines here\n"
    "  --stdout              one readable line per record to the standard\n"
    "                        output too (the default without --out)\n"
    "  --stdout=json         the JSON lines to the standard output instead\n"
    "  --host=PATH           host executable (default: qelvcef.exe beside)\n"
    "  --host-stdout=FILE|-  host's standard output to a file / ours\n"
    "  --host-stderr=FILE|-  host's standard error to a file / ours\n"
    "  --rpc-port=N          JSON-RPC port (default: chosen by the system)\n"
    "  --web-port=N          web port (default: chosen by the system)\n"
    "  --socket-port=N       socket port handed to the host\n"
    "  --web-root=DIR        folder served on the web port\n"
    "  --web-index=NAME      default page of a folder (index.html)\n"
    "  --start-page=PAGE     pass --start-url=http://127.0.0.1:<web>/PAGE\n"
    "  --host-launcher-pid=V|none, --host-launcher-ipc=V|none,\n"
    "  --host-socket-port=V|none, --host-web-port=V|none\n"
    "                        pass V instead of the real value, or leave out\n"
    "  --irt-window          window class qelvwndclass_irt\n"
    "  --no-window           no launcher window\n"
    "  --timeout-ms=N        end after N ms\n"
    "  --pip-hook=set|reset  make the overlay hook's event first\n";

namespace {

// Decimal only, and the whole text must be used: "12x" stops with used 2 of 3 and fails. Text
// without digits and values beyond long long make std::stoll throw, and both are caught as false.
// Values below |min| fail too.
bool ParseNumber(const std::wstring& text, long long min, long long* value) {
  try {
    size_t used = 0;
    *value = std::stoll(text, &used, 10);
    return used == text.size() && *value >= min;
  } catch (const std::exception&) {
    return false;
  }
}

// Accepts 0 to 65535, so "70000" or "-1" fails; 0 passes and keeps its meaning of a port chosen by
// the system.
bool ParsePort(const std::wstring& text, int* port) {
  long long value = 0;
  if (!ParseNumber(text, 0, &value) || value > 65535)
    return false;
  *port = static_cast<int>(value);
  return true;
}

}  // namespace

bool ParseDoubleOptions(const std::vector<std::wstring>& args,
                        DoubleOptions* options,
                        std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    // The rest of the list, including anything that looks like an option, becomes the host's extra
    // arguments and is not parsed here.
    if (arg == L"--") {
      options->host_extra_args.assign(args.begin() + i + 1, args.end());
      return true;
    }
    // Only the first "=" splits, so "--script=a=b.json" gives the value "a=b.json". Without "=",
    // substr with npos keeps the whole argument as the name.
    const size_t equals = arg.find(L'=');
    const std::wstring name = arg.substr(0, equals);
    const bool has_value = equals != std::wstring::npos;
    const std::wstring value = has_value ? arg.substr(equals + 1) : L"";
    bool ok = true;
    // "--stdout" alone selects readable lines and "--stdout=json" selects JSON lines. Any other
    // value falls through to the final else and is rejected.
    if (name == L"--stdout" && (!has_value || value == L"json")) {
      options->to_stdout = true;
      options->stdout_json = has_value;
    } else if (name == L"--irt-window" && !has_value) {
      options->irt_window = true;
    } else if (name == L"--no-window" && !has_value) {
      options->create_window = false;
    } else if (!has_value) {
      ok = false;
    } else if (name == L"--script") {
      options->script_path = value;
    } else if (name == L"--out") {
      options->out_path = value;
    } else if (name == L"--host") {
      options->host_path = value;
    } else if (name == L"--host-stdout") {
      options->host_stdout = value;
    } else if (name == L"--host-stderr") {
      options->host_stderr = value;
    } else if (name == L"--rpc-port") {
      ok = ParsePort(value, &options->rpc_port);
    } else if (name == L"--web-port") {
      ok = ParsePort(value, &options->web_port);
    } else if (name == L"--socket-port") {
      ok = ParsePort(value, &options->socket_port);
    } else if (name == L"--web-root") {
      options->web_root = value;
    } else if (name == L"--web-index") {
      // This value is converted to UTF-8, while the other paths stay wide.
      options->web_index = tools_common::Utf8(value);
    } else if (name == L"--start-page") {
      options->start_page = value;
      // A separate flag is kept because "--start-page=" sets an empty page that must still count
      // as given.
      options->has_start_page = true;
    } else if (name == L"--host-launcher-pid") {
      // The text is stored exactly as given, "none" included, and even an empty value makes the
      // optional set.
      options->host_launcher_pid = value;
    } else if (name == L"--host-launcher-ipc") {
      options->host_launcher_ipc = value;
    } else if (name == L"--host-socket-port") {
      options->host_socket_port = value;
    } else if (name == L"--host-web-port") {
      options->host_web_port = value;
    } else if (name == L"--pip-hook") {
      // The value is stored before it is checked, but a bad one still ends parsing with an error.
      options->pip_hook = value;
      ok = value == L"set" || value == L"reset";
    } else if (name == L"--timeout-ms") {
      // Only a lower bound of 0 applies; 0 means no timeout.
      ok = ParseNumber(value, 0, &options->timeout_ms);
    } else {
      ok = false;
    }
    // The message quotes the whole argument, converted to UTF-8.
    if (!ok) {
      *error = "bad option: " + tools_common::Utf8(arg);
      return false;
    }
  }
  return true;
}

}  // namespace launcher_double
