#pragma once

// The native functions of the pages' JavaScript extension. One handler
// serves every page and frame of a renderer process, but what a page leaves
// with it is that page's own: its options record, its can_go callback and
// its pending requests are kept by its JavaScript context (one document of
// one frame), and an answer runs them only in that document. Only a main
// frame's page may call: in a sub-frame (an iframe, whatever its address),
// and in a tool's isolated world, every native function does nothing and
// gives false. A page's objects are read only through reads of their known
// keys, which CEF guards: nothing a page passes can end its renderer. Messages leave
// through the frame of the calling page, never the focused frame, so that
// the browser can judge the page that sent them. All methods run on the
// renderer's main thread; nothing is locked.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "include/cef_v8.h"

// The options record of open_popup_window and open_window, one per page.
// Every options object of the page is merged into it and it is never reset:
// a key that a later object lacks keeps its earlier value, callbacks
// included.
struct WindowOptions {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool fixed_size = true;
  bool chromed = false;
  std::string url;          // UTF-8
  std::string window_type;  // UTF-8
  // Kept only when the key holds a function.
  CefRefPtr<CefV8Value> on_error;
  CefRefPtr<CefV8Value> on_open;
  CefRefPtr<CefV8Value> on_close;
  CefRefPtr<CefV8Value> on_complete;
  // The page the record belongs to; all four callbacks run in it.
  CefRefPtr<CefV8Context> context;
};

// What one page (one JavaScript context of a main frame) left with the
// native functions.
struct PageCallbacks {
  CefRefPtr<CefV8Context> context;
  WindowOptions window_options;
  // The second argument of the page's latest accepted can_go call,
  // whatever its type.
  CefRefPtr<CefV8Value> can_go_callback;
};

// A pending request of a page: the get_port callback, or (for the
// environment) none.
struct PageRequest {
  CefRefPtr<CefV8Context> context;
  CefRefPtr<CefV8Value> callback;
};

// Pending requests of each kind kept at most, of all pages together; the
// oldest goes first. The browser answers at once or never (a page it does not
// trust gets no answer), so only a page that keeps asking in vain fills them.
constexpr size_t kMaxPendingRequests = 256;

class LauncherV8Handler : public CefV8Handler {
 public:
  LauncherV8Handler();
  ~LauncherV8Handler() override;
  LauncherV8Handler(const LauncherV8Handler&) = delete;
  LauncherV8Handler& operator=(const LauncherV8Handler&) = delete;

  // CefV8Handler methods:
  // The one entry point of the eight native functions. Never sets
  // |exception|: no native function throws.
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override;

  // Merges |options| into the options record of the current context's
  // page. False, and nothing changed, when the object cannot be read: a
  // read of one of its known keys throws (a getter, a Proxy's trap).
  bool ParseWindowOptions(CefRefPtr<CefV8Value> options);

  // What ClientAppRenderer reads when an answer arrives:
  // The record of the page |context|, or null when it left nothing.
  const PageCallbacks* FindPage(CefRefPtr<CefV8Context> context) const;
  // Takes the pending request |id| of that kind when the page |page| made
  // it; false, and the request left waiting, when it is no request of that
  // page (another page's, answered already, never made, or dropped).
  bool TakePortRequest(int id,
                       CefRefPtr<CefV8Context> page,
                       PageRequest* request);
  bool TakeEnvironmentRequest(int id,
                              CefRefPtr<CefV8Context> page,
                              PageRequest* request);
  // A new request for the environment of the page |context|: its id.
  int AddEnvironmentRequest(CefRefPtr<CefV8Context> context);

 private:
  // The record of the page |context|, made when it has none. Records of
  // pages that have gone are dropped first.
  PageCallbacks& PageOf(CefRefPtr<CefV8Context> context);
  // A new request id, unique in this process while requests are pending.
  int AddRequest(std::map<int, PageRequest>* requests, PageRequest request);
  static bool TakeRequest(std::map<int, PageRequest>* requests,
                          int id,
                          CefRefPtr<CefV8Context> page,
                          PageRequest* request);

  // A list: a page's getters, which run while its options are merged into
  // its record, may call native functions again and so add records.
  std::list<PageCallbacks> pages_;
  std::map<int, PageRequest> port_requests_;
  std::map<int, PageRequest> environment_requests_;
  int last_request_id_ = 0;

  IMPLEMENT_REFCOUNTING(LauncherV8Handler);
};
