// URL canonicalization after Chromium's rules for URLs given without a base
// (the subset a desktop host meets: standard schemes with a host, file URLs
// in their Windows form, path URLs). Plain C++ with no CEF or Windows types,
// so that it also builds natively for the fuzz targets.

#include "src/common/url_util.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cef_internal {
namespace {

struct StandardScheme {
  const char* name;
  int default_port;  // -1: none
};

// Schemes with a host. "file" is standard too but parsed on its own.
const StandardScheme kStandardSchemes[] = {
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
    {"ftp", 21},
    {"chrome", -1},
    {"chrome-untrusted", -1},
    {"devtools", -1},
    {"chrome-extension", -1},
};

// Linear search with an exact, case-sensitive match. Both callers pass a lower-cased scheme. A
// null result sends "file" and unknown schemes to ParseFile or ParsePathUrl instead of
// ParseStandard.
const StandardScheme* FindStandardScheme(const std::string& scheme) {
  for (const auto& s : kStandardSchemes) {
    if (scheme == s.name)
      return &s;
  }
  return nullptr;
}

bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
// Works on ASCII only and does not depend on the locale. Bytes of 0x80 and above come back
// unchanged, so UTF-8 text is never altered here.
char ToLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// Returns -1 for a non-hex character, so callers test each digit. ParseIPv4Number also checks the
// result against its base, so '9' gives 9 and is then refused in octal.
int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Always writes upper-case hex. For example, 0xE9 gives c >> 4 = 14 ('E') and c & 15 = 9, so the
// output is "%E9".
void AppendEscaped(unsigned char c, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  out->push_back('%');
  out->push_back(kHex[c >> 4]);
  out->push_back(kHex[c & 15]);
}

// Percent-encodes the bytes that `must_escape` names; '%' stays as it is.
template <typename Pred>
std::string Escape(const std::string& in, Pred must_escape) {
  std::string out;
  out.reserve(in.size());
  for (char ch : in) {
    // The byte is tested as unsigned, so UTF-8 bytes compare as 0x80 and above rather than as
    // negative chars. The predicates' ">= 0x7F" test therefore catches them.
    unsigned char c = static_cast<unsigned char>(ch);
    if (must_escape(c))
      AppendEscaped(c, &out);
    else
      out.push_back(ch);
  }
  return out;
}

// This is the unreserved set: letters, digits, '-', '.', '_' and '~'. CanonSegment turns an escape
// back into a plain character only for these.
bool IsUnreserved(unsigned char c) {
  return IsAsciiAlpha(static_cast<char>(c)) ||
         IsAsciiDigit(static_cast<char>(c)) || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Escapes the delimiters ':', '@', '/' and the others so that the rebuilt "user:pass@" reads back
// the same way. For example, "a@b" becomes "a%40b" and "a b" becomes "a%20b".
std::string CanonUserInfo(const std::string& in) {
  return Escape(in, [](unsigned char c) {
    return c <= 0x20 || c >= 0x7F || c == '"' || c == '#' || c == '<' ||
           c == '>' || c == '?' || c == '`' || c == '{' || c == '}' ||
           c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
           c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
  });
}

// `special` adds the single quote to the set. ParseStandard and ParseFile pass true; ParsePathUrl
// passes false.
std::string CanonQuery(const std::string& in, bool special) {
  return Escape(in, [special](unsigned char c) {
    return c <= 0x20 || c >= 0x7F || c == '"' || c == '#' || c == '<' ||
           c == '>' || (special && c == '\'');
  });
}

// '#' and '?' are not escaped here. Everything after the first '#' is fragment text, so "#a#b"
// keeps the fragment "a#b".
std::string CanonFragment(const std::string& in) {
  return Escape(in, [](unsigned char c) {
    return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' ||
           c == '`';
  });
}

// One path segment: unreserved characters written as escapes are written
// plainly, characters a path may not hold are escaped.
std::string CanonSegment(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    // An escape of an unreserved byte is decoded: "%7e" gives 0x7E, which is written as "~". "%2F"
    // gives '/', which is not unreserved, so it falls through. Its '%' is not in the escape set
    // below, so "%2F" is copied through unchanged.
    if (c == '%' && i + 2 < in.size()) {
      int hi = HexValue(in[i + 1]);
      int lo = HexValue(in[i + 2]);
      if (hi >= 0 && lo >= 0 &&
          IsUnreserved(static_cast<unsigned char>(hi * 16 + lo))) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    // '/' never reaches this test, because CanonPath has already split the path on it.
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '#' || c == '<' ||
        c == '>' || c == '?' || c == '`' || c == '{' || c == '}')
      AppendEscaped(c, &out);
    else
      out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    c = ToLower(c);
  return s;
}

// "%2E" also counts, because the segment is lower-cased first. Dot segments are recognised before
// CanonSegment runs, so a lone "%2e" is resolved as a dot segment rather than decoded.
bool IsDotSegment(const std::string& s) {
  return s == "." || LowerAscii(s) == "%2e";
}
bool IsDotDotSegment(const std::string& s) {
  std::string l = LowerAscii(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// A path that starts with '/': dot segments resolved, characters escaped.
// `root_segments` leading segments (a drive letter) cannot be climbed over.
std::string CanonPath(const std::string& in, size_t root_segments) {
  // Precondition: `in` starts with '/'. ParseStandard and ParseFile both insert one before
  // calling.
  size_t start = 1;  // in[0] is '/'
  std::vector<std::string> out;
  while (true) {
    size_t slash = in.find('/', start);
    std::string seg = in.substr(
        start, slash == std::string::npos ? std::string::npos : slash - start);
    bool last = slash == std::string::npos;
    // A dot segment at the end pushes "", so the trailing slash survives: "/a/." gives out = [a,
    // ""], which is written as "/a/".
    if (IsDotSegment(seg)) {
      if (last)
        out.push_back("");
    } else if (IsDotDotSegment(seg)) {
      // For "/a/b/../c", out goes [a, b], then [a], then [a, c], giving "/a/c". With root_segments
      // 1, "/C:/.." cannot pop "C:" and ends as "/C:/".
      if (out.size() > root_segments)
        out.pop_back();
      if (last)
        out.push_back("");
    } else {
      out.push_back(CanonSegment(seg));
    }
    if (last)
      break;
    start = slash + 1;
  }
  std::string path;
  // Each segment is written after its own slash, so [a, ""] becomes "/a/" and [""] becomes "/".
  for (const auto& seg : out) {
    path.push_back('/');
    path += seg;
  }
  return path.empty() ? "/" : path;
}

// Reads a number of an IPv4 address component: decimal, 0x-hex or
// 0-octal. False when the text is no number.
bool ParseIPv4Number(const std::string& s, uint64_t* value) {
  // An empty part is not a number. So "1..2" makes CanonIPv4 treat the host as a name.
  if (s.empty())
    return false;
  int base = 10;
  size_t i = 0;
  // A "0x" prefix selects hex and any other leading '0' selects octal. For example, "010" is 8 and
  // a lone "0" is decimal 0. "0x" alone has no digits and reads as 0.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (s.size() >= 2 && s[0] == '0') {
    base = 8;
    i = 1;
  }
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    int d = HexValue(s[i]);
    if (d < 0 || d >= base)
      return false;
    v = v * base + d;
    if (v > 0xFFFFFFFFull * 256)
      v = 0xFFFFFFFFull * 256;  // too large either way; keep from overflowing
  }
  *value = v;
  return true;
}

enum class HostKind { kName, kIPv4, kInvalid };

// Dotted-number hosts are IPv4 addresses written in any of the forms
// Chromium accepts; they come out as four decimal numbers.
HostKind CanonIPv4(const std::string& host, std::string* out) {
  // Splits on every dot, keeping empty parts.
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t dot = host.find('.', start);
    parts.push_back(host.substr(
        start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos)
      break;
    start = dot + 1;
  }
  // Only one trailing empty part is dropped. "1.2.3.4." is accepted, but "1.2.3.4.." keeps an
  // empty part and becomes a name.
  if (parts.size() > 1 && parts.back().empty())
    parts.pop_back();
  std::vector<uint64_t> numbers;
  for (const auto& p : parts) {
    uint64_t v;
    // A single non-numeric part makes the whole host a name, so "1.2.3.com" passes on unchanged.
    if (!ParseIPv4Number(p, &v))
      return HostKind::kName;
    numbers.push_back(v);
  }
  // Five or more numeric parts, as in "1.2.3.4.5", are refused outright rather than read as a
  // name.
  if (numbers.size() > 4)
    return HostKind::kInvalid;
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255)
      return HostKind::kInvalid;
  }
  uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit)
    return HostKind::kInvalid;
  uint32_t address = static_cast<uint32_t>(numbers.back());
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    address |= static_cast<uint32_t>(numbers[i]) << (8 * (3 - i));
  char buf[20];
  snprintf(buf, sizeof(buf), "%u.%u.%u.%u", address >> 24,
           (address >> 16) & 255, (address >> 8) & 255, address & 255);
  *out = buf;
  return HostKind::kIPv4;
}

