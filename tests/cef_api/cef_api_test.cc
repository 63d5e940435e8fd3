// The CEF 99 API as the host uses it: classes override, with `override`,
// every handler method the host implements, and functions call every CEF
// function and method it calls, with the argument types CEF 99 declares
// and the idioms CEF code is written with. If the stand-in's headers drift
// from CEF 99 (a parameter, a return type, const-ness, an enum name), this
// file stops compiling. Nothing here starts CEF; the cases only run what
// needs no browser.

#include <windows.h>

#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_command_line.h"
#include "include/cef_parser.h"
#include "include/cef_process_message.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_task.h"
#include "include/cef_v8.h"
#include "include/cef_values.h"
#include "include/views/cef_browser_view.h"
#include "include/views/cef_window.h"
#include "include/wrapper/cef_helpers.h"

namespace {

// Browser process ------------------------------------------------------------

class ProbeBrowserApp : public CefApp, public CefBrowserProcessHandler {
 public:
  // CefApp methods:
  void OnBeforeCommandLineProcessing(
      const CefString& process_type,
      CefRefPtr<CefCommandLine> command_line) override {
    // CEF passes an empty process type only in the browser process, so the switch is read there
    // and never in helper processes, which leave run_load_test_ at false.
    if (process_type.empty())
      run_load_test_ = command_line->HasSwitch("run-load-test");
  }
  // The app object is its own browser-process handler, so the returned pointer adds a reference to
  // this same object rather than to a separate handler.
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override {
    return this;
  }

  // CefBrowserProcessHandler methods:
  void OnContextInitialized() override {
    // CEF calls this once its context is ready on the UI thread; the macro checks that thread in
    // debug builds.
    CEF_REQUIRE_UI_THREAD();
    DCHECK(!run_load_test_ || run_load_test_);
    DCHECK_EQ(this, static_cast<CefBrowserProcessHandler*>(this));
    // CefBrowserSettings' constructor fills its size field with the struct's size, so a fresh
    // instance never has zero there.
    DCHECK_NE(0u, CefBrowserSettings().size);
    // Streams a string and an int through the same LOG macro that CEF code writes with.
    LOG(ERROR) << "Could not " << 1;
  }

  // Set only by OnBeforeCommandLineProcessing in the browser process; false unless that process's
  // command line carries the switch.
  bool run_load_test_ = false;

