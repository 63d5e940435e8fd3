#include "src/browser/browser_host_impl.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "include/base/cef_logging.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"
#include "include/cef_values.h"
#include "include/views/cef_window.h"
#include "include/wrapper/cef_helpers.h"
#include "src/browser/browser_list.h"
#include "src/browser/certificate_decisions.h"
#include "src/browser/native_windows.h"
#include "src/browser/relative_url.h"
#include "src/browser/renderer_link.h"
#include "src/browser/simple_objects.h"
#include "src/common/context.h"
#include "src/common/message_loop.h"
#include "src/common/url_util.h"
#include "src/testing/browser_script.h"
#include "src/testing/creation_refusals.h"
#include "src/views/browser_view_impl.h"
#include "src/views/window_impl.h"

namespace cef_internal {

namespace {

// Chromium gives up on a redirect chain after 20 hops.
constexpr int kMaxRedirects = 20;

// The browser objects that exist, for CefShutdown's check that none is
// still referenced.
std::atomic<int> g_live_browsers{0};

// Frame identifiers are unique in the process: the browser's id in the
// upper half, the frame's number in it below.
int64_t FrameId(int browser_id, int64_t number) {
  return (static_cast<int64_t>(browser_id) << 32) | number;
}
int64_t MainFrameId(int browser_id) {
  return FrameId(browser_id, 1);
}

// Chromium's unique names of unnamed iframes: "<!--framePath //<!--frame0-->
// -->" for the first iframe of the main frame's page, and so on down.
constexpr char kFramePathStart[] = "<!--framePath ";
constexpr char kFramePathEnd[] = "-->";

// The window that a popup's default Views window gets when the opener's
// view delegate does not place the popup itself.
class PopupWindowDelegate : public CefWindowDelegate {
 public:
  explicit PopupWindowDelegate(CefRefPtr<CefBrowserView> view) : view_(view) {}
  PopupWindowDelegate(const PopupWindowDelegate&) = delete;
  PopupWindowDelegate& operator=(const PopupWindowDelegate&) = delete;

  // CefWindowDelegate methods:
  void OnWindowCreated(CefRefPtr<CefWindow> window) override {
    window->AddChildView(view_);
    window->Show();
    view_->RequestFocus();
  }
  void OnWindowDestroyed(CefRefPtr<CefWindow> window) override {
    view_ = nullptr;
  }
  bool CanClose(CefRefPtr<CefWindow> window) override {
    return BrowserWindowMayClose(view_ ? view_->GetBrowser() : nullptr);
  }

 private:
  CefRefPtr<CefBrowserView> view_;

  IMPLEMENT_REFCOUNTING(PopupWindowDelegate);
};

std::string StatusText(int status) {
  return status ? "Loaded, status " + std::to_string(status) : "Loaded";
}

// The document of Chromium's error page, as the renderer sees it; the
// browser's frame has the failed address as its last committed one
// (inferred: Chromium commits the error page with the failed URL as its
// unreachable URL).
constexpr char kErrorPageDocumentUrl[] = "chrome-error://chromewebdata/";

// Chromium's error page is titled with the failed address's host
// (inferred); without a host, the address.
std::string ErrorPageTitle(const std::string& url) {
  ParsedUrl parsed;
  if (ParseUrl(url, &parsed) && !parsed.host.empty())
    return parsed.host;
  return url;
}

}  // namespace

// BrowserHostImpl: what its frames do ----------------------------------------

void BrowserHostImpl::FrameLoad(int64_t frame_id,
                                const std::string& url,
                                const std::string& referrer) {
  CefRefPtr<BrowserHostImpl> self(this);
  PostToUiThread([self, frame_id, url, referrer]() {
    if (frame_id == self->frame_->id()) {
      self->Navigate(url, referrer, TT_EXPLICIT, false);
      return;
    }
    CefRefPtr<FrameImpl> frame = self->LiveFrame(frame_id);
    if (frame && !self->destroyed_) {
      self->StartSubFrameLoad(frame,
                              ResolveUrl(frame->GetURL().ToString(), url),
                              referrer, TT_EXPLICIT);
    }
  });
}

bool BrowserHostImpl::FrameIsFocused(int64_t frame_id) {
  // In this process the main frame has the focus.
  return frame_id == frame_->id();
}

void BrowserHostImpl::FrameExecuteJavaScript(int64_t frame_id,
                                             const std::string& code,
                                             const std::string& script_url) {
  CefRefPtr<BrowserHostImpl> self(this);
  auto run = [self, frame_id, code, script_url]() {
    if (!self->destroyed())
      RendererExecuteJavaScript(self->id(), frame_id, code, script_url);
  };
  if (CefCurrentlyOn(TID_UI))
    run();
  else
    PostToUiThread(run);
}

void BrowserHostImpl::FrameSendProcessMessage(
    int64_t frame_id,
    const std::u16string& name,
    std::shared_ptr<ListData> arguments) {
  const int browser_id = id_;
  if (CefCurrentlyOn(TID_UI)) {
    SendProcessMessageToRenderer(browser_id, frame_id, name,
                                 std::move(arguments));
    return;
  }
  PostToUiThread([browser_id, frame_id, name, arguments]() {
    SendProcessMessageToRenderer(browser_id, frame_id, name, arguments);
  });
}

// BrowserHostImpl: creation --------------------------------------------------

BrowserHostImpl::BrowserHostImpl(int id,
                                 const CreateParams& params,
                                 HWND window,
                                 HWND page)
    : id_(id),
      client_(params.client),
      settings_(params.settings),
      request_context_(params.request_context
                           ? params.request_context
                           : CefRequestContext::GetGlobalContext()),
      is_popup_(params.is_popup),
      opener_(params.opener),
      frame_(new FrameImpl(this, PID_BROWSER, id, MainFrameId(id))),
      window_(window),
      page_(page),
      view_(params.view) {
  g_live_browsers.fetch_add(1);
}

BrowserHostImpl::~BrowserHostImpl() {
  g_live_browsers.fetch_sub(1);
  // A frame that someone still holds must not reach a browser that is gone.
  // Only a backstop: the page window's end detaches the frames while the
  // browser list still holds the browser. Were this the first Detach, a
  // thread inside the frame's LockOwner could take a reference to this
  // dying browser.
  frame_->Detach();
  for (const CefRefPtr<FrameImpl>& frame : sub_frames_)
    frame->Detach();
  // The client is the application's: what its end lets go of, it lets go
  // of as the application's own code, whoever let go of this browser.
  ScopedApplicationCode application_code;
  client_ = nullptr;
}

// static
BrowserHostImpl::CreateParams BrowserHostImpl::CreateParams::FromEmbedder(
    CefRefPtr<CefClient> client,
    const CefString& url,
    const CefBrowserSettings& settings,
    CefRefPtr<CefRequestContext> request_context) {
  CreateParams params;
  params.client = client;
  params.url = url.ToString();
  params.settings = settings;
  params.request_context = request_context;
  return params;
}

CefRefPtr<BrowserHostImpl> BrowserHostImpl::Create(const CreateParams& params,
                                                   HWND window,
                                                   HWND page) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<BrowserHostImpl> browser =
      new BrowserHostImpl(NextBrowserId(), params, window, page);
  SetWindowBrowser(page, browser.get());
  if (!params.view)
    SetWindowBrowser(window, browser.get());
  AddBrowser(browser);
  // As CEF's platform delegate does before OnAfterCreated: the view gives
  // its browser from here on.
  if (params.view)
    params.view->BrowserCreated(browser);

