// startup_bench: how long the host takes from its start to the launcher's
// first sight of its main window ("set-window-handle") and to the main
// page's first load end, beside a minimal Win32 program that opens one
// window and makes one JSON-RPC call to the same launcher service.
//
//   startup_bench.exe [--runs=N] [--double=PATH]
//
// Each run starts the launcher double (launcher_double.exe beside this
// program), which starts the program under test suspended, writes its
// "start" line and lets it go; the times are the double's own, from that
// line to the "rpc" line of the message: for the host "set-window-handle"
// and "get-login-url" (the start-up login check, the last step of the main
// page's first load end), for the minimal program its one call. Runs of the
// two alternate, after one warm-up run of each, and each waits for the
// program of the run before and its subprocesses to end. Prints the medians
// and the ratio.

#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "anyrpc/anyrpc.h"
#include "win/scoped_handle.h"
#include "tools/common/command_line_args.h"
#include "tools/common/process_files.h"
#include "tools/common/utf8_text.h"

namespace {

constexpr int kDefaultRuns = 7;
constexpr wchar_t kMinimalChildSwitch[] = L"--minimal-child";

using tools_common::Arguments;
using tools_common::SwitchValue;
using tools_common::Utf8;

// ---------------------------------------------------------------------------
// The minimal program: one window, one JSON-RPC call.
// ---------------------------------------------------------------------------

int RunMinimalChild(const std::vector<std::wstring>& args) {
  const int port = _wtoi(SwitchValue(args, L"launcher-ipc", L"0").c_str());
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"startup_bench_window";
  RegisterClassExW(&window_class);
  HWND window = CreateWindowExW(
      0, window_class.lpszClassName, L"bench", WS_OVERLAPPEDWINDOW, 0, -30000,
      800, 600, nullptr, nullptr, window_class.hInstance, nullptr);
  if (!window)
    return 3;

  const nlohmann::json message = {
      {"method", "set-window-handle"},
      {"type", "event"},
      {"params",
       {{"window_id", 1},
        {"window_handle",
         static_cast<int64_t>(reinterpret_cast<intptr_t>(window))}}}};
  anyrpc::JsonHttpClient client;
  client.SetServer("127.0.0.1", port);
  client.SetTimeout(10000);
  anyrpc::Value params;
  params.SetMap();
  params["payload"] = message.dump();
  anyrpc::Value result;
  const bool ok = client.Call("ProcessRpcMessage", params, result);
  DestroyWindow(window);
  return ok ? 0 : 4;
}

// ---------------------------------------------------------------------------
// Driver
// ---------------------------------------------------------------------------

struct RunTimes {
  std::optional<double> window_handle_ms;
  std::optional<double> first_load_end_ms;
  DWORD program_pid = 0;
};

void WaitForProcessTree(DWORD root_pid) {
  // Pid 0 (no program) is the parent of system processes, not a program.
  if (root_pid == 0)
    return;
  std::vector<ScopedHandle> processes;
  if (HANDLE root = OpenProcess(SYNCHRONIZE, FALSE, root_pid))
    processes.emplace_back(root);
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.IsValid()) {
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry)) {
      if (entry.th32ParentProcessID != root_pid)
        continue;
      if (HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
        processes.emplace_back(child);
      }
    }
  }
  for (const ScopedHandle& process : processes)
    WaitForSingleObject(process.Get(), 15000);
}

// Runs the double once; |host_args| go to it before "--".
std::optional<RunTimes> RunOnce(const std::wstring& double_path,
                                const std::wstring& double_args,
                                const std::wstring& record) {
  const std::wstring command = L"\"" + double_path + L"\" --out=\"" + record +
                               L"\" --timeout-ms=60000 " + double_args;
  if (!tools_common::RunToEnd(double_path, command,
                              tools_common::FolderOf(double_path))) {
    return std::nullopt;
  }

  RunTimes times;
  double start_ms = 0;
  for (const nlohmann::json& event : tools_common::ReadJsonLines(record)) {
    const std::string kind = event.value("event", "");
    const double t = event.value("t_ms", 0.0);
    if (kind == "start") {
      start_ms = t;
      // null when the program could not be started.
      if (event.contains("host_pid") && event["host_pid"].is_number_unsigned())
        times.program_pid = event["host_pid"].get<DWORD>();
    } else if (kind == "rpc") {
      const std::string method = event.value("method", "");
      if (method == "set-window-handle" && !times.window_handle_ms)
        times.window_handle_ms = t - start_ms;
      if (method == "get-login-url" && !times.first_load_end_ms)
        times.first_load_end_ms = t - start_ms;
    }
  }
  DeleteFileW(record.c_str());
  // The program and its subprocesses outlive the launcher briefly (the host
  // quits when it sees it gone, its GPU and renderer processes when the host
  // has gone): the next run starts on a quiet machine, or its start-up would
  // share Wine with their teardown.
  WaitForProcessTree(times.program_pid);
  return times;
}