 private:
  IMPLEMENT_REFCOUNTING(ProbeBrowserApp);
};

// Each Get*Handler method below returns this, so one ref-counted object serves as display,
// life-span, request, context-menu and load handler, and all of them share the browser pointers
// and window handle stored at the end of the class.
class ProbeClient : public CefClient,
                    public CefDisplayHandler,
                    public CefLifeSpanHandler,
                    public CefRequestHandler,
                    public CefContextMenuHandler,
                    public CefLoadHandler {
 public:
  // CefClient methods:
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override {
    return this;
  }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    // Name and arguments are read before the frame check, but nothing is sent or changed until the
    // check has passed.
    const CefString name = message->GetName();
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    // A page's messages count only from a main frame.
    if (!frame || !frame->IsMain())
      return true;
    // Each list entry that is a dictionary becomes one draggable rectangle built from its x, y,
    // width and height keys; entries that are not dictionaries are skipped, so the vector may be
    // shorter than the list.
    if (name == "set_drag_region") {
      std::vector<CefDraggableRegion> regions;
      for (size_t i = 0; i < args->GetSize(); ++i) {
        CefRefPtr<CefDictionaryValue> dict = args->GetDictionary(i);
        if (!dict)
          continue;
        regions.push_back(CefDraggableRegion(
            CefRect(dict->GetInt("x"), dict->GetInt("y"), dict->GetInt("width"),
                    dict->GetInt("height")),
            true));
      }
      // The regions are applied only when this client holds a browser view that is attached to a
      // window; otherwise the collected list is dropped.
      if (browser_view_ && browser_view_->GetWindow())
        browser_view_->GetWindow()->SetDraggableRegions(regions);
    } else if (name == "open_window") {
      // Only the first list entry is read, and it is used only when it carries both keys.
      CefRefPtr<CefDictionaryValue> dict = args->GetDictionary(0);
      if (dict && dict->HasKey("url") && dict->HasKey("chromed")) {
        const std::string url = dict->GetString("url").ToString();
        const bool chromed = dict->GetBool("chromed");
        (void)url;
        (void)chromed;
      }
    } else if (name == "can_go" && args->GetSize() == 1) {
      CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("can_go");
      reply->GetArgumentList()->SetSize(1);
      reply->GetArgumentList()->SetInt(0, args->GetInt(0));
      // The reply goes through the browser's main frame, and nothing is sent if that frame is
      // gone.
      CefRefPtr<CefFrame> main_frame = browser->GetMainFrame();
      if (main_frame)
        main_frame->SendProcessMessage(PID_RENDERER, reply);
    } else if (name == "get_port") {
      // The reply pairs with the renderer's get_port request: for a request [1] it sends [4242,
      // "token", 1, origin], and the renderer accepts it only when slot 2 equals the id it sent.
      CefRefPtr<CefProcessMessage> reply =
          CefProcessMessage::Create("set_port");
      CefRefPtr<CefListValue> reply_args = reply->GetArgumentList();
      // The list is sized to four first so that all four slots exist before each index is written.
      reply_args->SetSize(4);
      reply_args->SetInt(0, 4242);
      reply_args->SetString(1, std::string("token"));
      reply_args->SetInt(2, args->GetInt(0));
      // The origin the page was judged by.
      reply_args->SetString(3, std::string("https://localhost"));
      browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, reply);
    } else if (name == "get_env") {
      // Answers the get_env request that the renderer's OnContextCreated sends, echoing its id in
      // slot 0 and giving a JSON text in slot 1 that the renderer splices into a script.
      CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("set_env");
      reply->GetArgumentList()->SetSize(3);
      reply->GetArgumentList()->SetInt(0, args->GetInt(0));
      reply->GetArgumentList()->SetString(1, "{}");
      reply->GetArgumentList()->SetString(2, "https://localhost");
      // Unlike the other replies, this one goes back through the frame that sent the request,
      // which the earlier check has already required to be a main frame.
      frame->SendProcessMessage(PID_RENDERER, reply);
    }
    return true;
  }

  // CefDisplayHandler methods:
  void OnTitleChange(CefRefPtr<CefBrowser> browser,
                     const CefString& title) override {
    // GetForBrowser gives a view only for browsers hosted in CEF views; a browser in a native
    // popup falls to the else branch and has its host window retitled instead.
    CefRefPtr<CefBrowserView> view = CefBrowserView::GetForBrowser(browser);
    if (view) {
      CefRefPtr<CefWindow> window = view->GetWindow();
      if (window)
        window->SetTitle(title);
    } else {
      // CEF's strings are wide strings on Windows.
      SetWindowTextW(browser->GetHost()->GetWindowHandle(), title.c_str());
      // Converts to std::wstring explicitly and sets the same text as the call above.
      SetWindowTextW(browser->GetHost()->GetWindowHandle(),
                     std::wstring(title).c_str());
    }
  }
  void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser,
                              bool fullscreen) override {
    // Fullscreen follows the page only for the window holding browser_view_, whichever browser
    // raised the change.
    if (browser_view_ && browser_view_->GetWindow())
      browser_view_->GetWindow()->SetFullscreen(fullscreen);
  }

  // CefLifeSpanHandler methods:
  bool OnBeforePopup(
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
      bool* no_javascript_access) override {
    // In CEF, a true return cancels the popup, so an empty or unparsable target is never opened as
    // a popup.
    const std::string url = target_url;
    CefURLParts parts;
    if (url.empty() || !CefParseURL(target_url, parts))
      return true;
    // Wraps the parsed cef_string_t scheme so it can be compared with narrow literals; any of the
    // three listed schemes cancels the popup, and any other scheme lets CEF create it.
    const CefString scheme(&parts.scheme);
    return scheme == "http" || scheme == "https" || scheme == "steam";
  }
  // -1 stands for a browser with no view, so the id check below passes for those browsers as long
  // as last_window_id_ is not -1 as well.
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    int id = -1;
    CefRefPtr<CefBrowserView> view = CefBrowserView::GetForBrowser(browser);
    if (view)
      id = view->GetID();
    HWND hwnd = browser->GetHost()->GetWindowHandle();
    // The first browser created becomes the main window; later ones are sorted into the
    // about:blank browser or, if none is held yet, the popup slot, and any further browsers are
    // not kept.
    if (!main_hwnd_)
      main_hwnd_ = hwnd;
    else if (browser->GetMainFrame()->GetURL() == "about:blank")
      pip_browser_ = browser;
    else if (!popup_browser_ && id != last_window_id_)
      popup_browser_ = browser;
  }
  // Returning false lets CEF go on with its default close handling.
  bool DoClose(CefRefPtr<CefBrowser> browser) override { return false; }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    // The popup is matched both by native window handle and by IsSame; either match releases the
    // reference, and the second test finds nothing once the first has cleared it.
    if (popup_browser_ && popup_browser_->GetHost()->GetWindowHandle() ==
                              browser->GetHost()->GetWindowHandle()) {
      const std::string url = browser->GetMainFrame()->GetURL().ToString();
      (void)url;
      popup_browser_ = nullptr;
    }
    if (popup_browser_ && popup_browser_->IsSame(browser))
      popup_browser_ = nullptr;
  }

  // CefRequestHandler methods:
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                      CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request,
                      bool user_gesture,
                      bool is_redirect) override {
    // A missing browser, frame or request cancels the navigation, because a true return cancels
    // it.
    if (!browser || !frame || !request)
      return true;
    const std::string url = request->GetURL();
    const std::string referrer = request->GetReferrerURL().ToString();
    // Navigation is cancelled only when both URL and referrer are empty; any URL with content
    // passes.
    return url.empty() && referrer.empty();
  }
  bool OnOpenURLFromTab(
      CefRefPtr<CefBrowser> browser,
      CefRefPtr<CefFrame> frame,
      const CefString& target_url,
      CefRequestHandler::WindowOpenDisposition target_disposition,
      bool user_gesture) override {
    // Always true, so CEF cancels every navigation that would open from a tab.
    return true;
  }
  bool OnCertificateError(CefRefPtr<CefBrowser> browser,
                          cef_errorcode_t cert_error,
                          const CefString& request_url,
                          CefRefPtr<CefSSLInfo> ssl_info,
                          CefRefPtr<CefCallback> callback) override {
    // An unparsable URL or any host other than localhost returns false, which leaves the
    // certificate error to cancel the request.
    CefURLParts parts;
    if (!CefParseURL(request_url, parts))
      return false;
    if (CefString(&parts.host).ToString() != "localhost")
      return false;
    // Continue is called before true is returned, so the request goes on despite the certificate
    // error.
    callback->Continue();
    return true;
  }

  // CefContextMenuHandler methods:
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override {
    // The menu model is emptied, so no context menu items remain.
    model->Clear();
  }

  // CefLoadHandler methods:
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser,
                            bool isLoading,
                            bool canGoBack,
                            bool canGoForward) override {
    // Acts only once loading has stopped and the main frame has a non-empty URL; the identifier is
    // read and discarded.
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    if (!isLoading && frame && !frame->GetURL().ToString().empty())
      browser->GetIdentifier();
  }
  void OnLoadStart(CefRefPtr<CefBrowser> browser,
                   CefRefPtr<CefFrame> frame,
                   TransitionType transition_type) override {
    // The start of any load in any browser asks the held popup to close.
    if (popup_browser_)
      popup_browser_->GetHost()->TryCloseBrowser();
  }
  void OnLoadEnd(CefRefPtr<CefBrowser> browser,
                 CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override {
    HWND wnd = browser->GetHost()->GetWindowHandle();
    RECT rect;
    // Only the main window is moved, and only when its top edge is above the screen; SWP_NOSIZE
    // moves it to 0,0 and keeps its size.
    if (wnd == main_hwnd_ && GetWindowRect(wnd, &rect) && rect.top < 0) {
      SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOOWNERZORDER);
    }
    // A secondary window goes to its page's rectangle, in DIP.
    if (CefRefPtr<CefBrowserView> view =
            CefBrowserView::GetForBrowser(browser)) {
      if (CefRefPtr<CefWindow> window = view->GetWindow())
        window->SetBounds(CefRect(10, 20, 400, 300));
    }
    CefRefPtr<CefFrame> main_frame = browser->GetMainFrame();
    main_frame->ExecuteJavaScript("void 0;", main_frame->GetURL(), 0);
    // The error status goes to the renderer of browser_view_'s browser, not to the browser whose
    // load ended, and only while a popup is held and the status is not 200.
    if (popup_browser_ && httpStatusCode != 200 && browser_view_ &&
        browser_view_->GetBrowser()) {
      CefRefPtr<CefProcessMessage> message =
          CefProcessMessage::Create("popup_on_error");
      // The status is written at index 0 without resizing the list first.
      message->GetArgumentList()->SetInt(0, httpStatusCode);
      browser_view_->GetBrowser()->GetMainFrame()->SendProcessMessage(
          PID_RENDERER, message);
    }
  }
  void OnLoadError(CefRefPtr<CefBrowser> browser,
                   CefRefPtr<CefFrame> frame,
                   ErrorCode errorCode,
                   const CefString& errorText,
                   const CefString& failedUrl) override {}

  // What the host's client calls on its own.
  void OpenPopupWindow(int x,
                       int y,
                       int width,
                       int height,
                       const std::string& url,
                       bool fixed_size) {
    // SetAsPopup sets the popup window style that the test checks, and the bounds are then
    // overwritten with the caller's rectangle.
    CefWindowInfo window_info;
    window_info.SetAsPopup(nullptr, "");
    window_info.bounds.x = x;
    window_info.bounds.y = y;
    window_info.bounds.width = width;
    window_info.bounds.height = height;
    // Clearing WS_THICKFRAME, WS_MINIMIZEBOX and WS_MAXIMIZEBOX removes the resize border and the
    // minimize and maximize buttons.
    if (fixed_size)
      window_info.style &= ~(WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    CefBrowserSettings settings;
    if (CefBrowserHost::CreateBrowser(window_info, this, url, settings, nullptr,
                                      nullptr)) {
      // Input to the main window is disabled only if CreateBrowser accepted the request.
      EnableWindow(main_hwnd_, FALSE);
    }
  }
  void ReloadMain() {
    if (browser_view_ && browser_view_->GetBrowser())
      browser_view_->GetBrowser()->Reload();
  }

  CefRefPtr<CefBrowserView> browser_view_;
  CefRefPtr<CefBrowser> popup_browser_;
  CefRefPtr<CefBrowser> pip_browser_;
  // Set once by the first OnAfterCreated and compared in OnLoadEnd to find the main window.
  HWND main_hwnd_ = nullptr;
  // Compared in OnAfterCreated with a new browser's view id; -1 is also the id used there for a
  // browser with no view.
  int last_window_id_ = -1;

 private:
  IMPLEMENT_REFCOUNTING(ProbeClient);
};

