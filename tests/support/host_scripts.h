#pragma once

// The stand-in's two test scripts for a run of the real executable: the
// browser script (what pages and their users do, and what the browsers
// report) and the page script (what the renderer's pages receive and run).
// See platform/cef/README.md.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/launcher_double_run.h"
#include "tools/common/utf8_text.h"

namespace host_test {

class HostScripts {
 public:
  HostScripts();
  ~HostScripts();
  HostScripts(const HostScripts&) = delete;
  HostScripts& operator=(const HostScripts&) = delete;

  // Writes the scripts (their "results" members are filled in here) and
  // returns the host's switches that load them.
  std::vector<std::wstring> HostArgs(nlohmann::json browser_script,
                                     nlohmann::json page_script = nullptr);
  // Whether the last HostArgs wrote both scripts whole.
  bool written() const { return written_; }

  // What the browsers reported ("event" == |event|, or all).
  std::vector<nlohmann::json> BrowserEvents(
      const std::string& event = "") const;
  // What the renderer recorded.
  std::vector<nlohmann::json> PageEvents(const std::string& event = "") const;

  std::optional<nlohmann::json> WaitForBrowserEvent(
      const std::function<bool(const nlohmann::json&)>& match,
      unsigned timeout_ms) const;
  std::optional<nlohmann::json> WaitForPageEvent(
      const std::function<bool(const nlohmann::json&)>& match,
      unsigned timeout_ms) const;

 private:
  std::wstring browser_script_;
  std::wstring browser_results_;
  std::wstring page_script_;
  std::wstring page_results_;
  bool written_ = false;
};

// A folder of small pages for the double's web server, removed with the
// object. Each page's title is "Page <name>".
class WebRoot {
 public:
  explicit WebRoot(const std::vector<std::string>& pages);
  ~WebRoot();
  WebRoot(const WebRoot&) = delete;
  WebRoot& operator=(const WebRoot&) = delete;
  // The double's option that serves it.
  std::wstring DoubleArg() const { return L"--web-root=" + path_; }
  // The "file:" address of one of its pages.
  std::string FileUrl(const std::string& page) const;

 private:
  std::wstring path_;
  std::vector<std::wstring> files_;
};

// Starts the double (and the host) on a web port chosen beforehand, for
// scripts and answers that must name it: |make_options| builds the options
// for a port. A port that was free a moment ago can be taken by another
// process before the double listens on it, so a few are tried. Null when
// none worked; |port| is the one used.
std::unique_ptr<qelv_test::LauncherDoubleRun> StartOnWebPort(
    const std::function<qelv_test::LauncherDoubleOptions(int port)>&
        make_options,
    int* port);

// A browser event's window handle member ("window", "page").
HWND HandleOf(const nlohmann::json& event, const char* member = "window");

// Narrow UTF-8 / wide conversions for paths and switches.
using tools_common::Utf8;
using tools_common::Wide;

}  // namespace host_test
