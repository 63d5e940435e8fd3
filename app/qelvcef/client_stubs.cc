// Placeholders for the handler methods that the browser-client work
// replaces, unit by unit (see client_minimal.h). They keep the browser list
// right so that the host still ends when its last browser closes.

#include "app/qelvcef/client_minimal.h"
#include "app/shared/client_manager.h"

bool LauncherClient::OnProcessMessageReceived(
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    CefProcessId source_process,
    CefRefPtr<CefProcessMessage> message) {
  return true;
}
void LauncherClient::OnTitleChange(CefRefPtr<CefBrowser> browser,
                                   const CefString& title) {}
void LauncherClient::OnFullscreenModeChange(CefRefPtr<CefBrowser> browser,
                                            bool fullscreen) {}
bool LauncherClient::OnBeforePopup(
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    const CefString& target_url,
    const CefString& target_frame_name,
    CefLifeSpanHandler::WindowOpenDisposition target_disposition,
    bool user_gesture,
    const CefPopupFeatures& popupFeatures,
    CefWindowInfo& windowInfo,
    CefRefPtr<CefClient>& client,
    CefBrowserSettings& settings,
    CefRefPtr<CefDictionaryValue>& extra_info,
    bool* no_javascript_access) {
  return true;
}
void LauncherClient::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  g_manager->AddBrowser(browser);
}
bool LauncherClient::DoClose(CefRefPtr<CefBrowser> browser) {
  return false;
}
void LauncherClient::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  g_manager->RemoveBrowser(browser);
}
bool LauncherClient::OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefRequest> request,
                                    bool user_gesture,
                                    bool is_redirect) {
  return true;
}
bool LauncherClient::OnOpenURLFromTab(
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    const CefString& target_url,
    CefRequestHandler::WindowOpenDisposition target_disposition,
    bool user_gesture) {
  return true;
}
bool LauncherClient::OnCertificateError(CefRefPtr<CefBrowser> browser,
                                        cef_errorcode_t cert_error,
                                        const CefString& request_url,
                                        CefRefPtr<CefSSLInfo> ssl_info,
                                        CefRefPtr<CefCallback> callback) {
  return false;
}
void LauncherClient::OnLoadingStateChange(CefRefPtr<CefBrowser> browser,
                                          bool isLoading,
                                          bool canGoBack,
                                          bool canGoForward) {}
void LauncherClient::OnLoadStart(CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefFrame> frame,
                                 TransitionType transition_type) {}
void LauncherClient::OnLoadEnd(CefRefPtr<CefBrowser> browser,
                               CefRefPtr<CefFrame> frame,
                               int httpStatusCode) {}
void LauncherClient::OpenCenteredPopup(CefRefPtr<CefBrowser> opener,
                                       const std::string& url) {}
void LauncherClient::OpenPopupWindow(CefRefPtr<CefBrowser> opener,
                                     int x,
                                     int y,
                                     int width,
                                     int height,
                                     const std::string& url,
                                     bool fixed_size) {}
void LauncherClient::ClosePopupWindow() {}
bool LauncherClient::IsNavigationAllowed(const std::string& url,
                                         const std::string& referrer) {
  return false;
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
void OpenLoginPopup() {}
