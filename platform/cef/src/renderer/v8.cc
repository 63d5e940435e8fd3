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
  // Cleared once by V8ContextImpl::Invalidate and never set back, so a released context stays
  // released; every wrapper and object whose weak pointer reaches this state checks it before use.
  bool valid = true;
  // The global object, shared by every wrapper GetGlobal makes; its context field points back here
  // only weakly, so the two do not keep each other alive.
  std::shared_ptr<ObjectData> global;
};

// One JavaScript value as stored in objects and wrappers.
struct Slot {
  // Only the member chosen by type is meaningful, except that CreateInt and CreateUInt fill both
  // integer members by a cast, so either one reads the same bits.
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
  // Defaults to kHole; V8ValueImpl::Make turns a hole into undefined, so callers never get a hole
  // wrapper back.
  Type type = kHole;
  bool bool_value = false;
  int32_t int_value = 0;
  uint32_t uint_value = 0;
  double double_value = 0;
  std::u16string string_value;
  // Set for kObject only; shared ownership keeps the object alive while any slot, property,
  // element or prototype link still holds it.
  std::shared_ptr<ObjectData> object;
};

// A named own property. On a plain object an index key such as "5" is stored here too, and OwnKeys
// still sorts it among the indexes.
struct Property {
  std::u16string key;
  Slot value;
  // READONLY makes SetValue refuse a write, DONTDELETE makes DeleteValue refuse, and DONTENUM
  // hides the key from GetKeys.
  int attributes = V8_PROPERTY_ATTRIBUTE_NONE;
  // When accessor is set, value is not read; GetValue and SetValue call the object's CefV8Accessor
  // instead.
  bool accessor = false;  // served by the object's CefV8Accessor
};

// The shared body of one JavaScript object; each V8ValueImpl of it points here, so a change made
// through one wrapper is seen through all. kind decides which fields matter: elements for arrays,
// function_name and handler for functions.
struct ObjectData {
  enum Kind { kPlain, kArray, kFunction };
  Kind kind = kPlain;
  std::vector<Property> properties;  // named properties, in insertion order
  // Element i of an array; a kHole entry is a missing element, and the vector's size is the
  // array's length.
  std::vector<Slot> elements;        // arrays
  std::u16string function_name;
  CefRefPtr<CefV8Handler> handler;
  CefRefPtr<CefV8Accessor> accessor;
  CefRefPtr<CefV8Interceptor> interceptor;
  CefRefPtr<CefBaseRefCounted> user_data;
  // A running total changed only by AdjustExternallyAllocatedMemory and read back by
  // GetExternallyAllocatedMemory.
  int external_memory = 0;
  // Weak, so an object does not keep its context alive; once that state is gone or marked invalid
  // the object is no longer valid.
  std::weak_ptr<ContextState> context;
  // The object's prototype (null: none, or Object.prototype, which holds
  // nothing a page gave).
  std::shared_ptr<ObjectData> prototype;
  // A Proxy: every operation goes to its target, unless the trap of that
  // operation throws (kTrap* bits).
  std::shared_ptr<ObjectData> proxy_target;
  // A mask of the kTrap* bits below; a clear bit means that operation forwards to proxy_target.
  unsigned throwing_traps = 0;

  // This is the object's own context; a wrapper checks its handle instead, which may be a
  // different context.
  bool IsValid() const {
    auto state = context.lock();
    return state && state->valid;
  }
};

// The traps of a Proxy that may throw.
constexpr unsigned kTrapOwnKeys = 1;  // listing its keys
constexpr unsigned kTrapHas = 2;      // HasValue
constexpr unsigned kTrapGet = 4;      // GetValue

// How long a prototype chain may be (V8 has no such limit, but a model
// that walks chains in loops wants one).
constexpr int kMaxPrototypeChain = 1000;

// Keys that V8 treats as array indexes ("0", "17", not "01" or "-1").
bool IsIndexKey(const std::u16string& key, uint32_t* index) {
  // Rejects the empty key, keys longer than ten digits (more than any 32-bit number has) and
  // leading zeros; "0" alone passes, "01" does not.
  if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == u'0'))
    return false;
  // A 64-bit total so that ten digits, up to 9999999999, cannot overflow before the range check.
  uint64_t v = 0;
  for (char16_t c : key) {
    if (c < u'0' || c > u'9')
      return false;
    v = v * 10 + (c - u'0');
  }
  // The largest array index is 2^32 - 2, so "4294967295" stays a named key, as in JavaScript.
  if (v >= 0xFFFFFFFFull)
    return false;
  *index = static_cast<uint32_t>(v);
  return true;
}

// The reverse of IsIndexKey: 17 becomes "17". The digits are ASCII, so widening each char to
// char16_t is exact.
std::u16string IndexKey(uint32_t index) {
  std::string s = std::to_string(index);
  return std::u16string(s.begin(), s.end());
}

