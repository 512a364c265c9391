#include "Platform/HeapSetup.h"

#if defined(QX_JEMALLOC)
#include <jemalloc/jemalloc.h>

#include <string>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qx {

#if defined(QX_JEMALLOC)

// jemalloc keeps no arena per thread and needs nothing set before the threads start.
void setUpHeap() {}

// jemalloc hands freed pages back on its own some seconds after they were freed, so a
// review that began before that sat on top of the last one's pages, and its peak depended
// on how long ago that one ended. Every arena's unused pages go back at once instead.
void releaseFreeHeap() {
  static const std::string purge = "arena." + std::to_string(MALLCTL_ARENAS_ALL) + ".purge";
  mallctl(purge.c_str(), nullptr, nullptr, nullptr, 0);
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

#endif

}  // namespace qx
