/*
 * Implements small CEF objects inside this process: the global request context, requests whose
 * fields are guarded by a mutex, a callback that passes on a yes-or-no answer, a certificate
 * error-to-status mapping and a menu model. RequestImpl holds every field under lock_, and
 * navigation requests it creates become read-only, which makes every setter do nothing.
 * OneShotCallback hands its answer to the stored function at most once, always posted to the UI
 * thread, and answers false if it is destroyed unanswered. MenuModelImpl keeps its items in a
 * vector addressed by index or by command id, where the first match wins.
 */
#include "src/browser/simple_objects.h"

#include "include/cef_task.h"
#include "src/browser/certificate_decisions.h"
#include "src/common/message_loop.h"

namespace cef_internal {

namespace {

class RequestContextImpl : public CefRequestContext {
 public:
  RequestContextImpl() = default;

  // CefRequestContext methods:
  bool IsSame(CefRefPtr<CefRequestContext> other) override {
    // Identity is pointer equality; GetGlobalContext makes the one instance this file creates.
    return other.get() == this;
  }
  bool IsGlobal() override { return true; }
  void ClearCertificateExceptions(
      CefRefPtr<CefCompletionCallback> callback) override {
    // The self reference keeps the context alive until the clearing has run, even when that is
    // posted.
    CefRefPtr<CefRequestContext> self(this);
    auto clear = [self, callback]() {
      ClearCertificateDecisions(self);
      if (callback)
        PostToUiThread([callback]() { callback->OnComplete(); });
    };
    // Clearing happens on the UI thread: at once when already there, otherwise posted.
    if (CefCurrentlyOn(TID_UI))
      clear();
    else
      PostToUiThread(clear);
  }

 private:
  IMPLEMENT_REFCOUNTING(RequestContextImpl);
};

}  // namespace

// RequestImpl ----------------------------------------------------------------

CefRefPtr<RequestImpl> RequestImpl::CreateNavigation(
    const std::string& url,
    const std::string& referrer,
    TransitionType transition,
    uint64_t identifier) {
  CefRefPtr<RequestImpl> request = new RequestImpl();
  request->url_ = url;
  request->referrer_ = referrer;
  request->transition_ = transition;
  request->identifier_ = identifier;
  // Navigation requests are read-only from the start, so each setter below leaves them unchanged.
  request->read_only_ = true;
  return request;
}

bool RequestImpl::IsReadOnly() {
  // Every accessor holds lock_ for its single read or write.
  std::lock_guard<std::mutex> guard(lock_);
  return read_only_;
}

CefString RequestImpl::GetURL() {
  std::lock_guard<std::mutex> guard(lock_);
  return url_;
}

void RequestImpl::SetURL(const CefString& url) {
  std::lock_guard<std::mutex> guard(lock_);
  // Writes to a read-only request are silently ignored; the same holds for every setter.
  if (!read_only_)
    url_ = url;
}

CefString RequestImpl::GetMethod() {
  std::lock_guard<std::mutex> guard(lock_);
  return method_;
}

void RequestImpl::SetMethod(const CefString& method) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!read_only_)
    method_ = method;
}

void RequestImpl::SetReferrer(const CefString& referrer_url,
                              ReferrerPolicy policy) {
  std::lock_guard<std::mutex> guard(lock_);
  if (read_only_)
    return;
  referrer_ = referrer_url;
  referrer_policy_ = policy;
}

CefString RequestImpl::GetReferrerURL() {
  std::lock_guard<std::mutex> guard(lock_);
  return referrer_;
}

CefRequest::ReferrerPolicy RequestImpl::GetReferrerPolicy() {
  std::lock_guard<std::mutex> guard(lock_);
  return referrer_policy_;
}

void RequestImpl::GetHeaderMap(HeaderMap& headerMap) {
  std::lock_guard<std::mutex> guard(lock_);
  headerMap = headers_;
}

void RequestImpl::SetHeaderMap(const HeaderMap& headerMap) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!read_only_)
    headers_ = headerMap;
}

CefString RequestImpl::GetHeaderByName(const CefString& name) {
  std::lock_guard<std::mutex> guard(lock_);
  const std::string wanted = name.ToString();
  for (const auto& header : headers_) {
    // Names are compared without regard to case after narrowing to std::string, so "content-type"
    // finds "Content-Type"; the first match in the map's order wins.
    if (_stricmp(header.first.ToString().c_str(), wanted.c_str()) == 0)
      return header.second;
  }
  return CefString();
}