  // As in CEF, the client hears of the browser before its address starts
  // loading, and a frame's address is its last committed one: until the
  // first commit the main frame has none, whatever the address ("about:blank"
  // too, which then loads as any other).
  const std::string url = FixupUrl(params.url);
  RendererBrowserCreated(browser->id_);
  if (CefRefPtr<CefLifeSpanHandler> handler = browser->life_span_handler())
    handler->OnAfterCreated(browser.get());
  ReportBrowserEvent(
      "browser_created", browser.get(),
      {{"window", static_cast<int64_t>(reinterpret_cast<intptr_t>(window))},
       {"page", static_cast<int64_t>(reinterpret_cast<intptr_t>(page))},
       {"view", params.view != nullptr},
       {"popup", params.is_popup}});

  if (!url.empty()) {
    PostToUiThread([browser, url]() {
      browser->Navigate(url, std::string(), TT_EXPLICIT, false);
    });
  }
  return browser;
}

CefRefPtr<BrowserHostImpl> BrowserHostImpl::CreateInNativeWindow(
    const CefWindowInfo& window_info,
    const CreateParams& params) {
  CEF_REQUIRE_UI_THREAD();
  if (!BrowserCreationAllowed())
    return nullptr;
  if (window_info.windowless_rendering_enabled) {
    LOG(ERROR) << "Windowless rendering is not supported";
    return nullptr;
  }
  HWND page = nullptr;
  HWND window = CreateBrowserWindow(window_info, &page);
  if (!window)
    return nullptr;
  CreateParams native_params = params;
  native_params.view = nullptr;
  return Create(native_params, window, page);
}

bool BrowserCreationAllowed() {
  // As in CEF, a browser is made only while the context is valid: once
  // CefShutdown has begun (its queued tasks run then), a creation is a
  // programmer's error.
  if (IsBrowserContextValid())
    return true;
  NOTREACHED() << "context not valid";
  return false;
}

// BrowserHostImpl: handlers --------------------------------------------------

CefRefPtr<CefLoadHandler> BrowserHostImpl::load_handler() {
  if (!client_)
    return nullptr;
  CheckHandlerCall();
  return client_->GetLoadHandler();
}

CefRefPtr<CefDisplayHandler> BrowserHostImpl::display_handler() {
  if (!client_)
    return nullptr;
  CheckHandlerCall();
  return client_->GetDisplayHandler();
}

CefRefPtr<CefRequestHandler> BrowserHostImpl::request_handler() {
  if (!client_)
    return nullptr;
  CheckHandlerCall();
  return client_->GetRequestHandler();
}

CefRefPtr<CefLifeSpanHandler> BrowserHostImpl::life_span_handler() {
  if (!client_)
    return nullptr;
  CheckHandlerCall();
  return client_->GetLifeSpanHandler();
}

// BrowserHostImpl: navigation ------------------------------------------------

void BrowserHostImpl::Navigate(const std::string& url,
                               const std::string& referrer,
                               cef_transition_type_t transition,
                               bool user_gesture) {
  PendingNavigation navigation;
  navigation.url = url;
  navigation.referrer = referrer;
  navigation.transition = transition;
  navigation.user_gesture = user_gesture;
  StartNavigation(navigation);
}

void BrowserHostImpl::StartNavigation(const PendingNavigation& request) {
  CEF_REQUIRE_UI_THREAD();
  if (destroyed_)
    return;
  PendingNavigation navigation = request;
  navigation.url = FixupUrl(navigation.url);
  if (navigation.url.empty())
    return;

  // Another fragment of the document, or a step between history entries
  // of one document, stays in the document, as Chromium keeps it.
  if (navigation.history_index == -1 && IsSameDocumentUrl(navigation.url)) {
    NavigateInDocument(navigation.url, -1, true);
    return;
  }
  if (navigation.history_index >= 0 && document_serial_ != 0 &&
      history_[navigation.history_index].document == document_serial_) {
    NavigateInDocument(navigation.url, navigation.history_index, true);
    return;
  }

  // A navigation that has not committed yet gives way to the new one; the
  // loading state stays on.
  if (!AbortPendingNavigation())
    return;

  // As in CEF, loading starts with the navigation, before the request
  // handler is asked: OnBeforeBrowse comes from a throttle of the started
  // navigation, so a refused one still turns the loading state on and off
  // around its OnLoadError (ceftests' NavigationTest.BrowseDeny).
  navigation.serial = ++navigation_serial_;
  const int serial = navigation.serial;
  pending_.reset(new PendingNavigation(navigation));
  SetStatus("Loading " + navigation.url);
  SetLoading(true);
  if (destroyed_ || !pending_ || pending_->serial != serial)
    return;
  if (CefRefPtr<CefRequestHandler> handler = request_handler()) {
    CefRefPtr<RequestImpl> cef_request =
        RequestImpl::CreateNavigation(navigation.url, navigation.referrer,
                                      navigation.transition, ++request_serial_);
    const bool cancel = handler->OnBeforeBrowse(
        this, frame_.get(), cef_request.get(), navigation.user_gesture, false);
    if (destroyed_ || !pending_ || pending_->serial != serial)
      return;
    if (cancel) {
      ReportBrowserEvent("navigation_cancelled", this,
                         {{"url", navigation.url}});
      if (!destroyed_ && pending_ && pending_->serial == serial)
        Fail(ERR_ABORTED, navigation.url);
      return;
    }
  }
  Fetch();
}

void BrowserHostImpl::PageNavigates(const std::string& url,
                                    const std::string& referrer,
                                    bool user_gesture) {
  CEF_REQUIRE_UI_THREAD();
  if (destroyed_)
    return;
  // A link to another fragment of the page is followed in the renderer:
  // the browser hears of it only at its commit.
  const std::string target = FixupUrl(url);
  if (IsSameDocumentUrl(target)) {
    NavigateInDocument(target, -1, false);
    return;
  }
  Navigate(url, referrer, TT_LINK, user_gesture);
}

bool BrowserHostImpl::AbortPendingNavigation() {
  if (!pending_)
    return true;
  const std::string old_url = pending_->url;
  pending_.reset();
  if (CefRefPtr<CefLoadHandler> handler = load_handler()) {
    handler->OnLoadError(this, frame_.get(), ERR_ABORTED,
                         ErrorCodeName(ERR_ABORTED), old_url);
  }
  return !destroyed_;
}

bool BrowserHostImpl::IsSameDocumentUrl(const std::string& url) const {
  if (document_serial_ == 0 || url.find('#') == std::string::npos)
    return false;
  const std::string current = frame_->GetURL().ToString();
  return !current.empty() && StripFragment(url) == StripFragment(current);
}

void BrowserHostImpl::NavigateInDocument(const std::string& url,
                                         int history_index,
                                         bool browser_initiated) {
  if (browser_initiated) {
    // Like any navigation the browser starts, it replaces one that has not
    // committed yet.
    if (!AbortPendingNavigation())
      return;
    SetLoading(true);
    if (destroyed_)
      return;
  }

  if (history_index >= 0) {
    history_index_ = history_index;
  } else if (history_index == -2 && history_index_ >= 0) {
    history_[history_index_].url = url;
  } else {
    HistoryEntry entry;
    entry.url = url;
    entry.transition = TT_LINK;
    entry.document = document_serial_;
    history_.resize(static_cast<size_t>(history_index_ + 1));
    history_.push_back(entry);
    history_index_ = static_cast<int>(history_.size()) - 1;
  }
  frame_->SetURL(url);
  bool can_go_back = false;
  bool can_go_forward = false;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    can_go_back_ = history_index_ > 0;
    can_go_forward_ = history_index_ + 1 < static_cast<int>(history_.size());
    can_go_back = can_go_back_;
    can_go_forward = can_go_forward_;
  }
  if (page_)
    InvalidateRect(page_, nullptr, TRUE);
  // The page keeps its context: the renderer only learns the address.
  RendererNavigatedInDocument(id_, frame_->id(), url);
  RendererNavigationStateChanged(id_, can_go_back, can_go_forward);
  if (CefRefPtr<CefDisplayHandler> handler = display_handler())
    handler->OnAddressChange(this, frame_.get(), url);
  if (destroyed_)
    return;
  ReportBrowserEvent("same_document_navigation", this, {{"url", url}});
  if (browser_initiated && !destroyed_)
    SettleLoading();
}

