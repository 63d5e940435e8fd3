/*
 * Declares reference-counted browser-process implementations of CEF interfaces that keep their
 * state in plain fields instead of forwarding to an engine. A request holds mutable fields that
 * can be switched to read-only. A callback wraps one std::function that receives the Continue or
 * Cancel outcome. Certificate info and context-menu parameters hold values fixed at construction.
 * The menu model is a flat vector of items addressed either by position or by command id.
 */
#pragma once

// Small CEF objects of the browser process: requests handed to handlers,
// one-shot callbacks, certificate information, menus and menu parameters.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_callback.h"
#include "include/cef_context_menu_handler.h"
#include "include/cef_menu_model.h"
#include "include/cef_request.h"
#include "include/cef_request_context.h"
#include "include/cef_ssl_info.h"
#include "src/common/shutdown_checker.h"

namespace cef_internal {

// Copying is deleted, so a request is passed around through its reference count rather than
// duplicated.
class RequestImpl : public CefRequest {
 public:
  RequestImpl() = default;
  RequestImpl(const RequestImpl&) = delete;
  RequestImpl& operator=(const RequestImpl&) = delete;

  // A read-only request of a navigation.
  static CefRefPtr<RequestImpl> CreateNavigation(const std::string& url,
                                                 const std::string& referrer,
                                                 TransitionType transition,
                                                 uint64_t identifier);

  // CefRequest methods:
  bool IsReadOnly() override;
  CefString GetURL() override;
  void SetURL(const CefString& url) override;
  CefString GetMethod() override;
  void SetMethod(const CefString& method) override;
  void SetReferrer(const CefString& referrer_url,
                   ReferrerPolicy policy) override;
  CefString GetReferrerURL() override;
  ReferrerPolicy GetReferrerPolicy() override;
  void GetHeaderMap(HeaderMap& headerMap) override;
  void SetHeaderMap(const HeaderMap& headerMap) override;
  CefString GetHeaderByName(const CefString& name) override;
  void SetHeaderByName(const CefString& name,
                       const CefString& value,
                       bool overwrite) override;
  int GetFlags() override;
  void SetFlags(int flags) override;
  CefString GetFirstPartyForCookies() override;
  void SetFirstPartyForCookies(const CefString& url) override;
  ResourceType GetResourceType() override;
  TransitionType GetTransitionType() override;
  uint64_t GetIdentifier() override;

  // Sets the flag that IsReadOnly reports; CreateNavigation's comment describes its requests as
  // read-only.
  void SetReadOnly() { read_only_ = true; }

 private:
  std::mutex lock_;
  bool read_only_ = false;
  CefString url_;
  // A fresh request is a GET with the default referrer policy, no flags, a main-frame resource
  // type and an explicit transition until a setter or CreateNavigation changes them.
  CefString method_ = "GET";
  CefString referrer_;
  ReferrerPolicy referrer_policy_ = REFERRER_POLICY_DEFAULT;
  HeaderMap headers_;
  int flags_ = 0;
  CefString first_party_;
  ResourceType resource_type_ = RT_MAIN_FRAME;
  TransitionType transition_ = TT_EXPLICIT;
  // Stays 0 for a default-constructed request; CreateNavigation receives an identifier as a
  // parameter.
  uint64_t identifier_ = 0;

  IMPLEMENT_REFCOUNTING(RequestImpl);
};

// Continue or Cancel, whichever comes first, runs once on the UI thread; a
// callback released without either counts as Cancel.
class OneShotCallback : public CefCallback {
 public:
  // |done| receives true for Continue, false for Cancel.
  explicit OneShotCallback(std::function<void(bool)> done);
  ~OneShotCallback() override;
  OneShotCallback(const OneShotCallback&) = delete;
  OneShotCallback& operator=(const OneShotCallback&) = delete;

  // CefCallback methods:
  void Continue() override;
  void Cancel() override;

 private:
  // Continue and Cancel both end here, with the value that |done| receives.
  void Finish(bool proceed);

  std::mutex lock_;
  // Holds the function passed to the constructor.
  std::function<void(bool)> done_;

  IMPLEMENT_CEF_OBJECT_REFCOUNTING(OneShotCallback);
};

class SSLInfoImpl : public CefSSLInfo {
 public:
  explicit SSLInfoImpl(cef_cert_status_t status) : status_(status) {}

  // CefSSLInfo methods:
  cef_cert_status_t GetCertStatus() override { return status_; }

