/*
 * Counts down a process-wide number of browser creations to refuse. RefuseBrowserCreations sets
 * the count, turning negatives into 0. TakeRefusedBrowserCreation takes one refusal with a
 * compare-and-swap loop; each failed swap reloads the count and retries, so concurrent takers
 * never push it below zero.
 */
#include "src/testing/creation_refusals.h"

#include <atomic>

#include "cef_testing/browser_controls.h"

namespace {

std::atomic<int> g_refusals{0};

}  // namespace

namespace cef_internal {

bool TakeRefusedBrowserCreation() {
  int left = g_refusals.load();
  while (left > 0) {
    if (g_refusals.compare_exchange_weak(left, left - 1))
      return true;
  }
  return false;
}

}  // namespace cef_internal

namespace cef_testing {

void RefuseBrowserCreations(int count) {
  g_refusals.store(count > 0 ? count : 0);
}

}  // namespace cef_testing