void BrowserHostImpl::PageNavigatesInDocument(int64_t frame_id,
                                              const std::string& url,
                                              bool replace) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<FrameImpl> frame = LiveFrame(frame_id);
  if (destroyed_ || !frame)
    return;
  const std::string current = frame->GetURL().ToString();
  const std::string target = ResolveInOrigin(current, url);
  if (target.empty()) {
    LOG(ERROR) << "A page cannot move its document to another origin ("
               << ResolveUrl(current, url) << "); dropped";
    return;
  }
  if (!frame->IsMain()) {
    // A sub-frame's address changes; the browser has nothing to report.
    frame->SetURL(target);
    RendererNavigatedInDocument(id_, frame->id(), target);
    return;
  }
  NavigateInDocument(target, replace ? -2 : -1, false);
}

void BrowserHostImpl::Fetch() {
  FetchRequest request;
  request.url = pending_->url;
  request.referrer = pending_->referrer;
  request.ignore_certificate_errors = pending_->ignore_certificate_errors;
  request.simulated_certificate_error = GetSimulatedCertificateError(
      pending_->url, &request.simulated_certificate);
  // The fetch holds the browser's id, not the browser: one still under way
  // when the browser is destroyed (by CefShutdown too) must not keep it.
  const int browser_id = id_;
  const int serial = pending_->serial;
  StartFetch(request, [browser_id, serial](const FetchResult& result) {
    if (CefRefPtr<BrowserHostImpl> browser = FindBrowser(browser_id))
      browser->OnFetchDone(serial, result);
  });
}

void BrowserHostImpl::OnFetchDone(int serial, const FetchResult& result) {
  CEF_REQUIRE_UI_THREAD();
  if (destroyed_ || !pending_ || pending_->serial != serial)
    return;  // stopped, or superseded by a newer navigation

  switch (result.kind) {
    case FetchResult::kRedirect: {
      if (++pending_->redirects > kMaxRedirects) {
        Fail(ERR_TOO_MANY_REDIRECTS, pending_->url);
        return;
      }
      const std::string target = FixupUrl(result.location);
      if (CefRefPtr<CefRequestHandler> handler = request_handler()) {
        CefRefPtr<RequestImpl> request = RequestImpl::CreateNavigation(
            target, pending_->referrer,
            static_cast<cef_transition_type_t>(pending_->transition |
                                               TT_SERVER_REDIRECT_FLAG),
            ++request_serial_);
        const bool cancel = handler->OnBeforeBrowse(
            this, frame_.get(), request.get(), pending_->user_gesture, true);
        if (destroyed_ || !pending_ || pending_->serial != serial)
          return;
        if (cancel) {
          Fail(ERR_ABORTED, target);
          return;
        }
      }
      pending_->url = target;
      pending_->transition = static_cast<cef_transition_type_t>(
          pending_->transition | TT_SERVER_REDIRECT_FLAG);
      Fetch();
      return;
    }

    case FetchResult::kCertificateError: {
      const cef_errorcode_t error = result.error;
      const std::string url = pending_->url;
      // Let through before for this host, certificate and error: Chromium
      // goes on without asking.
      if (IsCertificateErrorAllowed(url, result)) {
        ReportBrowserEvent("certificate_error", this,
                           {{"url", url},
                            {"error", error},
                            {"continued", true},
                            {"asked", false}});
        pending_->ignore_certificate_errors = true;
        Fetch();
        return;
      }
      CefRefPtr<BrowserHostImpl> self(this);
      const std::string certificate = result.certificate;
      CefRefPtr<OneShotCallback> callback = new OneShotCallback(
          [self, serial, error, certificate](bool proceed) {
            self->OnCertificateAnswer(serial, proceed, error, certificate);
          });
      bool handled = false;
      if (CefRefPtr<CefRequestHandler> handler = request_handler()) {
        handled = handler->OnCertificateError(
            this, error, url, new SSLInfoImpl(CertStatusForError(error)),
            callback.get());
      }
      if (!handled && !destroyed_ && pending_ && pending_->serial == serial) {
        ReportBrowserEvent("certificate_error", this,
                           {{"url", url},
                            {"error", error},
                            {"continued", false},
                            {"asked", true}});
        Fail(error, url);
      }
      // Unless the handler keeps it, the callback goes here, and with the
      // navigation settled its answer changes nothing.
      return;
    }

    case FetchResult::kFailed:
      Fail(result.error, pending_->url);
      return;

    case FetchResult::kResponse:
      Commit(result);
      return;
  }
}

void BrowserHostImpl::OnCertificateAnswer(int serial,
                                          bool proceed,
                                          cef_errorcode_t error,
                                          const std::string& certificate) {
  CEF_REQUIRE_UI_THREAD();
  if (destroyed_ || !pending_ || pending_->serial != serial)
    return;
  ReportBrowserEvent("certificate_error", this,
                     {{"url", pending_->url},
                      {"error", error},
                      {"continued", proceed},
                      {"asked", true}});
  if (!proceed) {
    Fail(error, pending_->url);
    return;
  }
  // Chromium remembers what was let through (inferred: SSLManager records
  // the decision in the context's SSL host state).
  ParsedUrl parts;
  if (ParseUrl(pending_->url, &parts))
    AllowCertificate(request_context_, parts.host, certificate, error);
  pending_->ignore_certificate_errors = true;
  Fetch();
}

bool BrowserHostImpl::IsCertificateErrorAllowed(const std::string& url,
                                                const FetchResult& result) {
  ParsedUrl parts;
  return ParseUrl(url, &parts) &&
         IsCertificateAllowed(request_context_, parts.host, result.certificate,
                              result.error);
}

void BrowserHostImpl::Fail(cef_errorcode_t error, std::string url) {
  std::unique_ptr<PendingNavigation> navigation = std::move(pending_);
  if (error == ERR_ABORTED || !navigation) {
    // Nothing commits: the page (or none) stays, with its address.
    SetStatus("Cancelled: " + url);
    if (CefRefPtr<CefLoadHandler> handler = load_handler()) {
      handler->OnLoadError(this, frame_.get(), error, ErrorCodeName(error),
                           url);
    }
    ReportBrowserEvent("load_error", this, {{"url", url}, {"error", error}});
    if (!destroyed_)
      SettleLoading();
    return;
  }

  // Chromium commits its error page for the failed address (inferred): the
  // frame's address is the failed one, the renderer has a new document,
  // and CEF reports the commit only with OnLoadError (no OnAddressChange or
  // OnLoadStart); the error page's own load end reaches OnLoadEnd, with
  // status 0, as CEF passes every renderer DidFinishLoad on.
  FailCommittedLoad(ERR_ABORTED);
  if (destroyed_)
    return;
  CommitHistoryEntry(*navigation, url);
  DropSubFrames();
  frame_->SetURL(url);
  const std::string title = ErrorPageTitle(url);
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    has_document_ = true;
    can_go_back_ = history_index_ > 0;
    can_go_forward_ = history_index_ + 1 < static_cast<int>(history_.size());
    title_ = title;
    status_ = "Failed: " + ErrorCodeName(error);
  }
  if (page_)
    InvalidateRect(page_, nullptr, TRUE);
  if (CefRefPtr<CefLoadHandler> handler = load_handler())
    handler->OnLoadError(this, frame_.get(), error, ErrorCodeName(error), url);
  ReportBrowserEvent("load_error", this, {{"url", url}, {"error", error}});
  if (destroyed_)
    return;
  RendererContextCreated(id_, frame_->GetIdentifier(), kErrorPageDocumentUrl);
  if (CefRefPtr<CefDisplayHandler> handler = display_handler())
    handler->OnTitleChange(this, title);
  if (destroyed_)
    return;
  EndMainFrameLoad(0, title);
}

