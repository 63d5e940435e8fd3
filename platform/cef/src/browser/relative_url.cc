/*
 * Resolves addresses against a base by splicing strings from ParseUrl's parts and hands every
 * result to FixupUrl. ResolveUrl does the resolving; ResolveInOrigin reuses it and adds a check
 * that scheme, host and port match, and PageReferrer builds a referrer from the page's parsed
 * parts.
 */
#include "src/browser/relative_url.h"

#include <cctype>

#include "src/common/url_util.h"

namespace cef_internal {

namespace {

// Strips leading and trailing bytes at or below 0x20 (control characters and space): " /a \n"
// becomes "/a", and all-blank text becomes empty.
std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
    ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
    --end;
  return text.substr(begin, end - begin);
}

// Whether |text| starts with "scheme:" (and not "host:port").
bool HasScheme(const std::string& text) {
  // A scheme must begin with a letter and may then hold only letters, digits, '+', '-' and '.':
  // "1a:b" and "a/b:c" are refused.
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
    return false;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':')
      return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' &&
        c != '.') {
      return false;
    }
  }
  // Text with no colon, such as "path" or "a.b", has no scheme.
  return false;
}

}  // namespace

std::string ResolveUrl(const std::string& base, const std::string& location) {
  const std::string target = Trim(location);
  // An empty or all-blank location leaves the base unchanged.
  if (target.empty())
    return base;
  if (HasScheme(target))
    return FixupUrl(target);
  ParsedUrl parsed;
  // With an unparseable base, the location is taken to stand alone.
  if (!ParseUrl(base, &parsed))
    return FixupUrl(target);
  if (target.compare(0, 2, "//") == 0)
    return FixupUrl(parsed.scheme + ":" + target);

  // The base up to its path: scheme, "//" and authority.
  const std::string& spec = parsed.spec;
  const size_t authority = spec.find("//");
  const size_t path_start = authority == std::string::npos
                                ? std::string::npos
                                : spec.find('/', authority + 2);
  // With no '/' after the authority, the base has no path to join onto.
  if (path_start == std::string::npos)
    return FixupUrl(target);  // a base without a hierarchy ("about:blank")
  const std::string prefix = spec.substr(0, path_start);
  const std::string path = parsed.path.empty() ? "/" : parsed.path;
  const std::string query =
      parsed.has_query ? "?" + parsed.query : std::string();

  std::string joined;
  if (target[0] == '#')
    joined = prefix + path + query + target;
  else if (target[0] == '?')
    joined = prefix + path + target;
  else if (target[0] == '/')
    joined = prefix + target;
  else
    joined = prefix + path.substr(0, path.rfind('/') + 1) + target;
  return FixupUrl(joined);
}

std::string ResolveInOrigin(const std::string& base,
                            const std::string& location) {
  const std::string target = ResolveUrl(base, location);
  ParsedUrl from;
  ParsedUrl to;
  if (!ParseUrl(base, &from) || !ParseUrl(target, &to) ||
      from.scheme != to.scheme || from.host != to.host ||
      from.port != to.port) {
    // Empty stands for a different origin or an address that does not parse.
    return std::string();
  }
  return target;
}

std::string StripFragment(const std::string& url) {
  // Everything from the first '#' on is cut.
  const size_t hash = url.find('#');
  return hash == std::string::npos ? url : url.substr(0, hash);
}

std::string PageReferrer(const std::string& page_url,
                         const std::string& target_url) {
  ParsedUrl page;
  ParsedUrl target;
  if (!ParseUrl(page_url, &page) || !ParseUrl(target_url, &target) ||
      (page.scheme != "http" && page.scheme != "https")) {
    return std::string();
  }
  // Going from https to anything other than https sends no referrer.
  if (page.scheme == "https" && target.scheme != "https")
    return std::string();
  if (page.origin != target.origin)
    return page.origin;
  // For the same origin, the referrer is rebuilt from scheme, host, port, path and query, so user
  // info and fragment never appear in it.
  std::string referrer = page.scheme + "://" + page.host;
  if (!page.port.empty())
    referrer += ":" + page.port;
  referrer += page.path;
  if (page.has_query)
    referrer += "?" + page.query;
  return referrer;
}

}  // namespace cef_internal
