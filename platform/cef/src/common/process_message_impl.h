#pragma once

// Making and taking apart process messages inside the stand-in.

#include <memory>
#include <string>

#include "include/cef_process_message.h"
#include "src/common/values_impl.h"

namespace cef_internal {

// A message as it arrives from the other process: its arguments are
// read-only.
CefRefPtr<CefProcessMessage> MakeReceivedProcessMessage(
    const std::u16string& name,
    std::shared_ptr<ListData> arguments);

// Sending: takes the name and the arguments out of a message, which is no
// longer valid afterwards. False (and nothing taken) for a null or invalid
// message.
bool TakeProcessMessage(CefRefPtr<CefProcessMessage> message,
                        std::u16string* name,
                        std::shared_ptr<ListData>* arguments);

}  // namespace cef_internal