void BrowserHostImpl::CommitHistoryEntry(const PendingNavigation& navigation,
                                         const std::string& url) {
  // History: a new entry drops the entries ahead of the current one.
  HistoryEntry entry;
  entry.url = url;
  entry.referrer = navigation.referrer;
  entry.transition = navigation.transition;
  entry.document = ++documents_made_;
  document_serial_ = entry.document;
  if (navigation.history_index >= 0 &&
      navigation.history_index < static_cast<int>(history_.size())) {
    history_index_ = navigation.history_index;
    history_[history_index_] = entry;
  } else if (navigation.history_index == -2 && history_index_ >= 0) {
    history_[history_index_].url = entry.url;
    history_[history_index_].document = entry.document;
  } else {
    history_.resize(static_cast<size_t>(history_index_ + 1));
    history_.push_back(entry);
    history_index_ = static_cast<int>(history_.size()) - 1;
  }
}

void BrowserHostImpl::FailCommittedLoad(cef_errorcode_t error) {
  // Iframes still loading are stopped with their page (Chromium ends their
  // navigations with ERR_ABORTED), the page's own load end waits for none.
  std::map<int64_t, std::pair<int, std::string>> loads;
  loads.swap(sub_frame_loads_);
  for (const auto& load : loads) {
    CefRefPtr<FrameImpl> frame = LiveFrame(load.first);
    if (!frame || frame->IsMain())
      continue;
    if (CefRefPtr<CefLoadHandler> handler = load_handler()) {
      handler->OnLoadError(this, frame.get(), ERR_ABORTED,
                           ErrorCodeName(ERR_ABORTED), load.second.second);
    }
    ReportBrowserEvent("frame_load_error", this,
                       {{"url", load.second.second},
                        {"frame", frame->id()},
                        {"error", ERR_ABORTED}});
    if (destroyed_)
      return;
  }
  if (!main_load_end_)
    return;
  main_load_end_.reset();
  // Chromium's DidFailLoad: CEF reports it as an error and a load end with
  // the error as the status, since OnLoadStart came.
  const std::string url = frame_->GetURL().ToString();
  SetStatus("Failed: " + ErrorCodeName(error));
  if (CefRefPtr<CefLoadHandler> handler = load_handler())
    handler->OnLoadError(this, frame_.get(), error, ErrorCodeName(error), url);
  ReportBrowserEvent("load_error", this, {{"url", url}, {"error", error}});
  if (destroyed_)
    return;
  if (CefRefPtr<CefLoadHandler> handler = load_handler())
    handler->OnLoadEnd(this, frame_.get(), error);
  if (destroyed_)
    return;
  ReportBrowserEvent(
      "load_end", this,
      {{"status", static_cast<int>(error)}, {"title", GetPageLines()[1]}});
}

void BrowserHostImpl::Commit(const FetchResult& result) {
  PendingNavigation navigation = *pending_;
  pending_.reset();

  // The page it replaces fails its load if it still loads (inferred:
  // Blink stops the old document's load when the new one commits).
  FailCommittedLoad(ERR_ABORTED);
  if (destroyed_)
    return;
  CommitHistoryEntry(navigation, navigation.url);

  const std::string title = FindHtmlTitle(result.body);
  // The old page's iframes go with it.
  DropSubFrames();
  frame_->SetURL(navigation.url);
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    has_document_ = true;
    can_go_back_ = history_index_ > 0;
    can_go_forward_ = history_index_ + 1 < static_cast<int>(history_.size());
    // A page without a title shows its address, as Chromium's tabs do.
    title_ = title.empty() ? navigation.url : title;
    status_ = StatusText(result.status);
  }
  if (page_)
    InvalidateRect(page_, nullptr, TRUE);

  if (CefRefPtr<CefDisplayHandler> handler = display_handler())
    handler->OnAddressChange(this, frame_.get(), navigation.url);
  if (destroyed_)
    return;
  RendererContextCreated(id_, frame_->GetIdentifier(), navigation.url);
  if (CefRefPtr<CefLoadHandler> handler = load_handler())
    handler->OnLoadStart(this, frame_.get(), navigation.transition);
  if (destroyed_)
    return;
  if (CefRefPtr<CefDisplayHandler> handler = display_handler()) {
    handler->OnTitleChange(this, title.empty() ? navigation.url : title);
  }
  if (destroyed_)
    return;
  const std::string shown_title = title.empty() ? navigation.url : title;
  if (result.body_error != ERR_NONE) {
    // The body broke off after the commit: the page fails its load.
    main_load_end_.reset(new MainFrameLoadEnd());
    FailCommittedLoad(result.body_error);
    if (!destroyed_)
      SettleLoading();
    return;
  }
  // The iframes of the page's HTML load as sub-frames, and end their loads
  // before the page's main frame does.
  std::vector<std::pair<CefRefPtr<FrameImpl>, std::string>> iframes;
  for (const std::string& src : FindHtmlIframes(result.body))
    iframes.emplace_back(AddSubFrame(frame_), ResolveUrl(navigation.url, src));
  if (iframes.empty()) {
    EndMainFrameLoad(result.status, shown_title);
    return;
  }
  main_load_end_.reset(new MainFrameLoadEnd());
  main_load_end_->status = result.status;
  main_load_end_->title = shown_title;
  for (const auto& iframe : iframes)
    main_load_end_->waiting_frames.insert(iframe.first->id());
  for (const auto& iframe : iframes) {
    if (destroyed_ || !iframe.first->IsValid())
      return;
    StartSubFrameLoad(iframe.first, iframe.second,
                      PageReferrer(navigation.url, iframe.second),
                      TT_AUTO_SUBFRAME);
  }
}

void BrowserHostImpl::EndMainFrameLoad(int status, const std::string& title) {
  if (CefRefPtr<CefLoadHandler> handler = load_handler())
    handler->OnLoadEnd(this, frame_.get(), status);
  if (destroyed_)
    return;
  ReportBrowserEvent("load_end", this, {{"status", status}, {"title", title}});
  if (destroyed_)
    return;
  // A navigation started from a load callback keeps the loading state.
  SettleLoading();
}

void BrowserHostImpl::SettleLoading() {
  if (!pending_ && !main_load_end_)
    SetLoading(false);
}

void BrowserHostImpl::SubFrameLoadSettled(int64_t frame_id) {
  if (destroyed_ || !main_load_end_ ||
      !main_load_end_->waiting_frames.erase(frame_id) ||
      !main_load_end_->waiting_frames.empty()) {
    return;
  }
  std::unique_ptr<MainFrameLoadEnd> end = std::move(main_load_end_);
  EndMainFrameLoad(end->status, end->title);
}

