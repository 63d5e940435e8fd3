/*
 * Runs a JSON test script inside the renderer and appends what happens to a JSON-lines results
 * file. Load reads the script's "steps", each saying which action to take on which page event. The
 * observer callbacks each write one timestamped line. The context, script and message-received
 * callbacks also hand the event to RunSteps, which filters steps and runs them at once or after a
 * delay. RunStep performs one action: focus, in-document navigation, isolated world, added frame,
 * raw process message, or native call. CallStep builds the native call's arguments from JSON,
 * turning markers such as {"$function": name} into callbacks whose calls are written as lines too.
 */
#include "src/testing/test_page_script.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "include/base/cef_logging.h"
#include "include/cef_process_message.h"
#include "src/common/message_loop.h"
#include "src/renderer/renderer_browser.h"
#include "src/renderer/v8_impl.h"

namespace cef_internal {
namespace {

using Json = nlohmann::ordered_json;

// Objects nested deeper than this are written as null (pages can make
// cycles).
constexpr int kMaxJsonDepth = 32;

// The function behind {"$function": name} and {"$throwing_function": name}. Each call first
// reports the name, the arguments and whether it throws to on_call_, then throws its own name as
// the exception if throws_ is set.
class RecordingHandler : public CefV8Handler {
 public:
  RecordingHandler(const std::string& name, bool throws, RecordedCall on_call)
      : name_(name), throws_(throws), on_call_(std::move(on_call)) {}
  RecordingHandler(const RecordingHandler&) = delete;
  RecordingHandler& operator=(const RecordingHandler&) = delete;

  // CefV8Handler methods:
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override {
    if (on_call_)
      on_call_(name_, arguments, throws_);
    if (throws_)
      exception = name_;
    // Always handled; retval is left unset.
    return true;
  }

 private:
  const std::string name_;
  const bool throws_;
  const RecordedCall on_call_;

  IMPLEMENT_REFCOUNTING(RecordingHandler);
};

// The getter of object members that throw when read.
class ThrowingGetter : public CefV8Accessor {
 public:
  ThrowingGetter() = default;
  ThrowingGetter(const ThrowingGetter&) = delete;
  ThrowingGetter& operator=(const ThrowingGetter&) = delete;

  // CefV8Accessor methods:
  bool Get(const CefString& name,
           const CefRefPtr<CefV8Value> object,
           CefRefPtr<CefV8Value>& retval,
           CefString& exception) override {
    // The message names the member: reading "x" throws "getter of x threw".
    exception = "getter of " + name.ToString() + " threw";
    return true;
  }
  bool Set(const CefString& name,
           const CefRefPtr<CefV8Value> object,
           const CefRefPtr<CefV8Value> value,
           CefString& exception) override {
    // Writes are left unhandled by this accessor.
    return false;
  }

