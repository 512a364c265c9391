#include <sched.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/ParallelFor.h"
#include "Foundation/RoundBlocks.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Foundation/WorkerPool.h"

namespace qx {
namespace {
namespace round_blocks_tests {

/// A permutation test in miniature: each round shuffles the one before it in place (so the
/// rounds can only be drawn in order) and scores the shuffled order by a weighted sum; the
/// run stops once `enough` rounds have reached `line`.
struct Drawn {
  std::vector<double> scores;  // as taken, in round order
  std::vector<std::size_t> rounds;
  SplitMix64 generator;  // where the draws leave it

  bool operator==(const Drawn& other) const {
    return scores.size() == other.scores.size() &&
           (scores.empty() || std::memcmp(scores.data(), other.scores.data(), scores.size() * sizeof(double)) == 0) &&
           rounds == other.rounds && generator == other.generator;
  }
};

Drawn permutations(std::size_t rounds, const RoundBlocks& blocks, std::size_t enough, double line) {
  std::vector<double> values(300);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i % 17) * 0.37 - 2.5;
  const std::size_t buffers = blocks.buffers(rounds);
  std::vector<double> drawn(buffers * values.size());
  Drawn run{{}, {}, SplitMix64(99)};
  std::size_t drawnRounds = 0;
  const auto draw = [&](std::size_t round, std::size_t slot) {
    EXPECT_EQ(round, drawnRounds++);  // every round once, in order
    Stats::shuffle(std::span<double>(values), run.generator);
    if (slot == kUnscored) return;
    EXPECT_LT(slot, buffers);
    std::copy(values.begin(), values.end(), drawn.begin() + static_cast<std::ptrdiff_t>(slot * values.size()));
  };
  const auto score = [&](std::size_t slot, std::size_t worker) {
    EXPECT_LT(worker, blocks.used(rounds));
    double sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) sum += drawn[slot * values.size() + i] * static_cast<double>(i);
    return sum;
  };
  std::size_t reached = 0;
  scoreRounds(rounds, blocks, draw, score, [&](std::size_t round, double sum) {
    run.rounds.push_back(round);
    run.scores.push_back(sum);
    if (sum >= line) ++reached;
    return reached < enough;
  });
  EXPECT_EQ(drawnRounds, rounds);
  return run;
}

TEST(RoundBlocks, AnyNumberOfWorkersAndAnyBlockGiveTheOneWorkerRun) {
  struct Case {
    std::size_t rounds;
    std::size_t enough;  // reached rounds that decide the run
  };
  // A line one round in ten reaches.
  const Drawn everything = permutations(1000, {1, 32}, 1001, 0);
  const double line = *Stats::quantileOne(everything.scores, 0.9);
  // Decided in the first block, in a later one, never; one round and none.
  for (const Case c : {Case{1000, 3}, Case{1000, 60}, Case{333, 1000}, Case{1, 1}, Case{0, 1}}) {
    const Drawn alone = permutations(c.rounds, {1, 32}, c.enough, line);
    if (c.rounds == 1000) {
      EXPECT_LT(alone.rounds.size(), c.enough == 3 ? 100u : 1000u);
      EXPECT_GT(alone.rounds.size(), c.enough == 3 ? 3u : 300u);
    }
    for (const std::size_t workers : {2u, 8u}) {
      for (const std::size_t block : {1u, 7u, 32u, 2000u}) {
        SCOPED_TRACE(testing::Message() << c.rounds << " rounds, " << c.enough << " to decide, " << workers
                                        << " workers, blocks of " << block);
        EXPECT_EQ(permutations(c.rounds, {workers, block}, c.enough, line), alone);
      }
    }
  }
}

TEST(RoundBlocks, AScoringFailureReachesTheCallerAfterTheWorkersStop) {
  for (const std::size_t workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    const RoundBlocks blocks{workers, 8};
    std::vector<std::size_t> roundIn(blocks.buffers(100));
    std::vector<std::size_t> taken;
    EXPECT_THROW(scoreRounds(
                     100, blocks, [&](std::size_t round, std::size_t slot) { roundIn[slot] = round; },
                     [&](std::size_t slot, std::size_t) {
                       if (roundIn[slot] == 37) throw std::runtime_error("scoring failed");
                       return roundIn[slot];
                     },
                     [&](std::size_t round, std::size_t scored) {
                       EXPECT_EQ(scored, round);
                       taken.push_back(round);
                       return true;
                     }),
                 std::runtime_error);
    ASSERT_FALSE(taken.empty());
    EXPECT_LT(taken.back(), 37u);  // nothing from the failed round on
  }
}

TEST(RoundBlocks, ABootstrapSharedOutGivesTheOneThreadRange) {
  std::vector<double> a(700), b(450);
  SplitMix64 random(5);
  for (double& v : a) v = Stats::unit(random) * 10 - 4;
  for (double& v : b) v = Stats::unit(random) * 8 - 4;
  // One block draws every resample from the seed in turn, as a plain loop does.
  const auto alone = Stats::bootstrapMeanDifference(a, b, 1000, 77, 0.9, RoundBlocks{1, 1 << 20});
  EXPECT_EQ(Stats::bootstrapMeanDifference(a, b, 1000, 77, 0.9), alone);
  ASSERT_TRUE(alone.has_value());
  EXPECT_LT(alone->low, alone->high);
  for (const std::size_t workers : {1u, 3u, 8u}) {
    for (const std::size_t block : {1u, 13u, 32u}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, blocks of " << block);
      const auto shared = Stats::bootstrapMeanDifference(a, b, 1000, 77, 0.9, RoundBlocks{workers, block});
      ASSERT_TRUE(shared.has_value());
      EXPECT_EQ(std::memcmp(&*shared, &*alone, sizeof(Stats::Range)), 0);
    }
  }
  // The jump lands where drawing one by one does.
  SplitMix64 stepped(123);
  for (int i = 0; i < 1234; ++i) stepped.next();
  EXPECT_EQ(advanced(SplitMix64(123), 1234), stepped);
}

// A program held to fewer cores than the machine has (taskset, a container's CPU set) starts a
// worker per core it may use: a worker per core of the machine would share those few cores and
// only add switching.
TEST(RoundBlocks, WorkersFollowTheCoresTheThreadMayRunOn) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  std::vector<int> cores;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) cores.push_back(cpu);
  ASSERT_FALSE(cores.empty());
  EXPECT_EQ(availableThreads(), cores.size());
  for (const std::size_t held : {std::size_t{1}, std::size_t{2}}) {
    if (held > cores.size()) continue;
    SCOPED_TRACE(testing::Message() << "held to " << held << " cores");
    std::size_t seen = 0, loop = 0, fewItems = 0, blocks = 0;
    std::thread([&] {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (std::size_t i = 0; i < held; ++i) CPU_SET(cores[i], &some);
      if (sched_setaffinity(0, sizeof(some), &some) != 0) return;
      seen = availableThreads();
      loop = defaultWorkers(1000);
      fewItems = defaultWorkers(1);
      blocks = RoundBlocks{}.workers;
    }).join();
    EXPECT_EQ(seen, held);
    EXPECT_EQ(loop, held);
    EXPECT_EQ(fewItems, 1u);
    EXPECT_EQ(blocks, held);
  }
}

}  // namespace round_blocks_tests
}  // namespace
}  // namespace qx
