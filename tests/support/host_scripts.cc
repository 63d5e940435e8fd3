/*
 * Test helpers for a run of the host. HostScripts owns four temporary files: it writes the browser
 * and page scripts with each one's results path filled in, and reads back the JSON lines appended
 * to the results files, filtered by event or awaited through a predicate. WebRoot writes a folder
 * of tiny HTML pages and removes it again. StartOnWebPort retries a launch on fresh loopback
 * ports, and HandleOf turns a numeric event member into a window handle.
 */
#include "tests/support/host_scripts.h"

#include "tests/support/loopback_http_server.h"
#include "tests/support/process_util.h"

namespace host_test {

namespace {

using nlohmann::json;

using qelv_test::WriteWholeFile;

// Rereads the whole results file on every call; an empty event keeps every line, and a line
// without an event member matches no non-empty event.
std::vector<json> Filter(const std::wstring& path, const std::string& event) {
  std::vector<json> lines;
  for (json& line :
       qelv_test::ParseJsonLines(qelv_test::ReadSharedFile(path))) {
    if (event.empty() || line.value("event", "") == event)
      lines.push_back(std::move(line));
  }
  return lines;
}

std::optional<json> WaitIn(const std::wstring& path,
                           const std::function<bool(const json&)>& match,
                           unsigned timeout_ms) {
  std::optional<json> found;
  qelv_test::WaitFor(
      [&] {
        // found is set only when a line matches, so a wait that ends without a match returns
        // nothing.
        for (const json& line : Filter(path, "")) {
          if (match(line)) {
            found = line;
            return true;
          }
        }
        return false;
      },
      timeout_ms);
  return found;
}

}  // namespace

HostScripts::HostScripts()
    : browser_script_(qelv_test::TempFilePath(L"bscript")),
      browser_results_(qelv_test::TempFilePath(L"bresult")),
      page_script_(qelv_test::TempFilePath(L"pscript")),
      page_results_(qelv_test::TempFilePath(L"presult")) {
  // Results files start out absent, so every line read later was written after this point.
  DeleteFileW(browser_results_.c_str());
  DeleteFileW(page_results_.c_str());
}

HostScripts::~HostScripts() {
  for (const std::wstring* path :
       {&browser_script_, &browser_results_, &page_script_, &page_results_}) {
    DeleteFileW(path->c_str());
  }
}

std::vector<std::wstring> HostScripts::HostArgs(json browser_script,
                                                json page_script) {
  if (!browser_script.is_object())
    browser_script = json::object();
  // The results path always overrides any "results" value the caller put in the script.
  browser_script["results"] = Utf8(browser_results_);
  written_ = WriteWholeFile(browser_script_, browser_script.dump());
  std::vector<std::wstring> args = {L"--cef-test-browser-script=" +
                                    browser_script_};
  if (!page_script.is_object())
    page_script = json::object();
  // A page script without steps gets an empty list, so a null page script is written as steps []
  // plus its results path.
  if (!page_script.contains("steps"))
    page_script["steps"] = json::array();
  page_script["results"] = Utf8(page_results_);
  // Both writes are and-ed, so written_ is false if either script failed to write.
  written_ = WriteWholeFile(page_script_, page_script.dump()) && written_;
  args.push_back(L"--cef-test-page-script=" + page_script_);
  return args;
}

std::vector<json> HostScripts::BrowserEvents(const std::string& event) const {
  return Filter(browser_results_, event);
}

std::vector<json> HostScripts::PageEvents(const std::string& event) const {
  return Filter(page_results_, event);
}

std::optional<json> HostScripts::WaitForBrowserEvent(
    const std::function<bool(const json&)>& match,
    unsigned timeout_ms) const {
  return WaitIn(browser_results_, match, timeout_ms);
}

std::optional<json> HostScripts::WaitForPageEvent(
    const std::function<bool(const json&)>& match,
    unsigned timeout_ms) const {
  return WaitIn(page_results_, match, timeout_ms);
}

WebRoot::WebRoot(const std::vector<std::string>& pages)
    : path_(qelv_test::TempFilePath(L"web")) {
  // Removes a file at that path, if any, so the folder can be created in its place.
  DeleteFileW(path_.c_str());
  CreateDirectoryW(path_.c_str(), nullptr);
  for (const std::string& page : pages) {
    files_.push_back(path_ + L"\\" + Wide(page));
    WriteWholeFile(files_.back(), "<!DOCTYPE html><html><head><title>Page " +
                                      page +
                                      "</title></head><body></body></html>");
  }
}

WebRoot::~WebRoot() {
  for (const std::wstring& file : files_)
    DeleteFileW(file.c_str());
  RemoveDirectoryW(path_.c_str());
}

std::string WebRoot::FileUrl(const std::string& page) const {
  std::string url = "file:///" + tools_common::Utf8(path_) + "/" + page;
  for (char& c : url) {
    if (c == '\\')
      c = '/';
  }
  return url;
}

std::unique_ptr<qelv_test::LauncherDoubleRun> StartOnWebPort(
    const std::function<qelv_test::LauncherDoubleOptions(int port)>&
        make_options,
    int* port) {
  // Up to five ports are tried; each port is chosen before make_options runs, so the options can
  // embed it, and --web-port is appended after the double arguments they already carry.
  for (int attempt = 0; attempt < 5; ++attempt) {
    *port = qelv_test::FreeLoopbackPort();
    qelv_test::LauncherDoubleOptions options = make_options(*port);
    options.double_args.push_back(L"--web-port=" + std::to_wstring(*port));
    auto run = std::make_unique<qelv_test::LauncherDoubleRun>();
    if (run->Start(options))
      return run;
  }
  *port = 0;
  return nullptr;
}

HWND HandleOf(const json& event, const char* member) {
  // A missing member gives 0, a null handle; the 64-bit number passes through intptr_t before the
  // pointer cast.
  return reinterpret_cast<HWND>(
      static_cast<intptr_t>(event.value(member, int64_t{0})));
}

}  // namespace host_test
