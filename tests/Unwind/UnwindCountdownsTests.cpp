/*
 * Checks the countdown between a tripped guard and the sale of its position. Countdowns are found
 * by position id: starting one sets its end 15 s ahead, a veto marks it, and ending it removes it
 * and tells whether the sale may go ahead.
 */
#include "Unwind/UnwindCountdowns.h"

#include <gtest/gtest.h>

namespace qx {
namespace {
namespace unwind_countdowns_tests {

constexpr Date kTrip = 1'780'000'000;

// Each call draws a new id, so positions in the same token still get separate countdowns.
ArmedPosition position(const std::string& token) {
  return ArmedPosition::make(UUID::random(), "0xvault", token, std::nullopt, std::nullopt, Attestation::Venue::uniswapV2,
                             kTrip - 600, UnwindReading{kTrip - 600, 1.0, 10}, {});
}

const UnwindGuard kStop{UnwindGuard::Kind::stop, 0.2, 0, std::string("stop")};
const UnwindReading kReading{kTrip, 0.75, 10};

TEST(UnwindCountdowns, AVetoHoldsOnceAndOnlyAVetoedCountdownKeepsThePosition) {
  UnwindCountdowns countdowns;
  const ArmedPosition held = position("0xaa");
  countdowns.start(held, kStop, kReading, kTrip);
  EXPECT_EQ(countdowns[held.id]->ends, kTrip + 15);
  EXPECT_TRUE(countdowns.veto(held.id));
  EXPECT_FALSE(countdowns.veto(held.id));
  // Ending a vetoed countdown answers false and also clears it, which the next check relies on.
  EXPECT_FALSE(countdowns.end(held.id));
  EXPECT_TRUE(countdowns.isEmpty());

  // Never started: nothing to veto, and nothing blocks the sale.
  const UUID unknown = UUID::random();
  EXPECT_FALSE(countdowns.veto(unknown));
  EXPECT_TRUE(countdowns.end(unknown));

  // A new trip of a vetoed position runs again and sells.
  countdowns.start(held, kStop, kReading, kTrip);
  countdowns.veto(held.id);
  // Starting again under the same id replaces the vetoed entry, veto included.
  countdowns.start(held, kStop, kReading, kTrip + 20);
  EXPECT_FALSE(countdowns[held.id]->vetoed);
  EXPECT_EQ(countdowns[held.id]->ends, kTrip + 35);
  EXPECT_TRUE(countdowns.end(held.id));
}

TEST(UnwindCountdowns, TheCardShowsARunningCountdownBeforeAVetoedOneThenTheFirstToEnd) {
  UnwindCountdowns countdowns;
  const ArmedPosition vetoed = position("0xaa"), late = position("0xaa"), early = position("0xaa");
  countdowns.start(vetoed, kStop, kReading, kTrip - 4);  // ends at 12:00:05 of the test's minute
  countdowns.veto(vetoed.id);
  countdowns.start(late, kStop, kReading, kTrip);
  EXPECT_EQ(countdowns.on("0xaa")->position.id, late.id);
  // The ends are kTrip + 11 (vetoed), + 15 (late) and + 13 (early): early wins although the vetoed
  // one ends first.
  countdowns.start(early, kStop, kReading, kTrip - 2);
  EXPECT_EQ(countdowns.on("0xaa")->position.id, early.id);
  // The token's text exactly: another letter case or no prefix is another token.
  EXPECT_FALSE(countdowns.on("0xAA"));
  EXPECT_FALSE(countdowns.on("aa"));
}

TEST(UnwindCountdowns, SecondsLeftRoundUpAndStopAtZero) {
  UnwindCountdowns::Countdown shown;
  shown.ends = kTrip + 14.2;
  EXPECT_EQ(shown.secondsLeft(kTrip), 15);
  EXPECT_EQ(shown.secondsLeft(kTrip + 14.2), 0);
  EXPECT_EQ(shown.secondsLeft(kTrip + 60), 0);
  // About 1 ms is left, which still shows as 1.
  EXPECT_EQ(shown.secondsLeft(kTrip + 14.199), 1);
}

}  // namespace unwind_countdowns_tests
}  // namespace
}  // namespace qx
