// CefV8Value, CefV8Context and CefRegisterExtension over a small object
// model: no JavaScript engine runs, but values, objects, arrays, functions
// and contexts keep the rules of CEF's V8 wrappers.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "include/base/cef_logging.h"
#include "include/cef_v8.h"
#include "src/renderer/v8_impl.h"

namespace cef_internal {
namespace {

struct ObjectData;

// The state a context shares with the objects made in it.
struct ContextState {
  bool valid = true;
  std::shared_ptr<ObjectData> global;
};

// One JavaScript value as stored in objects and wrappers.
struct Slot {
  enum Type {
    kHole,  // no value: an array hole, or an invalid wrapper
    kUndefined,
    kNull,
    kBool,
    kInt,
    kUInt,
    kDouble,
    kString,
    kObject,
  };
  Type type = kHole;
  bool bool_value = false;
  int32_t int_value = 0;
  uint32_t uint_value = 0;
  double double_value = 0;
  std::u16string string_value;
  std::shared_ptr<ObjectData> object;
};

struct Property {
  std::u16string key;
  Slot value;
  int attributes = V8_PROPERTY_ATTRIBUTE_NONE;
  bool accessor = false;  // served by the object's CefV8Accessor
};

struct ObjectData {
  enum Kind { kPlain, kArray, kFunction };
  Kind kind = kPlain;
  std::vector<Property> properties;  // named properties, in insertion order
  std::vector<Slot> elements;        // arrays
  std::u16string function_name;
  CefRefPtr<CefV8Handler> handler;
  CefRefPtr<CefV8Accessor> accessor;
  CefRefPtr<CefV8Interceptor> interceptor;
  CefRefPtr<CefBaseRefCounted> user_data;
  int external_memory = 0;
  std::weak_ptr<ContextState> context;

  bool IsValid() const {
    auto state = context.lock();
    return state && state->valid;
  }
};

// Keys that V8 treats as array indexes ("0", "17", not "01" or "-1").
bool IsIndexKey(const std::u16string& key, uint32_t* index) {
  if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == u'0'))
    return false;
  uint64_t v = 0;
  for (char16_t c : key) {
    if (c < u'0' || c > u'9')
      return false;
    v = v * 10 + (c - u'0');
  }
  if (v >= 0xFFFFFFFFull)
    return false;
  *index = static_cast<uint32_t>(v);
  return true;
}

std::u16string IndexKey(uint32_t index) {
  std::string s = std::to_string(index);
  return std::u16string(s.begin(), s.end());
}

class V8ExceptionImpl : public CefV8Exception {
 public:
  explicit V8ExceptionImpl(const CefString& message) : message_(message) {}
  V8ExceptionImpl(const V8ExceptionImpl&) = delete;
  V8ExceptionImpl& operator=(const V8ExceptionImpl&) = delete;

  // CefV8Exception methods:
  CefString GetMessage() override { return message_; }
  CefString GetSourceLine() override { return CefString(); }
  CefString GetScriptResourceName() override { return CefString(); }
  int GetLineNumber() override { return 0; }
  int GetStartPosition() override { return 0; }
  int GetEndPosition() override { return 0; }
  int GetStartColumn() override { return 0; }
  int GetEndColumn() override { return 0; }

 private:
  const CefString message_;

  IMPLEMENT_REFCOUNTING(V8ExceptionImpl);
};

class V8StackTraceImpl : public CefV8StackTrace {
 public:
  V8StackTraceImpl() = default;
  V8StackTraceImpl(const V8StackTraceImpl&) = delete;
  V8StackTraceImpl& operator=(const V8StackTraceImpl&) = delete;

  // CefV8StackTrace methods:
  bool IsValid() override { return true; }
  int GetFrameCount() override { return 0; }
  CefRefPtr<CefV8StackFrame> GetFrame(int index) override { return nullptr; }

 private:
  IMPLEMENT_REFCOUNTING(V8StackTraceImpl);
};

class V8ContextImpl;

// This thread's stack of entered contexts; the top is the current one.
std::vector<CefRefPtr<V8ContextImpl>>& ContextStack() {
  thread_local std::vector<CefRefPtr<V8ContextImpl>> stack;
  return stack;
}

