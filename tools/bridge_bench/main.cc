// bridge_bench: what the pages' bridge costs, against the CEF stand-in's bare
// process-message round trip.
//
//   bridge_bench.exe [--calls=N] [--windows=M]
//
// Three figures, each the median (and 99th percentile) over many calls in
// one run, timed in the renderer by the stand-in's page script (from the
// message the page sends to the answer it gets):
//   - bare: this program as a CEF browser process of its own, whose client
//     echoes a "ping" from the page as a "pong" (the host's renderer
//     application is installed, as in the host);
//   - get_port: the host (qelvcef.exe under the launcher double), a page's
//     get_port call until its callback has run;
//   - open_window: the host, a page's open_window until the main page hears
//     "generic_window_complete" (each window closed again by the next call).
// Run it from the build's bin folder: wine bridge_bench.exe

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_command_line.h"
#include "include/cef_process_message.h"
#include "include/wrapper/cef_helpers.h"

#include "app/shared/client_app_renderer.h"
#include "win/scoped_handle.h"
#include "tools/common/command_line_args.h"
#include "tools/common/process_files.h"
#include "tools/common/utf8_text.h"

namespace {

using Json = nlohmann::json;

// These are the defaults for --calls and --windows. The first kWarmUp round trips of each run are
// dropped from the figures.
constexpr int kDefaultCalls = 500;
constexpr int kDefaultWindows = 100;
constexpr int kWarmUp = 20;
// This switch carries the path of the page script into the bare run.
constexpr char kPageScriptSwitch[] = "cef-test-page-script";

// A missing switch gives |fallback|. Any given value is raised to at least kWarmUp + 1 (21), so
// --calls=5 and a non-number (which _wtoi reads as 0) both become 21, leaving at least one timed
// call.
int IntSwitch(const std::wstring& name, int fallback) {
  const std::wstring value = tools_common::SwitchValue(
      tools_common::Arguments(), name, std::wstring());
  return value.empty() ? fallback : std::max(kWarmUp + 1, _wtoi(value.c_str()));
}

// The process id in the name keeps two runs at the same time from sharing files.
std::wstring TempPath(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir) + L"bridge_bench_" +
         std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}

using tools_common::Utf8;

// Returns false only when the file cannot be opened.
bool WriteText(const std::wstring& path, const std::string& text) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file)
    return false;
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
  return true;
}

using tools_common::ReadJsonLines;

// Missing fields read as empty text, so they never match.
bool IsMessage(const Json& line, const char* event, const char* name) {
  return line.value("event", "") == event && line.value("name", "") == name;
}
bool IsCallback(const Json& line, const char* function) {
  return line.value("event", "") == "callback" &&
         line.value("function", "") == function;
}

// Latencies in microseconds: from each line |start| accepts to the next
// line |end| accepts, the first kWarmUp left out.
std::vector<double> Latencies(const std::vector<Json>& lines,
                              bool (*start)(const Json&),
                              bool (*end)(const Json&)) {
  std::vector<double> latencies;
  int64_t begun = -1;
  for (const Json& line : lines) {
    // A start seen while a call is open is ignored, and an end with no open call is skipped, so
    // each start pairs with the first end after it.
    if (begun < 0 && start(line)) {
      begun = line.value("t_us", int64_t{0});
    } else if (begun >= 0 && end(line)) {
      latencies.push_back(
          static_cast<double>(line.value("t_us", int64_t{0}) - begun));
      begun = -1;
    }
  }
  // With kWarmUp pairs or fewer, nothing is dropped, so a short run still reports something.
  if (latencies.size() > static_cast<size_t>(kWarmUp))
    latencies.erase(latencies.begin(), latencies.begin() + kWarmUp);
  return latencies;
}

// |values| is taken by copy so it can be sorted. The index is truncated: with 480 values the
// median is the one at 239, and p99 is the one at 474 (0.99 × 479 = 474.21). An empty input gives
// 0, which main uses to skip the ratios.
double Percentile(std::vector<double> values, double p) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * (values.size() - 1))];
}