 private:
  IMPLEMENT_REFCOUNTING(ThrowingGetter);
};

// Only the single key is checked, not its value, so {"$throwing_getter": false} also marks a
// throwing member.
bool IsThrowingGetter(const Json& json) {
  return json.is_object() && json.size() == 1 &&
         json.contains("$throwing_getter");
}

// The browser, frame and address a page event happened in, for the
// results; empty outside any page.
Json PlaceOf(CefRefPtr<CefV8Context> context) {
  CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  // All three keys are always present, null when unknown, so callers copy them without checks.
  if (!frame || !browser)
    return Json{{"browser", nullptr}, {"frame", nullptr}, {"url", nullptr}};
  return Json{{"browser", browser->GetIdentifier()},
              {"frame", frame->GetIdentifier()},
              {"url", frame->GetURL().ToString()}};
}

// JSON to a process message's argument: whole numbers that fit as int, the
// others as double; {"$binary": "<hex>"} as binary data.
CefRefPtr<CefValue> JsonToCefValue(const Json& json) {
  CefRefPtr<CefValue> value = CefValue::Create();
  switch (json.type()) {
    case Json::value_t::boolean:
      value->SetBool(json.get<bool>());
      break;
    // The int32 range test is done in double. -5 becomes int -5; 3000000000 exceeds the int32
    // maximum and becomes the double 3e9.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      const double d = json.get<double>();
      if (d >= std::numeric_limits<int32_t>::min() &&
          d <= std::numeric_limits<int32_t>::max())
        value->SetInt(json.get<int32_t>());
      else
        value->SetDouble(d);
      break;
    }
    case Json::value_t::number_float:
      value->SetDouble(json.get<double>());
      break;
    case Json::value_t::string:
      value->SetString(json.get<std::string>());
      break;
    // Elements keep their indexes, and nested values convert recursively.
    case Json::value_t::array: {
      CefRefPtr<CefListValue> list = CefListValue::Create();
      for (size_t i = 0; i < json.size(); ++i)
        list->SetValue(i, JsonToCefValue(json[i]));
      value->SetList(list);
      break;
    }
    // A lone string "$binary" is read as hex pairs. Characters that are not hex digits count as 0,
    // and an odd last character is ignored: "0aF" gives the single byte 0x0a.
    case Json::value_t::object: {
      if (json.size() == 1 && json.contains("$binary") &&
          json["$binary"].is_string()) {
        const std::string hex = json["$binary"].get<std::string>();
        auto nibble = [](char c) {
          return c >= '0' && c <= '9'   ? c - '0'
                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                        : 0;
        };
        std::vector<unsigned char> bytes(1);  // never a null data pointer
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
          bytes.push_back(static_cast<unsigned char>(nibble(hex[i]) * 16 +
                                                     nibble(hex[i + 1])));
        // The size leaves out the leading pad byte. "ff01" fills bytes {0, 0xff, 0x01}, and the 2
        // bytes from 0xff on are passed.
        value->SetBinary(
            CefBinaryValue::Create(bytes.data() + 1, bytes.size() - 1));
        break;
      }
      // Any other object, including one whose "$binary" is not a string, becomes a dictionary of
      // converted members.
      CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
      for (auto it = json.begin(); it != json.end(); ++it)
        dict->SetValue(it.key(), JsonToCefValue(it.value()));
      value->SetDictionary(dict);
      break;
    }
    // JSON null, and any type not handled above, becomes a CEF null.
    default:
      value->SetNull();
      break;
  }
  return value;
}

// |args| with every {"$from_message": i} replaced by the triggering
// message's argument i (null when there is none).
Json FillFromMessage(const Json& args, const Json& message_arguments) {
  // Only a lone key holding an unsigned number counts as a marker. {"$from_message": "1"} is
  // instead recursed into and stays unchanged. With message arguments ["a", "b"],
  // [{"$from_message": 1}] becomes ["b"] and index 5 becomes [null].
  if (args.is_object() && args.size() == 1 && args.contains("$from_message") &&
      args["$from_message"].is_number_unsigned()) {
    const size_t i = args["$from_message"].get<size_t>();
    return message_arguments.is_array() && i < message_arguments.size()
               ? message_arguments[i]
               : Json(nullptr);
  }
  if (!args.is_structured())
    return args;
  // Works on a copy and replaces each element or member in place, recursing, so markers at any
  // depth are filled.
  Json filled = args;
  for (auto it = filled.begin(); it != filled.end(); ++it)
    *it = FillFromMessage(*it, message_arguments);
  return filled;
}

// Turns the UTF-8 path into the wide form that _wfopen takes, so non-ASCII paths can be opened.
std::wstring Widen(const std::string& utf8) {
  return CefString(utf8).ToWString();
}

// Two lowercase digits per byte: {0x0a, 0xff} gives "0aff". This is the form that JsonToCefValue
// reads back from "$binary".
std::string Hex(const std::vector<unsigned char>& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (unsigned char b : bytes) {
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 15]);
  }
  return s;
}

