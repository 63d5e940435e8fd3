#pragma once

namespace cef_internal {

// Whether CefBrowserHost::CreateBrowser is to refuse this creation, as
// cef_testing::RefuseBrowserCreations asked; counts the refusal.
bool TakeRefusedBrowserCreation();

}  // namespace cef_internal
