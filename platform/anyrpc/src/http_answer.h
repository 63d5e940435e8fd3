#pragma once

#include <cstddef>
#include <string>

namespace anyrpc {
namespace internal {

// The parts of an HTTP answer's head that the client acts on.
struct AnswerHead {
  std::size_t content_length = 0;
  // False when the answer says "connection: close", or is an HTTP/1.0
  // answer without "connection: keep-alive".
  bool keep_alive = true;
};

// Checks a complete status line (without its line end): "HTTP/", a version,
// one space and the status code "200", then optionally a space and a reason.
bool StatusLineAccepted(const char* line, std::size_t length);

// Finds the end of the head (the empty line) in |data|, looking from
// |*scan_from| on; returns the length of the head including the empty line,
// or 0 when it is not complete yet. Updates |*scan_from| so that a later call
// on more data does not scan the same bytes again.
std::size_t FindHeadEnd(const char* data,
                        std::size_t length,
                        std::size_t* scan_from);

// Parses a complete head. False, with the reason in |error|, when the status
// line is not accepted, a header line is malformed, there is no
// content-length or more than one, or it is no decimal number of at most
// |max_content_length|. Header names and connection tokens are compared
// without regard to case. Lines may end in CR LF or in LF alone.
bool ParseAnswerHead(const char* data,
                     std::size_t length,
                     std::size_t max_content_length,
                     AnswerHead* head,
                     std::string* error);

}  // namespace internal
}  // namespace anyrpc
