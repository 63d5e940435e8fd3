#pragma once

// CEF's shutdown checker, in builds with DCHECKs on. CEF counts as shut down
// from the start of CefShutdown: from then on every call from CEF into the
// application's handlers and delegates, and every method call of the
// application on one of CEF's own objects (a browser and its host, a frame,
// a browser view, a window), is reported as "Object reference incorrectly
// held at CefShutdown" and stops the process. So is letting go of the last
// reference to an object that CEF made (CEF's wrapper destructors assert),
// unless its class is one that CEF never checks (its header carries
// "no_debugct_check": the application object and its handlers, tasks,
// command lines, request contexts, requests, the V8 classes). Taking or
// letting go of a reference that is not the last is not checked.

#include "include/cef_base.h"

namespace cef_internal {

// Called with true as CefShutdown begins; with false when CefInitialize
// starts CEF again (the stand-in may run several times in one process,
// which CEF does not).
void SetCefShutDown(bool shut_down);
bool IsCefShutDown();

// CEF calls into the application (a handler, a delegate, the application
// object): fails a DCHECK once CefShutdown has begun.
void CheckHandlerCall();

// The application calls a method of one of CEF's own objects: fails a
// DCHECK once CefShutdown has begun, unless the stand-in's own code makes
// the call (ScopedOwnCode).
void CheckObjectCall();

// The last reference to one of CEF's own checked objects goes (see
// IMPLEMENT_CEF_OBJECT_REFCOUNTING): fails a DCHECK once CefShutdown has
// begun, unless the stand-in's own code lets it go.
void CheckLastReference();

// While one lives on a thread, the calls that thread makes on CEF's objects
// are the stand-in's own (CefShutdown's own work, on the UI thread).
class ScopedOwnCode {
 public:
  ScopedOwnCode();
  ~ScopedOwnCode();
  ScopedOwnCode(const ScopedOwnCode&) = delete;
  ScopedOwnCode& operator=(const ScopedOwnCode&) = delete;

 private:
  int saved_;
};

// While one lives on a thread, the application's code runs there (one of
// its tasks, inside CefShutdown): its calls are checked again.
class ScopedApplicationCode {
 public:
  ScopedApplicationCode();
  ~ScopedApplicationCode();
  ScopedApplicationCode(const ScopedApplicationCode&) = delete;
  ScopedApplicationCode& operator=(const ScopedApplicationCode&) = delete;

 private:
  int saved_;
};

}  // namespace cef_internal

// IMPLEMENT_REFCOUNTING for CEF's own objects whose classes CEF checks.
// Every method of CEF's API that these objects implement begins with
// CheckObjectCall, and dropping the last reference is checked as CEF's
// wrapper destructor checks it. In CEF the application holds wrappers of
// its own; here the stand-in and the application share one count, so the
// stand-in lets go of its own references as its own code (ScopedOwnCode),
// which is not checked.
#define IMPLEMENT_CEF_OBJECT_REFCOUNTING(ClassName)   \
 public:                                              \
  void AddRef() const override {                      \
    ref_count_.AddRef();                              \
  }                                                   \
  bool Release() const override {                     \
    if (ref_count_.Release()) {                       \
      cef_internal::CheckLastReference();             \
      delete static_cast<const ClassName*>(this);     \
      return true;                                    \
    }                                                 \
    return false;                                     \
  }                                                   \
  bool HasOneRef() const override {                   \
    return ref_count_.HasOneRef();                    \
  }                                                   \
  bool HasAtLeastOneRef() const override {            \
    return ref_count_.HasAtLeastOneRef();             \
  }                                                   \
                                                      \
 private:                                             \
  CefRefCount ref_count_