// "[...]" with an IPv6 address inside; written back in its shortest form.
bool CanonIPv6(const std::string& host, std::string* out) {
  // The shortest input accepted here is "[x]".
  if (host.size() < 3 || host.front() != '[' || host.back() != ']')
    return false;
  std::string in = host.substr(1, host.size() - 2);
  uint16_t groups[8] = {};
  int count = 0;
  int compress_at = -1;
  size_t i = 0;
  // A leading "::" records compression at group 0. A single leading ':' is refused.
  if (in.compare(0, 2, "::") == 0) {
    compress_at = 0;
    i = 2;
  } else if (!in.empty() && in[0] == ':') {
    return false;
  }
  while (i < in.size()) {
    if (count == 8)
      return false;
    // An IPv4 tail fills the last two groups.
    size_t end = in.find(':', i);
    std::string piece =
        in.substr(i, end == std::string::npos ? std::string::npos : end - i);
    // A dotted piece must be the last piece and must leave room for two groups, so count can be at
    // most 6.
    if (piece.find('.') != std::string::npos) {
      if (end != std::string::npos || count > 6)
        return false;
      unsigned a, b, c, d;
      char extra;
      if (sscanf(piece.c_str(), "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &extra) !=
              4 ||
          a > 255 || b > 255 || c > 255 || d > 255)
        return false;
      groups[count++] = static_cast<uint16_t>(a << 8 | b);
      groups[count++] = static_cast<uint16_t>(c << 8 | d);
      i = in.size();
      break;
    }
    // An empty piece comes from a third ':' in a row, as in "1:::2", and is refused.
    if (piece.empty() || piece.size() > 4)
      return false;
    unsigned v = 0;
    for (char c : piece) {
      int d = HexValue(c);
      if (d < 0)
        return false;
      v = v * 16 + d;
    }
    groups[count++] = static_cast<uint16_t>(v);
    if (end == std::string::npos) {
      i = in.size();
      break;
    }
    i = end + 1;
    // A ':' right after a separator marks "::". A second "::" is refused.
    if (i < in.size() && in[i] == ':') {
      if (compress_at >= 0)
        return false;
      compress_at = count;
      ++i;
    } else if (i == in.size()) {
      return false;  // a single trailing ':'
    }
  }
  // The groups after "::" are moved to the end and the gap is zeroed. For example, "1::2" gives
  // count 2 and compress_at 1, so groups[7] = 2 and groups 1 to 6 become 0. With 8 groups already
  // present, "::" would stand for nothing and is refused.
  if (compress_at >= 0) {
    if (count == 8)
      return false;
    int tail = count - compress_at;
    for (int k = 0; k < tail; ++k)
      groups[7 - k] = groups[count - 1 - k];
    for (int k = compress_at; k < 8 - tail; ++k)
      groups[k] = 0;
  } else if (count != 8) {
    return false;
  }
  // The longest run of two or more zero groups becomes "::".
  int best = -1, best_len = 0;
  // The comparison is strict, so on a tie the first run wins, and a single zero group stays "0".
  // For example, 1:0:0:2:0:0:0:3 picks the run at 4 of length 3.
  for (int k = 0; k < 8;) {
    if (groups[k] != 0) {
      ++k;
      continue;
    }
    int j = k;
    while (j < 8 && groups[j] == 0)
      ++j;
    if (j - k > best_len && j - k >= 2) {
      best = k;
      best_len = j - k;
    }
    k = j;
  }
  std::string s = "[";
  for (int k = 0; k < 8; ++k) {
    // The run is written as "::" and skipped. The example above comes out as "[1:0:0:2::3]".
    if (k == best) {
      s += "::";
      k += best_len - 1;
      continue;
    }
    // No ':' is added after '[' or after "::".
    if (!s.empty() && s.back() != '[' && s.back() != ':')
      s += ':';
    char buf[8];
    // "%x" writes lower-case hex without leading zeros, so 0x00AB becomes "ab".
    snprintf(buf, sizeof(buf), "%x", groups[k]);
    s += buf;
  }
  s += "]";
  *out = s;
  return true;
}

// Percent-decoded, lower-cased host; false for a host Chromium refuses.
// Non-ASCII names would need IDN, which the stand-in does not do: refused.
bool CanonHost(const std::string& raw, bool allow_empty, std::string* out) {
  // The host is decoded before it is checked. So "%41" becomes "a" after lower-casing, while "%2F"
  // decodes to '/' and is refused below.
  std::string host = PercentDecode(raw);
  if (host.empty()) {
    out->clear();
    return allow_empty;
  }
  if (host[0] == '[')
    return CanonIPv6(LowerAscii(host), out);
  for (char ch : host) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Any byte of 0x7F or above is refused, so a UTF-8 name fails here.
    if (c <= 0x20 || c >= 0x7F)
      return false;
    switch (c) {
      case '"':
      case '#':
      case '%':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '@':
      case '[':
      case '\\':
      case ']':
      case '^':
      case '|':
        return false;
      default:
        break;
    }
  }
  // Names are written lower-case. The IPv4 parse accepts either case of its "0x" prefix.
  host = LowerAscii(host);
  std::string ipv4;
  switch (CanonIPv4(host, &ipv4)) {
    case HostKind::kIPv4:
      *out = ipv4;
      return true;
    case HostKind::kInvalid:
      return false;
    case HostKind::kName:
      *out = host;
      return true;
  }
  return false;
}