// A client that lives inside another object: CEF's references must never
// delete it, so it counts them by hand.
class ProbeMemberClient : public CefClient, public CefLifeSpanHandler {
 public:
  // AddRef and Release only move the embedded counter, and Release always reports that nothing was
  // deleted, so CEF references never free this object; whoever contains it owns its lifetime.
  void AddRef() const override { ref_count_.AddRef(); }
  bool Release() const override {
    ref_count_.Release();
    return false;
  }
  bool HasOneRef() const override { return ref_count_.HasOneRef(); }
  bool HasAtLeastOneRef() const override {
    return ref_count_.HasAtLeastOneRef();
  }

  // CefClient methods:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }

 private:
  CefRefCount ref_count_;
};

// A reference-counted record with CefBaseRefCounted as its only base.
class ProbeParams : public virtual CefBaseRefCounted {
 public:
  // Read by ProbeWindowDelegate as its preferred size, drag region and frameless flag.
  CefSize size;
  CefPoint position;
  CefDraggableRegion drag_region;
  bool frameless = false;

 private:
  IMPLEMENT_REFCOUNTING(ProbeParams);
};

// Holds the browser view and parameters from CreateProbeWindow, adds the view when the window is
// created, and drops its view reference when the window is destroyed.
class ProbeWindowDelegate : public CefWindowDelegate {
 public:
  ProbeWindowDelegate(CefRefPtr<CefBrowserView> browser_view,
                      CefRefPtr<ProbeParams> params)
      : browser_view_(browser_view), params_(params) {}

