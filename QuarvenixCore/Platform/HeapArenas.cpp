/*
 * Sets glibc's arena limit through mallopt; without that setting the function body is empty.
 */
#include "Platform/HeapArenas.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qx {

namespace {
constexpr int kHeapArenas = 2;
}  // namespace

void capHeapArenas() {
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
  mallopt(M_ARENA_MAX, kHeapArenas);
#endif
}

}  // namespace qx