void Report(const char* label, const std::vector<double>& latencies) {
  std::printf("  %-42s: median %8.1f us   p99 %8.1f us   (%zu calls)\n", label,
              Percentile(latencies, 0.5), Percentile(latencies, 0.99),
              latencies.size());
}

// Waits until |path| holds |count| lines that |accept| takes, or gives up.
bool WaitForLines(const std::wstring& path,
                  bool (*accept)(const Json&),
                  int count,
                  DWORD timeout_ms) {
  // Rereads the whole file every 50 ms and returns false when the deadline passes first.
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  while (GetTickCount64() < deadline) {
    const std::vector<Json> lines = ReadJsonLines(path);
    if (std::count_if(lines.begin(), lines.end(), accept) >= count)
      return true;
    Sleep(50);
  }
  return false;
}

// ---------------------------------------------------------------------------
// The bare round trip: this program as a CEF browser process.
// ---------------------------------------------------------------------------

std::string g_page_script;  // set before CefInitialize
// Sets how many echoes EchoClient gives before it ends the run. RunBare sets it together with
// g_page_script.
int g_echoes_wanted = 0;

// Echoes every "ping" of its page as a "pong", through the main frame, and
// quits the loop once enough have gone back.
class EchoClient : public CefClient {
 public:
  EchoClient() = default;
  EchoClient(const EchoClient&) = delete;
  EchoClient& operator=(const EchoClient&) = delete;

  // CefClient methods:
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    CEF_REQUIRE_UI_THREAD();
    // Other messages are left for CEF to handle.
    if (message->GetName() != "ping")
      return false;
    browser->GetMainFrame()->SendProcessMessage(
        PID_RENDERER, CefProcessMessage::Create("pong"));
    // The page sends one ping when its context is created and one more for each of |calls| pongs.
    // The run therefore ends on the echo of ping calls + 1, after its pong has been sent.
    if (++echoes_ > g_echoes_wanted) {
      browser->GetHost()->CloseBrowser(true);
      CefQuitMessageLoop();
    }
    return true;
  }

 private:
  int echoes_ = 0;

  IMPLEMENT_REFCOUNTING(EchoClient);
};

// The browser-process side of the bare run: it passes the page script on and opens one hidden
// browser once CEF is up.
class BareApp : public CefApp, public CefBrowserProcessHandler {
 public:
  BareApp() = default;
  BareApp(const BareApp&) = delete;
  BareApp& operator=(const BareApp&) = delete;

  // CefApp methods:
  void OnBeforeCommandLineProcessing(
      const CefString& process_type,
      CefRefPtr<CefCommandLine> command_line) override {
    // An empty process type means the browser process, and the switch is added only there.
    if (process_type.empty())
      command_line->AppendSwitchWithValue(kPageScriptSwitch, g_page_script);
  }
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override {
    return this;
  }

  // CefBrowserProcessHandler methods:
  void OnContextInitialized() override {
    CefWindowInfo info;
    info.SetAsPopup(nullptr, "bridge_bench");
    // The popup is created without WS_VISIBLE, so no window shows during the run.
    info.style &= ~WS_VISIBLE;
    CefBrowserHost::CreateBrowser(info, new EchoClient(), "about:blank",
                                  CefBrowserSettings(), nullptr, nullptr);
  }

 private:
  IMPLEMENT_REFCOUNTING(BareApp);
};

