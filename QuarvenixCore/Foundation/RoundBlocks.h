#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Foundation/SplitMix64.h"
#include "Foundation/WorkerPool.h"

namespace qx {

/// The generator `generator` becomes after `draws` calls of `next()`: SplitMix64 only adds a
/// constant to its state per draw, so a resampling whose rounds each take a fixed number of
/// draws (`index` takes one per call) can start any round without drawing the ones before.
constexpr SplitMix64 advanced(SplitMix64 generator, std::uint64_t draws) {
  generator.state += draws * SplitMix64::kStep;
  return generator;
}

/// How a seeded resampling spreads its rounds: how many workers score them (the calling
/// thread is one of them) and how many rounds go out together.
struct RoundBlocks {
  std::size_t workers = WorkerPool::shared().workers();
  std::size_t block = 32;

  /// The workers a loop actually uses: one when there is a single round or worker.
  std::size_t used(std::size_t rounds) const { return rounds <= 1 ? 1 : std::max<std::size_t>(1, workers); }
  /// The buffers a caller keeps for the rounds in flight: one round's on one worker, two
  /// blocks' otherwise (one being scored while the next is drawn).
  std::size_t buffers(std::size_t rounds) const { return used(rounds) == 1 ? 1 : 2 * std::max<std::size_t>(1, block); }
};

/// The slot of a round drawn only for its draws.
inline constexpr std::size_t kUnscored = static_cast<std::size_t>(-1);

/// Runs `rounds` rounds of a seeded resampling so that the result does not depend on the
/// number of workers:
/// - `draw(round, slot)` draws round `round` into the caller's buffer `slot` (below
///   `blocks.buffers(rounds)`), on the calling thread, in round order, every round once, so a
///   generator goes through exactly the draws a one-thread loop makes; `slot` is
///   `kUnscored` for a round drawn after the outcome is decided, which needs only its draws;
/// - `score(slot, worker)` scores the round in `slot` on worker `worker` (below
///   `blocks.used(rounds)`, for per-worker scratch) and returns its result; rounds of one
///   block are scored at the same time, so it writes only its slot's and its worker's
///   buffers;
/// - `take(round, result)` hands the results back on the calling thread in round order; it
///   returns false once the outcome is decided, and then no later result is taken and the
///   rounds of later blocks are drawn but not scored.
/// One worker draws, scores and takes each round in turn. The first exception is thrown
/// again once every worker has stopped.
template <typename Draw, typename Score, typename Take>
void scoreRounds(std::size_t rounds, const RoundBlocks& blocks, Draw&& draw, Score&& score, Take&& take) {
  const std::size_t workers = blocks.used(rounds);
  if (workers == 1) {
    bool scoring = true;
    for (std::size_t round = 0; round < rounds; ++round) {
      if (!scoring) {
        draw(round, kUnscored);
        continue;
      }
      draw(round, std::size_t{0});
      scoring = take(round, score(std::size_t{0}, std::size_t{0}));
    }
    return;
  }

  using Result = decltype(score(std::size_t{0}, std::size_t{0}));
  const std::size_t block = std::max<std::size_t>(1, blocks.block);
  const std::size_t blockCount = (rounds + block - 1) / block;
  std::vector<std::optional<Result>> results(2 * block);
  const auto slotOf = [block](std::size_t round) { return (round / block % 2) * block + round % block; };
  const auto sizeOf = [&](std::size_t b) { return std::min(rounds, (b + 1) * block) - b * block; };

  // Shared between the caller and the helpers, under `mutex`: the rounds handed out run
  // from `next` to `published`; `done[h]` counts the scored rounds of the block whose
  // buffers are half h.
  std::mutex mutex;
  std::condition_variable work;
  std::condition_variable scored;
  std::size_t next = 0;
  std::size_t published = 0;
  std::size_t done[2] = {0, 0};
  bool finished = false;
  std::exception_ptr first;

  // Scores one handed-out round, with `lock` held on entry and on return; false when none
  // is waiting.
  const auto scoreOne = [&](std::unique_lock<std::mutex>& lock, std::size_t worker) {
    if (finished || next >= published) return false;
    const std::size_t round = next++;
    lock.unlock();
    const std::size_t slot = slotOf(round);
    std::exception_ptr failure;
    try {
      results[slot].emplace(score(slot, worker));
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure) {
      if (!first) first = failure;
      finished = true;
      work.notify_all();
    }
    ++done[round / block % 2];
    scored.notify_all();
    return true;
  };
  const auto helper = [&](std::size_t worker) {
    std::unique_lock lock(mutex);
    while (true) {
      work.wait(lock, [&] { return finished || next < published; });
      if (finished) return;
      scoreOne(lock, worker);
    }
  };

  const auto stopHelpers = [&] {
    {
      const std::lock_guard lock(mutex);
      finished = true;
    }
    work.notify_all();
  };
  // The caller draws block b while the helpers score block b − 1, then helps finish that one
  // and takes it. Block b's buffers are those of block b − 2, taken by then. It scores every
  // round no helper took, so the run ends with however many helpers the pool could give.
  const auto drawAndTake = [&] {
    try {
      bool scoring = true;
      for (std::size_t b = 0; b <= blockCount; ++b) {
        if (b < blockCount) {
          for (std::size_t round = b * block; round < b * block + sizeOf(b); ++round)
            draw(round, scoring ? slotOf(round) : kUnscored);
          if (scoring) {
            {
              const std::lock_guard lock(mutex);
              done[b % 2] = 0;
              published = b * block + sizeOf(b);
            }
            work.notify_all();
          }
        }
        if (b == 0 || !scoring) continue;
        const std::size_t last = b - 1;
        {
          std::unique_lock lock(mutex);
          while (!finished && done[last % 2] < sizeOf(last)) {
            if (!scoreOne(lock, 0)) {
              scored.wait(lock, [&] { return finished || next < published || done[last % 2] >= sizeOf(last); });
            }
          }
          if (first) break;
        }
        for (std::size_t round = last * block; round < last * block + sizeOf(last) && scoring; ++round) {
          scoring = take(round, std::move(*results[slotOf(round)]));
        }
        for (std::size_t round = last * block; round < last * block + sizeOf(last); ++round) results[slotOf(round)].reset();
        if (!scoring) {
          // Decided: the rounds of block b not yet begun are not scored.
          const std::lock_guard lock(mutex);
          published = next;
        }
      }
    } catch (...) {
      stopHelpers();
      throw;
    }
    stopHelpers();
  };
  WorkerPool::shared().alongside(workers - 1, [&](std::size_t worker) { helper(worker); }, [&] { drawAndTake(); });
  if (first) std::rethrow_exception(first);
}

}  // namespace qx
