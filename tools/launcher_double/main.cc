// The launcher double: plays the launcher for the host in tests and demos.
// It owns the launcher's window, serves the launcher's JSON-RPC endpoint and
// the pages' web port, starts the host with the launcher's switches, records
// all it sees as JSON lines, and ends when the host ends or when its script
// says so. See README.md.

#include <windows.h>
#include <winsock2.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "win/scoped_handle.h"
#include "app/shared/window_messages.h"
#include "tools/common/process_files.h"
#include "tools/common/utf8_text.h"
#include "tools/launcher_double/answer_script.h"
#include "tools/launcher_double/double_options.h"
#include "tools/launcher_double/event_log.h"
#include "tools/launcher_double/exit_control.h"
#include "tools/launcher_double/host_process.h"
#include "tools/launcher_double/launcher_window.h"
#include "tools/launcher_double/pip_hook.h"
#include "tools/launcher_double/rpc_server.h"
#include "tools/launcher_double/stamp_checker.h"
#include "tools/launcher_double/web_server.h"
#include "tools/launcher_double/window_commands.h"

namespace launcher_double {
namespace {

using nlohmann::ordered_json;

// Returned when the command line does not parse, so a test can tell it apart from a setup failure
// (kSetupExitCode) or from the host's own end, which ends the double with 0.
constexpr int kUsageExitCode = 64;
constexpr int kSetupExitCode = 65;

using tools_common::FolderOf;

// INVALID_FILE_ATTRIBUTES has every bit set, including the directory bit, so a missing path must
// be ruled out first.
bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadTextFile(const std::wstring& path, std::string* text) {
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
  if (!file.IsValid())
    return false;
  text->clear();
  char chunk[4096];
  DWORD read = 0;
  // Reads 4 KB at a time until ReadFile returns no bytes or fails, and keeps whatever was gathered
  // up to that point.
  while (ReadFile(file.Get(), chunk, sizeof(chunk), &read, nullptr) && read > 0)
    text->append(chunk, read);
  return true;
}

void Fail(const std::string& message) {
  std::fprintf(stderr, "launcher_double: %s\n", message.c_str());
}

// Adds "--<name>=<value>" unless the override says otherwise.
void AddLauncherSwitch(std::vector<std::wstring>* args,
                       const wchar_t* name,
                       const std::wstring& real_value,
                       const std::optional<std::wstring>& override_value) {
  // The override "none" drops the switch entirely. Any other override replaces the real value, so
  // an override of "0" for launcher-ipc gives "--launcher-ipc=0".
  if (override_value && *override_value == L"none")
    return;
  args->push_back(std::wstring(L"--") + name + L"=" +
                  (override_value ? *override_value : real_value));
}

// Ends the process right here: the other threads may be blocked in
// sockets, and the launcher's end is what the host watches for.
[[noreturn]] void EndDouble(EventLog* log,
                            const std::string& reason,
                            int exit_code,
                            bool host_running) {
  // The exit record is written before ExitProcess, so it is the last line of the log.
  log->Write({{"event", "exit"},
              {"reason", reason},
              {"exit_code", exit_code},
              {"host_running", host_running}});
  ExitProcess(static_cast<UINT>(exit_code));
}

int Run(const std::vector<std::wstring>& args) {
  DoubleOptions options;
  std::string error;
  if (!ParseDoubleOptions(args, &options, &error)) {
    Fail(error);
    std::fputs(kUsage, stderr);
    return kUsageExitCode;
  }

  // The servers, hooks and logs are function statics. Threads started later keep using them, and
  // the capture-free method observer below can reach them.
  static EventLog log;
  if (!options.out_path.empty() && !log.OpenFile(options.out_path)) {
    Fail("cannot create " + tools_common::Utf8(options.out_path));
    return kSetupExitCode;
  }
  // With no output file, events always go to stdout. With a file, they go to stdout only when the
  // option asks for it.
  if (options.to_stdout || options.out_path.empty()) {
    log.SetStdoutForm(options.stdout_json ? EventLog::StdoutForm::kJson
                                          : EventLog::StdoutForm::kReadable);
  }

  static AnswerScript script;
  if (!options.script_path.empty()) {
    std::string text;
    if (!ReadTextFile(options.script_path, &text)) {
      Fail("cannot read " + tools_common::Utf8(options.script_path));
      return kSetupExitCode;
    }
    if (!script.Load(text, &error)) {
      Fail("bad script: " + error);
      return kSetupExitCode;
    }
  }

  // The launcher's commands follow the service's messages as recorded.
  static WindowCommands commands(&log, script.commands());

  WSADATA wsa_data;
  if (WSAStartup(MAKEWORD(2, 2), &wsa_data) != 0) {
    Fail("WSAStartup failed");
    return kSetupExitCode;
  }

  static ExitControl exit_control(script.exit_conditions());
  static StampChecker stamps;

  // The irt option adds kIrtSuffix to the class name, and the host looks the window up by that
  // name.
  const std::wstring class_name = std::wstring(kLauncherWindowClass) +
                                  (options.irt_window ? kIrtSuffix : L"");
  static LauncherWindow window(&log, &exit_control,
                               script.window_reply_delay_ms());
  // Without create_window no window exists, hwnd() stays null, and the start record shows null for
  // "window" and "window_class".
  if (options.create_window && !window.Create(class_name)) {
    Fail("cannot create the launcher window");
    return kSetupExitCode;
  }

  static RpcServer rpc(&log, &script, &stamps, &exit_control);
  // Both servers must be listening before the host's switches are built, since rpc.port() and
  // web.port() go into them.
  if (!rpc.Listen(options.rpc_port)) {
    Fail("cannot listen on the JSON-RPC port");
    return kSetupExitCode;
  }
  // With no host path given, the host is looked for in the double's own folder.
  const std::wstring host_path =
      options.host_path.empty()
          ? tools_common::ExecutableFolder() + L"\\qelvcef.exe"
          : options.host_path;
  std::wstring web_root = options.web_root;
  // The web root falls back to the host's resources folder only if that folder exists; otherwise
  // it stays empty.
  if (web_root.empty()) {
    const std::wstring beside_host = FolderOf(host_path) + L"\\resources\\main";
    if (IsFolder(beside_host))
      web_root = beside_host;
  }
  static WebServer web(&log, web_root, options.web_index);
  if (!web.Listen(options.web_port)) {
    Fail("cannot listen on the web port");
    return kSetupExitCode;
  }
  // Only this number is passed to the host; the double itself does not listen on it.
  const int socket_port =
      options.socket_port ? options.socket_port : PickFreePort();

  std::vector<std::wstring> host_args;
  AddLauncherSwitch(&host_args, L"launcher-pid",
                    std::to_wstring(GetCurrentProcessId()),
                    options.host_launcher_pid);
  AddLauncherSwitch(&host_args, L"launcher-ipc", std::to_wstring(rpc.port()),
                    options.host_launcher_ipc);
  AddLauncherSwitch(&host_args, L"socket-port", std::to_wstring(socket_port),
                    options.host_socket_port);
  AddLauncherSwitch(&host_args, L"web-port", std::to_wstring(web.port()),
                    options.host_web_port);
  // The start page is served by the double's web server, so the URL uses its bound port.
  if (options.has_start_page) {
    host_args.push_back(L"--start-url=http://127.0.0.1:" +
                        std::to_wstring(web.port()) + L"/" +
                        options.start_page);
  }
  // Extra arguments go last, after the launcher's switches.
  host_args.insert(host_args.end(), options.host_extra_args.begin(),
                   options.host_extra_args.end());

  // The hook's side of the overlay must be there before the host's client.
  static PipHookEvent pip_hook(&log, script.pip_hook_steps());
  // The hook event is made only when the option is given: "set" creates it signalled, and any
  // other value creates it reset.
  if (!options.pip_hook.empty() &&
      !pip_hook.Create(GetCurrentProcessId(), options.pip_hook == L"set")) {
    Fail("cannot create the overlay hook's event");
    return kSetupExitCode;
  }

  static HostProcess host;
  DWORD start_error = 0;
  // The host is resumed only at the end, after the servers, timers and hook have started, so its
  // first connections and messages find them running.
  const bool host_started =
      host.Start(host_path, host_args, options.host_stdout, options.host_stderr,
                 &start_error);

  // ordered_json keeps keys in insertion order, so the start record always reads in the same
  // order.
  ordered_json start = ordered_json::object();
  start["event"] = "start";
  start["pid"] = GetCurrentProcessId();
  start["rpc_port"] = rpc.port();
  start["web_port"] = web.port();
  start["socket_port"] = socket_port;
  start["window"] =
      window.hwnd() ? ordered_json(reinterpret_cast<uintptr_t>(window.hwnd()))
                    : ordered_json();
  start["window_class"] = options.create_window
                              ? ordered_json(tools_common::Utf8(class_name))
                              : ordered_json();
  start["web_root"] = tools_common::Utf8(web_root);
  start["host_path"] = tools_common::Utf8(host_path);
  ordered_json args_json = ordered_json::array();
  for (const std::wstring& arg : host_args)
    args_json.push_back(tools_common::Utf8(arg));
  start["host_args"] = args_json;
  start["host_command_line"] = tools_common::Utf8(host.command_line());
  start["host_pid"] = host_started ? ordered_json(host.pid()) : ordered_json();
  start["pip_hook"] =
      pip_hook.created()
          ? ordered_json({{"name", tools_common::Utf8(pip_hook.name())},
                          {"signalled", options.pip_hook == L"set"}})
          : ordered_json();
  log.Write(start);
  // The start record is written even when the host failed to start, so its command line can still
  // be inspected. EndDouble does not return.
  if (!host_started) {
    log.Write({{"event", "host_start_failed"}, {"error", start_error}});
    EndDouble(&log, "host_start_failed", kSetupExitCode, false);
  }

  stamps.SetHost(host.process(), host.pid());
  // The observer is called for each RPC method with its running count. The lambda captures nothing
  // and reaches the statics directly.
  rpc.set_method_observer(
      [](const std::string& method, int count, const ordered_json& payload) {
        pip_hook.OnMethod(method, count);
        commands.OnMethod(method, count, payload);
      });
  rpc.Start();
  web.Start();
  exit_control.Start();
  pip_hook.Start();
  host.Resume();

  // A timeout_ms of 0 means no deadline and an infinite wait.
  const ULONGLONG deadline =
      options.timeout_ms ? GetTickCount64() + options.timeout_ms : 0;
  const HANDLE handles[] = {host.process(), exit_control.event()};
  for (;;) {
    DWORD wait_ms = INFINITE;
    if (deadline) {
      const ULONGLONG now = GetTickCount64();
      // With deadline 10000 and now 9500 the wait is 500 ms. Once the deadline has passed the wait
      // is 0, so the next wait with nothing signalled reports WAIT_TIMEOUT.
      wait_ms = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    }
    // QS_ALLINPUT also wakes the wait on any queued message. That returns WAIT_OBJECT_0 + 2, which
    // matches none of the checks below and falls through to the pump.
    const DWORD result =
        MsgWaitForMultipleObjects(2, handles, FALSE, wait_ms, QS_ALLINPUT);
    // If both objects are signalled, the wait reports the lower index, so the host's exit wins
    // over the script's exit condition.
    if (result == WAIT_OBJECT_0) {
      DWORD code = 0;
      // The host's exit code is only logged; the double itself ends with 0.
      GetExitCodeProcess(host.process(), &code);
      log.Write({{"event", "host_exit"}, {"exit_code", code}});
      EndDouble(&log, "host_exit", 0, false);
    }
    if (result == WAIT_OBJECT_0 + 1) {
      // host_running is true when the host has not ended yet, that is, when a zero-length wait on
      // its process times out.
      EndDouble(&log, exit_control.reason(), exit_control.exit_code(),
                WaitForSingleObject(host.process(), 0) == WAIT_TIMEOUT);
    }
    if (result == WAIT_TIMEOUT) {
      EndDouble(&log, "timeout", 0,
                WaitForSingleObject(host.process(), 0) == WAIT_TIMEOUT);
    }
    if (result == WAIT_FAILED) {
      Fail("wait failed");
      EndDouble(&log, "wait_failed", kSetupExitCode,
                WaitForSingleObject(host.process(), 0) == WAIT_TIMEOUT);
    }
    // Drains the whole queue, so posted messages reach LauncherWindow's procedure. Messages sent
    // from other threads are delivered during PeekMessageW.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

}  // namespace
}  // namespace launcher_double

int wmain(int argc, wchar_t** argv) {
  // Drops argv[0], the program's own path, before parsing.
  std::vector<std::wstring> args(argv + 1, argv + argc);
  return launcher_double::Run(args);
}
