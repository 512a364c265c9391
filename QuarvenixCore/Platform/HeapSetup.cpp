#include "Platform/HeapSetup.h"

#if !defined(QX_JEMALLOC) && defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qx {

#if defined(QX_JEMALLOC)

// jemalloc keeps no arena per thread and needs nothing set before the threads start.
void setUpHeap() {}

// jemalloc hands freed pages back on its own a few seconds after they were freed. Purging
// them at once made the next review fault every page in again: a warm 10,000-trade review
// ran about 13 % slower for some 30 MB less at its peak.
void releaseFreeHeap() {}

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

#endif

}  // namespace qx
