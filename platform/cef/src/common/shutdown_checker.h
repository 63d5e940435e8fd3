#pragma once

// CEF's shutdown checker, in builds with DCHECKs on. Once CefShutdown has
// returned, a reference to one of CEF's own objects (a browser, a frame, a
// browser view, a window) that is still taken or let go is one that the
// application held past CefShutdown: CEF reports it as "Object reference
// incorrectly held at CefShutdown" and stops.

#include "include/cef_base.h"

namespace cef_internal {

// Called with true as CefShutdown returns; with false when CefInitialize
// starts CEF again (the stand-in may run several times in one process,
// which CEF does not).
void SetCefShutDown(bool shut_down);

// Fails a DCHECK once CefShutdown has returned.
void AssertNotShutDown();

}  // namespace cef_internal

// IMPLEMENT_REFCOUNTING for CEF's own objects: every reference taken or let
// go checks that CefShutdown has not returned yet.
#define IMPLEMENT_CEF_OBJECT_REFCOUNTING(ClassName) \
 public:                                            \
  void AddRef() const override {                    \
    ::cef_internal::AssertNotShutDown();            \
    ref_count_.AddRef();                            \
  }                                                 \
  bool Release() const override {                   \
    ::cef_internal::AssertNotShutDown();            \
    if (ref_count_.Release()) {                     \
      delete static_cast<const ClassName*>(this);   \
      return true;                                  \
    }                                               \
    return false;                                   \
  }                                                 \
  bool HasOneRef() const override {                 \
    return ref_count_.HasOneRef();                  \
  }                                                 \
  bool HasAtLeastOneRef() const override {          \
    return ref_count_.HasAtLeastOneRef();           \
  }                                                 \
                                                    \
 private:                                           \
  CefRefCount ref_count_
