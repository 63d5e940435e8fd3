#include "app/shared/launcher_v8_handler.h"

#include <algorithm>
#include <iterator>
#include <limits>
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

// Whether two contexts are the same page (one document of one frame).
bool SamePage(const CefRefPtr<CefV8Context>& a,
              const CefRefPtr<CefV8Context>& b) {
  return a && b && a->IsSame(b);
}

// A page that has gone (navigated away, or its frame or browser closed).
bool Gone(const CefRefPtr<CefV8Context>& context) {
  return !context || !context->IsValid();
}

// Without a message nothing is sent.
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
  if (!process_message::IsNativeFunctionMessage(name))
    return false;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  // Every message leaves through the calling page's own frame, which the
  // browser judges; the focused frame may be another page's, or, with the
  // focus in an iframe of another process, none in this one.
  CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
  if (!frame || !frame->IsMain()) {
    // An iframe's page acts for nobody: no message, nothing kept.
    HOST_LOG(kLogSource, ERROR)
        << name.ToString()
        << " refused: the calling page is not its browser's main frame";
    retval = CefV8Value::CreateBool(false);
    return true;
  }
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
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
    retval = CefV8Value::CreateBool(true);
    // The answer names this request: only it runs this callback, and only
    // in this document.
    const int id = AddRequest(&port_requests_, {context, first});
    if (message) {
      message->GetArgumentList()->SetSize(1);
      message->GetArgumentList()->SetInt(0, id);
    }
    SendToBrowser(frame, message);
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
          0, MakeWindowDictionary(PageOf(context).window_options, !popup));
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
    PageOf(context).can_go_callback = arguments[1];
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

  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (!context)
    return false;
  WindowOptions& o = PageOf(context).window_options;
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

  o.context = context;
  return true;
}

const PageCallbacks* LauncherV8Handler::FindPage(
    CefRefPtr<CefV8Context> context) const {
  for (const PageCallbacks& page : pages_) {
    if (SamePage(page.context, context))
      return &page;
  }
  return nullptr;
}

PageCallbacks& LauncherV8Handler::PageOf(CefRefPtr<CefV8Context> context) {
  pages_.remove_if(
      [](const PageCallbacks& page) { return Gone(page.context); });
  for (PageCallbacks& page : pages_) {
    if (SamePage(page.context, context))
      return page;
  }
  pages_.emplace_back();
  pages_.back().context = context;
  pages_.back().window_options.context = context;
  return pages_.back();
}

int LauncherV8Handler::AddRequest(std::map<int, PageRequest>* requests,
                                  PageRequest request) {
  for (auto it = requests->begin(); it != requests->end();) {
    it = Gone(it->second.context) ? requests->erase(it) : std::next(it);
  }
  if (requests->size() >= kMaxPendingRequests) {
    HOST_LOG(kLogSource, ERROR)
        << "More than " << kMaxPendingRequests
        << " requests wait for the browser; the oldest is dropped";
    // Ids grow, but wrap: the oldest is the one given out longest ago.
    auto oldest = requests->upper_bound(last_request_id_);
    requests->erase(oldest != requests->end() ? oldest : requests->begin());
  }
  // Positive and unique among the pending ones; 0 names no request.
  do {
    last_request_id_ = last_request_id_ == std::numeric_limits<int>::max()
                           ? 1
                           : last_request_id_ + 1;
  } while (port_requests_.count(last_request_id_) ||
           environment_requests_.count(last_request_id_));
  (*requests)[last_request_id_] = std::move(request);
  return last_request_id_;
}

// static
bool LauncherV8Handler::TakeRequest(std::map<int, PageRequest>* requests,
                                    int id,
                                    CefRefPtr<CefV8Context> page,
                                    PageRequest* request) {
  auto it = requests->find(id);
  if (it == requests->end() || Gone(it->second.context) ||
      !SamePage(it->second.context, page)) {
    return false;
  }
  *request = std::move(it->second);
  requests->erase(it);
  return true;
}

bool LauncherV8Handler::TakePortRequest(int id,
                                        CefRefPtr<CefV8Context> page,
                                        PageRequest* request) {
  return TakeRequest(&port_requests_, id, page, request);
}

bool LauncherV8Handler::TakeEnvironmentRequest(int id,
                                               CefRefPtr<CefV8Context> page,
                                               PageRequest* request) {
  return TakeRequest(&environment_requests_, id, page, request);
}

int LauncherV8Handler::AddEnvironmentRequest(CefRefPtr<CefV8Context> context) {
  return AddRequest(&environment_requests_, {context, nullptr});
}