Json V8ToJsonAt(CefRefPtr<CefV8Value> value, int depth) {
  // Undefined gets its own {"$undefined": true} marker, which JsonToV8 turns back into undefined;
  // null and invalid values become JSON null.
  if (!value || !value->IsValid() || value->IsNull())
    return nullptr;
  if (value->IsUndefined())
    return Json{{"$undefined", true}};
  if (value->IsBool())
    return value->GetBoolValue();
  // Numbers that also report IsInt come out as JSON integers (3, not 3.0); all others stay
  // doubles.
  if (value->IsDouble()) {
    double d = value->GetDoubleValue();
    if (value->IsInt())
      return static_cast<int64_t>(d);
    return d;
  }
  if (value->IsString())
    return value->GetStringValue().ToString();
  // Checked before IsObject, so functions become a {"$function": name} marker rather than a member
  // list.
  if (value->IsFunction())
    return Json{{"$function", value->GetFunctionName().ToString()}};
  // The test comes after the scalar cases, so at depth 32 only arrays and objects become null. A
  // self-referencing object therefore ends after 32 nested levels.
  if (depth >= kMaxJsonDepth)
    return nullptr;
  if (value->IsArray()) {
    Json list = Json::array();
    for (int i = 0; i < value->GetArrayLength(); ++i)
      list.push_back(V8ToJsonAt(value->GetValue(i), depth + 1));
    return list;
  }
  if (value->IsObject()) {
    Json object = Json::object();
    std::vector<CefString> keys;
    value->GetKeys(keys);
    for (const auto& key : keys)
      object[key.ToString()] = V8ToJsonAt(value->GetValue(key), depth + 1);
    return object;
  }
  return nullptr;
}

}  // namespace

