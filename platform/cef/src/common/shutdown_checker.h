#pragma once

// CEF's shutdown checker, in builds with DCHECKs on. CEF counts as shut down
// from the start of CefShutdown: from then on every call from CEF into the
// application's handlers and delegates, and every method call of the
// application on one of CEF's own objects (a browser and its host, a frame,
// a browser view, a window), is reported as "Object reference incorrectly
// held at CefShutdown" and stops the process. Taking or letting go of a
// reference is not checked.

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

// IMPLEMENT_REFCOUNTING for CEF's own objects. As in CEF, references are
// not checked; every method of CEF's API that these objects implement
// begins with CheckObjectCall instead.
#define IMPLEMENT_CEF_OBJECT_REFCOUNTING(ClassName) \
  IMPLEMENT_REFCOUNTING(ClassName)