// Digits only; leading zeros dropped; the scheme's default port gives an
// empty port.
bool CanonPort(const std::string& in, int default_port, std::string* out) {
  // The output is cleared first, so an empty input or the scheme's default port leaves no port
  // written.
  out->clear();
  if (in.empty())
    return true;
  uint32_t v = 0;
  for (char c : in) {
    if (!IsAsciiDigit(c))
      return false;
    v = v * 10 + (c - '0');
    // Checking after each digit keeps v small and refuses anything above 65535. Leading zeros fold
    // away: "0080" is 80, which is dropped for http, and "08080" is written as "8080".
    if (v > 65535)
      return false;
  }
  if (static_cast<int>(v) != default_port)
    *out = std::to_string(v);
  return true;
}

// Splits "path?query#fragment" and canonicalizes query and fragment.
void SplitTail(const std::string& in,
               bool special,
               std::string* path,
               ParsedUrl* out) {
  // The fragment is split off first, so a '?' after '#' belongs to it: "a#b?c" has the fragment
  // "b?c" and no query.
  size_t hash = in.find('#');
  std::string before = in.substr(0, hash);
  if (hash != std::string::npos) {
    out->has_fragment = true;
    out->fragment = CanonFragment(in.substr(hash + 1));
  }
  size_t q = before.find('?');
  if (q != std::string::npos) {
    out->has_query = true;
    out->query = CanonQuery(before.substr(q + 1), special);
  }
  *path = before.substr(0, q);
}