  // CefViewDelegate methods:
  CefSize GetPreferredSize(CefRefPtr<CefView> view) override {
    return params_->size;
  }
  CefSize GetMinimumSize(CefRefPtr<CefView> view) override {
    // The window cannot be made smaller than 480 by 272, whatever the preferred size in params_
    // is.
    return CefSize(480, 272);
  }

  // CefWindowDelegate methods:
  void OnWindowCreated(CefRefPtr<CefWindow> window) override {
    // The view must be added before its window handle is read, because GetWindow returns the
    // view's window only once it is attached.
    window->AddChildView(browser_view_);
    HWND hwnd = browser_view_->GetWindow()->GetWindowHandle();
    // The window is moved to y = -30000 with its size kept, so Show happens off-screen, and it is
    // then hidden.
    SetWindowPos(hwnd, HWND_TOP, 0, -30000, 0, 0,
                 SWP_NOSIZE | SWP_NOOWNERZORDER);
    window->Show();
    std::vector<CefDraggableRegion> regions;
    // Only the single region from params is applied.
    regions.push_back(params_->drag_region);
    window->SetDraggableRegions(regions);
    ShowWindow(hwnd, SW_HIDE);
    CefRefPtr<CefClient> client =
        browser_view_->GetBrowser()->GetHost()->GetClient();
    (void)client;
    browser_view_->RequestFocus();
  }
  void OnWindowDestroyed(CefRefPtr<CefWindow> window) override {
    // Releases the window's reference to the browser view once CEF reports the window gone.
    browser_view_ = nullptr;
  }
  bool IsFrameless(CefRefPtr<CefWindow> window) override {
    return params_->frameless;
  }
  bool CanClose(CefRefPtr<CefWindow> window) override {
    // With a browser present, closing waits on TryCloseBrowser's answer; with no browser the
    // window may close at once.
    CefRefPtr<CefBrowser> browser = browser_view_->GetBrowser();
    if (browser)
      return browser->GetHost()->TryCloseBrowser();
    return true;
  }

