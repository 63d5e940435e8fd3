// CefProcessMessage: a name and an argument list.

#include "include/cef_process_message.h"

#include "src/common/process_message_impl.h"
#include "src/common/shutdown_checker.h"

namespace cef_internal {
namespace {

// Holds a name and an argument list that are fixed for the object's life. Validity and read-only
// state are the list's own, so detaching the list makes the message invalid too.
class ProcessMessageImpl : public CefProcessMessage {
 public:
  ProcessMessageImpl(const CefString& name, CefRefPtr<CefListValue> arguments)
      : name_(name), arguments_(arguments) {}
  ProcessMessageImpl(const ProcessMessageImpl&) = delete;
  ProcessMessageImpl& operator=(const ProcessMessageImpl&) = delete;

  // CefProcessMessage methods:
  bool IsValid() override { return arguments_->IsValid(); }
  bool IsReadOnly() override { return arguments_->IsReadOnly(); }
  // An invalid message copies to null. Otherwise the copy keeps the name and gets the list's own
  // Copy rather than sharing the list.
  CefRefPtr<CefProcessMessage> Copy() override {
    if (!IsValid())
      return nullptr;
    return new ProcessMessageImpl(name_, arguments_->Copy());
  }
  CefString GetName() override { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() override { return arguments_; }

 private:
  const CefString name_;
  const CefRefPtr<CefListValue> arguments_;

  IMPLEMENT_CEF_OBJECT_REFCOUNTING(ProcessMessageImpl);
};

}  // namespace

CefRefPtr<CefProcessMessage> MakeReceivedProcessMessage(
    const std::u16string& name,
    std::shared_ptr<ListData> arguments) {
  // A missing list is replaced by an empty one, so the message always wraps some list data.
  if (!arguments)
    arguments = std::make_shared<ListData>();
  return new ProcessMessageImpl(CefString(name),
                                WrapList(std::move(arguments), false, true));
}

bool TakeProcessMessage(CefRefPtr<CefProcessMessage> message,
                        std::u16string* name,
                        std::shared_ptr<ListData>* arguments) {
  if (!message || !message->IsValid())
    return false;
  // The list is detached before the name is read. On any failure, name and arguments are left
  // untouched, so callers get both or neither.
  std::shared_ptr<ListData> data = DetachListData(message->GetArgumentList());
  if (!data)
    return false;
  *name = message->GetName().ToString16();
  *arguments = std::move(data);
  return true;
}

}  // namespace cef_internal

// static
CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  // An empty name yields no message. A new message starts with a fresh list from
  // CefListValue::Create.
  if (name.empty())
    return nullptr;
  return new cef_internal::ProcessMessageImpl(name, CefListValue::Create());
}
