/*
 * Holds the main client handler's construction, destruction and context-menu rule, and the globals
 * the other units read: the client pointer, the main browser and the kernel-object name suffix;
 * the free readers reach the client through g_client.
 */
#include "app/qelvcef/client_minimal.h"

#include "include/base/cef_logging.h"
#include "include/cef_menu_model.h"
#include "include/wrapper/cef_helpers.h"

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/pip_overlay.h"

// ===========================================================================
// The main client handler: construction, reference counting, context menu.
// ===========================================================================

LauncherClient* g_client = nullptr;
CefRefPtr<CefBrowser> g_main_browser;
std::wstring g_instance_suffix;

LauncherClient::LauncherClient() : launcher_handler_(new LauncherHandler()) {
  if (g_manager)
    g_manager->AddShutdownObserver(this);
  if (!g_app_settings.pip)
    return;
  // Set before CreatePipObjects so that any name built with MakeInstanceObjectName while the
  // overlay objects are made carries the "drm" suffix.
  SetInstanceSuffix(g_app_settings.drm);
  CreatePipObjects();
}

LauncherClient::~LauncherClient() {
  ClosePipHandleSemaphores();
  if (g_manager)
    g_manager->RemoveShutdownObserver(this);
  // Cleared only when it still names this client, so ending any other instance leaves the global
  // alone.
  if (g_client == this)
    g_client = nullptr;
}

void LauncherClient::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser,
                                         CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefContextMenuParams> params,
                                         CefRefPtr<CefMenuModel> model) {
  CEF_REQUIRE_UI_THREAD();
  // No context menu in the main window, the popups or the overlay window.
  model->Clear();
}

void SetInstanceSuffix(const std::wstring& suffix) {
  g_instance_suffix = suffix;
}

std::wstring MakeInstanceObjectName(const std::wstring& prefix) {
  return prefix + g_instance_suffix;
}

HANDLE GetPipMouseOverEvent() {
  // Answers null rather than asserting, so these two may be read while g_client is unset.
  return g_client ? g_client->pip_mouse_over_event() : nullptr;
}

CefRefPtr<CefBrowser> GetPipBrowser() {
  return g_client ? g_client->pip_browser() : nullptr;
}

HWND GetMainWindowHandle() {
  // Valid only from the main window's first load end on, once g_client is set.
  DCHECK(g_client);
  return g_client->main_hwnd();
}

HWND GetPipWindowHandle() {
  DCHECK(g_client);
  return g_client->pip_hwnd();
}

HWND GetMainChildWindowHandle() {
  DCHECK(g_client);
  return g_client->main_child_hwnd();
}