// An empty query or fragment still writes its '?' or '#' when it was present in the input.
std::string Tail(const ParsedUrl& u) {
  std::string s = u.path;
  if (u.has_query)
    s += "?" + u.query;
  if (u.has_fragment)
    s += "#" + u.fragment;
  return s;
}

// A drive is a letter, then ':' or '|', then the end of the text or '/', '\\', '?' or '#'. So
// "C|/x" counts, and "C:x" does not.
bool IsDriveSpec(const std::string& s, size_t at) {
  return s.size() >= at + 2 && IsAsciiAlpha(s[at]) &&
         (s[at + 1] == ':' || s[at + 1] == '|') &&
         (s.size() == at + 2 || s[at + 2] == '/' || s[at + 2] == '\\' ||
          s[at + 2] == '?' || s[at + 2] == '#');
}

bool ParseStandard(const std::string& rest,
                   const StandardScheme& scheme,
                   ParsedUrl* out) {
  size_t i = 0;
  // Any number of slashes or backslashes is skipped before the authority, so "http:host" and
  // "http:\\\\host" give the same host.
  while (i < rest.size() && (rest[i] == '/' || rest[i] == '\\'))
    ++i;
  size_t end = rest.find_first_of("/\\?#", i);
  if (end == std::string::npos)
    end = rest.size();
  std::string authority = rest.substr(i, end - i);
  std::string hostport = authority;
  // The last '@' ends the userinfo. An earlier '@' stays inside it and is escaped, so "a@b@h" has
  // the username "a%40b".
  size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    std::string userinfo = authority.substr(0, at);
    hostport = authority.substr(at + 1);
    size_t colon = userinfo.find(':');
    out->username = CanonUserInfo(userinfo.substr(0, colon));
    if (colon != std::string::npos)
      out->password = CanonUserInfo(userinfo.substr(colon + 1));
  }
  std::string host = hostport, port;
  bool has_port = false;
  // For a bracketed host, a port may only follow ']'. Otherwise the first ':' starts the port, so
  // "h:1:2" yields the port "1:2", which CanonPort refuses.
  if (!hostport.empty() && hostport[0] == '[') {
    size_t close = hostport.find(']');
    if (close == std::string::npos)
      return false;
    host = hostport.substr(0, close + 1);
    std::string after = hostport.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':')
        return false;
      has_port = true;
      port = after.substr(1);
    }
  } else {
    size_t colon = hostport.find(':');
    if (colon != std::string::npos) {
      host = hostport.substr(0, colon);
      has_port = true;
      port = hostport.substr(colon + 1);
    }
  }
  // These schemes need a host, so an empty host fails.
  if (!CanonHost(host, false, &out->host))
    return false;
  if (has_port && !CanonPort(port, scheme.default_port, &out->port))
    return false;

  std::string path;
  SplitTail(rest.substr(end), true, &path, out);
  // Backslashes become slashes only in the path. SplitTail has already taken the query and
  // fragment, so any backslashes there are kept.
  for (char& c : path) {
    if (c == '\\')
      c = '/';
  }
  if (path.empty() || path[0] != '/')
    path.insert(0, "/");
  out->path = CanonPath(path, 0);

  std::string authority_out;
  // '@' is written only when a username or password is non-empty.
  if (!out->username.empty() || !out->password.empty()) {
    authority_out = out->username;
    if (!out->password.empty())
      authority_out += ":" + out->password;
    authority_out += "@";
  }
  std::string host_port = out->host;
  if (!out->port.empty())
    host_port += ":" + out->port;
  out->spec = out->scheme + "://" + authority_out + host_port + Tail(*out);
  // The origin leaves out the userinfo, path, query and fragment, and it always ends in "/". A
  // default port is already absent.
  out->origin = out->scheme + "://" + host_port + "/";
  return true;
}