class V8ContextImpl : public CefV8Context {
 public:
  V8ContextImpl(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
      : browser_(browser), frame_(frame), state_(new ContextState) {
    state_->global = std::make_shared<ObjectData>();
    state_->global->context = state_;
  }
  V8ContextImpl(const V8ContextImpl&) = delete;
  V8ContextImpl& operator=(const V8ContextImpl&) = delete;

  const std::shared_ptr<ContextState>& state() const { return state_; }

  // Not Release(): that name belongs to the reference count.
  void Invalidate() {
    state_->valid = false;
    // The properties may hold objects that hold this context's browser
    // through their handlers; dropping them ends such cycles.
    state_->global->properties.clear();
    browser_ = nullptr;
    frame_ = nullptr;
  }

  // CefV8Context methods:
  CefRefPtr<CefTaskRunner> GetTaskRunner() override {
    return CefTaskRunner::GetForThread(TID_RENDERER);
  }
  bool IsValid() override { return state_->valid; }
  CefRefPtr<CefBrowser> GetBrowser() override {
    return state_->valid ? browser_ : nullptr;
  }
  CefRefPtr<CefFrame> GetFrame() override {
    return state_->valid ? frame_ : nullptr;
  }
  CefRefPtr<CefV8Value> GetGlobal() override;
  bool Enter() override {
    if (!state_->valid)
      return false;
    ContextStack().push_back(this);
    return true;
  }
  bool Exit() override {
    auto& stack = ContextStack();
    if (stack.empty() || stack.back().get() != this) {
      LOG(ERROR) << "CefV8Context::Exit without a matching Enter";
      return false;
    }
    stack.pop_back();
    return true;
  }
  bool IsSame(CefRefPtr<CefV8Context> that) override {
    auto* other = dynamic_cast<V8ContextImpl*>(that.get());
    return other && other->state_ == state_;
  }
  bool Eval(const CefString& code,
            const CefString& script_url,
            int start_line,
            CefRefPtr<CefV8Value>& retval,
            CefRefPtr<CefV8Exception>& exception) override {
    retval = nullptr;
    exception =
        new V8ExceptionImpl("This CEF stand-in has no JavaScript engine");
    return false;
  }

 private:
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  std::shared_ptr<ContextState> state_;

  IMPLEMENT_REFCOUNTING(V8ContextImpl);
};

// Holds a context entered for its own lifetime.
class ScopedEnter {
 public:
  explicit ScopedEnter(CefRefPtr<CefV8Context> context)
      : context_(context), entered_(context && context->Enter()) {}
  ~ScopedEnter() {
    if (entered_)
      context_->Exit();
  }
  ScopedEnter(const ScopedEnter&) = delete;
  ScopedEnter& operator=(const ScopedEnter&) = delete;
  bool entered() const { return entered_; }

 private:
  CefRefPtr<CefV8Context> context_;
  bool entered_;
};

std::shared_ptr<ContextState> CurrentContextState() {
  auto& stack = ContextStack();
  if (stack.empty())
    return nullptr;
  return stack.back()->state();
}

class V8ValueImpl : public CefV8Value {
 public:
  explicit V8ValueImpl(const Slot& slot) : slot_(slot) {}
  V8ValueImpl(const V8ValueImpl&) = delete;
  V8ValueImpl& operator=(const V8ValueImpl&) = delete;

  static CefRefPtr<CefV8Value> Make(const Slot& slot) {
    if (slot.type == Slot::kHole) {
      Slot undefined;
      undefined.type = Slot::kUndefined;
      return new V8ValueImpl(undefined);
    }
    return new V8ValueImpl(slot);
  }

  const Slot& slot() const { return slot_; }

