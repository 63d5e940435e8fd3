#pragma once

// Pages played in a real renderer process for end-to-end tests. The browser
// process is given "--cef-test-page-script=<file>" and hands it on to its
// renderer, which reads the file: a JSON object whose "steps" say when to
// call which native function of a registered extension with which
// arguments, and whose "results" names the file (JSON lines) where the
// renderer writes what happened. The format is described in the stand-in's
// README.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "include/cef_v8.h"
#include "include/cef_values.h"
#include "src/renderer/renderer.h"

namespace cef_internal {

// Conversions between JSON and the values of pages and process messages.
//
// JSON to V8 (needs an entered context for objects): null, booleans,
// strings; whole numbers as int (uint or double when out of range), other
// numbers as double; arrays and objects in key order. Special objects:
// {"$function": "name"} is a function that records its calls through
// `on_call`, {"$throwing_function": "name"} one that records its call and
// throws "name", {"$undefined": true} is undefined; an object member
// {"$throwing_getter": true} is read through a getter that throws, and a
// member "$prototype" is the object's prototype; {"$proxy": target,
// "$throwing_traps": ["ownKeys", "has", "get"]} is a Proxy over target whose
// named traps throw (see cef_testing::ProxyTraps).
using RecordedCall = std::function<
    void(const std::string& name, const CefV8ValueList& arguments, bool threw)>;
CefRefPtr<CefV8Value> JsonToV8(const nlohmann::ordered_json& json,
                               const RecordedCall& on_call);
// V8 to JSON: the same forms back ({"$function": name} for any function).
nlohmann::ordered_json V8ToJson(CefRefPtr<CefV8Value> value);
// CEF values to JSON: binary values as {"$binary": "<hex>"}.
nlohmann::ordered_json CefValueToJson(CefRefPtr<CefValue> value);
nlohmann::ordered_json CefListToJson(CefRefPtr<CefListValue> list);

class TestPageScript : public RendererObserver {
 public:
  // Null (logged) when the file cannot be read or is not a script.
  static std::unique_ptr<TestPageScript> Load(const std::string& path);
  ~TestPageScript() override;

  // RendererObserver methods:
  void OnWebKitInitialized() override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnScriptExecuted(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        const std::string& code,
                        const std::string& script_url) override;
  void OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefProcessMessage> message,
                                bool handled) override;
  void OnProcessMessageSent(int browser_id,
                            int64_t frame_id,
                            const std::u16string& name,
                            const ListData& arguments) override;

 private:
  struct Step {
    std::string on;  // "context_created", "message_received",
                     // "script_executed"
    std::string url_contains;
    std::string name;
    std::string code_contains;
    int times_left = -1;     // -1: no limit
    std::string call;        // a native function to call, or
    std::string send;        // a process message to send as it is, or
    std::string load_frame;  // the address of an iframe the page adds, or
    bool focus = false;      // the frame takes the focus (a click into it),
    std::string push_state;  // or the page's history.pushState of this
                             // address (replaceState with "replace")
    bool replace = false;
    // A tool makes an isolated world in the frame's page.
    bool isolated_world = false;
    // The call, message or iframe is the browser's main frame's page's,
    // whichever frame's event ran the step.
    bool in_main_frame = false;
    nlohmann::ordered_json args;
    int repeat = 1;    // calls or messages per run
    int delay_ms = 0;  // run this much later, as a renderer task
  };

  explicit TestPageScript(FILE* results);
  void Write(const nlohmann::ordered_json& line);
  // The step's call or message, in |frame|'s page.
  void RunStep(const Step& step, CefRefPtr<CefFrame> frame);
  // One call of the step's native function in |context|.
  void CallStep(const Step& step, CefRefPtr<CefV8Context> context);
  // Runs the steps of event `on` that match, in the frame's context.
  void RunSteps(const std::string& on,
                CefRefPtr<CefFrame> frame,
                const std::string& name,
                const std::string& code,
                const nlohmann::ordered_json& message_arguments = nullptr);

  FILE* results_;
  std::vector<Step> steps_;
};

}  // namespace cef_internal