// Builds the V8 value for a JSON step argument. Function markers become RecordingHandler functions
// that report to |on_call|, and other markers make undefined values, proxies, throwing getters and
// prototypes. It must run in an entered context, as CallStep does.
CefRefPtr<CefV8Value> JsonToV8(const Json& json, const RecordedCall& on_call) {
  switch (json.type()) {
    case Json::value_t::null:
      return CefV8Value::CreateNull();
    case Json::value_t::boolean:
      return CefV8Value::CreateBool(json.get<bool>());
    // Integers choose the narrowest V8 number. -7 becomes Int, 3000000000 becomes UInt, and
    // -3000000000 or 5000000000 become Double.
    case Json::value_t::number_integer: {
      int64_t v = json.get<int64_t>();
      if (v >= std::numeric_limits<int32_t>::min() &&
          v <= std::numeric_limits<int32_t>::max())
        return CefV8Value::CreateInt(static_cast<int32_t>(v));
      if (v >= 0 && v <= std::numeric_limits<uint32_t>::max())
        return CefV8Value::CreateUInt(static_cast<uint32_t>(v));
      return CefV8Value::CreateDouble(static_cast<double>(v));
    }
    case Json::value_t::number_unsigned: {
      uint64_t v = json.get<uint64_t>();
      if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return CefV8Value::CreateInt(static_cast<int32_t>(v));
      if (v <= std::numeric_limits<uint32_t>::max())
        return CefV8Value::CreateUInt(static_cast<uint32_t>(v));
      return CefV8Value::CreateDouble(static_cast<double>(v));
    }
    case Json::value_t::number_float:
      return CefV8Value::CreateDouble(json.get<double>());
    case Json::value_t::string:
      return CefV8Value::CreateString(json.get<std::string>());
    case Json::value_t::array: {
      CefRefPtr<CefV8Value> array =
          CefV8Value::CreateArray(static_cast<int>(json.size()));
      // A failed creation gives null. CallStep turns a null top-level argument into undefined.
      if (!array)
        return nullptr;
      for (size_t i = 0; i < json.size(); ++i) {
        CefRefPtr<CefV8Value> item = JsonToV8(json[i], on_call);
        // Elements that fail to convert are left unset in the array.
        if (item)
          array->SetValue(static_cast<int>(i), item);
      }
      return array;
    }
    case Json::value_t::object: {
      if (json.size() == 1 && json.contains("$undefined"))
        return CefV8Value::CreateUndefined();
      // kind[1] == 't' tells "$throwing_function" from "$function" by its second character.
      for (const char* kind : {"$function", "$throwing_function"}) {
        if (json.size() == 1 && json.contains(kind) && json[kind].is_string()) {
          std::string name = json[kind].get<std::string>();
          return CefV8Value::CreateFunction(
              name, new RecordingHandler(name, kind[1] == 't', on_call));
        }
      }
      // {"$proxy": target, "$throwing_traps": ["ownKeys", "has", "get"]}:
      // a Proxy over target whose named traps throw.
      if (json.contains("$proxy")) {
        CefRefPtr<CefV8Value> target = JsonToV8(json["$proxy"], on_call);
        bool traps[3] = {false, false, false};
        const char* const kTraps[3] = {"ownKeys", "has", "get"};
        // Names other than the three known traps are ignored. A missing or non-list
        // "$throwing_traps" gives a proxy whose traps do not throw.
        if (json.contains("$throwing_traps") &&
            json["$throwing_traps"].is_array()) {
          for (const auto& trap : json["$throwing_traps"]) {
            for (int i = 0; i < 3; ++i)
              traps[i] = traps[i] || trap == kTraps[i];
          }
        }
        // A target that failed to convert gives null rather than a proxy.
        return target ? CreateV8Proxy(target, traps[0], traps[1], traps[2])
                      : nullptr;
      }
      // Members written {"$throwing_getter": true} are read through a
      // getter that throws.
      CefRefPtr<ThrowingGetter> getter;
      // One ThrowingGetter serves the whole object, because CreateObject takes a single accessor.
      // It is made only when at least one member needs it.
      for (auto it = json.begin(); it != json.end(); ++it) {
        if (IsThrowingGetter(it.value())) {
          getter = new ThrowingGetter();
          break;
        }
      }
      CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(getter, nullptr);
      if (!object)
        return nullptr;
      for (auto it = json.begin(); it != json.end(); ++it) {
        if (IsThrowingGetter(it.value())) {
          // These members get no value, only an accessor registration, so reading them goes
          // through the getter and throws.
          object->SetValue(it.key(), V8_ACCESS_CONTROL_DEFAULT,
                           V8_PROPERTY_ATTRIBUTE_NONE);
          continue;
        }
        // A member "$prototype" is the object's prototype.
        if (it.key() == "$prototype") {
          CefRefPtr<CefV8Value> prototype = JsonToV8(it.value(), on_call);
          // A prototype that is not an object is ignored. "$prototype" never becomes an ordinary
          // member.
          if (prototype && prototype->IsObject())
            SetV8Prototype(object, prototype);
          continue;
        }
        CefRefPtr<CefV8Value> item = JsonToV8(it.value(), on_call);
        // Members that fail to convert are left out of the object.
        if (item)
          object->SetValue(it.key(), item, V8_PROPERTY_ATTRIBUTE_NONE);
      }
      return object;
    }
    // Any JSON type not listed above, such as a discarded value or binary, becomes undefined.
    default:
      return CefV8Value::CreateUndefined();
  }
}

Json V8ToJson(CefRefPtr<CefV8Value> value) {
  return V8ToJsonAt(value, 0);
}