 private:
  CefRefPtr<CefBrowserView> browser_view_;
  CefRefPtr<ProbeParams> params_;

  IMPLEMENT_REFCOUNTING(ProbeWindowDelegate);
};

// An id of -1 leaves the view's id unset; any other id is set on the view and is later compared in
// ProbeClient::OnAfterCreated.
void CreateProbeWindow(CefRefPtr<CefClient> client,
                       const CefString& url,
                       const CefBrowserSettings& settings,
                       CefRefPtr<ProbeParams> params,
                       int id) {
  CefRefPtr<CefBrowserView> view = CefBrowserView::CreateBrowserView(
      client, url, settings, nullptr, nullptr, nullptr);
  if (id != -1 && view)
    view->SetID(id);
  // The new delegate is passed straight to CEF, whose reference keeps it and, through it, the view
  // and params alive.
  CefWindow::CreateTopLevelWindow(new ProbeWindowDelegate(view, params));
}

// Renderer process -----------------------------------------------------------

class ProbeV8Handler : public CefV8Handler {
 public:
  // CefV8Handler methods:
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override {
    // The context of the JavaScript call names the browser and frame that the request message will
    // be sent from.
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefBrowser> browser = context->GetBrowser();
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    // The calling page's own frame, and only a main frame's page.
    CefRefPtr<CefFrame> frame = context->GetFrame();
    // Calls from subframes, or with no browser, are answered with false and reported as handled,
    // so no message is sent.
    if (!frame || !frame->IsMain() || !browser) {
      retval = CefV8Value::CreateBool(false);
      return true;
    }
    if (name == "load_test") {
      retval = CefV8Value::CreateString("200 OK");
    } else if (name == "get_port") {
      if (arguments.size() != 1 || !arguments[0]->IsFunction()) {
        retval = CefV8Value::CreateBool(false);
        return true;
      }
      // The callback and its context are kept for the set_port and can_go answers that
      // ProbeRendererApp runs later; a second get_port overwrites them.
      callback_ = arguments[0];
      context_ = context;
      message->GetArgumentList()->SetSize(1);
      message->GetArgumentList()->SetInt(0, 1);  // the request id
      retval = CefV8Value::CreateBool(true);
    } else if (name == "set_drag_region") {
      // Returning false leaves the call unhandled and sends no message.
      if (arguments.empty() || !arguments[0]->IsArray())
        return false;
      CefRefPtr<CefListValue> args = message->GetArgumentList();
      // Each element that is an object with readable keys becomes one dictionary, written at the
      // list's current size, so kept regions stay in array order and skipped elements take no
      // slot.
      const int length = arguments[0]->GetArrayLength();
      for (int i = 0; i < length; ++i) {
        CefRefPtr<CefV8Value> element = arguments[0]->GetValue(i);
        std::vector<CefString> keys;
        if (!element->IsObject() || !element->GetKeys(keys))
          continue;
        CefRefPtr<CefDictionaryValue> region = CefDictionaryValue::Create();
        region->SetInt("x", element->GetValue("x")->GetIntValue());
        CefRefPtr<CefValue> value = CefValue::Create();
        value->SetDictionary(region);
        args->SetValue(args->GetSize(), value);
      }
    } else if (name == "open_window") {
      if (arguments.empty() || !arguments[0]->IsObject())
        return false;
      CefRefPtr<CefV8Value> options = arguments[0];
      // Both values are copied into a dictionary sent as the message's only argument, which the
      // browser side reads from index 0.
      const std::string url = options->GetValue("url")->GetStringValue();
      const bool chromed = options->GetValue("chromed")->GetBoolValue();
      CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
      dict->SetString("url", url);
      dict->SetBool("chromed", chromed);
      message->GetArgumentList()->SetSize(1);
      message->GetArgumentList()->SetDictionary(0, dict);
      retval = CefV8Value::CreateBool(true);
    } else if (name == "close_window") {
      // Anything but exactly one argument leaves the call unhandled; otherwise the integer value
      // is sent as the only argument.
      if (arguments.size() != 1)
        return false;
      message->GetArgumentList()->SetSize(1);
      message->GetArgumentList()->SetInt(0, arguments[0]->GetIntValue());
    } else {
      return false;
    }
    // Every handled name except the early returns reaches this send, including load_test, whose
    // message has no arguments.
    if (frame)
      frame->SendProcessMessage(PID_BROWSER, message);
    return true;
  }