  // CefV8Value methods:
  bool IsValid() override {
    if (slot_.type == Slot::kHole)
      return false;
    return slot_.type != Slot::kObject || slot_.object->IsValid();
  }
  bool IsUndefined() override { return slot_.type == Slot::kUndefined; }
  bool IsNull() override { return slot_.type == Slot::kNull; }
  bool IsBool() override { return slot_.type == Slot::kBool; }
  bool IsInt() override {
    return slot_.type == Slot::kInt || slot_.type == Slot::kUInt;
  }
  bool IsUInt() override {
    return slot_.type == Slot::kInt || slot_.type == Slot::kUInt;
  }
  bool IsDouble() override {
    return slot_.type == Slot::kInt || slot_.type == Slot::kUInt ||
           slot_.type == Slot::kDouble;
  }
  bool IsDate() override { return false; }
  bool IsString() override { return slot_.type == Slot::kString; }
  bool IsObject() override { return slot_.type == Slot::kObject; }
  bool IsArray() override {
    return slot_.type == Slot::kObject &&
           slot_.object->kind == ObjectData::kArray;
  }
  bool IsArrayBuffer() override { return false; }
  bool IsFunction() override {
    return slot_.type == Slot::kObject &&
           slot_.object->kind == ObjectData::kFunction;
  }
  bool IsSame(CefRefPtr<CefV8Value> that) override {
    auto* other = dynamic_cast<V8ValueImpl*>(that.get());
    if (!other || !other->IsValid() || other->slot_.type != slot_.type)
      return false;
    const Slot& o = other->slot_;
    switch (slot_.type) {
      case Slot::kUndefined:
      case Slot::kNull:
        return true;
      case Slot::kBool:
        return o.bool_value == slot_.bool_value;
      case Slot::kInt:
        return o.int_value == slot_.int_value;
      case Slot::kUInt:
        return o.uint_value == slot_.uint_value;
      case Slot::kDouble:
        return o.double_value == slot_.double_value;
      case Slot::kString:
        return o.string_value == slot_.string_value;
      case Slot::kObject:
        return o.object == slot_.object;
      default:
        return false;
    }
  }

  bool GetBoolValue() override {
    return slot_.type == Slot::kBool && slot_.bool_value;
  }
  int32_t GetIntValue() override {
    if (slot_.type == Slot::kInt)
      return slot_.int_value;
    if (slot_.type == Slot::kUInt)
      return static_cast<int32_t>(slot_.uint_value);
    return 0;
  }
  uint32_t GetUIntValue() override {
    if (slot_.type == Slot::kUInt)
      return slot_.uint_value;
    if (slot_.type == Slot::kInt)
      return static_cast<uint32_t>(slot_.int_value);
    return 0;
  }
  double GetDoubleValue() override {
    switch (slot_.type) {
      case Slot::kDouble:
        return slot_.double_value;
      case Slot::kInt:
        return slot_.int_value;
      case Slot::kUInt:
        return slot_.uint_value;
      default:
        return 0;
    }
  }
  CefString GetStringValue() override {
    return slot_.type == Slot::kString ? CefString(slot_.string_value)
                                       : CefString();
  }

  bool IsUserCreated() override { return Object() != nullptr; }
  bool HasException() override { return Object() && last_exception_; }
  CefRefPtr<CefV8Exception> GetException() override {
    return Object() ? last_exception_ : nullptr;
  }
  bool ClearException() override {
    if (!Object())
      return false;
    last_exception_ = nullptr;
    return true;
  }
  bool WillRethrowExceptions() override { return Object() && rethrow_; }
  bool SetRethrowExceptions(bool rethrow) override {
    if (!Object())
      return false;
    rethrow_ = rethrow;
    return true;
  }

  bool HasValue(const CefString& key) override {
    ObjectData* o = Object();
    if (!o)
      return false;
    std::u16string k = key.ToString16();
    uint32_t index;
    if (o->kind == ObjectData::kArray) {
      if (k == u"length")
        return true;
      if (IsIndexKey(k, &index))
        return index < o->elements.size() &&
               o->elements[index].type != Slot::kHole;
    }
    return FindProperty(o, k) != nullptr;
  }
  bool HasValue(int index) override {
    if (index < 0)
      return false;
    return HasValue(CefString(IndexKey(static_cast<uint32_t>(index))));
  }
  bool DeleteValue(const CefString& key) override {
    ObjectData* o = Object();
    if (!o)
      return false;
    std::u16string k = key.ToString16();
    uint32_t index;
    if (o->kind == ObjectData::kArray && IsIndexKey(k, &index)) {
      if (index < o->elements.size())
        o->elements[index] = Slot();
      return true;
    }
    for (auto it = o->properties.begin(); it != o->properties.end(); ++it) {
      if (it->key == k) {
        if (it->attributes & V8_PROPERTY_ATTRIBUTE_DONTDELETE)
          return false;
        o->properties.erase(it);
        return true;
      }
    }
    return true;  // deleting a missing property succeeds in JavaScript
  }
  bool DeleteValue(int index) override {
    if (index < 0)
      return false;
    return DeleteValue(CefString(IndexKey(static_cast<uint32_t>(index))));
  }

