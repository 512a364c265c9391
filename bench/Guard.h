#pragma once

// What the `bench` entries of the test suite need from a benchmark: a smaller size while they
// run it (a fifth where a goal is judged, less where none is), and the goal of each figure,
// scaled to that size. Timing runs see neither: without
// QX_BENCH_GUARD every bench runs at its full size and the goal is only one more column.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace qx::bench {

/// Whether the guard runs this program (QX_BENCH_GUARD set to anything but "" or "0").
inline bool guarded() {
  const char* value = std::getenv("QX_BENCH_GUARD");
  return value && std::string_view(value) != "" && std::string_view(value) != "0";
}

/// The size to run: `full` for a timing run; under the guard a fifth of it, but never less
/// than `least`, so that work that grows faster than its input still shows.
inline std::int64_t sized(std::int64_t full, std::int64_t least = 1) {
  return guarded() ? std::max(least, full / 5) : full;
}

/// The size of a benchmark without a goal: `full` for a timing run; under the guard, which asks
/// of it only that it runs through without an error, `small`, enough to take each of its paths.
inline std::int64_t unjudged(std::int64_t full, std::int64_t small) { return guarded() ? small : full; }

/// Records the figure's goal for the guard: `ms` at the size `full`, scaled in proportion to
/// the size `ran`. The guard fails a figure more than ten times its goal, once scaled to the
/// reference machine by the Keccak figure of the same entry.
inline void goal(benchmark::State& state, double ms, std::int64_t ran = 1, std::int64_t full = 1) {
  state.counters["goal_ms"] = ms * static_cast<double>(ran) / static_cast<double>(full);
}

}  // namespace qx::bench
