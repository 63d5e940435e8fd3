// Fuzz target: the CEF stand-in's URL parser, which decides the origins of
// the host's navigation policy. Beyond not crashing: a URL it accepts comes
// out in a canonical form that it accepts again, whose origin then holds,
// and its origin begins it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "src/common/url_util.h"

namespace {

void Check(bool condition) {
  if (!condition)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  cef_internal::ParsedUrl url;
  if (cef_internal::ParseUrl(text, &url)) {
    Check(!url.spec.empty());
    Check(url.spec.compare(0, url.scheme.size() + 1, url.scheme + ":") == 0);
    // Without user information, the origin (less its last "/") begins the
    // spec.
    if (!url.origin.empty() && url.username.empty() && url.password.empty()) {
      Check(url.spec.compare(0, url.origin.size() - 1, url.origin, 0,
                             url.origin.size() - 1) == 0);
    }
    // Its spec reads as a URL too, and from then on its origin holds: the
    // host compares the origins of canonical URLs. (The spec itself may
    // change again, as Chromium's does: "%3%303" becomes "%303" in one round
    // and "03" in the next; "file:/a/..//b" becomes "file:////b", which then
    // reads as a UNC path.)
    cef_internal::ParsedUrl again;
    Check(cef_internal::ParseUrl(url.spec, &again));
    cef_internal::ParsedUrl third;
    Check(cef_internal::ParseUrl(again.spec, &third));
    Check(third.origin == again.origin);
    Check(third.host == again.host);
    Check(third.port == again.port);
  }
  cef_internal::FixupUrl(text);
  cef_internal::PercentDecode(text);
  return 0;
}