bool ParseFile(const std::string& rest, ParsedUrl* out) {
  size_t slashes = 0;
  while (slashes < rest.size() &&
         (rest[slashes] == '/' || rest[slashes] == '\\'))
    ++slashes;
  std::string path_part;
  // Two slashes lead to a host ("file://server/share"), and so do four or
  // more (a UNC path written with slashes); three leave the host empty
  // ("file:///dir/page.html"). The spec written below reads back the same.
  if (slashes >= 2 && slashes != 3 && !IsDriveSpec(rest, slashes)) {
    size_t end = rest.find_first_of("/\\?#", slashes);
    if (end == std::string::npos)
      end = rest.size();
    if (!CanonHost(rest.substr(slashes, end - slashes), true, &out->host))
      return false;
    path_part = rest.substr(end);
  } else {
    // With zero, one or three slashes, or with a drive letter after the slashes, everything after
    // the slashes is path. For example, "file:C:/x" gives the path "/C:/x".
    path_part = "/" + rest.substr(slashes);
  }
  std::string path;
  SplitTail(path_part, true, &path, out);
  for (char& c : path) {
    if (c == '\\')
      c = '/';
  }
  if (path.empty() || path[0] != '/')
    path.insert(0, "/");
  // A drive letter is written upper case with ':' and cannot be climbed
  // over by "..".
  size_t root_segments = 0;
  if (IsDriveSpec(path, 1)) {
    path[1] = static_cast<char>(toupper(static_cast<unsigned char>(path[1])));
    path[2] = ':';
    root_segments = 1;
  }
  out->path = CanonPath(path, root_segments);
  // Without a host, a path that came to begin with "//" ("/a/..//b") would
  // read back as a UNC path: one slash is enough.
  if (out->host.empty()) {
    // For example, "/a/..//b" resolves to "//b", which has first = 2, so one slash is dropped and
    // it becomes "/b". A path made only of slashes shrinks to "/".
    const size_t first = out->path.find_first_not_of('/');
    if (first != std::string::npos && first > 1)
      out->path.erase(0, first - 1);
    else if (first == std::string::npos && out->path.size() > 1)
      out->path.erase(1);
  }
  out->spec = "file://" + out->host + Tail(*out);
  out->origin = "file://" + out->host + "/";
  return true;
}