  CefRefPtr<CefV8Value> GetValue(const CefString& key) override {
    ObjectData* o = Object();
    if (!o)
      return nullptr;
    std::u16string k = key.ToString16();
    if (o->interceptor) {
      CefRefPtr<CefV8Value> retval;
      CefString exception;
      const bool handled = o->interceptor->Get(key, this, retval, exception);
      // As in CEF, a read that throws gives no value at all.
      if (!exception.empty())
        return nullptr;
      if (handled && retval)
        return retval;
    }
    uint32_t index;
    if (o->kind == ObjectData::kArray) {
      if (k == u"length")
        return CefV8Value::CreateUInt(
            static_cast<uint32_t>(o->elements.size()));
      if (IsIndexKey(k, &index))
        return Make(index < o->elements.size() ? o->elements[index] : Slot());
    }
    Property* p = FindProperty(o, k);
    if (p && p->accessor) {
      CefRefPtr<CefV8Value> retval;
      CefString exception;
      const bool handled =
          o->accessor && o->accessor->Get(key, this, retval, exception);
      // A getter that throws: CEF catches the exception and gives null.
      if (!exception.empty())
        return nullptr;
      if (handled && retval)
        return retval;
      return Make(Slot());
    }
    return Make(p ? p->value : Slot());
  }
  CefRefPtr<CefV8Value> GetValue(int index) override {
    if (index < 0 || !Object())
      return nullptr;
    return GetValue(CefString(IndexKey(static_cast<uint32_t>(index))));
  }
  bool SetValue(const CefString& key,
                CefRefPtr<CefV8Value> value,
                PropertyAttribute attribute) override {
    ObjectData* o = Object();
    auto* impl = dynamic_cast<V8ValueImpl*>(value.get());
    if (!o || !impl || !impl->IsValid())
      return false;
    std::u16string k = key.ToString16();
    uint32_t index;
    if (o->kind == ObjectData::kArray) {
      if (k == u"length") {
        if (!impl->IsUInt() && !impl->IsInt())
          return false;
        o->elements.resize(impl->GetUIntValue());
        return true;
      }
      if (IsIndexKey(k, &index)) {
        if (index >= o->elements.size())
          o->elements.resize(index + 1);
        o->elements[index] = impl->slot_;
        return true;
      }
    }
    Property* p = FindProperty(o, k);
    if (p) {
      if (p->attributes & V8_PROPERTY_ATTRIBUTE_READONLY)
        return false;
      if (p->accessor) {
        CefString exception;
        return o->accessor && o->accessor->Set(key, this, value, exception) &&
               exception.empty();
      }
      p->value = impl->slot_;
      return true;
    }
    Property added;
    added.key = k;
    added.value = impl->slot_;
    added.attributes = attribute;
    o->properties.push_back(std::move(added));
    return true;
  }
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    if (index < 0)
      return false;
    return SetValue(CefString(IndexKey(static_cast<uint32_t>(index))), value,
                    V8_PROPERTY_ATTRIBUTE_NONE);
  }
  bool SetValue(const CefString& key,
                AccessControl settings,
                PropertyAttribute attribute) override {
    ObjectData* o = Object();
    if (!o || !o->accessor)
      return false;
    std::u16string k = key.ToString16();
    Property* p = FindProperty(o, k);
    if (!p) {
      o->properties.push_back(Property());
      p = &o->properties.back();
      p->key = k;
    }
    p->accessor = true;
    p->attributes = attribute;
    return true;
  }
  bool GetKeys(std::vector<CefString>& keys) override {
    ObjectData* o = Object();
    if (!o)
      return false;
    std::vector<uint32_t> indexes;
    for (size_t i = 0; i < o->elements.size(); ++i) {
      if (o->elements[i].type != Slot::kHole)
        indexes.push_back(static_cast<uint32_t>(i));
    }
    std::vector<std::u16string> named;
    for (const auto& p : o->properties) {
      if (p.attributes & V8_PROPERTY_ATTRIBUTE_DONTENUM)
        continue;
      uint32_t index;
      if (IsIndexKey(p.key, &index))
        indexes.push_back(index);
      else
        named.push_back(p.key);
    }
    std::sort(indexes.begin(), indexes.end());
    for (uint32_t index : indexes)
      keys.push_back(CefString(IndexKey(index)));
    for (const auto& k : named)
      keys.push_back(CefString(k));
    return true;
  }
  bool SetUserData(CefRefPtr<CefBaseRefCounted> user_data) override {
    ObjectData* o = Object();
    if (!o)
      return false;
    o->user_data = user_data;
    return true;
  }
  CefRefPtr<CefBaseRefCounted> GetUserData() override {
    ObjectData* o = Object();
    return o ? o->user_data : nullptr;
  }
  int GetExternallyAllocatedMemory() override {
    ObjectData* o = Object();
    return o ? o->external_memory : 0;
  }
  int AdjustExternallyAllocatedMemory(int change_in_bytes) override {
    ObjectData* o = Object();
    if (!o)
      return 0;
    o->external_memory += change_in_bytes;
    return o->external_memory;
  }