void BrowserHostImpl::SetLoading(bool loading) {
  bool can_go_back = false;
  bool can_go_forward = false;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    if (loading_ == loading)
      return;
    loading_ = loading;
    can_go_back = can_go_back_;
    can_go_forward = can_go_forward_;
  }
  RendererNavigationStateChanged(id_, can_go_back, can_go_forward);
  if (CefRefPtr<CefLoadHandler> handler = load_handler())
    handler->OnLoadingStateChange(this, loading, can_go_back, can_go_forward);
}

void BrowserHostImpl::SetStatus(const std::string& status) {
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    status_ = status;
  }
  if (page_)
    InvalidateRect(page_, nullptr, TRUE);
}

void BrowserHostImpl::NavigateToHistory(int index) {
  CEF_REQUIRE_UI_THREAD();
  if (destroyed_ || index < 0 || index >= static_cast<int>(history_.size()))
    return;
  PendingNavigation navigation;
  navigation.url = history_[index].url;
  navigation.referrer = history_[index].referrer;
  navigation.transition = static_cast<cef_transition_type_t>(
      (history_[index].transition & TT_SOURCE_MASK) | TT_FORWARD_BACK_FLAG);
  navigation.history_index = index;
  StartNavigation(navigation);
}

std::vector<std::string> BrowserHostImpl::GetPageLines() {
  const std::string url = frame_->GetURL().ToString();
  std::lock_guard<std::mutex> guard(state_lock_);
  return {url, title_, status_};
}

// BrowserHostImpl: sub-frames ------------------------------------------------

void BrowserHostImpl::PageAddsFrame(int64_t frame_id, const std::string& url) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<FrameImpl> parent = LiveFrame(frame_id);
  if (destroyed_ || !parent)
    return;
  const std::string page_url = parent->GetURL().ToString();
  const std::string target = ResolveUrl(page_url, url);
  StartSubFrameLoad(AddSubFrame(parent), target, PageReferrer(page_url, target),
                    TT_AUTO_SUBFRAME);
}

CefRefPtr<FrameImpl> BrowserHostImpl::AddSubFrame(CefRefPtr<FrameImpl> parent) {
  CefRefPtr<FrameImpl> frame =
      new FrameImpl(this, PID_BROWSER, id_,
                    FrameId(id_, ++last_frame_number_), parent,
                    NewSubFrameName(parent));
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    sub_frames_.push_back(frame);
  }
  return frame;
}

std::string BrowserHostImpl::NewSubFrameName(
    const CefRefPtr<FrameImpl>& parent) const {
  std::string path = "/";
  const std::string& parent_name = parent->name();
  const size_t start = sizeof(kFramePathStart) - 1;
  const size_t end = sizeof(kFramePathEnd) - 1;
  if (!parent->IsMain() && parent_name.size() >= start + end)
    path = parent_name.substr(start, parent_name.size() - start - end);
  int index = 0;
  for (const CefRefPtr<FrameImpl>& frame : SubFrames()) {
    if (frame->parent() == parent)
      ++index;
  }
  return kFramePathStart + path + "/<!--frame" + std::to_string(index) + "-->" +
         kFramePathEnd;
}

void BrowserHostImpl::StartSubFrameLoad(CefRefPtr<FrameImpl> frame,
                                        const std::string& url,
                                        const std::string& referrer,
                                        cef_transition_type_t transition) {
  SubFrameLoad load;
  load.frame = frame;
  load.serial = ++sub_frame_serial_;
  load.url = FixupUrl(url);
  load.referrer = referrer;
  load.transition = transition;
  sub_frame_loads_[frame->id()] = {load.serial, load.url};
  if (load.url.empty()) {
    SubFrameLoadSettled(frame->id());
    return;
  }
  if (CefRefPtr<CefRequestHandler> handler = request_handler()) {
    CefRefPtr<RequestImpl> request = RequestImpl::CreateNavigation(
        load.url, load.referrer, load.transition, ++request_serial_);
    const bool cancel =
        handler->OnBeforeBrowse(this, frame.get(), request.get(), false, false);
    if (!IsCurrentSubFrameLoad(load))
      return;
    if (cancel) {
      ReportBrowserEvent("navigation_cancelled", this,
                         {{"url", load.url}, {"frame", frame->id()}});
      FailSubFrame(load, ERR_ABORTED, load.url);
      return;
    }
  }
  FetchSubFrame(load);
}

bool BrowserHostImpl::IsCurrentSubFrameLoad(const SubFrameLoad& load) const {
  if (destroyed_ || !load.frame->IsValid())
    return false;
  const auto it = sub_frame_loads_.find(load.frame->id());
  return it != sub_frame_loads_.end() && it->second.first == load.serial;
}

void BrowserHostImpl::FetchSubFrame(const SubFrameLoad& load) {
  FetchRequest request;
  request.url = load.url;
  request.referrer = load.referrer;
  request.ignore_certificate_errors = load.ignore_certificate_errors;
  request.simulated_certificate_error =
      GetSimulatedCertificateError(load.url, &request.simulated_certificate);
  CefRefPtr<BrowserHostImpl> self(this);
  StartFetch(request, [self, load](const FetchResult& result) {
    self->OnSubFrameFetchDone(load, result);
  });
}

void BrowserHostImpl::OnSubFrameFetchDone(SubFrameLoad load,
                                          const FetchResult& result) {
  CEF_REQUIRE_UI_THREAD();
  if (!IsCurrentSubFrameLoad(load))
    return;  // its page, or the browser, has gone; or it loads anew
  switch (result.kind) {
    case FetchResult::kRedirect: {
      if (++load.redirects > kMaxRedirects) {
        FailSubFrame(load, ERR_TOO_MANY_REDIRECTS, load.url);
        return;
      }
      const std::string target = FixupUrl(result.location);
      load.transition = static_cast<cef_transition_type_t>(
          load.transition | TT_SERVER_REDIRECT_FLAG);
      if (CefRefPtr<CefRequestHandler> handler = request_handler()) {
        CefRefPtr<RequestImpl> request = RequestImpl::CreateNavigation(
            target, load.referrer, load.transition, ++request_serial_);
        const bool cancel = handler->OnBeforeBrowse(this, load.frame.get(),
                                                    request.get(), false, true);
        if (!IsCurrentSubFrameLoad(load))
          return;
        if (cancel) {
          FailSubFrame(load, ERR_ABORTED, target);
          return;
        }
      }
      load.url = target;
      sub_frame_loads_[load.frame->id()].second = target;
      FetchSubFrame(load);
      return;
    }
    case FetchResult::kCertificateError:
      // CEF asks nobody about a sub-frame's certificate error; one let
      // through before goes on, as Chromium checks its decisions first.
      if (IsCertificateErrorAllowed(load.url, result)) {
        ReportBrowserEvent("certificate_error", this,
                           {{"url", load.url},
                            {"frame", load.frame->id()},
                            {"error", result.error},
                            {"continued", true},
                            {"asked", false}});
        load.ignore_certificate_errors = true;
        FetchSubFrame(load);
        return;
      }
      FailSubFrame(load, result.error, load.url);
      return;
    case FetchResult::kFailed:
      FailSubFrame(load, result.error, load.url);
      return;
    case FetchResult::kResponse:
      CommitSubFrame(load, result.status, ERR_NONE, result.body_error);
      return;
  }
}

