#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace time_stop_check_tests {  // the file's own names, apart from its folder's in the unity build

using namespace test;

class TimeStopCheck : public ::testing::Test {
 protected:
  LocaleScope english_;
};

// Winners and losers a day apart, each held as listed; winners make `win`, losers `loss`.
std::vector<RoundTrip> held(const std::vector<double>& winHolds, const std::vector<double>& lossHolds, double win = 10,
                            double loss = -10) {
  std::vector<RoundTrip> trips;
  int day = 0;
  for (double hold : winHolds) {
    trips.push_back(closedTrip("0xw" + std::to_string(day), kMonday + day * kDay, hold, win));
    ++day;
  }
  for (double hold : lossHolds) {
    trips.push_back(closedTrip("0xl" + std::to_string(day), kMonday + day * kDay, hold, loss));
    ++day;
  }
  return trips;
}

std::vector<double> times(int count, double hold) { return std::vector<double>(count, hold); }

TEST_F(TimeStopCheck, TooFewWinsAreRecordedBeforeTooFewLosses) {
  auto context = contextOf(held(times(4, kHour), times(4, 10000)));
  EXPECT_TRUE(Checks::timeStop(context).empty());
  EXPECT_EQ(context.log->unmet, (Checks::Shortfall{5, 4, Examined::Unit::wins}));

  context = contextOf(held(times(5, kHour), times(4, 10000)));
  EXPECT_TRUE(Checks::timeStop(context).empty());
  EXPECT_EQ(context.log->unmet, (Checks::Shortfall{5, 4, Examined::Unit::losses}));
}

TEST_F(TimeStopCheck, TheLimitIsTheWinnersEightiethPercentileUpTheLadder) {
  struct Case {
    double winHold;
    double lossHold;
    std::string title;
  };
  for (const Case& c : {Case{3600, 10000, "You hold trades longer than 1 hour"},
                        Case{3601, 10000, "You hold trades longer than 2 hours"},
                        Case{366 * kDay, 400 * kDay, "You hold trades longer than 365 days"}}) {
    // Winners held past a year are held longer too; they make little, so the total still loses.
    const auto found = Checks::timeStop(contextOf(held(times(5, c.winHold), times(5, c.lossHold), 1)));
    ASSERT_EQ(found.size(), 1u) << c.winHold;
    EXPECT_EQ(found[0].title, c.title);
  }
}

TEST_F(TimeStopCheck, WithoutPathsTheLeakStandsWithTheRule) {
  const auto context = contextOf(held(times(5, kHour), times(5, 10000)));
  const auto found = Checks::timeStop(context);
  ASSERT_EQ(found.size(), 1u);
  const Insight& leak = found[0];
  EXPECT_EQ(leak.id, "timestop");
  EXPECT_EQ(leak.kind, Insight::Kind::leak);
  // No replay sentence: none of the trades held longer has a path.
  EXPECT_EQ(leak.detail,
            "You hold winners for a 1 hour median vs. 2.8 hours for losers, closing 80% of winners within 1 hour. The 5 "
            "trades held longer: 0–5 for −$50.00.");
  EXPECT_EQ(leak.impactUSD, -50);
  ASSERT_TRUE(leak.advice);
  EXPECT_EQ(leak.advice->rule, "Time stop: exit each position 1 hour after entry, profit or loss.");
  EXPECT_EQ(leak.advice->why, "Trades held over 1 hour: 0–5 for −$50.00. Losers held longer didn't recover.");
  EXPECT_EQ(leak.advice->measure,
            "Fewer than 1 in 20 trades held past 1 hour, and an average loss below $10.00 (your average right now).");
  EXPECT_EQ(leak.spec, RuleSpec{RuleSpec::TimeStop{kHour}});
  ASSERT_TRUE(leak.replay);
  EXPECT_EQ(leak.replay->effects.size(), 5u);
  EXPECT_EQ(leak.replay->holdLimit, kHour);
}

TEST_F(TimeStopCheck, ThreeTradesHeldLongerLosingInTotalAndLosersHeldLonger) {
  // Winners' 80th percentile 728 s: a 15-minute limit. The long winner counts among the
  // trades held longer.
  const std::vector<double> winHolds = {10, 10, 10, 10, 3600};
  struct Case {
    std::vector<double> lossHolds;
    double longWin;
    bool found;
  };
  for (const Case& c : {Case{{20, 20, 20, 5000, 5000}, 5, true},     // 3 held longer, −15
                        Case{{20, 20, 20, 20, 5000}, 5, false},      // 2 held longer
                        Case{{20, 20, 20, 5000, 5000}, 20, false}})  // 3 held longer, total 0
  {
    auto trips = held(winHolds, c.lossHolds, 5);
    trips[4].proceeds = 100 + c.longWin;
    EXPECT_EQ(Checks::timeStop(contextOf(trips)).size(), c.found ? 1u : 0u) << c.lossHolds[3] << " " << c.longWin;
  }
  // Equal medians (600 s): neither the leak nor the strength.
  EXPECT_TRUE(Checks::timeStop(contextOf(held({600, 600, 600, 600, 5000}, {600, 600, 600, 5000, 5000}, 5))).empty());
}