bool ParsePathUrl(const std::string& rest, ParsedUrl* out) {
  std::string path;
  SplitTail(rest, false, &path, out);
  // A path URL keeps its text, including spaces. Only control bytes and non-ASCII bytes are
  // escaped. No origin is set for it.
  out->path =
      Escape(path, [](unsigned char c) { return c < 0x20 || c >= 0x7F; });
  out->spec = out->scheme + ":" + Tail(*out);
  return true;
}

}  // namespace

std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // A '%' that does not start two hex digits, as in "%zz", is copied as it stands.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 +
                                      HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool ParseUrl(const std::string& text, ParsedUrl* out) {
  // Leading and trailing controls and spaces go; tabs and line breaks go
  // wherever they are.
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
    ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
    --end;
  std::string input;
  for (size_t i = begin; i < end; ++i) {
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
      input.push_back(text[i]);
  }
  // A scheme must start with a letter and be followed by letters, digits, '+', '-' or '.' up to a
  // ':'. "example.com" has no such ':' and fails.
  if (input.empty() || !IsAsciiAlpha(input[0]))
    return false;
  size_t colon = 1;
  while (colon < input.size() &&
         (IsAsciiAlpha(input[colon]) || IsAsciiDigit(input[colon]) ||
          input[colon] == '+' || input[colon] == '-' || input[colon] == '.'))
    ++colon;
  if (colon >= input.size() || input[colon] != ':')
    return false;

  ParsedUrl url;
  // The scheme is lower-cased, so "HTTP:" finds the standard scheme.
  url.scheme = LowerAscii(input.substr(0, colon));
  std::string rest = input.substr(colon + 1);
  bool ok;
  if (url.scheme == "file") {
    ok = ParseFile(rest, &url);
  } else if (const StandardScheme* standard = FindStandardScheme(url.scheme)) {
    ok = ParseStandard(rest, *standard, &url);
  } else {
    ok = ParsePathUrl(rest, &url);
  }
  // The result is built in a local copy, so *out is left untouched when the parse fails.
  if (!ok)
    return false;
  *out = url;
  return true;
}

std::string FixupUrl(const std::string& address) {
  size_t begin = 0, end = address.size();
  while (begin < end && static_cast<unsigned char>(address[begin]) <= 0x20)
    ++begin;
  while (end > begin && static_cast<unsigned char>(address[end - 1]) <= 0x20)
    --end;
  std::string text = address.substr(begin, end - begin);
  // Both the empty case and the failure case below return the caller's text untrimmed.
  if (text.empty())
    return address;

  std::string candidate;
  if (IsDriveSpec(text, 0) && text.size() > 2) {
    // "C:\dir\page.html" or "C:/dir/page.html".
    candidate = "file:///" + text;
  } else if (text.size() > 2 && text[0] == '\\' && text[1] == '\\') {
    // "\\server\share\page.html".
    candidate = "file:" + text;
  } else {
    ParsedUrl parsed;
    size_t colon = text.find(':');
    bool host_and_port =
        colon != std::string::npos && colon + 1 < text.size() &&
        IsAsciiDigit(text[colon + 1]) &&
        !FindStandardScheme(LowerAscii(text.substr(0, colon))) &&
        LowerAscii(text.substr(0, colon)) != "file";
    if (host_and_port || !ParseUrl(text, &parsed))
      candidate = "http://" + text;
    else
      candidate = text;
  }
  // Spaces and other characters a path may not hold are escaped by the
  // parse; backslashes of a Windows path become slashes there too.
  ParsedUrl parsed;
  if (!ParseUrl(candidate, &parsed))
    return address;
  return parsed.spec;
}

}  // namespace cef_internal