// Binary data becomes {"$binary": hex}, the form JsonToCefValue reads, so binary message arguments
// round-trip through the results. Null values and unlisted types give JSON null.
Json CefValueToJson(CefRefPtr<CefValue> value) {
  if (!value)
    return nullptr;
  switch (value->GetType()) {
    case VTYPE_BOOL:
      return value->GetBool();
    case VTYPE_INT:
      return value->GetInt();
    case VTYPE_DOUBLE:
      return value->GetDouble();
    case VTYPE_STRING:
      return value->GetString().ToString();
    case VTYPE_BINARY: {
      CefRefPtr<CefBinaryValue> binary = value->GetBinary();
      std::vector<unsigned char> bytes(binary->GetSize());
      // An empty binary skips GetData and writes "$binary": "".
      if (!bytes.empty())
        binary->GetData(bytes.data(), bytes.size(), 0);
      return Json{{"$binary", Hex(bytes)}};
    }
    case VTYPE_DICTIONARY: {
      CefRefPtr<CefDictionaryValue> dict = value->GetDictionary();
      Json object = Json::object();
      CefDictionaryValue::KeyList keys;
      dict->GetKeys(keys);
      for (const auto& key : keys)
        object[key.ToString()] = CefValueToJson(dict->GetValue(key));
      return object;
    }
    case VTYPE_LIST:
      return CefListToJson(value->GetList());
    default:
      return nullptr;
  }
}

// A null list gives an empty array rather than null, so "arguments" in a results line is always a
// list.
Json CefListToJson(CefRefPtr<CefListValue> list) {
  Json array = Json::array();
  if (!list)
    return array;
  for (size_t i = 0; i < list->GetSize(); ++i)
    array.push_back(CefValueToJson(list->GetValue(i)));
  return array;
}

// static
std::unique_ptr<TestPageScript> TestPageScript::Load(const std::string& path) {
  // The file is opened in binary mode and read whole in 4096-byte chunks. An unreadable file logs
  // an error and gives null.
  FILE* file = _wfopen(Widen(path).c_str(), L"rb");
  if (!file) {
    LOG(ERROR) << "Could not read the test page script " << path;
    return nullptr;
  }
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
    text.append(buffer, n);
  fclose(file);

  // Parsing with exceptions off turns invalid JSON into a discarded value, which the check below
  // rejects.
  Json script = Json::parse(text, nullptr, false);
  if (script.is_discarded() || !script.is_object() ||
      !script.value("steps", Json()).is_array()) {
    LOG(ERROR) << "The test page script " << path
               << " is no JSON object with a \"steps\" list";
    return nullptr;
  }
  // The results go to the script path plus ".results.jsonl" unless a string "results" names
  // another file. Append mode makes repeated runs add lines instead of replacing them.
  std::string results_path = path + ".results.jsonl";
  if (script.contains("results") && script["results"].is_string())
    results_path = script["results"].get<std::string>();
  FILE* results = _wfopen(Widen(results_path).c_str(), L"ab");
  if (!results) {
    LOG(ERROR) << "Could not open the test page results " << results_path;
    return nullptr;
  }
  // The TestPageScript now owns the results file and closes it in its destructor.
  std::unique_ptr<TestPageScript> page(new TestPageScript(results));
  for (const auto& item : script["steps"]) {
    if (!item.is_object())
      continue;
    Step step;
    // Defaults: the step runs on "context_created", with no limit on times, once per match (repeat
    // 1) and with no delay.
    step.on = item.value("on", std::string("context_created"));
    step.url_contains = item.value("url_contains", std::string());
    step.name = item.value("name", std::string());
    step.code_contains = item.value("code_contains", std::string());
    // -1 means no limit, a positive count goes down by one per match, and 0 stops the step from
    // matching.
    step.times_left = item.value("times", -1);
    step.call = item.value("call", std::string());
    step.send = item.value("send", std::string());
    step.load_frame = item.value("load_frame", std::string());
    step.focus = item.value("focus", false);
    step.push_state = item.value("push_state", std::string());
    step.replace = item.value("replace", false);
    step.isolated_world = item.value("isolated_world", false);
    step.in_main_frame = item.value("in_main_frame", false);
    step.args = item.value("args", Json::array());
    step.repeat = item.value("repeat", 1);
    step.delay_ms = item.value("delay_ms", 0);
    // The action flags are summed as integers, and exactly one must be set. {"call": "f", "focus":
    // true} sums to 2 and is ignored, and so is a step with no action at all.
    const int actions = !step.call.empty() + !step.send.empty() +
                        !step.load_frame.empty() + step.focus +
                        !step.push_state.empty() + step.isolated_world;
    if (actions != 1 || !step.args.is_array()) {
      LOG(ERROR) << "Test page script: a step without exactly one of "
                    "\"call\", \"send\", \"load_frame\", \"focus\", "
                    "\"push_state\" and \"isolated_world\", or with \"args\" "
                    "that are no list; "
                    "ignored";
      continue;
    }
    page->steps_.push_back(std::move(step));
  }
  return page;
}

