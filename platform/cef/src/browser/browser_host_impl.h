#pragma once

// The browser process's browser: its host, its page window and its
// navigations, and what its frames (FrameImpls: the main frame and the
// sub-frames that its pages add) do in this process. All state is the UI
// thread's; the few values that CEF lets other threads read sit behind
// state_lock_.

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_frame.h"
#include "src/browser/fetcher.h"
#include "src/common/frame_impl.h"
#include "src/common/shutdown_checker.h"

namespace cef_internal {

// UI thread or any. Whether a browser may be made now: the context is valid
// (CefInitialize has returned and CefShutdown has not begun); otherwise
// NOTREACHED, as in CEF.
bool BrowserCreationAllowed();

class BrowserHostImpl;
class BrowserViewImpl;

class BrowserHostImpl : public CefBrowserHost,
                        public CefBrowser,
                        public FrameOwner {
 public:
  struct CreateParams {
    CefRefPtr<CefClient> client;
    std::string url;
    CefBrowserSettings settings;
    CefRefPtr<CefRequestContext> request_context;
    // Opened by a page (window.open and the like).
    bool is_popup = false;
    HWND opener = nullptr;
    // Set when a browser view hosts the browser.
    BrowserViewImpl* view = nullptr;

    // What the public creation functions (CefBrowserHost::CreateBrowser,
    // CreateBrowserSync, CefBrowserView::CreateBrowserView) are given.
    static CreateParams FromEmbedder(
        CefRefPtr<CefClient> client,
        const CefString& url,
        const CefBrowserSettings& settings,
        CefRefPtr<CefRequestContext> request_context);
  };

  // UI thread. Makes the browser for |page|, the page window already placed
  // inside |window| (the browser's own window), registers it and tells the
  // client (OnAfterCreated). The first navigation follows as a task.
  static CefRefPtr<BrowserHostImpl> Create(const CreateParams& params,
                                           HWND window,
                                           HWND page);

  // UI thread. Creates the native windows from |window_info| and the
  // browser in them.
  static CefRefPtr<BrowserHostImpl> CreateInNativeWindow(
      const CefWindowInfo& window_info,
      const CreateParams& params);

  BrowserHostImpl(const BrowserHostImpl&) = delete;
  BrowserHostImpl& operator=(const BrowserHostImpl&) = delete;

  int id() const { return id_; }
  HWND window() const { return window_; }
  HWND page() const { return page_; }
  BrowserViewImpl* view() const { return view_; }
  CefRefPtr<FrameImpl> main_frame() const { return frame_; }
  bool destroyed() const { return destroyed_; }

  // UI thread. Starts a navigation of the main frame.
  void Navigate(const std::string& url,
                const std::string& referrer,
                cef_transition_type_t transition,
                bool user_gesture);

  // UI thread. What a page does (see browser_registry.h).
  // A link or location.href: a new page, or a fragment of this one.
  void PageNavigates(const std::string& url,
                     const std::string& referrer,
                     bool user_gesture);
  // A popup is asked for by the page of |frame| (null: the main frame's).
  void PageRequestsPopup(CefRefPtr<FrameImpl> frame,
                         const std::string& target_url,
                         const std::string& target_frame_name,
                         cef_window_open_disposition_t disposition,
                         bool user_gesture);
  void PageOpensUrlFromTab(const std::string& url, bool user_gesture);
  void PageTitleChanged(const std::string& title);
  // The page of frame |frame_id| adds an iframe loading |url|.
  void PageAddsFrame(int64_t frame_id, const std::string& url);
  // The page of frame |frame_id| changed its address without leaving its
  // document (history.pushState, or replaceState with |replace|; a link to
  // a fragment of the page comes through PageNavigates).
  void PageNavigatesInDocument(int64_t frame_id,
                               const std::string& url,
                               bool replace);
  void PageRequestsFullscreen(bool fullscreen);
  // Every later fetch of this host's pages meets |error| first.
  void ShowContextMenu(int x, int y);

  // UI thread. The page window is being destroyed: the browser goes.
  void OnPageWindowDestroyed();
  // UI thread. CefShutdown destroys the browser, as CEF's DestroyBrowser
  // does: without DoClose, the view delegate's OnBrowserDestroyed and the
  // client's OnBeforeClose come as when its window goes, then its page
  // window goes. Its own window (the Views window, or the
  // "CefBrowserWindow") stays as it is until the process ends.
  void DestroyBrowser();

  // Test control (cef_testing::HoldBrowserClose): while held, a close
  // under way waits before DoClose, as for a page whose unload handler
  // never answers; let go, it goes on.
  void HoldClose(bool hold);

  // How many browser objects exist, each kept by some reference. Any
  // thread.
  static int LiveCount();
  // The browser's window moved into another window (a browser view that
  // was added to another CefWindow).
  void SetWindow(HWND window) { window_ = window; }
  // The browser's view has gone.
  void ClearView() { view_ = nullptr; }

  // What the page window paints.
  std::vector<std::string> GetPageLines();

  // CefBrowser methods:
  CefRefPtr<CefBrowserHost> GetHost() override {
    CheckObjectCall();
    return this;
  }
  bool CanGoBack() override;
  void GoBack() override;
  bool CanGoForward() override;
  void GoForward() override;
  bool IsLoading() override;
  void Reload() override;
  void ReloadIgnoreCache() override;
  void StopLoad() override;
  int GetIdentifier() override {
    CheckObjectCall();
    return id_;
  }
  bool IsSame(CefRefPtr<CefBrowser> that) override;
  bool IsPopup() override {
    CheckObjectCall();
    return is_popup_;
  }
  bool HasDocument() override;
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFocusedFrame() override;
  CefRefPtr<CefFrame> GetFrame(int64_t identifier) override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  size_t GetFrameCount() override;
  void GetFrameIdentifiers(std::vector<int64_t>& identifiers) override;
  void GetFrameNames(std::vector<CefString>& names) override;

  // CefBrowserHost methods:
  CefRefPtr<CefBrowser> GetBrowser() override {
    CheckObjectCall();
    return this;
  }
  void CloseBrowser(bool force_close) override;
  bool TryCloseBrowser() override;
  void SetFocus(bool focus) override;
  CefWindowHandle GetWindowHandle() override {
    CheckObjectCall();
    return window_;
  }
  CefWindowHandle GetOpenerWindowHandle() override {
    CheckObjectCall();
    return opener_;
  }
  bool HasView() override {
    CheckObjectCall();
    return view_ != nullptr;
  }
  CefRefPtr<CefClient> GetClient() override {
    CheckObjectCall();
    return client_;
  }
  CefRefPtr<CefRequestContext> GetRequestContext() override {
    CheckObjectCall();
    return request_context_;
  }
  void WasResized() override { CheckObjectCall(); }
  void NotifyMoveOrResizeStarted() override { CheckObjectCall(); }

  // FrameOwner methods (any thread):
  CefRefPtr<CefBrowser> FrameBrowser() override { return this; }
  void FrameLoad(int64_t frame_id,
                 const std::string& url,
                 const std::string& referrer) override;
  void FrameExecuteJavaScript(int64_t frame_id,
                              const std::string& code,
                              const std::string& script_url) override;
  void FrameSendProcessMessage(int64_t frame_id,
                               const std::u16string& name,
                               std::shared_ptr<ListData> arguments) override;
  bool FrameIsFocused(int64_t frame_id) override;

 private:
  // The main frame while the browser has one: null once OnBeforeClose has
  // returned.
  CefRefPtr<FrameImpl> LiveFrame() const;
  // The main frame or a sub-frame of the current page, or null.
  CefRefPtr<FrameImpl> LiveFrame(int64_t frame_id) const;
  // The current page's sub-frames, in the order they came.
  std::vector<CefRefPtr<FrameImpl>> SubFrames() const;

  enum class CloseState { kNone, kPending, kAccepted };

  struct HistoryEntry {
    std::string url;
    std::string referrer;
    cef_transition_type_t transition = TT_EXPLICIT;
    // The document the entry belongs to: entries of one document (its
    // fragments and pushed states) are reached without a new page.
    int document = 0;
  };

  struct PendingNavigation {
    int serial = 0;
    std::string url;
    std::string referrer;
    cef_transition_type_t transition = TT_EXPLICIT;
    bool user_gesture = false;
    int redirects = 0;
    bool ignore_certificate_errors = false;
    // Index of the history entry that a back/forward navigation goes to,
    // -1 for a new entry, -2 for a reload of the current one.
    int history_index = -1;
  };

  BrowserHostImpl(int id, const CreateParams& params, HWND window, HWND page);
  ~BrowserHostImpl() override;

  // The close's next step, once the page has agreed: DoClose, then the
  // window's close.
  void ContinueClose();
  // The browser goes: the view delegate's OnBrowserDestroyed, the client's
  // OnBeforeClose, then it lets go of its frames and its view. Once.
  void Destroy();

  // Navigation steps, UI thread.
  void StartNavigation(const PendingNavigation& navigation);
  void Fetch();
  void OnFetchDone(int serial, const FetchResult& result);
  void OnCertificateAnswer(int serial,
                           bool proceed,
                           cef_errorcode_t error,
                           const std::string& certificate);
  // The pending navigation failed before its commit: ERR_ABORTED leaves the
  // page as it was; any other error commits Chromium's error page for the
  // failed address.
  void Fail(cef_errorcode_t error, std::string url);
  void Commit(const FetchResult& result);
  // The history entry of the pending navigation |navigation|, committed at
  // |url| for a new document.
  void CommitHistoryEntry(const PendingNavigation& navigation,
                          const std::string& url);
  // The committed page's load fails after its commit (it is stopped, or
  // replaced, while it still loads): OnLoadError, then OnLoadEnd with the
  // error as its status, as CEF reports Chromium's DidFailLoad. Its
  // iframes that are still loading are aborted first. Nothing when the
  // page has ended its load.
  void FailCommittedLoad(cef_errorcode_t error);
  // A navigation the browser starts replaces one that has not committed yet,
  // which ends with OnLoadError ERR_ABORTED. False when the browser went
  // meanwhile.
  bool AbortPendingNavigation();
  // Whether |url| is the current document's address with another fragment
  // (a navigation Chromium keeps in the document).
  bool IsSameDocumentUrl(const std::string& url) const;
  // A navigation that stays in the current document: the address (and the
  // history entry |history_index|, -1 for a new one, -2 to replace the
  // current one) change, OnAddressChange, no new page, no OnBeforeBrowse,
  // OnLoadStart or OnLoadEnd. One the browser starts (LoadURL, back and
  // forward) turns the loading state on and off around it; one the page
  // makes does not.
  void NavigateInDocument(const std::string& url,
                          int history_index,
                          bool browser_initiated);
  void SetLoading(bool loading);
  // Loading ends once no navigation is pending and the page has ended its
  // load.
  void SettleLoading();
  void NavigateToHistory(int index);
  void CloseHostWindow();
  void SetStatus(const std::string& status);

  // Sub-frame loads, UI thread. A sub-frame has no history and no loading
  // state of its own; its certificate errors fail its load unasked, as CEF
  // asks the client only about the main frame's.
  struct SubFrameLoad {
    CefRefPtr<FrameImpl> frame;
    int serial = 0;
    std::string url;
    std::string referrer;
    cef_transition_type_t transition = TT_AUTO_SUBFRAME;
    int redirects = 0;
    // A certificate error let through before (see certificate_decisions.h).
    bool ignore_certificate_errors = false;
  };
  void StartSubFrameLoad(CefRefPtr<FrameImpl> frame,
                         const std::string& url,
                         const std::string& referrer,
                         cef_transition_type_t transition);
  // Whether |load| is still its frame's current load.
  bool IsCurrentSubFrameLoad(const SubFrameLoad& load) const;
  void FetchSubFrame(const SubFrameLoad& load);
  void OnSubFrameFetchDone(SubFrameLoad load, const FetchResult& result);
  // Whether the certificate error of |result|, from |url|'s host, was let
  // through before in this browser's request context.
  bool IsCertificateErrorAllowed(const std::string& url,
                                 const FetchResult& result);
  // A sub-frame's load fails before its commit: ERR_ABORTED leaves its page
  // as it was; any other error commits Chromium's error page in it.
  void FailSubFrame(const SubFrameLoad& load,
                    cef_errorcode_t error,
                    const std::string& url);
  // A page commits in the sub-frame (|error| ERR_NONE) or its error page
  // (|error| the failure, already reported), with |status|. A page whose
  // body broke off (|body_error|) fails its load after the commit.
  void CommitSubFrame(const SubFrameLoad& load,
                      int status,
                      cef_errorcode_t error,
                      cef_errorcode_t body_error = ERR_NONE);
  // A new sub-frame of |parent|'s page, before its first load.
  CefRefPtr<FrameImpl> AddSubFrame(CefRefPtr<FrameImpl> parent);
  // The main frame's load end, with the page's status and title, once
  // every iframe of its HTML has ended its load (as Chromium's load event
  // waits for them).
  void EndMainFrameLoad(int status, const std::string& title);
  // The load of sub-frame |frame_id| has ended, committed or failed.
  void SubFrameLoadSettled(int64_t frame_id);
  // The main frame's page went: so do its sub-frames.
  void DropSubFrames();
  // A new sub-frame's unique name, from its place among |parent|'s frames.
  std::string NewSubFrameName(const CefRefPtr<FrameImpl>& parent) const;

  CefRefPtr<CefLoadHandler> load_handler();
  CefRefPtr<CefDisplayHandler> display_handler();
  CefRefPtr<CefRequestHandler> request_handler();
  CefRefPtr<CefLifeSpanHandler> life_span_handler();

  // Fixed at creation.
  const int id_;
  CefRefPtr<CefClient> client_;  // let go of by the destructor
  const CefBrowserSettings settings_;
  const CefRefPtr<CefRequestContext> request_context_;
  const bool is_popup_;
  const HWND opener_;
  const CefRefPtr<FrameImpl> frame_;

  // UI thread.
  HWND window_;
  HWND page_;
  BrowserViewImpl* view_;
  bool destroyed_ = false;
  CloseState close_state_ = CloseState::kNone;
  bool close_held_ = false;     // HoldClose
  bool close_waiting_ = false;  // a close that waits for the hold to end
  std::unique_ptr<PendingNavigation> pending_;
  int navigation_serial_ = 0;
  uint64_t request_serial_ = 0;
  std::vector<HistoryEntry> history_;
  int history_index_ = -1;
  bool page_fullscreen_ = false;
  int64_t last_frame_number_ = 1;  // the main frame's
  int sub_frame_serial_ = 0;
  // Frame id: its load's serial and address.
  std::map<int64_t, std::pair<int, std::string>> sub_frame_loads_;
  int document_serial_ = 0;  // the main frame's current document
  int documents_made_ = 0;
  // The main frame's load end while the iframes of its page's HTML load.
  struct MainFrameLoadEnd {
    int status = 0;
    std::string title;
    std::set<int64_t> waiting_frames;
  };
  std::unique_ptr<MainFrameLoadEnd> main_load_end_;

  // Read from any thread.
  mutable std::mutex state_lock_;
  bool loading_ = false;
  bool can_go_back_ = false;
  bool can_go_forward_ = false;
  bool has_document_ = false;
  std::vector<CefRefPtr<FrameImpl>> sub_frames_;
  std::string title_;
  std::string status_;

  IMPLEMENT_CEF_OBJECT_REFCOUNTING(BrowserHostImpl);
};

// Whether the window that holds |browser| may close now, as a CEF
// application answers CefWindowDelegate::CanClose: yes without a browser,
// otherwise what TryCloseBrowser says (the first ask starts the browser's
// close; it agrees once DoClose has run). The stand-in's own windows (a
// popup's default Views window, a "CefBrowserWindow") answer by it.
bool BrowserWindowMayClose(CefRefPtr<CefBrowser> browser);

}  // namespace cef_internal