void RequestImpl::SetHeaderByName(const CefString& name,
                                  const CefString& value,
                                  bool overwrite) {
  std::lock_guard<std::mutex> guard(lock_);
  if (read_only_)
    return;
  const std::string wanted = name.ToString();
  for (auto& header : headers_) {
    // For an existing name, overwrite replaces the first match's value and otherwise keeps it; a
    // new name is added with emplace.
    if (_stricmp(header.first.ToString().c_str(), wanted.c_str()) == 0) {
      if (overwrite)
        header.second = value;
      return;
    }
  }
  headers_.emplace(name, value);
}

int RequestImpl::GetFlags() {
  std::lock_guard<std::mutex> guard(lock_);
  return flags_;
}

void RequestImpl::SetFlags(int flags) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!read_only_)
    flags_ = flags;
}

CefString RequestImpl::GetFirstPartyForCookies() {
  std::lock_guard<std::mutex> guard(lock_);
  return first_party_;
}

void RequestImpl::SetFirstPartyForCookies(const CefString& url) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!read_only_)
    first_party_ = url;
}

CefRequest::ResourceType RequestImpl::GetResourceType() {
  std::lock_guard<std::mutex> guard(lock_);
  return resource_type_;
}

CefRequest::TransitionType RequestImpl::GetTransitionType() {
  std::lock_guard<std::mutex> guard(lock_);
  return transition_;
}

uint64_t RequestImpl::GetIdentifier() {
  std::lock_guard<std::mutex> guard(lock_);
  return identifier_;
}

// OneShotCallback ------------------------------------------------------------

OneShotCallback::OneShotCallback(std::function<void(bool)> done)
    : done_(std::move(done)) {}

OneShotCallback::~OneShotCallback() {
  // Dropped unanswered: the request must not hang.
  Finish(false);
}

void OneShotCallback::Continue() {
  Finish(true);
}

void OneShotCallback::Cancel() {
  Finish(false);
}

void OneShotCallback::Finish(bool proceed) {
  std::function<void(bool)> done;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The function is swapped out under the lock, so of Continue, Cancel and the destructor only
    // the first call finds it set.
    done.swap(done_);
  }
  // Later calls do nothing: Continue followed by Cancel delivers only true.
  if (!done)
    return;
  // Always later, on the UI thread: the handler that answers is still
  // inside the call that asked.
  PostToUiThread([done, proceed]() { done(proceed); });
}

cef_cert_status_t CertStatusForError(cef_errorcode_t error) {
  // Each certificate error listed maps to its matching status; any other code, including errors
  // that are not about certificates, becomes CERT_STATUS_INVALID.
  switch (error) {
    case ERR_CERT_COMMON_NAME_INVALID:
      return CERT_STATUS_COMMON_NAME_INVALID;
    case ERR_CERT_DATE_INVALID:
      return CERT_STATUS_DATE_INVALID;
    case ERR_CERT_AUTHORITY_INVALID:
      return CERT_STATUS_AUTHORITY_INVALID;
    case ERR_CERT_REVOKED:
      return CERT_STATUS_REVOKED;
    case ERR_CERT_WEAK_SIGNATURE_ALGORITHM:
      return CERT_STATUS_WEAK_SIGNATURE_ALGORITHM;
    case ERR_CERT_WEAK_KEY:
      return CERT_STATUS_WEAK_KEY;
    case ERR_CERT_NAME_CONSTRAINT_VIOLATION:
      return CERT_STATUS_NAME_CONSTRAINT_VIOLATION;
    case ERR_CERT_VALIDITY_TOO_LONG:
      return CERT_STATUS_VALIDITY_TOO_LONG;
    default:
      return CERT_STATUS_INVALID;
  }
}

// MenuModelImpl --------------------------------------------------------------

bool MenuModelImpl::Clear() {
  items_.clear();
  return true;
}

bool MenuModelImpl::Insert(size_t index, const Item& item) {
  // An index equal to the size appends; anything larger returns false and adds nothing.
  if (index > items_.size())
    return false;
  items_.insert(items_.begin() + index, item);
  return true;
}

bool MenuModelImpl::AddSeparator() {
  return InsertSeparatorAt(items_.size());
}

bool MenuModelImpl::AddItem(int command_id, const CefString& label) {
  return InsertItemAt(items_.size(), command_id, label);
}

