#include "Platform/HeapSetup.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qx {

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

}  // namespace qx