TestPageScript::TestPageScript(FILE* results) : results_(results) {}

TestPageScript::~TestPageScript() {
  fclose(results_);
}

void TestPageScript::Write(const Json& line) {
  // Microseconds of the system's performance counter, for timings.
  LARGE_INTEGER now = {};
  LARGE_INTEGER frequency = {};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  Json stamped = line;
  // With now = 30000000 and a frequency of 10000000, t_us = 30000000 * 1e6 / 10000000 = 3000000.
  stamped["t_us"] = static_cast<int64_t>(static_cast<double>(now.QuadPart) *
                                         1e6 / frequency.QuadPart);
  std::string text =
      stamped.dump(-1, ' ', false, Json::error_handler_t::replace);
  text.push_back('\n');
  fwrite(text.data(), 1, text.size(), results_);
  // Each line is flushed at once, so the file holds every event up to any point, even if the
  // process ends abruptly.
  fflush(results_);
}

// Lists every native function of all registered extensions, in the same order as
// NativeFunctionNames.
void TestPageScript::OnWebKitInitialized() {
  Json names = Json::array();
  for (const auto& extension : RegisteredV8Extensions()) {
    for (const auto& name : extension.native_functions)
      names.push_back(CefString(name).ToString());
  }
  Write({{"event", "webkit_initialized"}, {"native_functions", names}});
}

void TestPageScript::OnContextCreated(CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefV8Context> context) {
  CefRefPtr<CefFrame> parent = frame->GetParent();
  // A tool's isolated world is not the page's own context.
  CefRefPtr<CefV8Context> page = frame->GetV8Context();
  // A frame without any page context also counts as isolated.
  const bool isolated = !page || !page->IsSame(context);
  Write({{"event", "context_created"},
         {"browser", browser->GetIdentifier()},
         {"frame", frame->GetIdentifier()},
         {"url", frame->GetURL().ToString()},
         {"main", frame->IsMain()},
         {"parent", parent ? Json(parent->GetIdentifier()) : Json(nullptr)},
         {"isolated_world", isolated}});
  // The steps are the page's: a tool's world runs none.
  if (!isolated)
    RunSteps("context_created", frame, std::string(), std::string());
}

void TestPageScript::OnScriptExecuted(CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefFrame> frame,
                                      const std::string& code,
                                      const std::string& script_url) {
  Write({{"event", "script"},
         {"browser", browser->GetIdentifier()},
         {"frame", frame->GetIdentifier()},
         {"url", frame->GetURL().ToString()},
         {"code", code},
         {"script_url", script_url}});
  // The name is empty here, so steps that set "name" never match script events; "code_contains" is
  // matched against the script's code.
  RunSteps("script_executed", frame, std::string(), code);
}

void TestPageScript::OnProcessMessageReceived(
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    CefRefPtr<CefProcessMessage> message,
    bool handled) {
  std::string name = message->GetName().ToString();
  const Json arguments = CefListToJson(message->GetArgumentList());
  Write({{"event", "message_received"},
         {"browser", browser->GetIdentifier()},
         {"frame", frame->GetIdentifier()},
         {"name", name},
         {"arguments", arguments},
         {"handled", handled}});
  // The message's arguments are passed on, so steps can fill {"$from_message": i} from them.
  RunSteps("message_received", frame, name, std::string(), arguments);
}