// Runs CEF in this process until EchoClient quits the message loop, then reads the timings the
// page script wrote to the results file.
std::vector<double> RunBare(int calls) {
  const std::wstring script = TempPath(L"bare_script.json");
  const std::wstring results = TempPath(L"bare_results.jsonl");
  DeleteFileW(results.c_str());
  // The page sends a ping when its about:blank context is created, and another on each pong,
  // |calls| times.
  const Json page = {{"results", Utf8(results)},
                     {"steps",
                      {{{"on", "context_created"},
                        {"url_contains", "about:blank"},
                        {"times", 1},
                        {"send", "ping"},
                        {"args", Json::array()}},
                       {{"on", "message_received"},
                        {"name", "pong"},
                        {"times", calls},
                        {"send", "ping"},
                        {"args", Json::array()}}}}};
  WriteText(script, page.dump());
  // Both globals must be set before CefInitialize, which calls back into BareApp and EchoClient.
  g_page_script = Utf8(script);
  g_echoes_wanted = calls;

  CefMainArgs main_args(GetModuleHandleW(nullptr));
  CefSettings settings;
  settings.no_sandbox = true;
  settings.log_severity = LOGSEVERITY_ERROR;
  // On failure nothing was timed, and the empty result makes main exit with 1.
  if (!CefInitialize(main_args, settings, new BareApp(), nullptr)) {
    std::fprintf(stderr, "bridge_bench: CefInitialize failed\n");
    return {};
  }
  CefRunMessageLoop();
  CefShutdown();

  const std::vector<Json> lines = ReadJsonLines(results);
  DeleteFileW(script.c_str());
  DeleteFileW(results.c_str());
  // Each timing runs from a ping the page sent to the pong it got back.
  return Latencies(
      lines, [](const Json& l) { return IsMessage(l, "message_sent", "ping"); },
      [](const Json& l) { return IsMessage(l, "message_received", "pong"); });
}

// ---------------------------------------------------------------------------
// The host under the launcher double.
// ---------------------------------------------------------------------------

// Runs the host on main.html with |steps| as its page script until
// |accept| has taken |count| lines; the page results come back.
std::vector<Json> RunHost(const Json& steps,
                          bool (*accept)(const Json&),
                          int count) {
  // Four temporary files: the page script and its results, and the launcher double's answer script
  // and its own record.
  const std::wstring script = TempPath(L"host_script.json");
  const std::wstring results = TempPath(L"host_results.jsonl");
  const std::wstring double_script = TempPath(L"double_script.json");
  const std::wstring double_out = TempPath(L"double_out.jsonl");
  DeleteFileW(results.c_str());
  WriteText(script, Json{{"results", Utf8(results)}, {"steps", steps}}.dump());
  // Answers get-page-hash with an empty result, so the double adds no fragment such as
  // #qelv-double to main.html.
  WriteText(double_script, Json{{"answers", {{"get-page-hash", ""}}}}.dump());

  // The text after " -- " carries the page-script switch. It is quoted as one argument because the
  // temp path may hold spaces.
  std::wstring command =
      L"\"" + tools_common::ExecutableFolder() + L"\\launcher_double.exe\"" +
      L" --start-page=main.html --timeout-ms=120000" + L" --script=\"" +
      double_script + L"\"" + L" --out=\"" + double_out + L"\"" +
      L" -- \"--cef-test-page-script=" + script + L"\"";
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line, so it gets a writable copy that ends with a
  // terminator.
  std::vector<wchar_t> text(command.begin(), command.end());
  text.push_back(L'\0');
  if (!CreateProcessW(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      tools_common::ExecutableFolder().c_str(), &startup,
                      &process)) {
    std::fprintf(stderr, "bridge_bench: launcher_double.exe not started\n");
    return {};
  }
  ScopedHandle double_process(process.hProcess);
  ScopedHandle double_thread(process.hThread);
  // A timeout is only reported. Whatever lines were written are still returned and timed.
  if (!WaitForLines(results, accept, count, 120000))
    std::fprintf(stderr, "bridge_bench: the host did not finish in time\n");
  const std::vector<Json> lines = ReadJsonLines(results);

  // The host and its subprocesses end with it; the double last.
  for (const Json& line : ReadJsonLines(double_out)) {
    // The double's record names each host it started in a "start" line. Each host is ended and
    // waited for up to 5 seconds before the double itself is ended.
    if (line.value("event", "") == "start" && line["host_pid"].is_number()) {
      ScopedHandle host(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                    line["host_pid"].get<DWORD>()));
      if (host.IsValid()) {
        TerminateProcess(host.Get(), 0);
        WaitForSingleObject(host.Get(), 5000);
      }
    }
  }
  TerminateProcess(double_process.Get(), 0);
  WaitForSingleObject(double_process.Get(), 5000);
  // All four files are deleted, also after a timeout.
  for (const auto& path : {script, results, double_script, double_out})
    DeleteFileW(path.c_str());
  return lines;
}

