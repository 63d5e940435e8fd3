#pragma once

// The stand-in's JavaScript model behind cef_v8.h: contexts made by the
// renderer, the registered extensions and the calls of their native
// functions by played pages. Everything here runs on the renderer's main
// thread (in tests: the test's thread).

#include <string>
#include <vector>

#include "include/cef_v8.h"

namespace cef_internal {

// A new, valid context of a page load in `frame` of `browser`.
CefRefPtr<CefV8Context> CreateV8Context(CefRefPtr<CefBrowser> browser,
                                        CefRefPtr<CefFrame> frame);

// The page went away: the context and every object made in it become
// invalid, and the context lets go of its browser and frame.
void ReleaseV8Context(CefRefPtr<CefV8Context> context);

// A Proxy over `target` (made in the entered context) whose traps forward
// to it, except those said to throw: "ownKeys" (listing its keys), "has"
// and "get". Null without a valid target or an entered context.
CefRefPtr<CefV8Value> CreateV8Proxy(CefRefPtr<CefV8Value> target,
                                    bool own_keys_throws,
                                    bool has_throws,
                                    bool get_throws);
// Object.setPrototypeOf(object, prototype) (null: no prototype). False for
// values that are no valid objects and for a chain that would lead back to
// the object.
bool SetV8Prototype(CefRefPtr<CefV8Value> object,
                    CefRefPtr<CefV8Value> prototype);

// Extensions registered with CefRegisterExtension, in order.
struct V8Extension {
  std::u16string name;
  std::u16string code;
  CefRefPtr<CefV8Handler> handler;
  // Names the code declares with "native function name(...)".
  std::vector<std::u16string> native_functions;
};
const std::vector<V8Extension>& RegisteredV8Extensions();
// Forgets every extension (a new renderer in the same test process).
void ResetV8Extensions();

// The names a script declares as native functions, in order of appearance;
// comments and string literals are skipped.
std::vector<std::u16string> FindNativeFunctionDeclarations(
    const std::u16string& code);

// A page calls the native function `name` with `arguments` in `context`,
// as page JavaScript would: the first extension that declares the name
// serves it, with the context entered and the global object as "this".
struct NativeCallResult {
  // No extension declares the name (the page would get a ReferenceError).
  bool found = false;
  // What the handler's Execute returned.
  bool handled = false;
  // The value the call gives the page: retval when the handler set a valid
  // one, undefined otherwise; null when it threw.
  CefRefPtr<CefV8Value> value;
  bool threw = false;
  std::u16string exception;
};
NativeCallResult CallNativeFunction(CefRefPtr<CefV8Context> context,
                                    const std::u16string& name,
                                    const CefV8ValueList& arguments);

}  // namespace cef_internal
