// What the trader saw last at the overview, handed back once after a long absence.

#include <gtest/gtest.h>

#include "Trades/LookWatch.h"

namespace qx {
namespace {
namespace look_watch_tests {

constexpr Date kT = 1'750'000'000;

LookWatch::Marks marksOf(double pnl) {
  ReviewMark mark;
  mark.realizedPnL = pnl;
  return {{"review", mark}};
}

TEST(LookWatchTest, OnlyALookOfThreeSecondsIsRememberedWithItsEnd) {
  LookWatch watch;
  int reads = 0;
  const auto marks = [&](double pnl) {
    return [&reads, pnl] {
      ++reads;
      return marksOf(pnl);
    };
  };
  watch.front(false, marks(0), kT);
  EXPECT_EQ(reads, 0) << "no look was running";

  watch.front(true, marks(1), kT);
  watch.front(true, marks(1), kT + 2);  // a repeated report keeps the start
  watch.front(false, marks(1), kT + 3);
  EXPECT_EQ(reads, 1);

  watch.front(true, marks(2), kT + 10);
  watch.front(false, marks(2), kT + 12.9);
  EXPECT_EQ(reads, 1) << "2.9 seconds is a glance too short to remember";

  EXPECT_FALSE(watch.back(kT + 3 + LookWatch::away - 60));
  EXPECT_EQ(watch.back(kT + 3 + LookWatch::away), marksOf(1)) << "the earlier look's marks, from its end";
  EXPECT_FALSE(watch.back(kT + 3 + 2 * LookWatch::away)) << "handed back once";
}

TEST(LookWatchTest, NothingComesBackWhileALookRuns) {
  LookWatch watch;
  watch.front(true, [] { return marksOf(1); }, kT);
  watch.front(false, [] { return marksOf(1); }, kT + 60);
  watch.front(true, [] { return marksOf(2); }, kT + 100);
  EXPECT_FALSE(watch.back(kT + 10 * LookWatch::away));
  watch.front(false, [] { return marksOf(3); }, kT + 101);  // too short: the first look stays
  EXPECT_EQ(watch.back(kT + 60 + LookWatch::away), marksOf(1));
}

}  // namespace look_watch_tests
}  // namespace
}  // namespace qx
