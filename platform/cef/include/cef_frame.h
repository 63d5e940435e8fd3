#pragma once

// A frame of a browser's page. The browser process's frames and the
// renderer process's frames share this interface; methods that need the
// other process say so.

#include <cstdint>

#include "include/cef_base.h"
#include "include/internal/cef_types_browser.h"

class CefBrowser;
class CefProcessMessage;
class CefRequest;
class CefV8Context;

typedef cef_process_id_t CefProcessId;

class CefFrame : public virtual CefBaseRefCounted {
 public:
  // False once the frame's document has gone.
  virtual bool IsValid() = 0;

  // Editing commands, sent to the frame's document.
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual void Cut() = 0;
  virtual void Copy() = 0;
  virtual void Paste() = 0;
  virtual void Delete() = 0;
  virtual void SelectAll() = 0;

  virtual void LoadRequest(CefRefPtr<CefRequest> request) = 0;
  virtual void LoadURL(const CefString& url) = 0;

  // Runs |code| in the frame's current JavaScript context, asynchronously;
  // |script_url| and |start_line| name it in error reports.
  virtual void ExecuteJavaScript(const CefString& code,
                                 const CefString& script_url,
                                 int start_line) = 0;

  virtual bool IsMain() = 0;
  virtual bool IsFocused() = 0;
  // Empty for the main frame.
  virtual CefString GetName() = 0;
  // Unique within the browser's process; negative when the frame is gone.
  virtual int64_t GetIdentifier() = 0;
  // Null for the main frame.
  virtual CefRefPtr<CefFrame> GetParent() = 0;
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;

  // Renderer process only: the frame's current V8 context.
  virtual CefRefPtr<CefV8Context> GetV8Context() = 0;

  // Sends |message| to |target_process| (the renderer when called in the
  // browser process, and the other way round). Its arguments move with it:
  // the message is no longer valid afterwards. It arrives, read-only, at
  // the frame of the same identifier there.
  virtual void SendProcessMessage(CefProcessId target_process,
                                  CefRefPtr<CefProcessMessage> message) = 0;
};
