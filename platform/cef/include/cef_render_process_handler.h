#pragma once

// Events of a renderer process, given to the CefRenderProcessHandler that
// the renderer's CefApp returns. Every method runs on the renderer's main
// thread.

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_load_handler.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"
#include "include/cef_values.h"

// Not modelled by the stand-in (there is no DOM); declared for the
// signature of OnFocusedNodeChanged.
class CefDOMNode;

class CefRenderProcessHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_process_id_t CefProcessId;

  // The renderer's JavaScript engine is ready, before any page: JavaScript
  // extensions are registered here.
  virtual void OnWebKitInitialized() {}

  // A browser now exists in this process. `extra_info` is what was given
  // when the browser was created (may be null).
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefDictionaryValue> extra_info) {}

  // The browser is gone from this process.
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {}

  // Load events as the renderer sees them (the stand-in's renderer calls
  // none of them).
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }

  // A frame's page has a new JavaScript context, before the page's own
  // scripts run. Once per page load and frame.
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) {}

  // The context's page is going away; no more references to its objects
  // should be kept.
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) {}

  // Uncaught exceptions of page scripts (never reported by the stand-in:
  // it runs no scripts).
  virtual void OnUncaughtException(CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context,
                                   CefRefPtr<CefV8Exception> exception,
                                   CefRefPtr<CefV8StackTrace> stackTrace) {}

  // The focused DOM node changed (never reported by the stand-in).
  virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefDOMNode> node) {}

  // A message from `source_process` arrived through `frame`. Return true
  // when it was handled. The message is read-only.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                        CefRefPtr<CefFrame> frame,
                                        CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) {
    return false;
  }
};
