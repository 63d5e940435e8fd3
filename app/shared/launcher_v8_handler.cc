#include "app/shared/launcher_v8_handler.h"

#include <algorithm>
#include <vector>

#include "include/cef_process_message.h"
#include "include/cef_values.h"
#include "include/wrapper/cef_helpers.h"

#include "app/shared/host_logging.h"
#include "app/shared/process_messages.h"

namespace {

constexpr char kLogSource[] = "app/shared/launcher_v8_handler";

// What load_test gives the page.
constexpr char kLoadTestAnswer[] = "200 OK";

// The keys of the options object, in the order they are merged.
namespace option_key {
constexpr char kOnError[] = "onError";
constexpr char kOnOpen[] = "onOpen";
constexpr char kOnClose[] = "onClose";
constexpr char kOnComplete[] = "onComplete";
}  // namespace option_key

bool HasKey(const std::vector<CefString>& keys, const char* key) {
  const CefString wanted(key);
  return std::find(keys.begin(), keys.end(), wanted) != keys.end();
}

// The object's own keys, or false when they cannot be read.
bool ReadKeys(CefRefPtr<CefV8Value> object, std::vector<CefString>* keys) {
  return object && object->GetKeys(*keys);
}

// Whether |context| is the page of its browser's main frame. Only that page
// may ask for the launcher's secrets: an iframe, even one that shares the
// page's renderer process, may not.
bool IsMainFramePage(CefRefPtr<CefV8Context> context) {
  CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
  return frame && frame->IsMain();
}

// The messages of native functions leave through the focused frame of the
// calling page's browser (get_port through the calling page's own frame);
// without one nothing is sent.
void SendToBrowser(CefRefPtr<CefFrame> frame,
                   CefRefPtr<CefProcessMessage> message) {
  if (frame && message)
    frame->SendProcessMessage(PID_BROWSER, message);
}

// A window dictionary from the options record: the six keys of a popup,
// the eight of a secondary window.
CefRefPtr<CefDictionaryValue> MakeWindowDictionary(const WindowOptions& options,
                                                   bool secondary_window) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetInt(window_key::kX, options.x);
  dict->SetInt(window_key::kY, options.y);
  dict->SetInt(window_key::kWidth, options.width);
  dict->SetInt(window_key::kHeight, options.height);
  dict->SetString(window_key::kUrl, options.url);
  if (secondary_window)
    dict->SetString(window_key::kWindowType, options.window_type);
  dict->SetBool(window_key::kFixedSize, options.fixed_size);
  if (secondary_window)
    dict->SetBool(window_key::kChromed, options.chromed);
  return dict;
}

struct Region {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The regions of a set_drag_region array: every element that is an object
// with readable keys, its missing numbers 0.
std::vector<Region> ReadRegions(CefRefPtr<CefV8Value> array) {
  std::vector<Region> regions;
  const int length = array->GetArrayLength();
  for (int i = 0; i < length; ++i) {
    CefRefPtr<CefV8Value> element = array->GetValue(i);
    std::vector<CefString> keys;
    if (!element || !element->IsObject() || !ReadKeys(element, &keys))
      continue;
    Region region;
    const struct {
      const char* key;
      int* field;
    } fields[] = {{window_key::kX, &region.x},
                  {window_key::kY, &region.y},
                  {window_key::kWidth, &region.width},
                  {window_key::kHeight, &region.height}};
    for (const auto& field : fields) {
      if (!HasKey(keys, field.key))
        continue;
      // A getter that throws gives no value: the number stays 0.
      CefRefPtr<CefV8Value> value = element->GetValue(field.key);
      if (value)
        *field.field = value->GetIntValue();
    }
    regions.push_back(region);
  }
  return regions;
}

}  // namespace

LauncherV8Handler::LauncherV8Handler() = default;

LauncherV8Handler::~LauncherV8Handler() = default;

