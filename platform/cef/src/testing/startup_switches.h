#pragma once

// Test switches of the stand-in's start-up, read by the browser process.

namespace cef_internal {

// CefInitialize logs an error and returns false, as CEF does when it cannot
// start, so that tests can follow what an application does then.
constexpr char kTestInitializeFailsSwitch[] = "cef-test-initialize-fails";

}  // namespace cef_internal
