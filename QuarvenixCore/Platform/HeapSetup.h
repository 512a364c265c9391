#pragma once

namespace qx {

/// Sets up the heap for the way a review uses it, before any thread starts. The programs
/// link jemalloc, whose first arena is told here to keep large free runs for reuse as the
/// others do (HeapSetup.cpp says why); the sanitized build keeps the C library's heap, and
/// where that is glibc's:
///
/// - Two arenas at most. The review's report tasks run side by side for a few seconds; an
///   arena per task keeps its freed memory long after, which made a large review's peak
///   resident memory more than a hundred megabytes higher. Two keep the side-by-side tasks
///   from waiting on one lock.
/// - No fast bins. A review frees millions of small blocks between large requests, and
///   each large request then merged the fast bins again; with the per-thread caches alone
///   a warm 10,000-trade review ran about 9 % faster, its peak memory no higher.
void setUpHeap();

/// Hands the heap's free pages back to the system at once, so that what one large piece of
/// work freed does not stay resident behind the next, however soon that one begins. A few
/// milliseconds; for the end of such work, never a loop.
void releaseFreeHeap();

/// releaseFreeHeap() where the heap's free pages still resident are more than its live
/// blocks: what a larger piece of work left (a review object let go, an import's reads),
/// which the work to come would mostly not fit into, and which would otherwise lie under
/// its peak. Where they are fewer, they are the room the next work reuses and stay. For
/// the start of such work.
void releaseFreeHeapOverLive();

}  // namespace qx