TEST_F(TimeStopCheck, CuttingLosersQuicklyIsAStrengthWithAMinuteToSpare) {
  EXPECT_TRUE(Checks::timeStop(contextOf(held(times(5, 100), times(5, 50)))).empty());
  const auto found = Checks::timeStop(contextOf(held(times(5, 400), times(5, 200))));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "cutlosers");
  EXPECT_EQ(found[0].kind, Insight::Kind::strength);
  EXPECT_EQ(found[0].title, "You cut losers quickly");
  EXPECT_EQ(found[0].detail, "You hold losers for a 3 minutes median vs. 7 minutes for winners, so you let winners run longer.");
  EXPECT_FALSE(found[0].advice || found[0].replay || found[0].spec || found[0].impactUSD);
}

// Five winners held an hour; five losers held 10,000 s, all with paths. Four lose $16 on
// $128 and are worth exactly that an hour in; the fifth cost $1, closed even, and is worth
// `atLimit` an hour in, which is then the whole replayed change.
std::vector<RoundTrip> withPaths(double atLimit, bool lastWithoutPath = false) {
  auto trips = held(times(5, kHour), {});
  for (int i = 0; i < 5; ++i) {
    const bool special = i == 4;
    RoundTrip trip = closedTrip("0xp" + std::to_string(i), kMonday + (10 + i) * kDay, 10000, special ? 0 : -16,
                                special ? 1 : 128);
    const double ret = special ? atLimit : -0.125;
    trip.path = pathOf(trip.openedAt, {{0, 0}, {kHour, ret}, {10000, special ? 0 : -0.125}});
    if (lastWithoutPath && i == 3) trip.path.reset();
    trips.push_back(trip);
  }
  return trips;
}

TEST_F(TimeStopCheck, TheReplayDecidesBetweenNoteAndLeak) {
  const std::string base =
      "You hold winners for a 1 hour median vs. 2.8 hours for losers, closing 80% of winners within 1 hour. The 5 "
      "trades held longer: 0–5 for −$64.00.";
  struct Case {
    double change;
    Insight::Kind kind;
    std::string title;
    std::string lines;
  };
  for (const Case& c : {
           Case{0.004, Insight::Kind::note, "Trades held longer than 1 hour are net negative",
                " The replay uses the price history of each trade. If you sell all 5 after 1 hour, the replay gives "
                "about the same result."},
           Case{-0.02, Insight::Kind::note, "Trades held longer than 1 hour are net negative",
                " The replay uses the price history of each trade. If you sell all 5 after 1 hour, the replay gives "
                "$0.02 less. In 1 of them, price was lower 1 hour later than where you sold."},
           Case{0.005, Insight::Kind::leak, "You hold trades longer than 1 hour",
                " The replay uses the price history of each trade. If you sell all 5 after 1 hour, the replay gives "
                "about $0.00 more."},  // half a cent, rounded to the even cent
       }) {
    const auto found = Checks::timeStop(contextOf(withPaths(c.change)));
    ASSERT_EQ(found.size(), 1u) << c.change;
    EXPECT_EQ(found[0].kind, c.kind) << c.change;
    EXPECT_EQ(found[0].title, c.title);
    EXPECT_EQ(found[0].detail, base + c.lines);
    EXPECT_EQ(found[0].impactUSD, -64);
    EXPECT_EQ(found[0].replay.has_value(), c.kind == Insight::Kind::leak);
    EXPECT_EQ(found[0].advice.has_value(), c.kind == Insight::Kind::leak);
  }
}

TEST_F(TimeStopCheck, TradesWithoutPathsAreNamedAfterTheReplay) {
  const auto found = Checks::timeStop(contextOf(withPaths(0, true)));
  ASSERT_EQ(found.size(), 1u);
  // The trade without a path is cut to the share of its hold: $10.24 kept.
  EXPECT_TRUE(found[0].detail.ends_with(
      " If you sell all 5 after 1 hour, the replay gives about $10.24 more. 4 of them have price history. The other 1 "
      "has no price history, so the replay draws a straight line from entry to exit."))
      << found[0].detail;
}

}  // namespace time_stop_check_tests
}  // namespace
}  // namespace qx
