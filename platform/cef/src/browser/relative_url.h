#pragma once

// Addresses relative to a page: a redirect's Location, a link's href.

#include <string>

namespace cef_internal {

// |location| resolved against |base| and made canonical (FixupUrl); an
// address with a scheme of its own stands alone.
std::string ResolveUrl(const std::string& base, const std::string& location);

// |location| resolved against |base| (ResolveUrl) when the result has
// |base|'s scheme, host and port, as a page's history.pushState requires;
// empty for another origin, or when either address does not parse.
std::string ResolveInOrigin(const std::string& base,
                            const std::string& location);

// The address without its fragment.
std::string StripFragment(const std::string& url);

// The referrer that a page at |page_url| gives a request for |target_url| it
// makes itself (an iframe's load), under Chromium's default policy
// (strict-origin-when-cross-origin): the page's address without fragment
// and credentials for the same origin, its origin alone for another one,
// nothing from https to http; nothing from a page that is not http or https.
std::string PageReferrer(const std::string& page_url,
                         const std::string& target_url);

}  // namespace cef_internal
