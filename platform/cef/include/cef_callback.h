#pragma once

// Generic callbacks that let a handler answer an asynchronous question.

#include "include/cef_base.h"

// Continues or cancels a pending request. Either method may be called once,
// on any thread.
class CefCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue() = 0;
  virtual void Cancel() = 0;
};

// Tells the caller that an operation has finished.
class CefCompletionCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnComplete() = 0;
};