  int GetArrayLength() override {
    ObjectData* o = Object();
    if (!o || o->kind != ObjectData::kArray)
      return 0;
    return static_cast<int>(o->elements.size());
  }

  CefString GetFunctionName() override {
    ObjectData* o = Object();
    return o && o->kind == ObjectData::kFunction ? CefString(o->function_name)
                                                 : CefString();
  }
  CefRefPtr<CefV8Handler> GetFunctionHandler() override {
    ObjectData* o = Object();
    return o && o->kind == ObjectData::kFunction ? o->handler : nullptr;
  }
  CefRefPtr<CefV8Value> ExecuteFunction(
      CefRefPtr<CefV8Value> object,
      const CefV8ValueList& arguments) override {
    if (!CefV8Context::InContext()) {
      LOG(ERROR) << "CefV8Value::ExecuteFunction outside any V8 context";
      return nullptr;
    }
    return Call(object, arguments);
  }
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(
      CefRefPtr<CefV8Context> context,
      CefRefPtr<CefV8Value> object,
      const CefV8ValueList& arguments) override {
    if (!context || !context->IsValid()) {
      LOG(ERROR) << "CefV8Value::ExecuteFunctionWithContext with an invalid "
                    "V8 context";
      return nullptr;
    }
    ScopedEnter enter(context);
    if (!enter.entered())
      return nullptr;
    return Call(object, arguments);
  }

 private:
  // The object behind this value; null for other types and for objects of
  // a released context.
  ObjectData* Object() {
    if (slot_.type != Slot::kObject || !slot_.object->IsValid())
      return nullptr;
    return slot_.object.get();
  }
  static Property* FindProperty(ObjectData* o, const std::u16string& key) {
    for (auto& p : o->properties) {
      if (p.key == key)
        return &p;
    }
    return nullptr;
  }

  CefRefPtr<CefV8Value> Call(CefRefPtr<CefV8Value> object,
                             const CefV8ValueList& arguments) {
    ObjectData* o = Object();
    if (!o || o->kind != ObjectData::kFunction) {
      LOG(ERROR) << "CefV8Value::ExecuteFunction on a value that is no "
                    "valid function";
      return nullptr;
    }
    for (const auto& argument : arguments) {
      if (!argument || !argument->IsValid()) {
        LOG(ERROR) << "CefV8Value::ExecuteFunction with an invalid argument";
        return nullptr;
      }
    }
    CefRefPtr<CefV8Value> receiver = object;
    if (!receiver || !receiver->IsValid())
      receiver = CefV8Context::GetCurrentContext()->GetGlobal();

    last_exception_ = nullptr;
    CefRefPtr<CefV8Handler> handler = o->handler;
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    bool handled = handler->Execute(o->function_name, receiver, arguments,
                                    retval, exception);
    if (handled && !exception.empty()) {
      last_exception_ = new V8ExceptionImpl(exception);
      return nullptr;
    }
    if (handled && retval && retval->IsValid())
      return retval;
    return CefV8Value::CreateUndefined();
  }

  Slot slot_;
  CefRefPtr<CefV8Exception> last_exception_;
  bool rethrow_ = false;

  IMPLEMENT_REFCOUNTING(V8ValueImpl);
};