// Carries only the message a handler or Eval gave; every source position getter reports empty or
// zero.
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

// A trace with no frames: valid, a count of zero, and GetFrame gives null for any index.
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
  // One stack per thread: Enter pushes and Exit pops, so a context entered on one thread is never
  // current on another. The stack holds references, keeping each entered context alive until it
  // exits.
  thread_local std::vector<CefRefPtr<V8ContextImpl>> stack;
  return stack;
}

// Owns the ContextState that its objects and wrappers point to weakly; ReleaseV8Context calls
// Invalidate, after which IsValid is false and every wrapper whose handle is this state stops
// working.
class V8ContextImpl : public CefV8Context {
 public:
  V8ContextImpl(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
      : browser_(browser), frame_(frame), state_(new ContextState) {
    // The global needs the state to exist before it can link back to it, hence the two steps.
    state_->global = std::make_shared<ObjectData>();
    state_->global->context = state_;
  }
  V8ContextImpl(const V8ContextImpl&) = delete;
  V8ContextImpl& operator=(const V8ContextImpl&) = delete;

  const std::shared_ptr<ContextState>& state() const { return state_; }

  // CEF's CEF_V8_REQUIRE_VALID_HANDLE_RETURN.
  bool RequireValid() {
    if (state_->valid)
      return true;
    NOTREACHED() << "V8 handle is not valid";
    return false;
  }

  // Not Release(): that name belongs to the reference count.
  void Invalidate() {
    // Marked invalid first, so that anything reached while the properties are being dropped
    // already sees a released context.
    state_->valid = false;
    // The properties may hold objects that hold this context's browser
    // through their handlers; dropping them ends such cycles.
    state_->global->properties.clear();
    browser_ = nullptr;
    frame_ = nullptr;
  }

  // CefV8Context methods:
  CefRefPtr<CefTaskRunner> GetTaskRunner() override {
    // Answered even on a released context, like IsValid; it names the renderer thread, not this
    // context.
    return CefTaskRunner::GetForThread(TID_RENDERER);
  }
  bool IsValid() override { return state_->valid; }
  // As in CEF, every other method checks the handle first: on a released
  // context that is a NOTREACHED, fatal with assertions on.
  CefRefPtr<CefBrowser> GetBrowser() override {
    return RequireValid() ? browser_ : nullptr;
  }
  CefRefPtr<CefFrame> GetFrame() override {
    return RequireValid() ? frame_ : nullptr;
  }
  CefRefPtr<CefV8Value> GetGlobal() override;
  // Pushes even when already entered, so a nested Enter of the same context needs an Exit of its
  // own.
  bool Enter() override {
    if (!RequireValid())
      return false;
    ContextStack().push_back(this);
    return true;
  }
  bool Exit() override {
    if (!RequireValid())
      return false;
    auto& stack = ContextStack();
    // Only the top of the stack may exit: exits must come in reverse order of entries, and a wrong
    // one leaves the stack untouched.
    if (stack.empty() || stack.back().get() != this) {
      LOG(ERROR) << "CefV8Context::Exit without a matching Enter";
      return false;
    }
    stack.pop_back();
    return true;
  }
  bool IsSame(CefRefPtr<CefV8Context> that) override {
    if (!RequireValid())
      return false;
    // Another context that is no longer valid is simply not the same.
    auto* other = dynamic_cast<V8ContextImpl*>(that.get());
    // Identity is the shared state, not the object pointer; two contexts made for the same frame
    // by separate CreateV8Context calls are not the same.
    return other && other->state_->valid && other->state_ == state_;
  }
  bool Eval(const CefString& code,
            const CefString& script_url,
            int start_line,
            CefRefPtr<CefV8Value>& retval,
            CefRefPtr<CefV8Exception>& exception) override {
    // Both outputs are cleared first, so a failed call never leaves earlier values in the caller's
    // variables.
    retval = nullptr;
    exception = nullptr;
    if (!RequireValid())
      return false;
    // No code runs here; on a valid context Eval always fails with this exception.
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
  // entered_ is false for a null context or a failed Enter, so the destructor exits only what it
  // entered; context_ is declared first, so it is set before Enter is called.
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

// Null outside any context; it picks the handle of new wrappers and the context of new objects.
std::shared_ptr<ContextState> CurrentContextState() {
  auto& stack = ContextStack();
  if (stack.empty())
    return nullptr;
  return stack.back()->state();
}

// Wraps a copy of a Slot. For objects the copy shares the ObjectData, so wrappers of one object
// see each other's changes; last_exception_ and rethrow_ belong to each wrapper alone.
class V8ValueImpl : public CefV8Value {
 public:
  // As in CEF, the wrapper of an object belongs to the context that is
  // current when it is made (`handle_context`, or the current one), not to
  // the context the object was made in: a page may hand over an object of
  // an iframe that has gone, and its wrapper is valid in the calling page.
  // Outside any context it is the object's own.
  explicit V8ValueImpl(const Slot& slot,
                       std::shared_ptr<ContextState> handle_context = nullptr)
      : slot_(slot) {
    // Primitive values get no handle and stay valid whatever happens to any context.
    if (slot_.type != Slot::kObject)
      return;
    if (!handle_context)
      handle_context = CurrentContextState();
    // Example: an object of context A wrapped while B is entered stays usable after A is released,
    // as long as B is valid.
    handle_ = handle_context ? std::weak_ptr<ContextState>(handle_context)
                             : slot_.object->context;
  }
  V8ValueImpl(const V8ValueImpl&) = delete;
  V8ValueImpl& operator=(const V8ValueImpl&) = delete;

  static CefRefPtr<CefV8Value> Make(
      const Slot& slot,
      std::shared_ptr<ContextState> handle_context = nullptr) {
    // A hole becomes undefined here, which is how a missing element or property reads as
    // undefined.
    if (slot.type == Slot::kHole) {
      Slot undefined;
      undefined.type = Slot::kUndefined;
      return new V8ValueImpl(undefined);
    }
    return new V8ValueImpl(slot, std::move(handle_context));
  }

  const Slot& slot() const { return slot_; }

  // CefV8Value methods:
  bool IsValid() override {
    if (slot_.type == Slot::kHole)
      return false;
    // Objects are valid only while their handle's context is valid; every non-hole primitive
    // always is.
    return slot_.type != Slot::kObject || HandleValid();
  }
  bool IsUndefined() override { return slot_.type == Slot::kUndefined; }
  bool IsNull() override { return slot_.type == Slot::kNull; }
  bool IsBool() override { return slot_.type == Slot::kBool; }
  // Both integer kinds answer true to IsInt and IsUInt; the getters below convert between them by
  // a cast.
  bool IsInt() override {
    return slot_.type == Slot::kInt || slot_.type == Slot::kUInt;
  }
  bool IsUInt() override {
    return slot_.type == Slot::kInt || slot_.type == Slot::kUInt;
  }
  bool IsDouble() override {
    // Every integer also counts as a double, and GetDoubleValue widens it exactly.
    return slot_.type == Slot::kInt || slot_.type == Slot::kUInt ||
           slot_.type == Slot::kDouble;
  }
  // There are no dates or array buffers in this model, so these always answer false.
  bool IsDate() override { return false; }
  bool IsString() override { return slot_.type == Slot::kString; }
  bool IsObject() override { return slot_.type == Slot::kObject; }
  // As in CEF, these look at the V8 object itself, whose handle must be
  // valid (a DCHECK).
  bool IsArray() override {
    // A non-object quietly answers false; an invalid handle only trips the DCHECK, and the kind is
    // read regardless.
    if (slot_.type != Slot::kObject)
      return false;
    DCHECK(HandleValid());
    return slot_.object->kind == ObjectData::kArray;
  }
  bool IsArrayBuffer() override { return false; }
  bool IsFunction() override {
    if (slot_.type != Slot::kObject)
      return false;
    DCHECK(HandleValid());
    return slot_.object->kind == ObjectData::kFunction;
  }
  // Primitives compare by type and value, objects by their shared body, so two wrappers of one
  // object are the same; int 1 and uint 1 are not, since the types differ, and a NaN double is
  // never the same as itself.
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
  // Example: a uint of 4294967295 reads as -1 here; any non-integer reads as 0.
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

  // Every method below is CEF's CEF_V8_REQUIRE_OBJECT_RETURN: on a value
  // that is no object, or whose handle is no longer valid, a NOTREACHED,
  // fatal with assertions on.
  bool IsUserCreated() override { return RequireObject() != nullptr; }
  // Reflects only the most recent Call made through this wrapper, since Call clears it before
  // running the handler.
  bool HasException() override { return RequireObject() && last_exception_; }
  CefRefPtr<CefV8Exception> GetException() override {
    return RequireObject() ? last_exception_ : nullptr;
  }
  bool ClearException() override {
    if (!RequireObject())
      return false;
    last_exception_ = nullptr;
    return true;
  }
  // Stored only for WillRethrowExceptions; Call does not read it.
  bool WillRethrowExceptions() override { return RequireObject() && rethrow_; }
  bool SetRethrowExceptions(bool rethrow) override {
    if (!RequireObject())
      return false;
    rethrow_ = rethrow;
    return true;
  }

  // V8's Has, read with FromJust: a "has" trap that throws ends the
  // renderer process, with or without assertions.
  bool HasValue(const CefString& key) override {
    // Walks the chain: a proxy hands over to its target, an array answers "length" and its
    // non-hole elements, then the own properties, then the prototype. Accessor properties count as
    // present; interceptors are not asked.
    ObjectData* o = RequireObject();
    if (!o)
      return false;
    const std::u16string k = key.ToString16();
    int depth = 0;
    // A step through a proxy counts toward the cap; a key not found within kMaxPrototypeChain
    // steps reports false.
    for (ObjectData* cur = o; cur && depth < kMaxPrototypeChain; ++depth) {
      if (cur->proxy_target) {
        if (cur->throwing_traps & kTrapHas)
          ApiFatal("v8::FromJust Maybe value is Nothing.");
        cur = cur->proxy_target.get();
        continue;
      }
      uint32_t index;
      if (cur->kind == ObjectData::kArray) {
        if (k == u"length")
          return true;
        // Example: for an array of length 3 whose element 1 was deleted, "1" is a hole and falls
        // through to the properties and prototypes; "3" lies past the end.
        if (IsIndexKey(k, &index) && index < cur->elements.size() &&
            cur->elements[index].type != Slot::kHole) {
          return true;
        }
      }
      if (FindProperty(cur, k))
        return true;
      cur = cur->prototype.get();
    }
    return false;
  }
  bool HasValue(int index) override {
    if (!RequireObject())
      return false;
    if (index < 0) {
      NOTREACHED() << "invalid input parameter";
      return false;
    }
    // HasValue(2) is HasValue("2"); only negative indexes are refused.
    return HasValue(CefString(IndexKey(static_cast<uint32_t>(index))));
  }
  bool DeleteValue(const CefString& key) override {
    // Acts on the proxy's final target, whatever its traps, and never on prototypes.
    ObjectData* o = ProxyTarget(RequireObject());
    if (!o)
      return false;
    std::u16string k = key.ToString16();
    uint32_t index;
    if (o->kind == ObjectData::kArray && IsIndexKey(k, &index)) {
      // Deleting an element leaves a hole and keeps the length: deleting "2" from a three-element
      // array leaves length 3. An index past the end succeeds with no change.
      if (index < o->elements.size())
        o->elements[index] = Slot();
      return true;
    }
    for (auto it = o->properties.begin(); it != o->properties.end(); ++it) {
      if (it->key == k) {
        if (it->attributes & V8_PROPERTY_ATTRIBUTE_DONTDELETE)
          return false;
        // Erasing keeps the remaining properties in order of addition, which GetKeys depends on.
        o->properties.erase(it);
        return true;
      }
    }
    return true;  // deleting a missing property succeeds in JavaScript
  }
  bool DeleteValue(int index) override {
    if (!RequireObject())
      return false;
    if (index < 0) {
      NOTREACHED() << "invalid input parameter";
      return false;
    }
    return DeleteValue(CefString(IndexKey(static_cast<uint32_t>(index))));
  }

  // V8's Get under a TryCatch: a getter, interceptor or "get" trap that
  // throws gives no value at all; a property missing along the whole
  // prototype chain reads as undefined.
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override {
    // Each object on the chain is tried in this order: proxy, interceptor, array length and
    // elements, own property (accessor or plain), then its prototype. Interceptors and accessors
    // always receive this wrapper, even when the hit is on a prototype.
    ObjectData* o = RequireObject();
    if (!o)
      return nullptr;
    const std::u16string k = key.ToString16();
    int depth = 0;
    for (ObjectData* cur = o; cur && depth < kMaxPrototypeChain; ++depth) {
      if (cur->proxy_target) {
        if (cur->throwing_traps & kTrapGet)
          return nullptr;
        cur = cur->proxy_target.get();
        continue;
      }
      // An interceptor that does not handle the key, or handles it with no value, lets the lookup
      // go on to this object's own storage.
      if (cur->interceptor) {
        CefRefPtr<CefV8Value> retval;
        CefString exception;
        const bool handled =
            cur->interceptor->Get(key, this, retval, exception);
        // As in CEF, a read that throws gives no value at all.
        if (!exception.empty())
          return nullptr;
        if (handled && retval)
          return retval;
      }
      uint32_t index;
      if (cur->kind == ObjectData::kArray) {
        // The length is computed from the elements, so it always matches them, holes included.
        if (k == u"length")
          return CefV8Value::CreateUInt(
              static_cast<uint32_t>(cur->elements.size()));
        if (IsIndexKey(k, &index) && index < cur->elements.size() &&
            cur->elements[index].type != Slot::kHole) {
          return Make(cur->elements[index]);
        }
      }
      Property* p = FindProperty(cur, k);
      // An accessor property ends the walk here: with no accessor, or no value from it, the read
      // gives undefined rather than trying the prototype.
      if (p && p->accessor) {
        CefRefPtr<CefV8Value> retval;
        CefString exception;
        const bool handled =
            cur->accessor && cur->accessor->Get(key, this, retval, exception);
        // A getter that throws: CEF catches the exception and gives null.
        if (!exception.empty())
          return nullptr;
        if (handled && retval)
          return retval;
        return Make(Slot());
      }
      if (p)
        return Make(p->value);
      cur = cur->prototype.get();
    }
    // The chain ran out or hit the cap without a match.
    return Make(Slot());
  }
  CefRefPtr<CefV8Value> GetValue(int index) override {
    if (!RequireObject())
      return nullptr;
    if (index < 0) {
      NOTREACHED() << "invalid input parameter";
      return nullptr;
    }
    return GetValue(CefString(IndexKey(static_cast<uint32_t>(index))));
  }
  bool SetValue(const CefString& key,
                CefRefPtr<CefV8Value> value,
                PropertyAttribute attribute) override {
    // Writes go to the proxy's final target and only ever touch own properties, so a read-only
    // property on a prototype does not block adding an own one.
    ObjectData* o = ProxyTarget(RequireObject());
    if (!o)
      return false;
    auto* impl = dynamic_cast<V8ValueImpl*>(value.get());
    // The value must be a valid wrapper of this implementation; a foreign CefV8Value is refused.
    if (!impl || !impl->IsValid()) {
      NOTREACHED() << "invalid input parameter";
      return false;
    }
    std::u16string k = key.ToString16();
    uint32_t index;
    if (o->kind == ObjectData::kArray) {
      if (k == u"length") {
        // Any other type is refused. A valid length resizes: it truncates, or pads with holes, so
        // setting 5 on a two-element array adds three holes.
        if (!impl->IsUInt() && !impl->IsInt())
          return false;
        o->elements.resize(impl->GetUIntValue());
        return true;
      }
      if (IsIndexKey(k, &index)) {
        // Writing past the end grows the array: setting "7" on length 3 gives length 8 with holes
        // at 3 to 6.
        if (index >= o->elements.size())
          o->elements.resize(index + 1);
        o->elements[index] = impl->slot_;
        return true;
      }
    }
    Property* p = FindProperty(o, k);
    // An existing property keeps its attributes; the attribute argument applies only when a new
    // property is added below.
    if (p) {
      if (p->attributes & V8_PROPERTY_ATTRIBUTE_READONLY)
        return false;
      if (p->accessor) {
        CefString exception;
        // Succeeds only when the object has an accessor, the accessor reports the set as handled,
        // and it threw nothing.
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
    if (!RequireObject())
      return false;
    if (index < 0) {
      NOTREACHED() << "invalid input parameter";
      return false;
    }
    return SetValue(CefString(IndexKey(static_cast<uint32_t>(index))), value,
                    V8_PROPERTY_ATTRIBUTE_NONE);
  }
  bool SetValue(const CefString& key,
                AccessControl settings,
                PropertyAttribute attribute) override {
    // Needs the object's own accessor and does not follow a proxy. The key becomes an accessor
    // property: a plain value already there stays stored but is no longer read, and settings is
    // not used.
    ObjectData* o = RequireObject();
    if (!o || !o->accessor)
      return false;
    std::u16string k = key.ToString16();
    Property* p = FindProperty(o, k);
    if (!p) {
      o->properties.push_back(Property());
      // The pointer is taken after push_back, since growing the vector may move the properties.
      p = &o->properties.back();
      p->key = k;
    }
    p->accessor = true;
    p->attributes = attribute;
    return true;
  }
  // V8's GetPropertyNames, read with ToLocalChecked: the keys a for-in loop
  // visits, the object's own enumerable ones (integer keys first,
  // ascending, then the others in order of addition), then those of each
  // prototype that no nearer object has, enumerable or not. A Proxy's
  // "ownKeys" trap that throws on the way ends the renderer process, with
  // or without assertions.
  bool GetKeys(std::vector<CefString>& keys) override {
    // Appends to keys without clearing it. Only the first object on the chain that has a key
    // decides: if the object's own "a" is DONTENUM and its prototype's "a" is enumerable, "a" is
    // not listed at all.
    ObjectData* o = RequireObject();
    if (!o)
      return false;
    std::vector<std::u16string> seen;
    int depth = 0;
    for (ObjectData* cur = o; cur && depth < kMaxPrototypeChain; ++depth) {
      if (cur->proxy_target) {
        if (cur->throwing_traps & kTrapOwnKeys)
          ApiFatal("v8::ToLocalChecked Empty MaybeLocal.");
        cur = cur->proxy_target.get();
        continue;
      }
      for (const auto& key : OwnKeys(cur)) {
        if (std::find(seen.begin(), seen.end(), key.first) != seen.end())
          continue;
        seen.push_back(key.first);
        if (key.second)
          keys.push_back(CefString(key.first));
      }
      cur = cur->prototype.get();
    }
    return true;
  }
  // Stored on the shared body, so every wrapper of the object sees the same user data.
  bool SetUserData(CefRefPtr<CefBaseRefCounted> user_data) override {
    ObjectData* o = RequireObject();
    if (!o)
      return false;
    o->user_data = user_data;
    return true;
  }
  CefRefPtr<CefBaseRefCounted> GetUserData() override {
    ObjectData* o = RequireObject();
    return o ? o->user_data : nullptr;
  }
  int GetExternallyAllocatedMemory() override {
    ObjectData* o = RequireObject();
    return o ? o->external_memory : 0;
  }
  int AdjustExternallyAllocatedMemory(int change_in_bytes) override {
    ObjectData* o = RequireObject();
    if (!o)
      return 0;
    o->external_memory += change_in_bytes;
    return o->external_memory;
  }

  // The count includes holes, matching the "length" that GetValue reports.
  int GetArrayLength() override {
    ObjectData* o = RequireObject();
    if (!o)
      return 0;
    if (o->kind != ObjectData::kArray) {
      NOTREACHED() << "V8 value is not an array";
      return 0;
    }
    return static_cast<int>(o->elements.size());
  }

  CefString GetFunctionName() override {
    ObjectData* o = RequireFunction();
    return o ? CefString(o->function_name) : CefString();
  }
  CefRefPtr<CefV8Handler> GetFunctionHandler() override {
    ObjectData* o = RequireFunction();
    return o ? o->handler : nullptr;
  }
  // Needs some entered context and runs in whichever is current.
  CefRefPtr<CefV8Value> ExecuteFunction(
      CefRefPtr<CefV8Value> object,
      const CefV8ValueList& arguments) override {
    if (!RequireFunction())
      return nullptr;
    if (!CefV8Context::InContext()) {
      LOG(ERROR) << "CefV8Value::ExecuteFunction outside any V8 context";
      return nullptr;
    }
    if (!CheckCallParameters(object, arguments))
      return nullptr;
    return Call(object, arguments);
  }
  // With a context given, it is entered for the call only, so GetCurrentContext inside the handler
  // returns it, and it is exited when enter goes out of scope.
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(
      CefRefPtr<CefV8Context> context,
      CefRefPtr<CefV8Value> object,
      const CefV8ValueList& arguments) override {
    if (!RequireFunction())
      return nullptr;
    if (context && !context->IsValid()) {
      NOTREACHED() << "invalid V8 context parameter";
      return nullptr;
    }
    if (!CheckCallParameters(object, arguments))
      return nullptr;
    if (!context) {
      // An empty context is the current one.
      if (!CefV8Context::InContext()) {
        LOG(ERROR) << "CefV8Value::ExecuteFunctionWithContext outside any V8 "
                      "context";
        return nullptr;
      }
      return Call(object, arguments);
    }
    ScopedEnter enter(context);
    if (!enter.entered())
      return nullptr;
    return Call(object, arguments);
  }

 private:
  // Checks this wrapper's handle, not the context the object was made in.
  bool HandleValid() const {
    auto state = handle_.lock();
    return state && state->valid;
  }
  // The object behind this value; null for other types and for a handle
  // that is no longer valid.
  ObjectData* Object() {
    if (slot_.type != Slot::kObject || !HandleValid())
      return nullptr;
    return slot_.object.get();
  }
  // The same, as CEF's checks: anything else is a NOTREACHED.
  ObjectData* RequireObject() {
    if (slot_.type != Slot::kObject) {
      NOTREACHED() << "V8 value is not an object";
      return nullptr;
    }
    if (!HandleValid()) {
      NOTREACHED() << "V8 handle is not valid";
      return nullptr;
    }
    return slot_.object.get();
  }
  ObjectData* RequireFunction() {
    ObjectData* o = RequireObject();
    if (o && o->kind != ObjectData::kFunction) {
      NOTREACHED() << "V8 value is not a function";
      return nullptr;
    }
    return o;
  }
  // What CEF checks of a call's "this" and arguments.
  static bool CheckCallParameters(CefRefPtr<CefV8Value> object,
                                  const CefV8ValueList& arguments) {
    if (object && (!object->IsValid() || !object->IsObject())) {
      NOTREACHED() << "invalid V8 object parameter";
      return false;
    }
    for (const auto& argument : arguments) {
      if (!argument || !argument->IsValid()) {
        NOTREACHED() << "invalid V8 arguments parameter";
        return false;
      }
    }
    return true;
  }
  // A failed check of V8's own API (a checked conversion of an empty
  // result): V8 ends the process whatever the build.
  [[noreturn]] static void ApiFatal(const char* what) {
    CHECK(false) << "Fatal error in V8: " << what;
    __builtin_trap();
  }
  // Where the operations of a Proxy (whose traps, here, forward) land.
  static ObjectData* ProxyTarget(ObjectData* o) {
    int depth = 0;
    while (o && o->proxy_target && depth++ < kMaxPrototypeChain)
      o = o->proxy_target.get();
    return o;
  }
  // The object's own keys in V8's order, each with whether it is
  // enumerable.
  static std::vector<std::pair<std::u16string, bool>> OwnKeys(ObjectData* o) {
    std::vector<std::pair<uint32_t, bool>> indexes;
    for (size_t i = 0; i < o->elements.size(); ++i) {
      if (o->elements[i].type != Slot::kHole)
        indexes.push_back({static_cast<uint32_t>(i), true});
    }
    std::vector<std::pair<std::u16string, bool>> named;
    for (const auto& p : o->properties) {
      const bool enumerable = !(p.attributes & V8_PROPERTY_ATTRIBUTE_DONTENUM);
      uint32_t index;
      if (IsIndexKey(p.key, &index))
        indexes.push_back({index, enumerable});
      else
        named.push_back({p.key, enumerable});
    }
    std::sort(indexes.begin(), indexes.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::u16string, bool>> keys;
    for (const auto& index : indexes)
      keys.push_back({IndexKey(index.first), index.second});
    keys.insert(keys.end(), named.begin(), named.end());
    return keys;
  }
  // A linear search by first match; keys stay unique because SetValue updates an existing property
  // instead of adding a second.
  static Property* FindProperty(ObjectData* o, const std::u16string& key) {
    for (auto& p : o->properties) {
      if (p.key == key)
        return &p;
    }
    return nullptr;
  }

  // The receiver defaults to the current context's global; both callers make sure a context is
  // current before this runs.
  CefRefPtr<CefV8Value> Call(CefRefPtr<CefV8Value> object,
                             const CefV8ValueList& arguments) {
    ObjectData* o = Object();
    if (!o || o->kind != ObjectData::kFunction)
      return nullptr;
    CefRefPtr<CefV8Value> receiver = object;
    if (!receiver)
      receiver = CefV8Context::GetCurrentContext()->GetGlobal();

    last_exception_ = nullptr;
    // The handler is held in a local reference for the length of the call.
    CefRefPtr<CefV8Handler> handler = o->handler;
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    bool handled = handler->Execute(o->function_name, receiver, arguments,
                                    retval, exception);
    // An exception counts only when the handler reports the call as handled; it is then kept for
    // HasException and the call gives null.
    if (handled && !exception.empty()) {
      last_exception_ = new V8ExceptionImpl(exception);
      return nullptr;
    }
    // An unhandled call, or one with no valid value, gives undefined.
    if (handled && retval && retval->IsValid())
      return retval;
    return CefV8Value::CreateUndefined();
  }

  Slot slot_;
  // Objects: the context this wrapper belongs to.
  std::weak_ptr<ContextState> handle_;
  CefRefPtr<CefV8Exception> last_exception_;
  bool rethrow_ = false;

  IMPLEMENT_REFCOUNTING(V8ValueImpl);
};

// The wrapper's handle is this context itself, whatever context is current.
CefRefPtr<CefV8Value> V8ContextImpl::GetGlobal() {
  if (!RequireValid())
    return nullptr;
  Slot slot;
  slot.type = Slot::kObject;
  slot.object = state_->global;
  return V8ValueImpl::Make(slot, state_);
}

// Both the new object's context and, through Make, its wrapper's handle are the current context;
// outside a valid entered context nothing is made.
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

// No validity check here; each caller checks IsValid itself.
ObjectData* ObjectOf(CefRefPtr<CefV8Value> value) {
  auto* impl = dynamic_cast<V8ValueImpl*>(value.get());
  return impl && impl->slot().type == Slot::kObject ? impl->slot().object.get()
                                                    : nullptr;
}

// One registry for the process, kept in order of registration; ResetV8Extensions empties it.
std::vector<V8Extension>& Extensions() {
  static std::vector<V8Extension> extensions;
  return extensions;
}

// ASCII letters, digits, underscore and dollar sign only.
bool IsIdentifierChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
}

}  // namespace

// Each call makes a fresh ContextState, so contexts are never IsSame with one another.
CefRefPtr<CefV8Context> CreateV8Context(CefRefPtr<CefBrowser> browser,
                                        CefRefPtr<CefFrame> frame) {
  return new V8ContextImpl(browser, frame);
}

// A context of another implementation is ignored.
void ReleaseV8Context(CefRefPtr<CefV8Context> context) {
  auto* impl = dynamic_cast<V8ContextImpl*>(context.get());
  if (impl)
    impl->Invalidate();
}

// The proxy belongs to the current context, not to the target's; each flag makes the matching trap
// throw.
CefRefPtr<CefV8Value> CreateV8Proxy(CefRefPtr<CefV8Value> target,
                                    bool own_keys_throws,
                                    bool has_throws,
                                    bool get_throws) {
  ObjectData* target_data = ObjectOf(target);
  std::shared_ptr<ContextState> state = CurrentContextState();
  if (!target_data || !target->IsValid() || !state || !state->valid) {
    LOG(ERROR) << "A V8 Proxy needs a valid target object and an entered "
                  "V8 context";
    return nullptr;
  }
  auto* impl = dynamic_cast<V8ValueImpl*>(target.get());
  auto data = std::make_shared<ObjectData>();
  data->context = state;
  data->proxy_target = impl->slot().object;
  data->throwing_traps = (own_keys_throws ? kTrapOwnKeys : 0) |
                         (has_throws ? kTrapHas : 0) |
                         (get_throws ? kTrapGet : 0);
  Slot slot;
  slot.type = Slot::kObject;
  slot.object = std::move(data);
  return V8ValueImpl::Make(slot);
}

// A null prototype clears the link. The loop follows prototypes, or a proxy's target, from the new
// prototype: if A's prototype is B, making A B's prototype is refused.
bool SetV8Prototype(CefRefPtr<CefV8Value> object,
                    CefRefPtr<CefV8Value> prototype) {
  ObjectData* o = ObjectOf(object);
  if (!o || !object->IsValid())
    return false;
  if (!prototype) {
    o->prototype = nullptr;
    return true;
  }
  auto* impl = dynamic_cast<V8ValueImpl*>(prototype.get());
  if (!ObjectOf(prototype) || !prototype->IsValid())
    return false;
  // As in JavaScript, a chain may not lead back to the object.
  for (ObjectData* p = impl->slot().object.get(); p;
       p = p->prototype ? p->prototype.get() : p->proxy_target.get()) {
    if (p == o)
      return false;
  }
  o->prototype = impl->slot().object;
  return true;
}

const std::vector<V8Extension>& RegisteredV8Extensions() {
  return Extensions();
}

// After this, CallNativeFunction finds no extension until one is registered again.
void ResetV8Extensions() {
  Extensions().clear();
}

// Example: "native function foo(a)" yields "foo", while "native function(" and "native x function
// foo(" yield nothing. Only identifiers and whitespace keep the word list; comments are skipped.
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
      // A backslash skips the escaped character; an unterminated string runs to the end of the
      // code.
      ++i;
      while (i < n && code[i] != c) {
        if (code[i] == u'\\')
          ++i;
        ++i;
      }
      ++i;
      // A string between words breaks any match in progress.
      words.clear();
    } else if (IsIdentifierChar(c)) {
      size_t start = i;
      while (i < n && IsIdentifierChar(code[i]))
        ++i;
      words.push_back(code.substr(start, i - start));
      // Only the last three identifiers are kept, so "x native function foo(" still matches.
      if (words.size() > 3)
        words.erase(words.begin());
    } else if (c == u'(') {
      // The three words must directly precede the parenthesis, separated only by whitespace.
      if (words.size() == 3 && words[0] == u"native" && words[1] == u"function")
        names.push_back(words[2]);
      words.clear();
      ++i;
    } else {
      // Whitespace keeps the words, so "native function\nfoo (" matches; any other character
      // clears them.
      if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
        words.clear();
      ++i;
    }
  }
  return names;
}

// The first registered extension that declares name wins. found is set even when the context is
// invalid, so a caller can tell "no such function" from "could not run".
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
  // Entered before the arguments are wrapped, so each new wrapper's handle is this context, and
  // left when enter goes out of scope.
  ScopedEnter enter(context);
  // The page hands over its values themselves: CEF wraps each anew in the
  // calling context, whatever page an object came from.
  CefV8ValueList wrapped;
  for (const auto& argument : arguments) {
    auto* impl = dynamic_cast<V8ValueImpl*>(argument.get());
    // A value of another implementation is passed on as it is.
    wrapped.push_back(impl ? V8ValueImpl::Make(impl->slot()) : argument);
  }
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  result.handled = handler->Execute(CefString(name), context->GetGlobal(),
                                    wrapped, retval, exception);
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
  // The bottom of the stack: the first context entered on this thread.
  auto& stack = cef_internal::ContextStack();
  return stack.empty() ? nullptr : stack.front();
}

// static
bool CefV8Context::InContext() {
  return !cef_internal::ContextStack().empty();
}

// static
CefRefPtr<CefV8StackTrace> CefV8StackTrace::GetCurrent(int frame_limit) {
  // Null outside any context; otherwise an empty trace, whatever frame_limit is.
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
  // Example: -1 also stores 4294967295 as its unsigned form.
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
  // Null outside an entered valid context; accessor and interceptor may each be null.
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
  // Required because Call invokes the handler without checking it.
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
  // Names are unique by exact comparison. A null handler is accepted, but CallNativeFunction then
  // reports its functions as not found.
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
  // The code is scanned once, here; later changes to the registry do not rescan it.
  extension.native_functions =
      cef_internal::FindNativeFunctionDeclarations(extension.code);
  extensions.push_back(std::move(extension));
  return true;
}
