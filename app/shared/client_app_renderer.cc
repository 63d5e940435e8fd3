#include "app/shared/client_app_renderer.h"

#include "include/cef_render_process_handler.h"

namespace {

// The renderer process's application object; it hands CEF its render-process
// handler. All methods run on the render thread.
class ClientAppRenderer : public CefApp, public CefRenderProcessHandler {
 public:
  ClientAppRenderer() = default;
  ClientAppRenderer(const ClientAppRenderer&) = delete;
  ClientAppRenderer& operator=(const ClientAppRenderer&) = delete;

  // CefApp methods:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override {
    return this;
  }

 private:
  IMPLEMENT_REFCOUNTING(ClientAppRenderer);
};

}  // namespace

CefRefPtr<CefApp> CreateClientAppRenderer() {
  return new ClientAppRenderer();
}
