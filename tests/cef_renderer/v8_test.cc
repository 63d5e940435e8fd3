// The V8 model: value types and CEF's getters, objects, arrays, functions
// and contexts.

#include "include/cef_v8.h"

#include <gtest/gtest.h>

#include "cef_testing/renderer_controls.h"

namespace {

using cef_testing::ScopedContext;

// Each test gets a fresh TestRenderer with one browser showing a loaded page, and context_ is that
// page's context. No context is entered at the start, so tests that create objects, arrays or
// functions enter one themselves.
class V8Test : public testing::Test {
 protected:
  V8Test() : renderer_(nullptr) {
    browser_ = renderer_.CreateBrowser();
    context_ = renderer_.LoadPage(browser_, "https://page.example/");
  }

  cef_testing::TestRenderer renderer_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefV8Context> context_;
};

// One row per value: the expected answer of each Is predicate and of each getter. A getter asked
// outside the value's type is expected to give zero, false or an empty string.
struct TypeCase {
  const char* what;
  CefRefPtr<CefV8Value> value;
  bool is_int, is_uint, is_double, is_string, is_bool;
  int32_t int_value;
  uint32_t uint_value;
  double double_value;
  const char* string_value;
  bool bool_value;
};

// CEF's getters give a value only for their own type; ints are also uints
// and doubles.
TEST_F(V8Test, GettersFollowCefsTypeRules) {
  // The rows carry wrapped results. The int -5 read as a uint gives 2^32 - 5 = 4294967291, and the
  // uint 3000000000 read as an int gives 3000000000 - 2^32 = -1294967296. The double 3.7 reads as
  // int 0 rather than 3, and the string "12" reads as number 0.
  const TypeCase cases[] = {
      {"int", CefV8Value::CreateInt(-5), true, true, true, false, false, -5,
       static_cast<uint32_t>(-5), -5, "", false},
      {"uint", CefV8Value::CreateUInt(3000000000u), true, true, true, false,
       false, static_cast<int32_t>(3000000000u), 3000000000u, 3000000000.0, "",
       false},
      {"double", CefV8Value::CreateDouble(3.7), false, false, true, false,
       false, 0, 0, 3.7, "", false},
      {"numeric string", CefV8Value::CreateString("12"), false, false, false,
       true, false, 0, 0, 0, "12", false},
      {"true", CefV8Value::CreateBool(true), false, false, false, false, true,
       0, 0, 0, "", true},
      {"null", CefV8Value::CreateNull(), false, false, false, false, false, 0,
       0, 0, "", false},
      {"undefined", CefV8Value::CreateUndefined(), false, false, false, false,
       false, 0, 0, 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A failing ASSERT here returns from the whole test, so the later rows go unchecked.
    ASSERT_TRUE(c.value->IsValid());
    EXPECT_EQ(c.is_int, c.value->IsInt());
    EXPECT_EQ(c.is_uint, c.value->IsUInt());
    EXPECT_EQ(c.is_double, c.value->IsDouble());
    EXPECT_EQ(c.is_string, c.value->IsString());
    EXPECT_EQ(c.is_bool, c.value->IsBool());
    EXPECT_FALSE(c.value->IsObject());
    EXPECT_FALSE(c.value->IsFunction());
    EXPECT_EQ(c.int_value, c.value->GetIntValue());
    EXPECT_EQ(c.uint_value, c.value->GetUIntValue());
    EXPECT_EQ(c.double_value, c.value->GetDoubleValue());
    EXPECT_EQ(c.string_value, c.value->GetStringValue().ToString());
    EXPECT_EQ(c.bool_value, c.value->GetBoolValue());
  }
  EXPECT_TRUE(CefV8Value::CreateNull()->IsNull());
  EXPECT_TRUE(CefV8Value::CreateUndefined()->IsUndefined());
  // IsSame compares type as well as value: two separately made int 4 values match, but an int 4
  // and a uint 4 do not, even though an int also counts as a uint.
  EXPECT_TRUE(CefV8Value::CreateInt(4)->IsSame(CefV8Value::CreateInt(4)));
  EXPECT_FALSE(CefV8Value::CreateInt(4)->IsSame(CefV8Value::CreateUInt(4)));
  EXPECT_FALSE(
      CefV8Value::CreateString("a")->IsSame(CefV8Value::CreateString("b")));
}

// Outside any entered context, CreateObject and CreateArray give null. Inside one they succeed,
// while CreateFunction still gives null when it has no handler.
TEST_F(V8Test, ObjectsArraysAndFunctionsNeedAnEnteredContext) {
  EXPECT_FALSE(CefV8Context::InContext());
  EXPECT_FALSE(CefV8Value::CreateObject(nullptr, nullptr));
  EXPECT_FALSE(CefV8Value::CreateArray(2));
  ScopedContext scope(context_);
  ASSERT_TRUE(CefV8Context::InContext());
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(context_));
  EXPECT_TRUE(CefV8Value::CreateObject(nullptr, nullptr));
  EXPECT_TRUE(CefV8Value::CreateArray(2));
  EXPECT_FALSE(CefV8Value::CreateFunction("f", nullptr));  // no handler
}

TEST_F(V8Test, ObjectPropertiesAndKeyOrder) {
  ScopedContext scope(context_);
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr, nullptr);
  ASSERT_TRUE(object->IsObject());
  EXPECT_FALSE(object->IsArray());
  object->SetValue("url", CefV8Value::CreateString("a"),
                   V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("2", CefV8Value::CreateInt(2), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("x", CefV8Value::CreateInt(5), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("1", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("hidden", CefV8Value::CreateInt(0),
                   V8_PROPERTY_ATTRIBUTE_DONTENUM);
  object->SetValue("fixed", CefV8Value::CreateInt(1),
                   V8_PROPERTY_ATTRIBUTE_READONLY);

  // Worked order: "2" and "1" were added among the string keys but are listed first, as 1 then 2.
  // "hidden" is missing because it is DONTENUM, while the read-only "fixed" is still enumerable
  // and keeps its place after "x".
  std::vector<CefString> keys;
  ASSERT_TRUE(object->GetKeys(keys));
  std::vector<std::string> names;
  for (const auto& k : keys)
    names.push_back(k.ToString());
  // Integer keys first, ascending; then the others as added.
  EXPECT_EQ((std::vector<std::string>{"1", "2", "url", "x", "fixed"}), names);

  // Enumerability affects only GetKeys, so HasValue still finds "hidden".
  EXPECT_TRUE(object->HasValue("hidden"));
  EXPECT_EQ(5, object->GetValue("x")->GetIntValue());
  // A missing property gives a real undefined value, not null, so the pointer check must pass
  // before IsUndefined is called.
  CefRefPtr<CefV8Value> missing = object->GetValue("nothing");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->IsUndefined());
  // Writing a READONLY property is refused with false, and the old value 1 stays.
  EXPECT_FALSE(object->SetValue("fixed", CefV8Value::CreateInt(2),
                                V8_PROPERTY_ATTRIBUTE_NONE));
  EXPECT_EQ(1, object->GetValue("fixed")->GetIntValue());
  EXPECT_TRUE(object->DeleteValue("x"));
  EXPECT_FALSE(object->HasValue("x"));

  // The same object through two wrappers.
  object->SetValue("self", object, V8_PROPERTY_ATTRIBUTE_NONE);
  // IsSame compares the underlying object, so the wrapper read back from the property matches the
  // wrapper that was stored.
  EXPECT_TRUE(object->GetValue("self")->IsSame(object));

}

// V8's for-in order, which CEF's GetKeys lists: the object's own enumerable
// keys, then each prototype's that no nearer object has (a non-enumerable
// own property hides the prototype's too). Reads follow the chain.
TEST_F(V8Test, KeysAndReadsFollowThePrototypeChain) {
  ScopedContext scope(context_);
  CefRefPtr<CefV8Value> base = CefV8Value::CreateObject(nullptr, nullptr);
  base->SetValue("url", CefV8Value::CreateString("base"),
                 V8_PROPERTY_ATTRIBUTE_NONE);
  base->SetValue("shadowed", CefV8Value::CreateInt(1),
                 V8_PROPERTY_ATTRIBUTE_NONE);
  base->SetValue("hidden", CefV8Value::CreateInt(1),
                 V8_PROPERTY_ATTRIBUTE_DONTENUM);
  base->SetValue("0", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_NONE);
  CefRefPtr<CefV8Value> middle = CefV8Value::CreateObject(nullptr, nullptr);
  middle->SetValue("x", CefV8Value::CreateInt(2), V8_PROPERTY_ATTRIBUTE_NONE);
  // This non-enumerable "shadowed" on middle hides base's enumerable one from the listing, yet a
  // read still finds middle's value 2.
  middle->SetValue("shadowed", CefV8Value::CreateInt(2),
                   V8_PROPERTY_ATTRIBUTE_DONTENUM);
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr, nullptr);
  object->SetValue("y", CefV8Value::CreateInt(3), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("x", CefV8Value::CreateInt(3), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("7", CefV8Value::CreateInt(3), V8_PROPERTY_ATTRIBUTE_NONE);
  ASSERT_TRUE(cef_testing::SetPrototype(middle, base));
  ASSERT_TRUE(cef_testing::SetPrototype(object, middle));
  // Making base's prototype object would close the loop base → object → middle → base. The call is
  // refused and the chain stays as it was, which the listing below relies on.
  EXPECT_FALSE(cef_testing::SetPrototype(base, object));  // a cycle

  std::vector<CefString> keys;
  ASSERT_TRUE(object->GetKeys(keys));
  std::vector<std::string> names;
  for (const auto& k : keys)
    names.push_back(k.ToString());
  // Traced: the own keys are 7, y, x, with the integer key first. middle adds nothing, since x is
  // already taken and its shadowed is non-enumerable. base adds 0 and url; its shadowed is hidden
  // by middle, and its hidden is DONTENUM.
  EXPECT_EQ((std::vector<std::string>{"7", "y", "x", "0", "url"}), names);

  // Each read takes the nearest holder. url comes from base, x is object's own 3 rather than
  // middle's 2, shadowed is middle's 2, and the non-enumerable hidden still reads base's 1.
  EXPECT_EQ("base", object->GetValue("url")->GetStringValue().ToString());
  EXPECT_EQ(3, object->GetValue("x")->GetIntValue());
  EXPECT_EQ(2, object->GetValue("shadowed")->GetIntValue());
  EXPECT_EQ(1, object->GetValue("hidden")->GetIntValue());
  EXPECT_TRUE(object->HasValue("hidden"));
  EXPECT_FALSE(object->HasValue("nothing"));
  EXPECT_TRUE(object->GetValue("nothing")->IsUndefined());
}

// A page's Proxy: every operation goes to its target, but a trap may throw.
// CEF catches what GetValue's read throws (null), not what GetKeys' key
// listing or HasValue's test throws: V8's checked conversions then end the
// renderer process, assertions or not. So does a Proxy met along an
// object's prototype chain.
TEST_F(V8Test, ProxyTrapsThatThrow) {
  ScopedContext scope(context_);
  CefRefPtr<CefV8Value> target = CefV8Value::CreateObject(nullptr, nullptr);
  target->SetValue("url", CefV8Value::CreateString("t"),
                   V8_PROPERTY_ATTRIBUTE_NONE);
  // With a default ProxyTraps nothing throws, so the proxy answers exactly as target does: one
  // key, "url", which reads "t".
  CefRefPtr<CefV8Value> quiet =
      cef_testing::CreateProxy(context_, target, cef_testing::ProxyTraps());
  ASSERT_TRUE(quiet && quiet->IsObject());
  EXPECT_FALSE(quiet->IsArray());
  std::vector<CefString> keys;
  ASSERT_TRUE(quiet->GetKeys(keys));
  ASSERT_EQ(1u, keys.size());
  EXPECT_EQ("url", keys[0].ToString());
  EXPECT_EQ("t", quiet->GetValue("url")->GetStringValue().ToString());
  EXPECT_TRUE(quiet->HasValue("url"));

  cef_testing::ProxyTraps all;
  all.own_keys = all.has = all.get = true;
  CefRefPtr<CefV8Value> hostile =
      cef_testing::CreateProxy(context_, target, all);
  // The get trap throws for every name, so even an absent one reads as null rather than undefined.
  EXPECT_FALSE(hostile->GetValue("url"));
  EXPECT_FALSE(hostile->GetValue("absent"));
  CefRefPtr<CefV8Value> heir = CefV8Value::CreateObject(nullptr, nullptr);
  heir->SetValue("own", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_NONE);
  // heir's prototype is the hostile proxy. heir's own "own" is found without reaching the proxy,
  // but "url" is looked up through the proxy's get trap and so reads as null.
  ASSERT_TRUE(cef_testing::SetPrototype(heir, hostile));
  EXPECT_EQ(1, heir->GetValue("own")->GetIntValue());
  EXPECT_FALSE(heir->GetValue("url"));

  // EXPECT_DEATH runs each call in a child process and matches the given text against what that
  // process prints as it dies. GetKeys and HasValue on heir die too, because both reach the proxy
  // through the prototype chain.
  EXPECT_DEATH(hostile->GetKeys(keys), "ToLocalChecked");
  EXPECT_DEATH(heir->GetKeys(keys), "ToLocalChecked");
  EXPECT_DEATH(hostile->HasValue("url"), "FromJust");
  EXPECT_DEATH(heir->HasValue("url"), "FromJust");
}

// Reads "ok" as 7 and throws for every other name.
class PickyAccessor : public CefV8Accessor {
 public:
  // Returning true tells CEF the read was handled. With retval set, the read gives that value;
  // with exception set, the read throws.
  bool Get(const CefString& name,
           const CefRefPtr<CefV8Value> object,
           CefRefPtr<CefV8Value>& retval,
           CefString& exception) override {
    if (name == "ok")
      retval = CefV8Value::CreateInt(7);
    else
      exception = "no";
    return true;
  }
  bool Set(const CefString& name,
           const CefRefPtr<CefV8Value> object,
           const CefRefPtr<CefV8Value> value,
           CefString& exception) override {
    return false;
  }

  IMPLEMENT_REFCOUNTING(PickyAccessor);
};

// CEF catches what a getter throws and gives no value at all, where a
// missing property reads as undefined.
TEST_F(V8Test, AThrowingGetterReadsAsNull) {
  ScopedContext scope(context_);
  CefRefPtr<CefV8Value> object =
      CefV8Value::CreateObject(new PickyAccessor(), nullptr);
  // Passing an access-control value instead of a CefV8Value registers "ok" and "bad" as accessor
  // properties whose reads go to PickyAccessor::Get. Both count as keys.
  ASSERT_TRUE(object->SetValue("ok", V8_ACCESS_CONTROL_DEFAULT,
                               V8_PROPERTY_ATTRIBUTE_NONE));
  ASSERT_TRUE(object->SetValue("bad", V8_ACCESS_CONTROL_DEFAULT,
                               V8_PROPERTY_ATTRIBUTE_NONE));
  std::vector<CefString> keys;
  ASSERT_TRUE(object->GetKeys(keys));
  EXPECT_EQ(2u, keys.size());
  ASSERT_TRUE(object->GetValue("ok"));
  EXPECT_EQ(7, object->GetValue("ok")->GetIntValue());
  // Get throws "no" for "bad", and CEF turns that throw into a null result.
  EXPECT_FALSE(object->GetValue("bad"));
  // "absent" was never registered, so its read never reaches Get (which would throw) and gives
  // undefined instead.
  ASSERT_TRUE(object->GetValue("absent"));
  EXPECT_TRUE(object->GetValue("absent")->IsUndefined());
}

TEST_F(V8Test, ArraysHaveHolesLengthAndIndexKeys) {
  ScopedContext scope(context_);
  // CreateArray(2) sets length 2 without making any elements, so both indices are holes.
  CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(2);
  ASSERT_TRUE(array->IsArray());
  EXPECT_TRUE(array->IsObject());
  EXPECT_EQ(2, array->GetArrayLength());
  std::vector<CefString> keys;
  ASSERT_TRUE(array->GetKeys(keys));
  EXPECT_TRUE(keys.empty());  // holes are no properties
  EXPECT_TRUE(array->GetValue(0)->IsUndefined());

  // Writing index 3 past the end grows the length to 3 + 1 = 4 and leaves indices 1 and 2 as
  // holes.
  array->SetValue(3, CefV8Value::CreateString("d"));
  EXPECT_EQ(4, array->GetArrayLength());
  EXPECT_EQ("d", array->GetValue("3")->GetStringValue().ToString());
  EXPECT_TRUE(array->HasValue(3));
  EXPECT_FALSE(array->HasValue(1));
  EXPECT_EQ(4u, array->GetValue("length")->GetUIntValue());
  keys.clear();
  array->GetKeys(keys);
  ASSERT_EQ(1u, keys.size());
  EXPECT_EQ("3", keys[0].ToString());
}

TEST_F(V8Test, FunctionsRunInTheirContextAndThrowingOnesGiveNoValue) {
  CefRefPtr<CefV8Value> seen_this;
  CefRefPtr<CefV8Context> seen_context;
  // The handler reads args[0] and args[1], so each call of add must pass at least two arguments.
  // It records "this" and the current context through references captured by [&], which must
  // outlive every call.
  CefRefPtr<CefV8Value> add = cef_testing::CreatePageFunction(
      context_, "add",
      [&](CefRefPtr<CefV8Value> object, const CefV8ValueList& args,
          std::string* exception) -> CefRefPtr<CefV8Value> {
        seen_this = object;
        seen_context = CefV8Context::GetCurrentContext();
        return CefV8Value::CreateInt(args[0]->GetIntValue() +
                                     args[1]->GetIntValue());
      });
  ASSERT_TRUE(add && add->IsFunction());
  EXPECT_EQ("add", add->GetFunctionName().ToString());

  // ExecuteFunctionWithContext enters context_ for the call and leaves it afterwards. A null
  // object makes the handler see the page's global object as "this".
  CefRefPtr<CefV8Value> sum = add->ExecuteFunctionWithContext(
      context_, nullptr, {CefV8Value::CreateInt(2), CefV8Value::CreateInt(3)});
  ASSERT_TRUE(sum);
  EXPECT_EQ(5, sum->GetIntValue());
  EXPECT_TRUE(seen_context->IsSame(context_));
  EXPECT_TRUE(seen_this->IsSame(context_->GetGlobal()));  // null "this"
  EXPECT_FALSE(CefV8Context::InContext());                // left again

  // ExecuteFunction needs a current context.
  EXPECT_FALSE(add->ExecuteFunction(
      nullptr, {CefV8Value::CreateInt(1), CefV8Value::CreateInt(1)}));

  // A throwing RecordingFunction makes the call give null and leaves the thrown exception on the
  // function value. The test expects that exception's message to be the function's name.
  cef_testing::RecordingFunction thrower("onError", /*throws=*/true);
  CefRefPtr<CefV8Value> f = thrower.Function(context_);
  EXPECT_FALSE(f->ExecuteFunctionWithContext(context_, nullptr,
                                             {CefV8Value::CreateInt(1)}));
  EXPECT_TRUE(f->HasException());
  EXPECT_EQ("onError", f->GetException()->GetMessage().ToString());
  // The call is recorded even though it threw.
  ASSERT_EQ(1u, thrower.calls().size());

  // A function that returns nothing gives undefined.
  cef_testing::RecordingFunction quiet("onOpen");
  // With no arguments and nothing returned, the result is a non-null undefined, unlike the null
  // that a throw gives.
  CefRefPtr<CefV8Value> result =
      quiet.Function(context_)->ExecuteFunctionWithContext(context_, nullptr,
                                                           {});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->IsUndefined());

}

TEST_F(V8Test, AReleasedContextInvalidatesItsObjects) {
  cef_testing::RecordingFunction callback("onComplete");
  CefRefPtr<CefV8Value> f = callback.Function(context_);
  CefRefPtr<CefV8Context> old_page = context_;
  EXPECT_TRUE(old_page->GetBrowser()->IsSame(browser_));
  EXPECT_EQ("https://page.example/", old_page->GetFrame()->GetURL().ToString());

  // Loading another page into the same browser releases the old context. The context and every
  // value made in it, f included, then report IsValid false.
  CefRefPtr<CefV8Context> new_page =
      renderer_.LoadPage(browser_, "https://page.example/next");
  EXPECT_FALSE(old_page->IsValid());
  EXPECT_FALSE(f->IsValid());
  // A live context is simply not the same as a released one.
  EXPECT_FALSE(new_page->IsSame(old_page));
  EXPECT_TRUE(callback.calls().empty());
}

// As in CEF with assertions on: every method of a released context but
// IsValid (CEF_V8_REQUIRE_VALID_HANDLE_RETURN), and every object method of
// a value whose handle has gone or that is no object
// (CEF_V8_REQUIRE_OBJECT_RETURN), is a NOTREACHED that ends the renderer;
// so are a call's invalid context, "this" or arguments.
TEST_F(V8Test, CallsOnInvalidHandlesAreFatal) {
  cef_testing::RecordingFunction callback("onComplete");
  // These handles will outlive their context: f, and object, made while context_ was entered. The
  // scope ends before the reload.
  CefRefPtr<CefV8Value> f = callback.Function(context_);
  CefRefPtr<CefV8Value> object;
  {
    ScopedContext scope(context_);
    object = CefV8Value::CreateObject(nullptr, nullptr);
  }
  CefRefPtr<CefV8Context> old_page = context_;
  CefRefPtr<CefV8Context> new_page =
      renderer_.LoadPage(browser_, "https://page.example/next");
  // g, made in the new page, stays valid, so its failures below come only from its parameters.
  cef_testing::RecordingFunction live("onLive");
  CefRefPtr<CefV8Value> g = live.Function(new_page);
  CefRefPtr<CefV8Value> number = CefV8Value::CreateInt(1);
  std::vector<CefString> keys;
  const char kGone[] = "V8 handle is not valid";

  // Asking the released old_page for IsSame dies, whereas new_page->IsSame(old_page) merely gave
  // false in the previous test. Each death runs in a child process, so the handles here are
  // unchanged for the next line.
  EXPECT_DEATH(old_page->IsSame(new_page), kGone);
  EXPECT_DEATH(old_page->GetBrowser(), kGone);
  EXPECT_DEATH(old_page->GetFrame(), kGone);
  EXPECT_DEATH(old_page->GetGlobal(), kGone);
  EXPECT_DEATH(old_page->Enter(), kGone);
  EXPECT_DEATH(f->ExecuteFunctionWithContext(new_page, nullptr, {}), kGone);
  // IsFunction on the released function dies on a failed check rather than with the handle
  // message.
  EXPECT_DEATH(f->IsFunction(), "Check failed");
  EXPECT_DEATH(object->GetKeys(keys), kGone);
  EXPECT_DEATH(object->GetValue("x"), kGone);
  EXPECT_DEATH(g->ExecuteFunctionWithContext(old_page, nullptr, {}),
               "invalid V8 context parameter");
  EXPECT_DEATH(g->ExecuteFunctionWithContext(new_page, nullptr, {nullptr}),
               "invalid V8 arguments parameter");
  // A non-object value dies on object methods, including being called as a function.
  EXPECT_DEATH(number->GetKeys(keys), "V8 value is not an object");
  EXPECT_DEATH(number->ExecuteFunctionWithContext(new_page, nullptr, {}),
               "V8 value is not an object");
  {
    ScopedContext scope(new_page);
    CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(1);
    EXPECT_DEATH(array->GetValue(-1), "invalid input parameter");
    EXPECT_DEATH(CefV8Value::CreateObject(nullptr, nullptr)->GetArrayLength(),
                 "V8 value is not an array");
  }
  // The death statements ran in child processes, so these lists show that nothing in this process
  // invoked either callback.
  EXPECT_TRUE(callback.calls().empty());
  EXPECT_TRUE(live.calls().empty());
}

TEST_F(V8Test, ContextStackTopIsCurrentBottomIsEntered) {
  CefRefPtr<CefBrowser> other = renderer_.CreateBrowser();
  CefRefPtr<CefV8Context> second = renderer_.LoadPage(other, "https://b/");
  // Enter pushes onto a stack: the current context is the top (second), and the entered context is
  // the bottom (context_).
  ASSERT_TRUE(context_->Enter());
  ASSERT_TRUE(second->Enter());
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(second));
  EXPECT_TRUE(CefV8Context::GetEnteredContext()->IsSame(context_));
  // Only the top context may exit. context_ is still under second, so Exit gives false and the
  // stack is unchanged.
  EXPECT_FALSE(context_->Exit());  // not on top
  EXPECT_TRUE(second->Exit());
  EXPECT_TRUE(context_->Exit());
  EXPECT_FALSE(CefV8Context::GetCurrentContext());

  CefRefPtr<CefV8Value> retval;
  CefRefPtr<CefV8Exception> exception;
  // This Eval is expected to fail while still handing back an exception, so callers must test the
  // return value before reading retval.
  EXPECT_FALSE(context_->Eval("1 + 1", "", 0, retval, exception));
  EXPECT_TRUE(exception);
}

}  // namespace