CefRefPtr<CefV8Value> V8ContextImpl::GetGlobal() {
  if (!state_->valid)
    return nullptr;
  Slot slot;
  slot.type = Slot::kObject;
  slot.object = state_->global;
  return V8ValueImpl::Make(slot);
}

CefRefPtr<CefV8Value> MakeObject(ObjectData::Kind kind, const char* what) {
  std::shared_ptr<ContextState> state = CurrentContextState();
  if (!state || !state->valid) {
    LOG(ERROR) << "Cannot create a V8 " << what
               << " outside an entered V8 context";
    return nullptr;
  }
  auto data = std::make_shared<ObjectData>();
  data->kind = kind;
  data->context = state;
  Slot slot;
  slot.type = Slot::kObject;
  slot.object = std::move(data);
  return V8ValueImpl::Make(slot);
}

ObjectData* ObjectOf(CefRefPtr<CefV8Value> value) {
  auto* impl = dynamic_cast<V8ValueImpl*>(value.get());
  return impl && impl->slot().type == Slot::kObject ? impl->slot().object.get()
                                                    : nullptr;
}

std::vector<V8Extension>& Extensions() {
  static std::vector<V8Extension> extensions;
  return extensions;
}

bool IsIdentifierChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
}

}  // namespace

CefRefPtr<CefV8Context> CreateV8Context(CefRefPtr<CefBrowser> browser,
                                        CefRefPtr<CefFrame> frame) {
  return new V8ContextImpl(browser, frame);
}

void ReleaseV8Context(CefRefPtr<CefV8Context> context) {
  auto* impl = dynamic_cast<V8ContextImpl*>(context.get());
  if (impl)
    impl->Invalidate();
}

const std::vector<V8Extension>& RegisteredV8Extensions() {
  return Extensions();
}

void ResetV8Extensions() {
  Extensions().clear();
}

std::vector<std::u16string> FindNativeFunctionDeclarations(
    const std::u16string& code) {
  std::vector<std::u16string> names;
  std::vector<std::u16string> words;  // the last identifiers seen
  size_t i = 0;
  const size_t n = code.size();
  while (i < n) {
    char16_t c = code[i];
    if (c == u'/' && i + 1 < n && code[i + 1] == u'/') {
      while (i < n && code[i] != u'\n')
        ++i;
    } else if (c == u'/' && i + 1 < n && code[i + 1] == u'*') {
      size_t end = code.find(u"*/", i + 2);
      i = end == std::u16string::npos ? n : end + 2;
    } else if (c == u'"' || c == u'\'' || c == u'`') {
      ++i;
      while (i < n && code[i] != c) {
        if (code[i] == u'\\')
          ++i;
        ++i;
      }
      ++i;
      words.clear();
    } else if (IsIdentifierChar(c)) {
      size_t start = i;
      while (i < n && IsIdentifierChar(code[i]))
        ++i;
      words.push_back(code.substr(start, i - start));
      if (words.size() > 3)
        words.erase(words.begin());
    } else if (c == u'(') {
      if (words.size() == 3 && words[0] == u"native" && words[1] == u"function")
        names.push_back(words[2]);
      words.clear();
      ++i;
    } else {
      if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
        words.clear();
      ++i;
    }
  }
  return names;
}

NativeCallResult CallNativeFunction(CefRefPtr<CefV8Context> context,
                                    const std::u16string& name,
                                    const CefV8ValueList& arguments) {
  NativeCallResult result;
  const V8Extension* extension = nullptr;
  for (const auto& e : Extensions()) {
    if (std::find(e.native_functions.begin(), e.native_functions.end(), name) !=
        e.native_functions.end()) {
      extension = &e;
      break;
    }
  }
  if (!extension || !extension->handler)
    return result;
  result.found = true;
  if (!context || !context->IsValid()) {
    LOG(ERROR) << "A native function cannot run without a valid V8 context";
    return result;
  }
  // The extension's handler can unregister nothing, but keep it alive
  // through the call all the same.
  CefRefPtr<CefV8Handler> handler = extension->handler;
  ScopedEnter enter(context);
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  result.handled = handler->Execute(CefString(name), context->GetGlobal(),
                                    arguments, retval, exception);
  if (result.handled && !exception.empty()) {
    result.threw = true;
    result.exception = exception.ToString16();
    return result;
  }
  if (result.handled && retval && retval->IsValid())
    result.value = retval;
  else
    result.value = CefV8Value::CreateUndefined();
  return result;
}

}  // namespace cef_internal