void TestPageScript::OnProcessMessageSent(int browser_id,
                                          int64_t frame_id,
                                          const std::u16string& name,
                                          const ListData& arguments) {
  // Without a current Renderer, browser or frame, the line is still written with a null "url".
  Renderer* renderer = Renderer::Current();
  CefRefPtr<CefBrowser> browser =
      renderer ? renderer->GetBrowser(browser_id) : nullptr;
  CefRefPtr<CefFrame> frame = browser ? browser->GetFrame(frame_id) : nullptr;
  Write({{"event", "message_sent"},
         {"browser", browser_id},
         {"frame", frame_id},
         {"url", frame ? Json(frame->GetURL().ToString()) : Json(nullptr)},
         {"name", CefString(name).ToString()},
         {"arguments",
          CefListToJson(WrapList(CopyListData(arguments), false, true))}});
}

// Every step is tried in file order, and every one that matches runs. A step must match the event,
// have times left, contain "url_contains" in the frame's URL, equal "name" exactly and contain
// "code_contains" in the code; an empty filter matches anything.
void TestPageScript::RunSteps(const std::string& on,
                              CefRefPtr<CefFrame> frame,
                              const std::string& name,
                              const std::string& code,
                              const Json& message_arguments) {
  const std::string url = frame->GetURL().ToString();
  for (auto& step : steps_) {
    if (step.on != on || step.times_left == 0)
      continue;
    if (!step.url_contains.empty() &&
        url.find(step.url_contains) == std::string::npos)
      continue;
    if (!step.name.empty() && step.name != name)
      continue;
    if (!step.code_contains.empty() &&
        code.find(step.code_contains) == std::string::npos)
      continue;
    // The use is counted at match time, before any delay, so a delayed step whose frame is gone by
    // then still spends one of its times.
    if (step.times_left > 0)
      --step.times_left;
    // The stored step keeps its args template; each run gets a copy whose markers are filled from
    // this event's message.
    Step now = step;
    now.args = FillFromMessage(step.args, message_arguments);
    if (step.delay_ms > 0) {
      // Later, as a page's timer would: the frame may have gone by then.
      PostToThread(
          TID_RENDERER,
          [this, later = std::move(now), frame]() {
            // The posted task holds a reference to the frame, and the step runs only if the frame
            // is still valid.
            if (frame->IsValid())
              RunStep(later, frame);
          },
          step.delay_ms);
      continue;
    }
    RunStep(now, frame);
  }
}

