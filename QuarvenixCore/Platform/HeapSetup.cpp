#include "Platform/HeapSetup.h"

#if defined(QX_JEMALLOC)
#include <jemalloc/jemalloc.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(QX_JEMALLOC)
// jemalloc reads its options when it starts, before main, from this (the environment's
// MALLOC_CONF still has the last word).
//
// - lg_extent_max_active_fit:16. By default it takes no cached free extent more than 64
//   times the size asked for: the blocks of one large piece of work, freed together, join
//   into extents of tens of megabytes, and the same work done again (a ledger run's fills
//   of some 20 KB a trip, a second import) was then given fresh pages, each faulted in and
//   cleared, while the freed ones waited to be purged. 2^16 times lets work of 30,000
//   trades reuse what the one before it freed: a ledger run over 100,000 transactions
//   faulted 12,000 pages instead of reusing them and took about a third longer.
// - The arena of its own for blocks of 8 MiB and more stays as it is: one for every
//   thread, it hands a block's pages back the moment it is freed. Without it those blocks
//   wait, freed by the model's several threads, in arenas of their own, where the next
//   thread to ask for one does not find them: an import of 30,000 trades in a rolling chain
//   peaked at 675-690 MB on four cores in place of 615 (under its goal of 700).
const char* malloc_conf = "lg_extent_max_active_fit:16";
#endif

namespace qx {

#if defined(QX_JEMALLOC)

namespace {

std::size_t heapStat(const char* name) {
  std::size_t value = 0;
  std::size_t size = sizeof value;
  return mallctl(name, &value, &size, nullptr, 0) == 0 ? value : 0;
}

}  // namespace

// jemalloc needs no arena limit set before the threads start. One thing its options do not
// reach: the first arena, made before they are read, hands back at once the pages of any
// free run that joins into 8 MiB or more, as the arena above does with its blocks. It is
// the first thread's, and every thread's where the process may run on one core only
// (jemalloc makes four arenas a core). A review frees such runs in one stage (tables, trip
// copies, a stage's scratch) and asks for that room again in the next: their pages were
// faulted in and cleared each time, some 11,000 of the 54,000 pages a fresh warm review of
// 30,000 trades faulted in on one core. Its own setting turns that off; what it frees
// waits for the time-based return like the rest.
void setUpHeap() {
  std::size_t never = std::numeric_limits<std::size_t>::max();
  mallctl("arena.0.oversize_threshold", nullptr, nullptr, &never, sizeof never);
}

// jemalloc hands freed pages back on its own some seconds after they were freed, so a
// review that began before that sat on top of the last one's pages, and its peak depended
// on how long ago that one ended. Every arena's unused pages go back at once instead.
void releaseFreeHeap() {
  static const std::string purge = "arena." + std::to_string(MALLCTL_ARENAS_ALL) + ".purge";
  mallctl(purge.c_str(), nullptr, nullptr, nullptr, 0);
}

// A review object's first review after another object was let go began over some 150 MB
// of that one's free pages, around 30 MB of live blocks, and fit few of its blocks into
// them: its peak was the highest of the warm reviews.
void releaseFreeHeapOverLive() {
  // The statistics are read as of the last epoch: a new one first.
  std::uint64_t epoch = 1;
  std::size_t size = sizeof epoch;
  if (mallctl("epoch", &epoch, &size, &epoch, size) != 0) return;
  const std::size_t live = heapStat("stats.allocated");
  const std::size_t resident = heapStat("stats.resident");
  if (resident > 2 * live) releaseFreeHeap();
}

#else

namespace {
constexpr int kHeapArenas = 2;
}  // namespace

void setUpHeap() {
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
  mallopt(M_ARENA_MAX, kHeapArenas);
#endif
#if defined(__GLIBC__) && defined(M_MXFAST)
  mallopt(M_MXFAST, 0);
#endif
}

void releaseFreeHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void releaseFreeHeapOverLive() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  const struct mallinfo2 heap = mallinfo2();
  if (heap.fordblks > heap.uordblks) releaseFreeHeap();
#endif
}

#endif

}  // namespace qx