using cef_internal::V8ValueImpl;

// static
CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  auto& stack = cef_internal::ContextStack();
  return stack.empty() ? nullptr : stack.back();
}

// static
CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() {
  auto& stack = cef_internal::ContextStack();
  return stack.empty() ? nullptr : stack.front();
}

// static
bool CefV8Context::InContext() {
  return !cef_internal::ContextStack().empty();
}

// static
CefRefPtr<CefV8StackTrace> CefV8StackTrace::GetCurrent(int frame_limit) {
  if (!CefV8Context::InContext())
    return nullptr;
  return new cef_internal::V8StackTraceImpl();
}

// static
CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
  cef_internal::Slot slot;
  slot.type = cef_internal::Slot::kUndefined;
  return V8ValueImpl::Make(slot);
}

// static
CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
  cef_internal::Slot slot;
  slot.type = cef_internal::Slot::kNull;
  return V8ValueImpl::Make(slot);
}

// static
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  cef_internal::Slot slot;
  slot.type = cef_internal::Slot::kBool;
  slot.bool_value = value;
  return V8ValueImpl::Make(slot);
}

// static
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32_t value) {
  cef_internal::Slot slot;
  slot.type = cef_internal::Slot::kInt;
  slot.int_value = value;
  slot.uint_value = static_cast<uint32_t>(value);
  return V8ValueImpl::Make(slot);
}

// static
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32_t value) {
  cef_internal::Slot slot;
  slot.type = cef_internal::Slot::kUInt;
  slot.uint_value = value;
  slot.int_value = static_cast<int32_t>(value);
  return V8ValueImpl::Make(slot);
}

// static
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  cef_internal::Slot slot;
  slot.type = cef_internal::Slot::kDouble;
  slot.double_value = value;
  return V8ValueImpl::Make(slot);
}

// static
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  cef_internal::Slot slot;
  slot.type = cef_internal::Slot::kString;
  slot.string_value = value.ToString16();
  return V8ValueImpl::Make(slot);
}

// static
CefRefPtr<CefV8Value> CefV8Value::CreateObject(
    CefRefPtr<CefV8Accessor> accessor,
    CefRefPtr<CefV8Interceptor> interceptor) {
  CefRefPtr<CefV8Value> value =
      cef_internal::MakeObject(cef_internal::ObjectData::kPlain, "object");
  if (value) {
    cef_internal::ObjectData* o = cef_internal::ObjectOf(value);
    o->accessor = accessor;
    o->interceptor = interceptor;
  }
  return value;
}

// static
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  CefRefPtr<CefV8Value> value =
      cef_internal::MakeObject(cef_internal::ObjectData::kArray, "array");
  if (value)
    cef_internal::ObjectOf(value)->elements.resize(std::max(length, 0));
  return value;
}

// static
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(
    const CefString& name,
    CefRefPtr<CefV8Handler> handler) {
  if (!handler) {
    LOG(ERROR) << "CefV8Value::CreateFunction without a handler";
    return nullptr;
  }
  CefRefPtr<CefV8Value> value =
      cef_internal::MakeObject(cef_internal::ObjectData::kFunction, "function");
  if (value) {
    cef_internal::ObjectData* o = cef_internal::ObjectOf(value);
    o->function_name = name.ToString16();
    o->handler = handler;
  }
  return value;
}

bool CefRegisterExtension(const CefString& extension_name,
                          const CefString& javascript_code,
                          CefRefPtr<CefV8Handler> handler) {
  if (extension_name.empty() || javascript_code.empty()) {
    LOG(ERROR) << "CefRegisterExtension needs a name and code";
    return false;
  }
  auto& extensions = cef_internal::Extensions();
  for (const auto& e : extensions) {
    if (e.name == extension_name.ToString16()) {
      LOG(ERROR) << "The V8 extension " << extension_name
                 << " is already registered";
      return false;
    }
  }
  cef_internal::V8Extension extension;
  extension.name = extension_name.ToString16();
  extension.code = javascript_code.ToString16();
  extension.handler = handler;
  extension.native_functions =
      cef_internal::FindNativeFunctionDeclarations(extension.code);
  extensions.push_back(std::move(extension));
  return true;
}