void BrowserHostImpl::FailSubFrame(const SubFrameLoad& load,
                                   cef_errorcode_t error,
                                   const std::string& url) {
  sub_frame_loads_.erase(load.frame->id());
  // Chromium commits its error page in the frame, as in a main frame
  // (inferred): the frame's address is the failed one, and the error page's
  // load end comes with status 0. An aborted load leaves the frame as it was.
  const bool error_page = error != ERR_ABORTED;
  if (error_page)
    load.frame->SetURL(url);
  if (CefRefPtr<CefLoadHandler> handler = load_handler()) {
    handler->OnLoadError(this, load.frame.get(), error, ErrorCodeName(error),
                         url);
  }
  ReportBrowserEvent(
      "frame_load_error", this,
      {{"url", url}, {"frame", load.frame->id()}, {"error", error}});
  if (!error_page) {
    SubFrameLoadSettled(load.frame->id());
    return;
  }
  if (destroyed_ || !load.frame->IsValid())
    return;
  SubFrameLoad failed = load;
  failed.url = url;
  CommitSubFrame(failed, 0, error);
}

void BrowserHostImpl::CommitSubFrame(const SubFrameLoad& load,
                                     int status,
                                     cef_errorcode_t error,
                                     cef_errorcode_t body_error) {
  sub_frame_loads_.erase(load.frame->id());
  CefRefPtr<FrameImpl> frame = load.frame;
  // The frame's own iframes went with its old page.
  for (const CefRefPtr<FrameImpl>& other : SubFrames()) {
    for (CefRefPtr<FrameImpl> up = other->parent(); up; up = up->parent()) {
      if (up == frame) {
        other->Detach();
        break;
      }
    }
  }
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    sub_frames_.erase(std::remove_if(sub_frames_.begin(), sub_frames_.end(),
                                     [](const CefRefPtr<FrameImpl>& f) {
                                       return !f->IsValid();
                                     }),
                      sub_frames_.end());
  }
  frame->SetURL(load.url);
  const bool error_page = error != ERR_NONE;
  RendererSubFrameCommitted(id_, frame->id(), frame->parent()->id(),
                            error_page ? kErrorPageDocumentUrl : load.url,
                            frame->name());
  // An error page's commit was reported as the error.
  if (!error_page) {
    if (CefRefPtr<CefLoadHandler> handler = load_handler())
      handler->OnLoadStart(this, frame.get(), load.transition);
    if (destroyed_ || !frame->IsValid())
      return;
  }
  if (body_error != ERR_NONE) {
    if (CefRefPtr<CefLoadHandler> handler = load_handler()) {
      handler->OnLoadError(this, frame.get(), body_error,
                           ErrorCodeName(body_error), load.url);
    }
    ReportBrowserEvent(
        "frame_load_error", this,
        {{"url", load.url}, {"frame", frame->id()}, {"error", body_error}});
    if (destroyed_ || !frame->IsValid())
      return;
    status = body_error;
  }
  if (CefRefPtr<CefLoadHandler> handler = load_handler())
    handler->OnLoadEnd(this, frame.get(), status);
  if (destroyed_ || !frame->IsValid())
    return;
  ReportBrowserEvent(
      "frame_load_end", this,
      {{"url", load.url}, {"frame", frame->id()}, {"status", status}});
  SubFrameLoadSettled(frame->id());
}

void BrowserHostImpl::DropSubFrames() {
  std::vector<CefRefPtr<FrameImpl>> frames;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    frames.swap(sub_frames_);
  }
  for (const CefRefPtr<FrameImpl>& frame : frames)
    frame->Detach();
  sub_frame_loads_.clear();
  // The page whose load end waited for them has gone without one.
  main_load_end_.reset();
}

// BrowserHostImpl: what a page does -----------------------------------------

void BrowserHostImpl::PageRequestsPopup(
    CefRefPtr<FrameImpl> frame,
    const std::string& target_url,
    const std::string& target_frame_name,
    cef_window_open_disposition_t disposition,
    bool user_gesture) {
  CEF_REQUIRE_UI_THREAD();
  if (destroyed_)
    return;
  // As in CEF, the handler hears of the frame whose page called
  // window.open, an iframe's too, and its address is relative to that page.
  if (!frame)
    frame = frame_;
  if (!frame->IsValid())
    return;
  const std::string base = frame->GetURL().ToString();
  const std::string url =
      target_url.empty() ? std::string() : ResolveUrl(base, target_url);

  CefWindowInfo window_info;
  window_info.SetAsPopup(nullptr, CefString());
  CefRefPtr<CefClient> client = client_;
  CefBrowserSettings settings = settings_;
  CefRefPtr<CefDictionaryValue> extra_info;
  bool no_javascript_access = false;
  CefPopupFeatures features;
  bool cancelled = false;
  if (CefRefPtr<CefLifeSpanHandler> handler = life_span_handler()) {
    cancelled = handler->OnBeforePopup(
        this, frame.get(), url, target_frame_name, disposition, user_gesture,
        features, window_info, client, settings, extra_info,
        &no_javascript_access);
  }
  nlohmann::ordered_json details = {{"target_url", url},
                                    {"disposition", disposition},
                                    {"cancelled", cancelled}};
  if (frame != frame_)
    details["frame"] = frame->id();
  ReportBrowserEvent("popup_requested", this, std::move(details));
  if (cancelled || destroyed_)
    return;

  CreateParams params;
  params.client = client;
  params.url = url;
  params.settings = settings;
  params.request_context = request_context_;
  params.is_popup = true;
  params.opener = window_;
  if (!view_) {
    CreateInNativeWindow(window_info, params);
    return;
  }
  // A page in a browser view opens its popups in browser views too.
  CefRefPtr<CefBrowserView> opener_view = view_;
  CefRefPtr<CefBrowserViewDelegate> opener_delegate =
      view_->browser_view_delegate();
  CefRefPtr<CefBrowserViewDelegate> popup_delegate =
      opener_delegate ? opener_delegate->GetDelegateForPopupBrowserView(
                            opener_view, settings, client, false)
                      : nullptr;
  CefRefPtr<BrowserViewImpl> popup_view =
      new BrowserViewImpl(params, popup_delegate);
  const bool placed =
      opener_delegate && opener_delegate->OnPopupBrowserViewCreated(
                             opener_view, popup_view.get(), false);
  if (!placed)
    CefWindow::CreateTopLevelWindow(new PopupWindowDelegate(popup_view.get()));
}

void BrowserHostImpl::PageOpensUrlFromTab(const std::string& url,
                                          bool user_gesture) {
  CEF_REQUIRE_UI_THREAD();
  if (destroyed_)
    return;
  const std::string page_url = frame_->GetURL().ToString();
  const std::string target = ResolveUrl(page_url, url);
  bool cancelled = false;
  // Chromium names no frame for a link to open in another tab: CEF then
  // gives the main frame.
  if (CefRefPtr<CefRequestHandler> handler = request_handler()) {
    cancelled = handler->OnOpenURLFromTab(this, frame_.get(), target,
                                          WOD_NEW_BACKGROUND_TAB, user_gesture);
  }
  ReportBrowserEvent("open_url_from_tab", this,
                     {{"target_url", target}, {"cancelled", cancelled}});
  // Not cancelled, CEF loads the address in this browser's main frame
  // (OpenURLFromTab, then LoadMainFrameURL): an ordinary navigation that
  // OnBeforeBrowse sees, with the page's referrer; the browser starts it,
  // so it has no user gesture (Chromium; inferred).
  if (!cancelled && !destroyed_)
    Navigate(target, PageReferrer(page_url, target), TT_LINK, false);
}

void BrowserHostImpl::PageTitleChanged(const std::string& title) {
  CEF_REQUIRE_UI_THREAD();
  if (destroyed_)
    return;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    title_ = title;
  }
  if (page_)
    InvalidateRect(page_, nullptr, TRUE);
  if (CefRefPtr<CefDisplayHandler> handler = display_handler())
    handler->OnTitleChange(this, title);
  ReportBrowserEvent("title", this, {{"title", title}});
}

