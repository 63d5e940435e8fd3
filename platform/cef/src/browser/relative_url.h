#pragma once

// Addresses relative to a page: a redirect's Location, a link's href.

#include <string>

namespace cef_internal {

// |location| resolved against |base| and made canonical (FixupUrl); an
// address with a scheme of its own stands alone.
std::string ResolveUrl(const std::string& base, const std::string& location);

// The address without its fragment.
std::string StripFragment(const std::string& url);

}  // namespace cef_internal
