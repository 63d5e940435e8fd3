/*
 * Reads the head of an HTTP answer for the client. FindHeadEnd is called on growing received data
 * until it reports where the empty line ends. ParseAnswerHead then takes those bytes, checks the
 * status line through StatusLineAccepted and walks the header lines with the local helpers. Only a
 * 200 answer with exactly one decimal content-length passes, and the length and whether the
 * connection may be reused land in an AnswerHead.
 */
#include "http_answer.h"

#include <cstring>
#include <string_view>

namespace anyrpc {
namespace internal {

namespace {

// Case folding covers ASCII only: just A–Z are lowered, so bytes outside ASCII must match exactly,
// and strings of different lengths never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// Characters allowed in a header name (an HTTP token).
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
      (c >= '0' && c <= '9'))
    return true;
  // The zero-byte test is needed because strchr also finds the terminating zero of its set, so
  // without it a zero byte would count as a token character.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// Splits |rest| at its next line end; strips a CR before the LF.
bool NextLine(std::string_view* rest, std::string_view* line) {
  // Bytes after the last LF stay in |rest| and are never returned as a line, so a line is only
  // read once its line end has arrived.
  const std::size_t nl = rest->find('\n');
  if (nl == std::string_view::npos)
    return false;
  *line = rest->substr(0, nl);
  if (!line->empty() && line->back() == '\r')
    line->remove_suffix(1);
  rest->remove_prefix(nl + 1);
  return true;
}

}  // namespace

bool StatusLineAccepted(const char* data, std::size_t length) {
  std::string_view line(data, length);
  // Example: "HTTP/1.1 200 OK" yields "200" after the first space and passes. "HTTP/1.1 2000"
  // yields "2000", and two spaces before the code yield "", so both fail.
  if (line.substr(0, 5) != "HTTP/")
    return false;
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos)
    return false;
  std::string_view code = line.substr(space + 1);
  const std::size_t end = code.find(' ');
  if (end != std::string_view::npos)
    code = code.substr(0, end);
  return code == "200";
}

std::size_t FindHeadEnd(const char* data,
                        std::size_t length,
                        std::size_t* scan_from) {
  // The head ends at the first line feed that follows a line feed, with at
  // most one carriage return between them.
  std::size_t i = *scan_from;
  for (; i < length; ++i) {
    if (data[i] != '\n')
      continue;
    // Example: for "...\r\n\r\n" the last LF sits at i, with CR at i-1 and LF at i-2, so i+1 is
    // returned. The second test also accepts "\n\r\n".
    if (i >= 1 && data[i - 1] == '\n')
      return i + 1;
    if (i >= 2 && data[i - 1] == '\r' && data[i - 2] == '\n')
      return i + 1;
  }
  *scan_from = length;
  return 0;
}

bool ParseAnswerHead(const char* data,
                     std::size_t length,
                     std::size_t max_content_length,
                     AnswerHead* head,
                     std::string* error) {
  std::string_view rest(data, length);
  std::string_view line;
  if (!NextLine(&rest, &line) ||
      !StatusLineAccepted(line.data(), line.size())) {
    *error = "status is not 200";
    return false;
  }
  // The version is the text before the first space, so only an exact "HTTP/1.0" gets the 1.0 reuse
  // rule. Every other version counts as persistent by default.
  const bool http10 = line.substr(0, line.find(' ')) == "HTTP/1.0";

  int content_lengths = 0;
  std::size_t content_length = 0;
  bool close = false;
  bool keep_alive_token = false;
  while (NextLine(&rest, &line)) {
    // The empty line ends the headers, and nothing after it is parsed.
    if (line.empty())
      break;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
      *error = "malformed header line";
      return false;
    }
    const std::string_view name = line.substr(0, colon);
    // A space before the colon makes the name fail here, so "Content-Length : 5" is rejected
    // rather than read.
    for (char c : name) {
      if (!IsTokenChar(c)) {
        *error = "malformed header name";
        return false;
      }
    }
    const std::string_view value = Trim(line.substr(colon + 1));
    if (EqualsNoCase(name, "content-length")) {
      // Counting comes before any other check, so a second content-length fails even when it
      // repeats the same value.
      if (++content_lengths > 1) {
        *error = "more than one content-length";
        return false;
      }
      if (value.empty()) {
        *error = "empty content-length";
        return false;
      }
      std::size_t n = 0;
      for (char c : value) {
        if (c < '0' || c > '9') {
          *error = "content-length is not a number";
          return false;
        }
        // Leading zeros pass: "0042" gives 42. The check after each digit stops early: with a
        // limit of 100, "123" goes 1, 12, 123 and fails at the third digit.
        n = n * 10 + static_cast<std::size_t>(c - '0');
        if (n > max_content_length) {
          *error = "content too long";
          return false;
        }
      }
      content_length = n;
    } else if (EqualsNoCase(name, "connection")) {
      std::string_view tokens = value;
      // Splits on commas. Empty tokens and unknown tokens such as "upgrade" are ignored, and a
      // trailing comma ends the loop with nothing left.
      while (!tokens.empty()) {
        const std::size_t comma = tokens.find(',');
        const std::string_view token = Trim(tokens.substr(0, comma));
        if (EqualsNoCase(token, "close"))
          close = true;
        else if (EqualsNoCase(token, "keep-alive"))
          keep_alive_token = true;
        if (comma == std::string_view::npos)
          break;
        tokens.remove_prefix(comma + 1);
      }
    }
  }
  if (content_lengths == 0) {
    *error = "no content-length";
    return false;
  }
  head->content_length = content_length;
  // Example: HTTP/1.1 with no connection header keeps alive, while HTTP/1.0 needs "keep-alive".
  // "close" wins whenever both tokens appear.
  head->keep_alive = !close && (!http10 || keep_alive_token);
  return true;
}

}  // namespace internal
}  // namespace anyrpc
