#pragma once

// The renderer process's application object. It registers the pages'
// JavaScript extension, asks the browser process for the page environment
// whenever a main frame's JavaScript context is created, and runs the
// pages' stored callbacks when the browser's answers and events arrive:
// each only in the document that left it, in the frame the answer came
// through (the socket port and token, and the environment, only in the
// document whose request the answer names, and only when that document is
// of the origin the browser judged before it answered). A tool's isolated
// world in a page is no page: it asks nothing. CEF calls every method on
// the renderer's main thread.

#include "include/cef_app.h"
#include "include/cef_render_process_handler.h"

#include "app/shared/launcher_v8_handler.h"

class ClientAppRenderer : public CefApp, public CefRenderProcessHandler {
 public:
  ClientAppRenderer();
  ~ClientAppRenderer() override;
  ClientAppRenderer(const ClientAppRenderer&) = delete;
  ClientAppRenderer& operator=(const ClientAppRenderer&) = delete;

  // CefApp methods:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override {
    return this;
  }

  // CefRenderProcessHandler methods:
  void OnWebKitInitialized() override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

 private:
  // The process's one native-function handler; null until
  // OnWebKitInitialized.
  CefRefPtr<LauncherV8Handler> v8_handler_;

  IMPLEMENT_REFCOUNTING(ClientAppRenderer);
};

// A new ClientAppRenderer, without handler until CEF initialises WebKit.
CefRefPtr<CefApp> CreateClientAppRenderer();

// The extension's name (at most 7 characters) and JavaScript source (at
// most 1000), kept scrambled in the executable and unscrambled into
// process-wide buffers at their first use. The source declares the eight
// native functions and makes window.__launcher__ exist, so that the
// environment the browser sends has somewhere to go.
const char* GetLauncherExtensionName();
const char* GetLauncherExtensionSource();
// Zeroes both buffers; a later use builds them again. Runs by itself when
// the process exits.
void WipeLauncherExtensionText();