bool MenuModelImpl::AddCheckItem(int command_id, const CefString& label) {
  Item item;
  item.command_id = command_id;
  item.type = MENUITEMTYPE_CHECK;
  item.label = label;
  return Insert(items_.size(), item);
}

bool MenuModelImpl::InsertSeparatorAt(size_t index) {
  Item item;
  // Every separator has command id -1.
  item.command_id = -1;
  item.type = MENUITEMTYPE_SEPARATOR;
  return Insert(index, item);
}

bool MenuModelImpl::InsertItemAt(size_t index,
                                 int command_id,
                                 const CefString& label) {
  Item item;
  item.command_id = command_id;
  item.type = MENUITEMTYPE_COMMAND;
  item.label = label;
  return Insert(index, item);
}

bool MenuModelImpl::Remove(int command_id) {
  const int index = GetIndexOf(command_id);
  // Only the first item with this command id is removed; duplicates stay.
  return index >= 0 && RemoveAt(static_cast<size_t>(index));
}

bool MenuModelImpl::RemoveAt(size_t index) {
  if (index >= items_.size())
    return false;
  items_.erase(items_.begin() + index);
  return true;
}

int MenuModelImpl::GetIndexOf(int command_id) {
  // A linear scan that returns the first match or -1; every method that takes a command id acts on
  // that first match.
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].command_id == command_id)
      return static_cast<int>(i);
  }
  return -1;
}

int MenuModelImpl::GetCommandIdAt(size_t index) {
  // Out of range gives -1, the same id that separators carry.
  return index < items_.size() ? items_[index].command_id : -1;
}

CefString MenuModelImpl::GetLabel(int command_id) {
  const int index = GetIndexOf(command_id);
  return index >= 0 ? items_[index].label : CefString();
}

CefString MenuModelImpl::GetLabelAt(size_t index) {
  return index < items_.size() ? items_[index].label : CefString();
}

bool MenuModelImpl::SetLabel(int command_id, const CefString& label) {
  const int index = GetIndexOf(command_id);
  if (index < 0)
    return false;
  items_[index].label = label;
  return true;
}

CefMenuModel::MenuItemType MenuModelImpl::GetType(int command_id) {
  const int index = GetIndexOf(command_id);
  return index >= 0 ? items_[index].type : MENUITEMTYPE_NONE;
}

CefMenuModel::MenuItemType MenuModelImpl::GetTypeAt(size_t index) {
  return index < items_.size() ? items_[index].type : MENUITEMTYPE_NONE;
}

bool MenuModelImpl::IsEnabled(int command_id) {
  const int index = GetIndexOf(command_id);
  return index >= 0 && items_[index].enabled;
}

bool MenuModelImpl::IsEnabledAt(size_t index) {
  return index < items_.size() && items_[index].enabled;
}

bool MenuModelImpl::SetEnabled(int command_id, bool enabled) {
  const int index = GetIndexOf(command_id);
  return index >= 0 && SetEnabledAt(static_cast<size_t>(index), enabled);
}

bool MenuModelImpl::SetEnabledAt(size_t index, bool enabled) {
  if (index >= items_.size())
    return false;
  items_[index].enabled = enabled;
  return true;
}

bool MenuModelImpl::IsChecked(int command_id) {
  const int index = GetIndexOf(command_id);
  return index >= 0 && items_[index].checked;
}

bool MenuModelImpl::SetChecked(int command_id, bool checked) {
  const int index = GetIndexOf(command_id);
  // Only check items can be checked; for a command item or separator the call returns false and
  // changes nothing.
  if (index < 0 || items_[index].type != MENUITEMTYPE_CHECK)
    return false;
  items_[index].checked = checked;
  return true;
}

}  // namespace cef_internal

// Public functions -----------------------------------------------------------

CefRefPtr<CefRequest> CefRequest::Create() {
  return new cef_internal::RequestImpl();
}

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
  // Lives for the process, like CEF's global context.
  static CefRequestContext* const context = []() {
    CefRequestContext* created = new cef_internal::RequestContextImpl();
    // The extra reference is never released, so the count never drops to zero and no CefRefPtr
    // copy deletes the context; the static is initialized only once, even if the first calls
    // arrive at the same time.
    created->AddRef();
    return created;
  }();
  return context;
}

bool CefIsCertStatusError(cef_cert_status_t status) {
  // Any set bit in the low 16 bits counts as an error; a status with only higher bits set does
  // not.
  return (status & 0xFFFF) != 0;
}
