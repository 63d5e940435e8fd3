// Placeholders for the renderer-message dispatch and the secondary windows,
// which the bridge work replaces (see client_minimal.h).

#include "app/qelvcef/client_minimal.h"

bool LauncherClient::OnProcessMessageReceived(
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    CefProcessId source_process,
    CefRefPtr<CefProcessMessage> message) {
  return true;
}
bool LauncherClient::OpenSecondaryWindow(int x,
                                         int y,
                                         int width,
                                         int height,
                                         const std::string& url,
                                         bool chromed) {
  return true;
}
bool LauncherClient::CloseSecondaryWindow(int id) {
  return true;
}