std::vector<double> RunGetPort(int calls) {
  // The single argument is a callback named onPort, and its runs are the end points that are
  // timed.
  const Json port_args = Json::array({{{"$function", "onPort"}}});
  // One get_port goes out when main.html's context is created, and another on each set_port
  // message, |calls| times. So calls + 1 callbacks end the run.
  const Json steps = {{{"on", "context_created"},
                       {"url_contains", "main.html"},
                       {"times", 1},
                       {"call", "get_port"},
                       {"args", port_args}},
                      {{"on", "message_received"},
                       {"name", "set_port"},
                       {"times", calls},
                       {"call", "get_port"},
                       {"args", port_args}}};
  return Latencies(
      RunHost(
          steps, [](const Json& l) { return IsCallback(l, "onPort"); },
          calls + 1),
      [](const Json& l) { return IsMessage(l, "message_sent", "get_port"); },
      [](const Json& l) { return IsCallback(l, "onPort"); });
}

std::vector<double> RunOpenWindow(int windows) {
  const Json options = {{"x", 0},
                        {"y", 0},
                        {"width", 200},
                        {"height", 100},
                        {"url", "?bench"},
                        {"windowType", ""},
                        {"fixedSize", true},
                        {"chromed", false},
                        {"onComplete", {{"$function", "onComplete"}}}};
  // On each generic_window_complete, the second step sends close_window with the message's first
  // argument, and the third opens the next window.
  const Json steps = {{{"on", "context_created"},
                       {"url_contains", "main.html"},
                       {"times", 1},
                       {"call", "open_window"},
                       {"args", Json::array({options})}},
                      {{"on", "message_received"},
                       {"name", "generic_window_complete"},
                       {"times", windows},
                       {"send", "close_window"},
                       {"args", Json::array({{{"$from_message", 0}}})}},
                      {{"on", "message_received"},
                       {"name", "generic_window_complete"},
                       {"times", windows},
                       {"call", "open_window"},
                       {"args", Json::array({options})}}};
  // The first open_window plus |windows| more are each ended by one generic_window_complete, so
  // the run waits for windows + 1 such lines.
  return Latencies(
      RunHost(
          steps,
          [](const Json& l) {
            return IsMessage(l, "message_received", "generic_window_complete");
          },
          windows + 1),
      [](const Json& l) { return IsMessage(l, "message_sent", "open_window"); },
      [](const Json& l) {
        return IsMessage(l, "message_received", "generic_window_complete");
      });
}

}  // namespace

int main() {
  // This program is also its own renderer (and GPU) subprocess.
  CefMainArgs main_args(GetModuleHandleW(nullptr));
  // In a renderer or GPU subprocess, CefExecuteProcess runs that process and returns its exit
  // code. In the browser process it returns a negative value, and the benchmark goes on.
  const int exit_code =
      CefExecuteProcess(main_args, CreateClientAppRenderer(), nullptr);
  if (exit_code >= 0)
    return exit_code;

  const int calls = IntSwitch(L"calls", kDefaultCalls);
  const int windows = IntSwitch(L"windows", kDefaultWindows);
  std::printf("bridge_bench: %d round trips, %d windows\n", calls, windows);

  // The three runs go one after another: CEF in this process first, then two host runs in other
  // processes.
  const std::vector<double> bare = RunBare(calls);
  const std::vector<double> get_port = RunGetPort(calls);
  const std::vector<double> open_window = RunOpenWindow(windows);

  Report("bare process-message round trip", bare);
  Report("get_port to its callback (host)", get_port);
  Report("open_window to generic_window_complete", open_window);
  const double bare_median = Percentile(bare, 0.5);
  // An empty bare run gives a median of 0, so the ratios are left out instead of dividing by it.
  if (bare_median > 0) {
    std::printf("  get_port / bare: %.2fx (goal: 1.5x or less)\n",
                Percentile(get_port, 0.5) / bare_median);
    std::printf("  open_window / bare: %.2fx\n",
                Percentile(open_window, 0.5) / bare_median);
  }
  // The exit code is 1 when any run produced no timings.
  return bare.empty() || get_port.empty() || open_window.empty() ? 1 : 0;
}