  CefRefPtr<CefV8Value> callback_;
  CefRefPtr<CefV8Context> context_;

 private:
  IMPLEMENT_REFCOUNTING(ProbeV8Handler);
};

class ProbeRendererApp : public CefApp, public CefRenderProcessHandler {
 public:
  // CefApp methods:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override {
    return this;
  }

  // CefRenderProcessHandler methods:
  void OnWebKitInitialized() override {
    // Registers an extension that declares only load_test as a native function; every call to it
    // goes to this one handler, which later answers use through handler_.
    handler_ = new ProbeV8Handler();
    const CefString name("v8/probe");
    const CefString code("native function load_test();");
    if (!name.empty() && !code.empty())
      CefRegisterExtension(name, code, handler_);
  }
  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    // Only main-frame contexts ask for the environment, and env_context_ keeps the latest such
    // context so the answer can be matched to it.
    if (!frame->IsMain())
      return;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("get_env");
    message->GetArgumentList()->SetSize(1);
    message->GetArgumentList()->SetInt(0, 1);
    env_context_ = context;
    frame->SendProcessMessage(PID_BROWSER, message);
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    // Before OnWebKitInitialized has created the handler, no answer is handled.
    if (!handler_)
      return false;
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    // Answers run only in the document that asked, in the frame they come
    // through.
    CefRefPtr<CefV8Context> page = frame->GetV8Context();
    if (message->GetName() == "set_env" && env_context_ && page &&
        env_context_->IsValid() && env_context_->IsSame(page)) {
      // The text in slot 1 is spliced into a script as it stands, e.g. "{}" gives
      // "window.__launcher__.env={};", run with an empty script URL.
      frame->ExecuteJavaScript(
          "window.__launcher__.env=" + args->GetString(1).ToString() + ";",
          CefString(), 0);
      return true;
    }
    // The reply must have four slots, a port of at least 1 and request id 1 in slot 2; with the
    // browser's reply [4242, "token", 1, ...] the callback runs as callback(4242, "token").
    if (message->GetName() == "set_port" && args->GetSize() == 4 &&
        args->GetInt(0) >= 1 && args->GetInt(2) == 1 && handler_->callback_ &&
        handler_->context_ && page && handler_->context_->IsValid() &&
        handler_->context_->IsSame(page)) {
      CefV8ValueList arguments;
      arguments.push_back(CefV8Value::CreateInt(args->GetInt(0)));
      arguments.push_back(CefV8Value::CreateString(args->GetString(1)));
      // ExecuteFunctionWithContext returns null when the call fails, so true means the page's
      // callback ran.
      return handler_->callback_->ExecuteFunctionWithContext(
                 handler_->context_, nullptr, arguments) != nullptr;
    }
    if (message->GetName() == "can_go" && handler_->callback_) {
      // -1 asks about going back; any other value asks about going forward, e.g. 1 calls
      // CanGoForward.
      const bool can_go = args->GetInt(0) == -1 ? browser->CanGoBack()
                                                : browser->CanGoForward();
      CefV8ValueList arguments;
      arguments.push_back(CefV8Value::CreateBool(can_go));
      handler_->callback_->ExecuteFunctionWithContext(handler_->context_,
                                                      nullptr, arguments);
    }
    // Also reached after a can_go answer has run, so that case reports false.
    return false;
  }

 private:
  // Created in OnWebKitInitialized and shared with the registered extension, so the stored
  // callback and context are reachable from this class.
  CefRefPtr<ProbeV8Handler> handler_;
  CefRefPtr<CefV8Context> env_context_;

  IMPLEMENT_REFCOUNTING(ProbeRendererApp);
};

// Shared helpers -------------------------------------------------------------