double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle]
                           : (values[middle - 1] + values[middle]) / 2;
}

void PrintFigures(const char* label, const std::vector<double>& values) {
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  std::printf("  %-46s: median %7.1f ms   min %7.1f   max %7.1f  (%zu runs)\n",
              label, Median(values), values.empty() ? 0 : *low,
              values.empty() ? 0 : *high, values.size());
}

int RunDriver(const std::vector<std::wstring>& args) {
  const std::wstring folder = tools_common::ExecutableFolder() + L"\\";
  const std::wstring double_path =
      SwitchValue(args, L"double", folder + L"launcher_double.exe");
  const int runs = std::max(
      1,
      _wtoi(SwitchValue(args, L"runs", std::to_wstring(kDefaultRuns)).c_str()));
  if (GetFileAttributesW(double_path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "startup_bench: %s not found\n",
                 Utf8(double_path).c_str());
    return 2;
  }
  const std::wstring record = folder + L"startup_bench_double.jsonl";
  // The host on the demo page, ending its run at the first load end; the
  // minimal program ending its run at its call.
  const std::wstring host_args =
      L"--start-page=main.html --script=startup_bench_host.json";
  const std::wstring minimal_args =
      L"--host=\"" + ExecutablePath() +
      L"\" --script=startup_bench_minimal.json -- " + kMinimalChildSwitch;
  {
    std::ofstream host_script{
        std::filesystem::path(folder + L"startup_bench_host.json")};
    host_script << R"({"exit": {"after_method": "get-login-url"}})";
    std::ofstream minimal_script{
        std::filesystem::path(folder + L"startup_bench_minimal.json")};
    minimal_script << R"({"exit": {"after_method": "set-window-handle"}})";
  }

  std::vector<double> host_handle, host_load_end, minimal_call;
  int failures = 0;
  for (int run = -1; run < runs; ++run) {
    const auto host = RunOnce(double_path, host_args, record);
    const auto minimal = RunOnce(double_path, minimal_args, record);
    if (!host || !host->window_handle_ms || !host->first_load_end_ms ||
        !minimal || !minimal->window_handle_ms) {
      ++failures;
      continue;
    }
    if (run < 0)
      continue;  // warm-up
    host_handle.push_back(*host->window_handle_ms);
    host_load_end.push_back(*host->first_load_end_ms);
    minimal_call.push_back(*minimal->window_handle_ms);
  }
  DeleteFileW((folder + L"startup_bench_host.json").c_str());
  DeleteFileW((folder + L"startup_bench_minimal.json").c_str());

  std::printf(
      "startup_bench: %d runs of each (after one warm-up run), alternating, "
      "timed by the launcher double from the program's start\n",
      runs);
  PrintFigures("host: to \"set-window-handle\"", host_handle);
  PrintFigures("host: to the main page's first load end", host_load_end);
  PrintFigures("minimal Win32 program: one window, one call", minimal_call);
  const double reference = Median(minimal_call);
  if (reference > 0) {
    std::printf(
        "  ratio host / minimal program: %.2f to \"set-window-handle\", "
        "%.2f to the first load end (goal: within 1.5)\n",
        Median(host_handle) / reference, Median(host_load_end) / reference);
  }
  if (failures)
    std::printf("  runs that did not complete: %d\n", failures);
  return failures ? 1 : 0;
}

}  // namespace

int main() {
  const std::vector<std::wstring> args = Arguments();
  for (const std::wstring& arg : args) {
    if (arg == kMinimalChildSwitch)
      return RunMinimalChild(args);
  }
  return RunDriver(args);
}