 private:
  // Const, so GetCertStatus returns exactly the status given to the constructor for the object's
  // whole life.
  const cef_cert_status_t status_;

  IMPLEMENT_CEF_OBJECT_REFCOUNTING(SSLInfoImpl);
};

// The certificate status bit that goes with a certificate error code.
cef_cert_status_t CertStatusForError(cef_errorcode_t error);

class MenuModelImpl : public CefMenuModel {
 public:
  // One entry of the flat menu. A default item has command id 0, type none, and is enabled and
  // unchecked.
  struct Item {
    int command_id = 0;
    MenuItemType type = MENUITEMTYPE_NONE;
    CefString label;
    bool enabled = true;
    bool checked = false;
  };

  MenuModelImpl() = default;
  MenuModelImpl(const MenuModelImpl&) = delete;
  MenuModelImpl& operator=(const MenuModelImpl&) = delete;

  // Read-only view of the entries in index order, the same positions the *At methods take.
  const std::vector<Item>& items() const { return items_; }

  // CefMenuModel methods:
  bool IsSubMenu() override { return false; }
  bool Clear() override;
  size_t GetCount() override { return items_.size(); }
  bool AddSeparator() override;
  bool AddItem(int command_id, const CefString& label) override;
  bool AddCheckItem(int command_id, const CefString& label) override;
  bool InsertSeparatorAt(size_t index) override;
  bool InsertItemAt(size_t index,
                    int command_id,
                    const CefString& label) override;
  bool Remove(int command_id) override;
  bool RemoveAt(size_t index) override;
  int GetIndexOf(int command_id) override;
  int GetCommandIdAt(size_t index) override;
  CefString GetLabel(int command_id) override;
  CefString GetLabelAt(size_t index) override;
  bool SetLabel(int command_id, const CefString& label) override;
  MenuItemType GetType(int command_id) override;
  MenuItemType GetTypeAt(size_t index) override;
  bool IsEnabled(int command_id) override;
  bool IsEnabledAt(size_t index) override;
  bool SetEnabled(int command_id, bool enabled) override;
  bool SetEnabledAt(size_t index, bool enabled) override;
  bool IsChecked(int command_id) override;
  bool SetChecked(int command_id, bool checked) override;

 private:
  // Places |item| at position |index| of items_ and reports the outcome as a bool.
  bool Insert(size_t index, const Item& item);

  // Display order of the menu: the *At methods address it by position, the others by command id.
  std::vector<Item> items_;

  IMPLEMENT_CEF_OBJECT_REFCOUNTING(MenuModelImpl);
};

// Describes a plain click on a page. Only the coordinates and the page URL carry data; every link,
// media, selection, frame and edit query answers empty, none or false.
class ContextMenuParamsImpl : public CefContextMenuParams {
 public:
  ContextMenuParamsImpl(int x, int y, const CefString& page_url)
      : x_(x), y_(y), page_url_(page_url) {}
  ContextMenuParamsImpl(const ContextMenuParamsImpl&) = delete;
  ContextMenuParamsImpl& operator=(const ContextMenuParamsImpl&) = delete;

  // CefContextMenuParams methods:
  int GetXCoord() override { return x_; }
  int GetYCoord() override { return y_; }
  // Always reports a page, whatever was under the click.
  TypeFlags GetTypeFlags() override { return CM_TYPEFLAG_PAGE; }
  CefString GetLinkUrl() override { return CefString(); }
  CefString GetUnfilteredLinkUrl() override { return CefString(); }
  CefString GetSourceUrl() override { return CefString(); }
  bool HasImageContents() override { return false; }
  CefString GetTitleText() override { return CefString(); }
  CefString GetPageUrl() override { return page_url_; }
  CefString GetFrameUrl() override { return CefString(); }
  CefString GetFrameCharset() override { return CefString(); }
  MediaType GetMediaType() override { return CM_MEDIATYPE_NONE; }
  CefString GetSelectionText() override { return CefString(); }
  bool IsEditable() override { return false; }
  EditStateFlags GetEditStateFlags() override { return CM_EDITFLAG_NONE; }
  bool IsCustomMenu() override { return false; }

 private:
  const int x_;
  const int y_;
  const CefString page_url_;

  IMPLEMENT_CEF_OBJECT_REFCOUNTING(ContextMenuParamsImpl);
};

}  // namespace cef_internal