bool LauncherV8Handler::Execute(const CefString& name,
                                CefRefPtr<CefV8Value> object,
                                const CefV8ValueList& arguments,
                                CefRefPtr<CefV8Value>& retval,
                                CefString& exception) {
  CEF_REQUIRE_RENDERER_THREAD();
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  CefRefPtr<CefFrame> frame = browser ? browser->GetFocusedFrame() : nullptr;
  CefRefPtr<CefV8Value> first = arguments.empty() ? nullptr : arguments[0];

  if (name == process_message::kLoadTest) {
    retval = CefV8Value::CreateString(kLoadTestAnswer);
    SendToBrowser(frame, message);
    return true;
  }

  if (name == process_message::kGetPort) {
    if (arguments.size() != 1 || !first || !first->IsFunction()) {
      retval = CefV8Value::CreateBool(false);
      return true;
    }
    // An iframe neither asks nor takes the place of the main page's pending
    // callback.
    if (!IsMainFramePage(context)) {
      HOST_LOG(kLogSource, ERROR)
          << "get_port refused: the page is not its browser's main frame";
      retval = CefV8Value::CreateBool(false);
      return true;
    }
    retval = CefV8Value::CreateBool(true);
    port_callback_ = first;
    port_context_ = context;
    // Through the page's own frame, which the browser checks, wherever the
    // focus is.
    SendToBrowser(context->GetFrame(), message);
    return true;
  }

  if (name == process_message::kSetDragRegion) {
    if (!first || !first->IsArray())
      return false;
    const int length = first->GetArrayLength();
    if (length < 0 || static_cast<size_t>(length) > kMaxDragRegionElements) {
      HOST_LOG(kLogSource, ERROR)
          << "set_drag_region refused: " << length << " elements, at most "
          << kMaxDragRegionElements;
      return false;
    }
    const std::vector<Region> regions = ReadRegions(first);
    if (message) {
      CefRefPtr<CefListValue> list = message->GetArgumentList();
      list->SetSize(regions.size());
      for (size_t i = 0; i < regions.size(); ++i) {
        CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
        dict->SetInt(window_key::kX, regions[i].x);
        dict->SetInt(window_key::kY, regions[i].y);
        dict->SetInt(window_key::kWidth, regions[i].width);
        dict->SetInt(window_key::kHeight, regions[i].height);
        CefRefPtr<CefValue> value = CefValue::Create();
        value->SetDictionary(dict);
        list->SetValue(i, value);
      }
    }
    SendToBrowser(frame, message);
    return true;
  }

  const bool popup = name == process_message::kOpenPopupWindow;
  if (popup || name == process_message::kOpenWindow) {
    if (!first || !first->IsObject())
      return false;
    std::vector<CefString> keys;
    if (ReadKeys(first, &keys) && keys.size() > kMaxWindowOptionKeys) {
      HOST_LOG(kLogSource, ERROR)
          << name.ToString() << " refused: an options object of " << keys.size()
          << " keys, at most " << kMaxWindowOptionKeys;
      return false;
    }
    // The record goes out even when this object's keys were unreadable.
    ParseWindowOptions(first);
    retval = CefV8Value::CreateBool(true);
    if (message) {
      message->GetArgumentList()->SetSize(1);
      message->GetArgumentList()->SetDictionary(
          0, MakeWindowDictionary(window_options_, !popup));
    }
    SendToBrowser(frame, message);
    return true;
  }

  if (name == process_message::kClosePopupWindow) {
    SendToBrowser(frame, message);
    return true;
  }

  if (name == process_message::kCloseWindow) {
    if (arguments.size() != 1 || !first)
      return false;
    if (message) {
      message->GetArgumentList()->SetSize(1);
      message->GetArgumentList()->SetInt(0, first->GetIntValue());
    }
    SendToBrowser(frame, message);
    return true;
  }

  if (name == process_message::kCanGo) {
    if (arguments.size() != 2 || !first || !arguments[1]) {
      retval = CefV8Value::CreateBool(false);
      return true;
    }
    retval = CefV8Value::CreateBool(true);
    can_go_callback_ = arguments[1];
    can_go_context_ = context;
    if (message) {
      message->GetArgumentList()->SetSize(1);
      message->GetArgumentList()->SetInt(0, first->GetIntValue());
    }
    SendToBrowser(frame, message);
    return true;
  }

  return false;
}

bool LauncherV8Handler::ParseWindowOptions(CefRefPtr<CefV8Value> options) {
  std::vector<CefString> keys;
  if (!ReadKeys(options, &keys))
    return false;

  // A present key of a plain field overwrites it with what the field's
  // getter makes of the value, whatever its type. A getter that throws
  // gives no value, and the field keeps what it had.
  auto plain = [&](const char* key) -> CefRefPtr<CefV8Value> {
    return HasKey(keys, key) ? options->GetValue(key) : nullptr;
  };
  // A callback is kept only when the key holds a function; anything else
  // leaves the earlier callback in place.
  auto callback = [&](const char* key, CefRefPtr<CefV8Value>* field) {
    if (!HasKey(keys, key))
      return;
    CefRefPtr<CefV8Value> value = options->GetValue(key);
    if (!value || !value->IsFunction())
      return;
    // Fetched again, as a page's getter would see it a second time.
    value = options->GetValue(key);
    if (value && value->IsFunction())
      *field = value;
  };

  WindowOptions& o = window_options_;
  if (auto value = plain(window_key::kX))
    o.x = value->GetIntValue();
  if (auto value = plain(window_key::kY))
    o.y = value->GetIntValue();
  if (auto value = plain(window_key::kWidth))
    o.width = value->GetIntValue();
  if (auto value = plain(window_key::kHeight))
    o.height = value->GetIntValue();
  if (auto value = plain(window_key::kFixedSize))
    o.fixed_size = value->GetBoolValue();
  if (auto value = plain(window_key::kUrl))
    o.url = value->GetStringValue().ToString();
  callback(option_key::kOnError, &o.on_error);
  callback(option_key::kOnOpen, &o.on_open);
  callback(option_key::kOnClose, &o.on_close);
  if (auto value = plain(window_key::kWindowType))
    o.window_type = value->GetStringValue().ToString();
  if (auto value = plain(window_key::kChromed))
    o.chromed = value->GetBoolValue();
  callback(option_key::kOnComplete, &o.on_complete);

  o.context = CefV8Context::GetCurrentContext();
  return true;
}