// An origin from parts that the caller only reads.
std::string OriginOf(const CefURLParts& parts) {
  std::string origin = CefString(&parts.scheme).ToString() + "://" +
                       CefString(&parts.host).ToString();
  const std::string port = CefString(&parts.port);
  if (!port.empty())
    origin += ":" + port;
  return origin;
}

class ProbeTask : public CefTask {
 public:
  // CefTask methods:
  void Execute() override { CefQuitMessageLoop(); }

 private:
  IMPLEMENT_REFCOUNTING(ProbeTask);
};

bool PostQuit() {
  // On the UI thread nothing is posted and true comes back at once; elsewhere the result is
  // whether the quit task could be posted.
  return CefCurrentlyOn(TID_UI) || CefPostTask(TID_UI, new ProbeTask());
}

// The overlay window's placement, half a second after its creation.
bool PostDelayedQuit() {
  // The last argument is the delay in milliseconds.
  return CefPostDelayedTask(TID_UI, new ProbeTask(), 500);
}

// A link handed to the system: the hand-over process's command line, made
// and waited for on a thread that may block.
bool PostHandOver(const std::string& url) {
  // The command line is built and turned into text but never started; only a non-empty string
  // leads to posting the task on the blocking-allowed thread.
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->SetProgram(L"C:\\host\\qelvcef.exe");
  command_line->AppendSwitchWithValue("type", "external-url");
  command_line->AppendSwitchWithValue("url", url);
  const std::wstring text = command_line->GetCommandLineString().ToWString();
  return !text.empty() && CefPostTask(TID_FILE_USER_BLOCKING, new ProbeTask());
}

// Every probe above is used, so that none is dropped as unused.
void UseProbes() {
  // This function is never called; the test only takes its address, so it compiles every probe
  // without starting CEF.
  CefRefPtr<ProbeClient> client = new ProbeClient();
  client->OpenPopupWindow(0, 0, 100, 100, "https://example.test/", true);
  client->ReloadMain();
  CefRefPtr<ProbeParams> params = new ProbeParams();
  CreateProbeWindow(client, "about:blank", CefBrowserSettings(), params, 100);
  CefRefPtr<CefApp> browser_app = new ProbeBrowserApp();
  CefRefPtr<CefApp> renderer_app = new ProbeRendererApp();
  PostQuit();
  PostDelayedQuit();
  PostHandOver("https://example.test/");
}

// The signatures whose types matter most, checked exactly.
static_assert(std::is_same<decltype(std::declval<CefString>().c_str()),
                           const wchar_t*>::value,
              "CEF's strings are wchar_t strings on Windows");
// Matching the function's exact pointer type catches any change to a parameter or return type, not
// only a change in arity.
static_assert(std::is_same<decltype(&CefBrowserHost::CreateBrowser),
                           bool (*)(const CefWindowInfo&,
                                    CefRefPtr<CefClient>,
                                    const CefString&,
                                    const CefBrowserSettings&,
                                    CefRefPtr<CefDictionaryValue>,
                                    CefRefPtr<CefRequestContext>)>::value,
              "CefBrowserHost::CreateBrowser");
static_assert(std::is_same<decltype(&CefBrowserView::CreateBrowserView),
                           CefRefPtr<CefBrowserView> (*)(
                               CefRefPtr<CefClient>,
                               const CefString&,
                               const CefBrowserSettings&,
                               CefRefPtr<CefDictionaryValue>,
                               CefRefPtr<CefRequestContext>,
                               CefRefPtr<CefBrowserViewDelegate>)>::value,
              "CefBrowserView::CreateBrowserView");
static_assert(std::is_same<decltype(&CefParseURL),
                           bool (*)(const CefString&, CefURLParts&)>::value,
              "CefParseURL");
static_assert(std::is_same<decltype(&CefRegisterExtension),
                           bool (*)(const CefString&,
                                    const CefString&,
                                    CefRefPtr<CefV8Handler>)>::value,
              "CefRegisterExtension");
static_assert(std::is_same<decltype(&CefPostTask),
                           bool (*)(CefThreadId, CefRefPtr<CefTask>)>::value,
              "CefPostTask");
static_assert(
    std::is_same<decltype(&CefPostDelayedTask),
                 bool (*)(CefThreadId, CefRefPtr<CefTask>, int64)>::value,
    "CefPostDelayedTask");
static_assert(std::is_same<decltype(&CefV8Value::ExecuteFunctionWithContext),
                           CefRefPtr<CefV8Value> (CefV8Value::*)(
                               CefRefPtr<CefV8Context>,
                               CefRefPtr<CefV8Value>,
                               const CefV8ValueList&)>::value,
              "CefV8Value::ExecuteFunctionWithContext");
