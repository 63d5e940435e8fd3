#include "app/qelvcef/browser_app.h"

#include "include/wrapper/cef_helpers.h"

#include "app/shared/host_logging.h"

namespace {

constexpr char kLogSource[] = "app/qelvcef/browser_app";

// Receives CEF's browser-process callbacks. All methods run on the UI thread.
class BrowserApp : public CefApp, public CefBrowserProcessHandler {
 public:
  explicit BrowserApp(const std::string& start_url) : start_url_(start_url) {}
  BrowserApp(const BrowserApp&) = delete;
  BrowserApp& operator=(const BrowserApp&) = delete;

  // CefApp methods:
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override {
    return this;
  }

  // CefBrowserProcessHandler methods:
  void OnContextInitialized() override {
    CEF_REQUIRE_UI_THREAD();
    HOST_LOG(kLogSource, INFO) << "Start URL " << start_url_;
  }

 private:
  const std::string start_url_;

  IMPLEMENT_REFCOUNTING(BrowserApp);
};

}  // namespace

CefRefPtr<CefApp> CreateBrowserApp(const std::string& start_url) {
  return new BrowserApp(start_url);
}

// Placeholder until the main window is built.
void CreateMainWindow(CefRefPtr<CefClient> client,
                      const CefString& url,
                      const CefBrowserSettings& settings) {}
