#pragma once

namespace qx {

/// Caps how many heap arenas the C library keeps for the process's threads, before any
/// thread starts. The review's report tasks run side by side for a few seconds; an arena
/// per task keeps its freed memory long after, which made a large review's peak resident
/// memory more than a hundred megabytes higher. Two arenas keep the side-by-side tasks from
/// waiting on one lock. Does nothing where the library has no such setting.
void capHeapArenas();

}  // namespace qx