static_assert(std::is_same<decltype(&CefBrowserHost::TryCloseBrowser),
                           bool (CefBrowserHost::*)()>::value,
              "CefBrowserHost::TryCloseBrowser");
static_assert(std::is_same<decltype(&CefView::SetBounds),
                           void (CefView::*)(const CefRect&)>::value,
              "CefView::SetBounds");
static_assert(std::is_same<decltype(&CefWindow::GetWindowHandle),
                           CefWindowHandle (CefWindow::*)()>::value,
              "CefWindow::GetWindowHandle");
static_assert(std::is_same<decltype(&CefListValue::GetDictionary),
                           CefRefPtr<CefDictionaryValue> (CefListValue::*)(
                               size_t)>::value,
              "CefListValue::GetDictionary");
// The field must be exactly int, which is why the client passes true to the constructor rather
// than storing a bool.
static_assert(std::is_same<decltype(CefDraggableRegion::draggable), int>::value,
              "cef_draggable_region_t::draggable is an int");
static_assert(std::is_same<decltype(CefWindowInfo::bounds.x), int>::value,
              "CefWindowInfo carries a bounds rectangle");
// These enumerator values are fixed by CEF's C headers, so a renumbering fails here.
static_assert(TID_UI == 0 && PID_BROWSER == 0 && PID_RENDERER == 1,
              "thread and process ids");
static_assert(WOD_NEW_FOREGROUND_TAB == 3 && WOD_NEW_POPUP == 5,
              "window open dispositions");
static_assert(TT_EXPLICIT == 1 && ERR_ABORTED == -3 &&
                  ERR_CERT_AUTHORITY_INVALID == -202,
              "transition types and error codes");

}  // namespace

// The API compiles; what needs no browser also behaves as in CEF.
TEST(CefApiTest, WhatNeedsNoBrowserBehavesAsInCef) {
  (void)&UseProbes;

  CefWindowInfo popup;
  // SetAsPopup with no parent and an empty title fills the style that the next two checks read.
  popup.SetAsPopup(nullptr, "");
  EXPECT_EQ(static_cast<DWORD>(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN |
                               WS_CLIPSIBLINGS | WS_VISIBLE),
            popup.style);
  // WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE adds up to 0x16CF0000.
  EXPECT_EQ(0x16CF0000u, popup.style);
  // The three cleared flags are 0x00040000, 0x00020000 and 0x00010000, so 0x16CF0000 becomes
  // 0x16C80000, the style OpenPopupWindow gives a fixed-size popup.
  popup.style &= ~(WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  EXPECT_EQ(0x16C80000u, popup.style);
  EXPECT_EQ(nullptr, popup.parent_window);

  CefURLParts parts;
  ASSERT_TRUE(CefParseURL("https://localhost:8080/main.html#x", parts));
  EXPECT_EQ("https://localhost:8080", OriginOf(parts));
  // Wrapping a field reached through a const reference shows that CefString accepts a pointer to a
  // read-only cef_string_t.
  const CefURLParts& read_only = parts;
  EXPECT_EQ("https", CefString(&read_only.scheme).ToString());

  CefString wide(L"about:blank");
  EXPECT_EQ(0, wcscmp(L"about:blank", wide.c_str()));
  // Comparison with a narrow literal matches the text exactly, and the next line shows that it is
  // case-sensitive.
  EXPECT_TRUE(wide == "about:blank");
  EXPECT_FALSE(wide == "ABOUT:BLANK");

  // Reference counting through the virtual base, by hand for a member.
  ProbeMemberClient member;
  {
    // Both smart pointers add to the same counter through the virtual base; leaving the scope
    // releases both, the count returns to zero and the stack object survives.
    CefRefPtr<CefClient> as_client = &member;
    CefRefPtr<CefLifeSpanHandler> handler = member.GetLifeSpanHandler();
    EXPECT_TRUE(member.HasAtLeastOneRef());
  }
  EXPECT_FALSE(member.HasAtLeastOneRef());

  // Outside CefInitialize there is no thread to post to.
  EXPECT_FALSE(CefCurrentlyOn(TID_UI));
  // Without CefInitialize no thread exists to post to, so posting fails for the UI thread and the
  // blocking thread alike.
  EXPECT_FALSE(CefPostTask(TID_UI, new ProbeTask()));
  EXPECT_FALSE(CefPostTask(TID_FILE_USER_BLOCKING, new ProbeTask()));
}
