// Fuzz target: the reading of an HTTP answer's head by the JSON-RPC client
// (status line, end of the head, headers). Beyond not crashing: finding the
// end of the head piece by piece gives what one look at the whole gives, and
// an accepted head never announces more than the limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "http_answer.h"

namespace {

constexpr std::size_t kMaxContentLength = 1000000;

void Check(bool condition) {
  if (!condition)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace anyrpc::internal;
  const char* bytes = reinterpret_cast<const char*>(data);

  StatusLineAccepted(bytes, size);

  std::size_t from = 0;
  const std::size_t whole = FindHeadEnd(bytes, size, &from);
  Check(whole <= size);
  // The same bytes arriving in pieces (the first byte sets their length).
  const std::size_t piece = size ? 1 + data[0] % 16 : 1;
  std::size_t scan_from = 0;
  std::size_t found = 0;
  for (std::size_t have = 0; have < size && !found;) {
    have = have + piece < size ? have + piece : size;
    found = FindHeadEnd(bytes, have, &scan_from);
  }
  Check(found == whole);

  AnswerHead head;
  std::string error;
  const std::size_t head_length = whole ? whole : size;
  if (ParseAnswerHead(bytes, head_length, kMaxContentLength, &head, &error))
    Check(head.content_length <= kMaxContentLength);
  else
    Check(!error.empty());
  return 0;
}