// Exactly one action is expected, as Load ensures, and the first action set runs. "in_main_frame"
// first redirects the step to the browser's main frame and drops it if there is none.
void TestPageScript::RunStep(const Step& step, CefRefPtr<CefFrame> frame) {
  if (step.in_main_frame) {
    CefRefPtr<CefBrowser> browser = frame->GetBrowser();
    frame = browser ? browser->GetMainFrame() : nullptr;
    if (!frame)
      return;
  }
  if (step.focus) {
    auto* browser = dynamic_cast<RendererBrowser*>(frame->GetBrowser().get());
    // Only a RendererBrowser can take the focus; for any other browser the step does nothing.
    if (browser)
      browser->set_focused_frame(frame->GetIdentifier());
    return;
  }
  if (!step.push_state.empty()) {
    CefRefPtr<CefBrowser> browser = frame->GetBrowser();
    Renderer* renderer = Renderer::Current();
    if (browser && renderer) {
      // "replace" chooses between replacing the current entry and pushing a new one for the
      // in-document navigation to "push_state".
      renderer->PageNavigatesInDocument(browser->GetIdentifier(),
                                        frame->GetIdentifier(), step.push_state,
                                        step.replace);
    }
    return;
  }
  if (step.isolated_world) {
    Renderer* renderer = Renderer::Current();
    CefRefPtr<CefBrowser> browser = frame->GetBrowser();
    if (browser && renderer) {
      // Each of the "repeat" iterations creates one more isolated world in the frame.
      for (int i = 0; i < step.repeat; ++i)
        renderer->CreateIsolatedWorld(browser->GetIdentifier(),
                                      frame->GetIdentifier());
    }
    return;
  }
  if (!step.load_frame.empty()) {
    CefRefPtr<CefBrowser> browser = frame->GetBrowser();
    Renderer* renderer = Renderer::Current();
    if (browser && renderer) {
      for (int i = 0; i < step.repeat; ++i) {
        // Adds "repeat" frames, each loading the URL in "load_frame", under the step's frame.
        renderer->PageAddsFrame(browser->GetIdentifier(),
                                frame->GetIdentifier(), step.load_frame);
      }
    }
    return;
  }
  if (!step.send.empty()) {
    // A raw message, as a renderer of any make could send it.
    for (int i = 0; i < step.repeat; ++i) {
      CefRefPtr<CefProcessMessage> message =
          CefProcessMessage::Create(step.send);
      // If a message cannot be created, the remaining repeats are skipped.
      if (!message)
        break;
      CefRefPtr<CefListValue> list = message->GetArgumentList();
      // Arguments go through JsonToCefValue, so "$binary" objects become binary data, while
      // "$function" markers become plain dictionaries here.
      for (size_t a = 0; a < step.args.size(); ++a)
        list->SetValue(a, JsonToCefValue(step.args[a]));
      frame->SendProcessMessage(PID_BROWSER, message);
    }
    return;
  }

  CefRefPtr<CefV8Context> context = frame->GetV8Context();
  // Without a valid context, one error line is written in place of the native calls.
  if (!context || !context->IsValid()) {
    Write({{"event", "native_call"},
           {"function", step.call},
           {"error", "the frame has no JavaScript context"}});
    return;
  }
  // Each repeat builds fresh arguments, so each call gets its own recording callbacks.
  for (int i = 0; i < step.repeat; ++i)
    CallStep(step, context);
}

void TestPageScript::CallStep(const Step& step,
                              CefRefPtr<CefV8Context> context) {
  // The page's own values are made in its context.
  context->Enter();
  // Arguments are built while the context is entered, and the context is exited again before
  // CallNativeFunction, which is given the context itself.
  CefV8ValueList arguments;
  // Runs whenever native code later calls one of this step's function markers. The arguments are
  // converted at that moment and written as a "callback" line.
  RecordedCall record = [this](const std::string& function,
                               const CefV8ValueList& args, bool threw) {
    Json list = Json::array();
    for (const auto& arg : args)
      list.push_back(V8ToJson(arg));
    Json line = {{"event", "callback"},
                 {"function", function},
                 {"arguments", list},
                 {"threw", threw}};
    // The page whose context the callback runs in.
    const Json place = PlaceOf(CefV8Context::GetCurrentContext());
    for (const char* key : {"browser", "frame", "url"})
      line[key] = place[key];
    Write(line);
  };
  for (const auto& arg : step.args) {
    CefRefPtr<CefV8Value> value = JsonToV8(arg, record);
    // A failed conversion becomes undefined, so the arguments keep their positions.
    arguments.push_back(value ? value : CefV8Value::CreateUndefined());
  }
  context->Exit();
  NativeCallResult result =
      CallNativeFunction(context, CefString(step.call).ToString16(), arguments);
  // The place comes from the called context, and the result's value is converted with V8ToJson, so
  // functions and undefined show as markers.
  Json place = PlaceOf(context);
  Write({{"event", "native_call"},
         {"browser", place["browser"]},
         {"frame", place["frame"]},
         {"url", place["url"]},
         {"function", step.call},
         {"found", result.found},
         {"handled", result.handled},
         {"threw", result.threw},
         {"exception", CefString(result.exception).ToString()},
         {"value", V8ToJson(result.value)}});
}

}  // namespace cef_internal