void BrowserHostImpl::PageRequestsFullscreen(bool fullscreen) {
  CEF_REQUIRE_UI_THREAD();
  if (destroyed_ || fullscreen == page_fullscreen_)
    return;
  page_fullscreen_ = fullscreen;
  if (CefRefPtr<CefDisplayHandler> handler = display_handler())
    handler->OnFullscreenModeChange(this, fullscreen);
  ReportBrowserEvent("fullscreen", this, {{"value", fullscreen}});
}

void BrowserHostImpl::ShowContextMenu(int x, int y) {
  CEF_REQUIRE_UI_THREAD();
  if (destroyed_ || !page_)
    return;
  CefRefPtr<MenuModelImpl> model = new MenuModelImpl();
  model->AddItem(MENU_ID_BACK, "&Back");
  model->SetEnabled(MENU_ID_BACK, CanGoBack());
  model->AddItem(MENU_ID_FORWARD, "&Forward");
  model->SetEnabled(MENU_ID_FORWARD, CanGoForward());
  model->AddSeparator();
  model->AddItem(MENU_ID_RELOAD, "&Reload");
  CefRefPtr<ContextMenuParamsImpl> params =
      new ContextMenuParamsImpl(x, y, frame_->GetURL());
  CefRefPtr<CefContextMenuHandler> handler =
      client_ ? (CheckHandlerCall(), client_->GetContextMenuHandler())
              : nullptr;
  if (handler)
    handler->OnBeforeContextMenu(this, frame_.get(), params.get(), model.get());
  if (destroyed_ || model->GetCount() == 0)
    return;  // the handler wants no menu

  HMENU menu = CreatePopupMenu();
  for (const MenuModelImpl::Item& item : model->items()) {
    if (item.type == MENUITEMTYPE_SEPARATOR) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING;
    if (!item.enabled)
      flags |= MF_GRAYED;
    if (item.checked)
      flags |= MF_CHECKED;
    AppendMenuW(menu, flags, static_cast<UINT_PTR>(item.command_id),
                item.label.ToWString().c_str());
  }
  RecordContextMenu(model->items());
  ReportBrowserEvent("context_menu", this,
                     {{"items", GetShownContextMenus().back()}});
  POINT screen = {x, y};
  ClientToScreen(page_, &screen);
  CefRefPtr<BrowserHostImpl> keep_alive(this);
  const int command = static_cast<int>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                     screen.x, screen.y, 0, page_, nullptr));
  DestroyMenu(menu);
  if (destroyed_)
    return;
  if (command != 0) {
    const bool handled = handler && handler->OnContextMenuCommand(
                                        this, frame_.get(), params.get(),
                                        command, EVENTFLAG_NONE);
    if (!handled) {
      switch (command) {
        case MENU_ID_BACK:
          GoBack();
          break;
        case MENU_ID_FORWARD:
          GoForward();
          break;
        case MENU_ID_RELOAD:
          Reload();
          break;
        default:
          break;
      }
    }
  }
  if (handler && !destroyed_)
    handler->OnContextMenuDismissed(this, frame_.get());
}

// BrowserHostImpl: closing ---------------------------------------------------

void BrowserHostImpl::CloseBrowser(bool force_close) {
  CheckObjectCall();
  CefRefPtr<BrowserHostImpl> self(this);
  if (!CefCurrentlyOn(TID_UI)) {
    PostToUiThread([self, force_close]() { self->CloseBrowser(force_close); });
    return;
  }
  if (destroyed_)
    return;
  // As CEF's: a close already under way is not started again; a forced one
  // only upgrades it.
  if (close_state_ != CloseState::kNone) {
    if (force_close && close_state_ == CloseState::kPending)
      close_state_ = CloseState::kAccepted;
    return;
  }
  close_state_ = force_close ? CloseState::kAccepted : CloseState::kPending;
  // A page that never answers its unload handler: the close waits until it
  // is let go.
  if (close_held_) {
    close_waiting_ = true;
    return;
  }
  // The page has no unload handlers to ask: as CEF's CloseContents, DoClose
  // comes at once, inside this call.
  ContinueClose();
}

void BrowserHostImpl::ContinueClose() {
  if (destroyed_ || close_state_ == CloseState::kNone)
    return;
  CefRefPtr<CefLifeSpanHandler> handler = life_span_handler();
  const bool handled = handler && handler->DoClose(this);
  if (destroyed_)
    return;
  if (handled) {
    // The client keeps the browser: as in CEF, even a forced close is
    // cancelled, the browser stays open, and a later close starts over.
    close_state_ = CloseState::kNone;
    return;
  }
  close_state_ = CloseState::kAccepted;
  CloseHostWindow();
}

void BrowserHostImpl::HoldClose(bool hold) {
  CEF_REQUIRE_UI_THREAD();
  close_held_ = hold;
  if (!hold && close_waiting_) {
    close_waiting_ = false;
    ContinueClose();
  }
}

bool BrowserWindowMayClose(CefRefPtr<CefBrowser> browser) {
  return !browser || browser->GetHost()->TryCloseBrowser();
}

bool BrowserHostImpl::TryCloseBrowser() {
  CheckObjectCall();
  CEF_REQUIRE_UI_THREAD();
  if (destroyed_)
    return true;
  switch (close_state_) {
    case CloseState::kNone:
      CloseBrowser(false);
      return false;
    case CloseState::kPending:
      return false;
    case CloseState::kAccepted:
      return true;
  }
  return false;
}

void BrowserHostImpl::CloseHostWindow() {
  if (view_) {
    // A Views window asks its delegate's CanClose, which now agrees.
    if (CefRefPtr<CefWindow> window = view_->GetWindow())
      window->Close();
    return;
  }
  HWND root = window_ ? GetAncestor(window_, GA_ROOT) : nullptr;
  if (root)
    PostMessageW(root, WM_CLOSE, 0, 0);
}

void BrowserHostImpl::OnPageWindowDestroyed() {
  CEF_REQUIRE_UI_THREAD();
  if (destroyed_)
    return;
  // A Views browser dies with its view: CEF's views teardown detaches the
  // browser view first, and only then destroys the browser. Its close
  // therefore sees a view without id, window or browser, and a browser
  // without a window handle; a browser in a native window keeps its handle.
  if (view_)
    view_->Detach();
  Destroy();
}

void BrowserHostImpl::Destroy() {
  CefRefPtr<BrowserHostImpl> keep_alive(this);
  destroyed_ = true;
  pending_.reset();
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    loading_ = false;
  }
  if (view_ && view_->browser_view_delegate())
    view_->browser_view_delegate()->OnBrowserDestroyed(view_, this);
  RendererBrowserDestroyed(id_);
  if (CefRefPtr<CefLifeSpanHandler> handler = life_span_handler())
    handler->OnBeforeClose(this);
  ReportBrowserEvent("browser_closed", this);
  DropSubFrames();
  frame_->Detach();
  if (view_) {
    view_->OnBrowserDestroyed();
    view_ = nullptr;
  }
  page_ = nullptr;
  RemoveBrowser(id_);
}

void BrowserHostImpl::DestroyBrowser() {
  CEF_REQUIRE_UI_THREAD();
  const HWND page = page_;
  // Neither of its windows leads to it any more.
  if (page)
    SetWindowBrowser(page, nullptr);
  if (!view_ && window_)
    SetWindowBrowser(window_, nullptr);
  // Not through the views teardown: the view keeps its Views object.
  if (!destroyed_)
    Destroy();
  if (page && IsWindow(page))
    DestroyWindow(page);
}

// static
int BrowserHostImpl::LiveCount() {
  return g_live_browsers.load();
}

// BrowserHostImpl: the rest of CefBrowser ------------------------------------

