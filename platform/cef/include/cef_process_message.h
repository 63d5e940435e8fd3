#pragma once

// A message between the browser process and a renderer process: a name and
// a list of arguments. Send it with CefFrame::SendProcessMessage; sending
// moves the arguments away, so the message is no longer valid afterwards.
// Messages that arrive are read-only.

#include "include/cef_base.h"
#include "include/cef_values.h"
#include "include/internal/cef_types.h"

typedef cef_process_id_t CefProcessId;

class CefProcessMessage : public virtual CefBaseRefCounted {
 public:
  // Null for an empty name.
  static CefRefPtr<CefProcessMessage> Create(const CefString& name);

  // False once the message was sent; call nothing else then.
  virtual bool IsValid() = 0;
  virtual bool IsReadOnly() = 0;
  // A writable copy, with its own copy of the arguments.
  virtual CefRefPtr<CefProcessMessage> Copy() = 0;
  virtual CefString GetName() = 0;
  // The same list object on every call; changing it changes the message.
  virtual CefRefPtr<CefListValue> GetArgumentList() = 0;
};
