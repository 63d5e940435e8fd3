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

// What a page's object holds under |key|, read as CEF reads it: through
// V8's Get, which follows the prototype chain and runs the page's getters
// and Proxy traps under a TryCatch. False when the read threw; |value| is
// then left alone. A key the object lacks reads as undefined, as one it
// holds undefined under.
//
// Nothing else is asked of a page's object: listing its keys
// (CefV8Value::GetKeys) and testing one (HasValue) read V8's answer
// unchecked, so an object whose key listing or "in" test throws, as a
// Proxy's trap may, would end the renderer process.
bool ReadMember(CefRefPtr<CefV8Value> object,
                const char* key,
                CefRefPtr<CefV8Value>* value) {
  CefRefPtr<CefV8Value> read = object->GetValue(key);
  if (!read)
    return false;
  *value = read;
  return true;
}

// A member the page gave: anything but undefined.
bool Given(const CefRefPtr<CefV8Value>& value) {
  return value && !value->IsUndefined();
}

// Whether two contexts are the same page (one document of one frame). Only
// IsValid may be asked of a context whose page has gone: CEF's other
// methods then hit a NOTREACHED.
bool SamePage(const CefRefPtr<CefV8Context>& a,
              const CefRefPtr<CefV8Context>& b) {
  return a && b && a->IsValid() && b->IsValid() && a->IsSame(b);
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
// whose numbers can be read, its missing numbers 0. An element one of whose
// numbers cannot be read (its getter or Proxy trap throws) is skipped.
std::vector<Region> ReadRegions(CefRefPtr<CefV8Value> array) {
  std::vector<Region> regions;
  const int length = array->GetArrayLength();
  for (int i = 0; i < length; ++i) {
    CefRefPtr<CefV8Value> element = array->GetValue(i);
    if (!element || !element->IsObject())
      continue;
    Region region;
    const struct {
      const char* key;
      int* field;
    } fields[] = {{window_key::kX, &region.x},
                  {window_key::kY, &region.y},
                  {window_key::kWidth, &region.width},
                  {window_key::kHeight, &region.height}};
    bool readable = true;
    for (const auto& field : fields) {
      CefRefPtr<CefV8Value> value;
      if (!ReadMember(element, field.key, &value)) {
        readable = false;
        break;
      }
      if (Given(value))
        *field.field = value->GetIntValue();
    }
    if (readable)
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
  // An iframe's page acts for nobody, nor does a tool's isolated world in
  // the main frame (a context of its own beside the page's): no message,
  // nothing kept.
  if (!frame || !frame->IsMain() || !context->IsSame(frame->GetV8Context())) {
    HOST_LOG(kLogSource, ERROR)
        << name.ToString()
        << " refused: the caller is not the page of its browser's main frame";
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
    // The record goes out even when this object could not be read.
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
  if (!options || !options->IsObject())
    return false;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (!context)
    return false;

  // Every known key is read first, in the record's order, as the page's
  // getters see it; a read that throws makes the whole object unreadable,
  // and then nothing of it is kept. A key is given when it holds anything
  // but undefined (inherited keys too, as the page's own code reads them).
  CefRefPtr<CefV8Value> x, y, width, height, fixed_size, url, on_error,
      on_open, on_close, window_type, chromed, on_complete;
  // A callback only when it is a function, which is fetched a second time
  // to be kept; anything else leaves the earlier callback in place.
  auto read_callback = [&](const char* key, CefRefPtr<CefV8Value>* value) {
    if (!ReadMember(options, key, value))
      return false;
    if (!(*value)->IsFunction()) {
      *value = nullptr;
      return true;
    }
    if (!ReadMember(options, key, value))
      return false;
    if (!(*value)->IsFunction())
      *value = nullptr;
    return true;
  };
  const bool readable =
      ReadMember(options, window_key::kX, &x) &&
      ReadMember(options, window_key::kY, &y) &&
      ReadMember(options, window_key::kWidth, &width) &&
      ReadMember(options, window_key::kHeight, &height) &&
      ReadMember(options, window_key::kFixedSize, &fixed_size) &&
      ReadMember(options, window_key::kUrl, &url) &&
      read_callback(option_key::kOnError, &on_error) &&
      read_callback(option_key::kOnOpen, &on_open) &&
      read_callback(option_key::kOnClose, &on_close) &&
      ReadMember(options, window_key::kWindowType, &window_type) &&
      ReadMember(options, window_key::kChromed, &chromed) &&
      read_callback(option_key::kOnComplete, &on_complete);
  if (!readable)
    return false;

  // The page's getters may have called native functions again, which
  // changes the record list: the record is looked up only now. A given
  // plain field takes what its getter makes of the value, whatever its
  // type.
  WindowOptions& o = PageOf(context).window_options;
  if (Given(x))
    o.x = x->GetIntValue();
  if (Given(y))
    o.y = y->GetIntValue();
  if (Given(width))
    o.width = width->GetIntValue();
  if (Given(height))
    o.height = height->GetIntValue();
  if (Given(fixed_size))
    o.fixed_size = fixed_size->GetBoolValue();
  if (Given(url))
    o.url = url->GetStringValue().ToString();
  if (on_error)
    o.on_error = on_error;
  if (on_open)
    o.on_open = on_open;
  if (on_close)
    o.on_close = on_close;
  if (Given(window_type))
    o.window_type = window_type->GetStringValue().ToString();
  if (Given(chromed))
    o.chromed = chromed->GetBoolValue();
  if (on_complete)
    o.on_complete = on_complete;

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