bool BrowserHostImpl::CanGoBack() {
  CheckObjectCall();
  std::lock_guard<std::mutex> guard(state_lock_);
  return can_go_back_;
}

bool BrowserHostImpl::CanGoForward() {
  CheckObjectCall();
  std::lock_guard<std::mutex> guard(state_lock_);
  return can_go_forward_;
}

void BrowserHostImpl::GoBack() {
  CheckObjectCall();
  CefRefPtr<BrowserHostImpl> self(this);
  PostToUiThread(
      [self]() { self->NavigateToHistory(self->history_index_ - 1); });
}

void BrowserHostImpl::GoForward() {
  CheckObjectCall();
  CefRefPtr<BrowserHostImpl> self(this);
  PostToUiThread(
      [self]() { self->NavigateToHistory(self->history_index_ + 1); });
}

bool BrowserHostImpl::IsLoading() {
  CheckObjectCall();
  std::lock_guard<std::mutex> guard(state_lock_);
  return loading_;
}

void BrowserHostImpl::Reload() {
  CheckObjectCall();
  CefRefPtr<BrowserHostImpl> self(this);
  PostToUiThread([self]() {
    if (self->destroyed_ || self->history_index_ < 0)
      return;
    const HistoryEntry& entry = self->history_[self->history_index_];
    PendingNavigation navigation;
    navigation.url = entry.url;
    navigation.referrer = entry.referrer;
    navigation.transition = TT_RELOAD;
    navigation.history_index = -2;
    self->StartNavigation(navigation);
  });
}

void BrowserHostImpl::ReloadIgnoreCache() {
  CheckObjectCall();
  Reload();
}

void BrowserHostImpl::StopLoad() {
  CheckObjectCall();
  CefRefPtr<BrowserHostImpl> self(this);
  PostToUiThread([self]() {
    // The navigation that has not committed is cancelled; the page that
    // has committed but still loads fails its load.
    if (!self->destroyed_ && self->pending_)
      self->Fail(ERR_ABORTED, self->pending_->url);
    if (!self->destroyed_)
      self->FailCommittedLoad(ERR_ABORTED);
    if (!self->destroyed_)
      self->SettleLoading();
  });
}

bool BrowserHostImpl::IsSame(CefRefPtr<CefBrowser> that) {
  CheckObjectCall();
  return that && that->GetIdentifier() == id_ &&
         static_cast<CefBrowser*>(this) == that.get();
}

bool BrowserHostImpl::HasDocument() {
  CheckObjectCall();
  std::lock_guard<std::mutex> guard(state_lock_);
  return has_document_;
}

CefRefPtr<FrameImpl> BrowserHostImpl::LiveFrame() const {
  // As in CEF, a browser has no frames once OnBeforeClose has returned.
  return frame_->IsValid() ? frame_ : nullptr;
}

CefRefPtr<FrameImpl> BrowserHostImpl::LiveFrame(int64_t frame_id) const {
  CefRefPtr<FrameImpl> main = LiveFrame();
  if (!main || main->id() == frame_id)
    return main;
  for (const CefRefPtr<FrameImpl>& frame : SubFrames()) {
    if (frame->id() == frame_id)
      return frame;
  }
  return nullptr;
}

std::vector<CefRefPtr<FrameImpl>> BrowserHostImpl::SubFrames() const {
  std::lock_guard<std::mutex> guard(state_lock_);
  return sub_frames_;
}

CefRefPtr<CefFrame> BrowserHostImpl::GetMainFrame() {
  CheckObjectCall();
  return LiveFrame().get();
}

CefRefPtr<CefFrame> BrowserHostImpl::GetFocusedFrame() {
  CheckObjectCall();
  return LiveFrame().get();
}

CefRefPtr<CefFrame> BrowserHostImpl::GetFrame(int64_t identifier) {
  CheckObjectCall();
  return LiveFrame(identifier).get();
}

CefRefPtr<CefFrame> BrowserHostImpl::GetFrame(const CefString& name) {
  CheckObjectCall();
  CefRefPtr<FrameImpl> main = LiveFrame();
  if (!main || name.empty())
    return main.get();
  const std::string wanted = name.ToString();
  for (const CefRefPtr<FrameImpl>& frame : SubFrames()) {
    if (frame->name() == wanted)
      return frame.get();
  }
  return nullptr;
}

size_t BrowserHostImpl::GetFrameCount() {
  CheckObjectCall();
  return LiveFrame() ? 1 + SubFrames().size() : 0;
}

void BrowserHostImpl::GetFrameIdentifiers(std::vector<int64_t>& identifiers) {
  CheckObjectCall();
  identifiers.clear();
  CefRefPtr<FrameImpl> main = LiveFrame();
  if (!main)
    return;
  identifiers.push_back(main->id());
  for (const CefRefPtr<FrameImpl>& frame : SubFrames())
    identifiers.push_back(frame->id());
}

void BrowserHostImpl::GetFrameNames(std::vector<CefString>& names) {
  CheckObjectCall();
  names.clear();
  if (!LiveFrame())
    return;
  names.push_back(CefString());
  for (const CefRefPtr<FrameImpl>& frame : SubFrames())
    names.push_back(frame->name());
}

void BrowserHostImpl::SetFocus(bool focus) {
  CheckObjectCall();
  CefRefPtr<BrowserHostImpl> self(this);
  auto run = [self, focus]() {
    if (self->destroyed_ || !self->page_)
      return;
    if (!focus) {
      if (GetFocus() == self->page_)
        ::SetFocus(nullptr);
      return;
    }
    if (self->view_)
      self->view_->RequestFocus();
    else
      ::SetFocus(self->page_);
  };
  if (CefCurrentlyOn(TID_UI))
    run();
  else
    PostToUiThread(run);
}

}  // namespace cef_internal

// Public functions -----------------------------------------------------------

bool CefBrowserHost::CreateBrowser(
    const CefWindowInfo& windowInfo,
    CefRefPtr<CefClient> client,
    const CefString& url,
    const CefBrowserSettings& settings,
    CefRefPtr<CefDictionaryValue> extra_info,
    CefRefPtr<CefRequestContext> request_context) {
  if (!cef_internal::BrowserCreationAllowed())
    return false;
  if (windowInfo.windowless_rendering_enabled) {
    LOG(ERROR) << "Windowless rendering is not supported";
    return false;
  }
  if (cef_internal::TakeRefusedBrowserCreation())
    return false;
  if ((windowInfo.style & WS_CHILD) && !IsWindow(windowInfo.parent_window)) {
    LOG(ERROR) << "A child browser window needs a parent window";
    return false;
  }
  const auto params = cef_internal::BrowserHostImpl::CreateParams::FromEmbedder(
      client, url, settings, request_context);
  // The browser comes to be on the UI thread, after this call.
  return cef_internal::PostToUiThread([windowInfo, params]() {
    cef_internal::BrowserHostImpl::CreateInNativeWindow(windowInfo, params);
  });
}

CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(
    const CefWindowInfo& windowInfo,
    CefRefPtr<CefClient> client,
    const CefString& url,
    const CefBrowserSettings& settings,
    CefRefPtr<CefDictionaryValue> extra_info,
    CefRefPtr<CefRequestContext> request_context) {
  if (!CefCurrentlyOn(TID_UI)) {
    LOG(ERROR) << "CreateBrowserSync must be called on the UI thread";
    return nullptr;
  }
  const auto params = cef_internal::BrowserHostImpl::CreateParams::FromEmbedder(
      client, url, settings, request_context);
  return cef_internal::BrowserHostImpl::CreateInNativeWindow(windowInfo, params)
      .get();
}
