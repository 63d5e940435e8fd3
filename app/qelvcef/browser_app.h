#pragma once

// The browser process's application object and the main window: a CEF
// Views window with one browser view, which the same function and delegate
// also make for the small overlay window (asked for with the address
// "about:blank", and known to the client by its window).

#include <cstdint>
#include <string>

#include "include/cef_app.h"
#include "include/views/cef_browser_view.h"
#include "include/views/cef_window.h"

// GetTickCount() while the executable's static objects were initialised:
// the process start that the load-test report measures from.
extern const uint32_t g_start_tick;

// The main window's address when neither the start URL nor a page file
// beside the executable can be used: a page of the host's own that says so.
extern const char kDefaultMainWindowAddress[];

// The browser process's application object. Built with the start URL, which
// already ends with the page hash.
CefRefPtr<CefApp> CreateBrowserApp(const std::string& start_url);

// The main window's address: the start URL unless the load test is asked
// for; otherwise (or without a start URL) the page file beside the
// executable |exe_path| ("resources\main\test.html" for the load test,
// "resources\main\main.html" otherwise) as a drive path with '/'
// separators; the default address when that file is missing.
std::string ChooseMainWindowAddress(bool run_load_test,
                                    const std::string& start_url,
                                    const std::wstring& exe_path);

// Opens a Views window holding a browser view on |url| with |client|: the
// main window, or the overlay window when |url| is "about:blank".
void CreateMainWindow(CefRefPtr<CefClient> client,
                      const CefString& url,
                      const CefBrowserSettings& settings);

// Governs the main window and the overlay window. UI thread.
class MainWindowDelegate : public CefWindowDelegate {
 public:
  MainWindowDelegate(CefRefPtr<CefBrowserView> browser_view, bool is_pip);
  MainWindowDelegate(const MainWindowDelegate&) = delete;
  MainWindowDelegate& operator=(const MainWindowDelegate&) = delete;

  // CefViewDelegate methods:
  CefSize GetPreferredSize(CefRefPtr<CefView> view) override;
  CefSize GetMinimumSize(CefRefPtr<CefView> view) override;

  // CefWindowDelegate methods:
  void OnWindowCreated(CefRefPtr<CefWindow> window) override;
  void OnWindowDestroyed(CefRefPtr<CefWindow> window) override;
  bool IsFrameless(CefRefPtr<CefWindow> window) override;
  bool CanClose(CefRefPtr<CefWindow> window) override;

 private:
  void SetUpMainWindow(CefRefPtr<CefWindow> window);
  void SetUpPipWindow(CefRefPtr<CefWindow> window);

  CefRefPtr<CefBrowserView> browser_view_;
  const bool is_pip_;

  IMPLEMENT_REFCOUNTING(MainWindowDelegate);
};
