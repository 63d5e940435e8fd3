// Replaces the global operator new and delete of the whole executable to
// count what is live. The array and sized forms forward to these two.

#include "tests/cef_renderer/live_heap.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int64_t> g_live_bytes{0};

}  // namespace

int64_t LiveHeapBytes() {
  return g_live_bytes.load();
}

void* operator new(std::size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block)
    throw std::bad_alloc();
  g_live_bytes += static_cast<int64_t>(_msize(block));
  return block;
}

void operator delete(void* block) noexcept {
  if (!block)
    return;
  g_live_bytes -= static_cast<int64_t>(_msize(block));
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  operator delete(block);
}
