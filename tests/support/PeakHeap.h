#pragma once

// The most heap a piece of work holds at once, through the address sanitizer's allocation
// hooks: for tests that show a cost grows with what is kept, not with what came in.

#include <atomic>
#include <cstddef>
#include <limits>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_HEAP_HOOKS 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace qx::test {

#ifdef QX_HEAP_HOOKS
namespace peak_heap {
// Only the thread that measures counts: a fixture server's threads, which build the replies
// the work reads, are no cost of the work.
inline thread_local bool measuring = false;
inline std::atomic<long long> held{0};
inline std::atomic<long long> peak{0};
inline void onMalloc(const volatile void*, std::size_t size) {
  if (!measuring) return;
  const long long now = held.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
  long long seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}
inline void onFree(const volatile void* pointer) {
  if (!measuring || !pointer) return;
  held.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))));
}
}  // namespace peak_heap

/// Whether this build can measure the heap (a build with the address sanitizer).
inline constexpr bool canMeasureHeap = true;

/// The most bytes the calling thread's allocations held during `work` beyond what they held
/// when `work` began. The hooks are installed once and stay.
template <typename Work>
long long peakHeapOf(Work work) {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(peak_heap::onMalloc, peak_heap::onFree) != 0;
  // Hooks that cannot be installed measure nothing: the largest figure, so no bound holds.
  if (!installed) return std::numeric_limits<long long>::max();
  peak_heap::held = 0;
  peak_heap::peak = 0;
  peak_heap::measuring = true;
  work();
  peak_heap::measuring = false;
  return peak_heap::peak.load();
}
#else
inline constexpr bool canMeasureHeap = false;
template <typename Work>
long long peakHeapOf(Work work) {
  work();
  return -1;
}
#endif

}  // namespace qx::test
