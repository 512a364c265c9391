#include <algorithm>
#include <map>
#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace test;

class GiveBackCheck : public ::testing::Test {
 protected:
  LocaleScope english_;
};

/// A trade with a path that peaks at `peak` half an hour in and ends at `last` an hour in;
/// its result follows the last return on $100.
RoundTrip ran(int index, double peak, double last) {
  RoundTrip trip = closedTrip("0x" + std::to_string(index), kMonday + index * kDay, kHour, 100 * last);
  trip.path = pathOf(trip.openedAt, {{0, 0}, {1800, peak}, {kHour, last}});
  return trip;
}

/// Trades that ran up to each peak and ended at `share` of it.
std::vector<RoundTrip> runs(const std::vector<double>& peaks, double share, int first = 0) {
  std::vector<RoundTrip> trips;
  for (double peak : peaks) {
    trips.push_back(ran(first, peak, peak * share));
    ++first;
  }
  return trips;
}

std::vector<double> times(int count, double peak) { return std::vector<double>(static_cast<std::size_t>(count), peak); }

std::vector<RoundTrip> withoutPaths(int count, int first) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < count; ++i) trips.push_back(closedTrip("0xn" + std::to_string(i), kMonday + (first + i) * kDay, kHour, 1));
  return trips;
}

TEST_F(GiveBackCheck, NeedsTenPathsAndTwoFifthsOfTheClosedTrades) {
  struct Case {
    int withPath;
    int without;
    std::optional<Checks::Shortfall> unmet;
  };
  for (const Case& c : {Case{9, 15, Checks::Shortfall{10, 9, Examined::Unit::paths}},  // 24 trades: 9.6 → 10
                        Case{10, 14, std::nullopt},
                        Case{11, 19, Checks::Shortfall{12, 11, Examined::Unit::paths}},  // 30 trades: 12
                        Case{12, 18, std::nullopt}}) {
    auto trips = runs(times(c.withPath, 0.01), 1);
    for (RoundTrip& trip : withoutPaths(c.without, 100)) trips.push_back(trip);
    const auto context = contextOf(trips);
    EXPECT_TRUE(Checks::giveBack(context).empty());
    EXPECT_EQ(context.log->unmet, c.unmet) << c.withPath << " of " << c.withPath + c.without;
  }
}

TEST_F(GiveBackCheck, TheRunUpLevelIsTheMedianPeakUpTheLadder) {
  // Five small runs, one at the median, five big ones, all sold near the top: the strength
  // tells the level. Peaks of exactly 5 % are not counted as runs at all.
  struct Case {
    double median;
    std::string reached;
  };
  for (const Case& c : {Case{0.12, "5 went up 15% or more"}, Case{0.2, "6 went up 20% or more"},
                        Case{0.78, "6 went up 75% or more"}}) {
    const auto trips = runs(times(5, 0.06) + std::vector<double>{c.median} + times(5, 0.8) + times(3, 0.05), 0.9);
    const auto found = Checks::giveBack(contextOf(trips));
    ASSERT_EQ(found.size(), 1u) << c.median;
    EXPECT_EQ(found[0].id, "profittaking");
    EXPECT_EQ(found[0].kind, Insight::Kind::strength);
    EXPECT_EQ(found[0].title, "You sell near the top");
    EXPECT_EQ(found[0].detail, "Of 14 trades with price history, " + c.reached + ", and you exited " +
                                   c.reached.substr(0, 1) + " of those at 75% or more of their peak profit.");
  }
}

TEST_F(GiveBackCheck, SellingNearTheTopNeedsTwoThirdsOfFiveOrMore) {
  // Ten runs to 30 % at the ladder step of their median; `near` of them sold at 90 % of the
  // peak, the others at 60 % (not given back, not near the top).
  struct Case {
    int reached;
    int near;
    bool strength;
  };
  for (const Case& c : {Case{6, 4, true}, Case{5, 3, false}, Case{4, 4, false}}) {
    auto trips = runs(times(c.near, 0.3), 0.9);
    for (RoundTrip& trip : runs(times(c.reached - c.near, 0.3), 0.6, c.near)) trips.push_back(trip);
    for (RoundTrip& trip : runs(times(12 - c.reached, 0.02), 1, 20)) trips.push_back(trip);
    const auto found = Checks::giveBack(contextOf(trips));
    EXPECT_EQ(found.size(), c.strength ? 1u : 0u) << c.reached << "/" << c.near;
  }
}

TEST_F(GiveBackCheck, WithoutAnyLevelBetweenTheQuartilesTheGapMakesTheNote) {
  // 27 runs to 12 % and three to 16 %, those three ending at 1 %: q25 and q90 are 12 % and
  // 12.4 %, with no ladder step between them, so no rule is even tried.
  auto trips = runs(times(27, 0.12), 0.9);
  for (int i = 0; i < 3; ++i) trips.push_back(ran(40 + i, 0.16, 0.01));
  for (RoundTrip& trip : withoutPaths(2, 60)) trips.push_back(trip);
  auto context = contextOf(trips);
  context.s.grossWin = 180;  // the gap of $45 is a quarter of it
  const auto found = Checks::giveBack(context);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "giveback");
  EXPECT_EQ(found[0].kind, Insight::Kind::note);
  EXPECT_EQ(found[0].title, "3 trades up 15% or more closed below 50% of their peak profit");
  EXPECT_EQ(found[0].detail,
            "Of 30 trades with price history, 3 went up 15% or more, and 3 of those closed below 50% of their peak "
            "profit. Across those trades, the gap between peak and exit totals $45.00. Nobody catches the exact top, "
            "so a rule can only keep part of this. No take-profit or trailing stop improved results in any test on "
            "these trades, so there's no rule for this. The other 2 trades have no price history and aren't included "
            "here.");
  EXPECT_FALSE(found[0].impactUSD || found[0].advice || found[0].replay || found[0].spec);

  context.s.grossWin = 181;
  EXPECT_TRUE(Checks::giveBack(context).empty());
}

TEST_F(GiveBackCheck, HalfThePeakExactlyIsNotGivingBack) {
  auto halves = runs(times(3, 0.4), 0.5);
  for (RoundTrip& trip : runs(times(9, 0.4), 0.8, 10)) halves.push_back(trip);
  auto context = contextOf(halves);
  context.s.grossWin = 1;
  // Three trades at half their peak: none gave back, and 9 of 12 near the top is a strength.
  const auto found = Checks::giveBack(context);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "profittaking");
}

// Twelve trades that ran to 30, 40 and 50 % and fell back to nothing: selling at +30 %
// keeps $30 on each, more than any higher target, and the targets around it keep money too.
std::vector<RoundTrip> fellBack() { return runs(times(4, 0.3) + times(4, 0.4) + times(4, 0.5), 0); }

TEST_F(GiveBackCheck, TheBestTargetWithSavingNeighboursIsProposed) {
  const auto found = Checks::giveBack(contextOf(fellBack()));
  ASSERT_EQ(found.size(), 1u);
  const Insight& leak = found[0];
  EXPECT_EQ(leak.id, "takeprofit");
  EXPECT_EQ(leak.kind, Insight::Kind::leak);
  EXPECT_EQ(leak.title, "You give back most of your gains on trades up 40% or more");
  EXPECT_EQ(leak.detail,
            "Of 12 trades with price history, 8 went up 40% or more, and 8 of those closed below 50% of their peak "
            "profit. Across those trades, the gap between peak and exit totals $360. Nobody catches the exact top, so "
            "a rule can only keep part of this. If you sell at +30%, the replay gives about $360 more across the 12 "
            "trades that reached it. This is the best of several thresholds Vornacle tested on these trades, so the "
            "result may be overfit.");
  EXPECT_EQ(leak.impactUSD, -360);
  EXPECT_EQ(leak.advice->rule, "Profit target: sell a position once it's up 30%.");
  EXPECT_EQ(leak.advice->why, "12 trades hit +30%, and 12 of them closed below it.");
  EXPECT_EQ(leak.advice->measure, "No trade that hits +30% closes below it (right now: 12 of 12).");
  EXPECT_EQ(leak.spec, RuleSpec{RuleSpec::TakeProfit{0.3}});
  ASSERT_TRUE(leak.replay);
  EXPECT_EQ(leak.replay->effects.size(), 12u);
}

/// Replays that the test decides: `savings` maps a rule to the trips it would skip.
class Stubbed {
 public:
  explicit Stubbed(std::vector<RoundTrip> trips) : trips_(std::move(trips)) {}

  void set(const RuleSpec& spec, std::vector<std::size_t> skipped) { skip_[spec] = std::move(skipped); }
  Checks::ReplayCache cache() {
    return Checks::ReplayCache([this](const RuleSpec& spec, const Checks::Context&) -> std::optional<Replay> {
      ++calls_[spec];
      Replay replay;
      if (auto found = skip_.find(spec); found != skip_.end())
        for (std::size_t i : found->second) replay.effects[trips_[i].id()] = Replay::Skip{};
      return replay;
    });
  }
  int mostCalls() const {
    int most = 0;
    for (const auto& [spec, calls] : calls_) most = std::max(most, calls);
    return most;
  }
  std::size_t rulesReplayed() const { return calls_.size(); }

 private:
  std::vector<RoundTrip> trips_;
  std::unordered_map<RuleSpec, std::vector<std::size_t>> skip_;
  std::unordered_map<RuleSpec, int> calls_;
};

// The twelve trades that fell back, and six small losers of 1/512 of a dollar each that a
// stubbed rule may skip: six skips keep $0.0117.
std::vector<RoundTrip> withCrumbs() {
  auto trips = fellBack();
  for (int i = 0; i < 6; ++i) trips.push_back(closedTrip("0xc" + std::to_string(i), kMonday + (50 + i) * kDay, kHour, -1.0 / 512));
  return trips;
}

std::vector<std::size_t> crumbs(std::size_t count) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < count; ++i) positions.push_back(12 + i);
  return positions;
}

TEST_F(GiveBackCheck, ACandidateMustKeepMoneyOnFiveTradesAgainstTheGrossWin) {
  const RuleSpec target{RuleSpec::TakeProfit{0.4}};
  const RuleSpec below{RuleSpec::TakeProfit{0.3}};
  const RuleSpec above{RuleSpec::TakeProfit{0.5}};
  struct Case {
    std::size_t skipped;
    double grossWin;
    bool proposed;
  };
  for (const Case& c : {Case{6, 0.2, true}, Case{6, 0.3, false}, Case{4, 0.05, false}}) {
    const auto trips = withCrumbs();
    Stubbed stub(trips);
    stub.set(target, crumbs(c.skipped));
    stub.set(below, crumbs(3));  // neighbours keep $0.0059 each
    stub.set(above, crumbs(3));
    auto context = contextOf(trips);
    context.s.grossWin = c.grossWin;
    auto cache = stub.cache();
    const auto found = Checks::giveBack(context, cache);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].spec == target, c.proposed) << c.skipped << " " << c.grossWin;
    EXPECT_EQ(stub.mostCalls(), 1);  // each setting replayed once, however often it is read
  }
}

TEST_F(GiveBackCheck, NeighboursMustSaveAndTheEarlierOfEqualSavingsStays) {
  const auto trips = withCrumbs();
  const RuleSpec target{RuleSpec::TakeProfit{0.4}};
  const RuleSpec trailing{RuleSpec::TrailingStop{0.2, 0.3}};
  {
    Stubbed stub(trips);
    stub.set(target, crumbs(6));
    stub.set(RuleSpec{RuleSpec::TakeProfit{0.3}}, crumbs(3));
    stub.set(RuleSpec{RuleSpec::TakeProfit{0.5}}, crumbs(2));  // $0.0039: not enough
    auto context = contextOf(trips);
    context.s.grossWin = 0.1;
    auto cache = stub.cache();
    const auto found = Checks::giveBack(context, cache);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, Insight::Kind::note);  // no rule; the gap of $360 is far above a quarter of $0.10
  }
  {
    Stubbed stub(trips);
    for (const RuleSpec& spec : {target, trailing}) stub.set(spec, crumbs(6));
    for (double level : {0.3, 0.5}) stub.set(RuleSpec{RuleSpec::TakeProfit{level}}, crumbs(3));
    for (double trail : {0.15, 0.25}) stub.set(RuleSpec{RuleSpec::TrailingStop{trail, 0.3}}, crumbs(3));
    auto context = contextOf(trips);
    context.s.grossWin = 0.1;
    auto cache = stub.cache();
    const auto found = Checks::giveBack(context, cache);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].spec, target);  // profit targets are tried before trailing stops
    EXPECT_EQ(found[0].id, "takeprofit");
    EXPECT_EQ(found[0].detail.find(" This includes"), std::string::npos);
  }
}

TEST_F(GiveBackCheck, ATrailingStopSaysWhatItGivesUpOnTradesSoldHigher) {
  // Two of the trades that ran to 50 % were sold at 40 %. The stubbed trailing stop would
  // not have bought them ($80 given up) nor two $100 losers without a path, nor the crumbs.
  auto trips = withCrumbs();
  trips[8] = ran(8, 0.5, 0.4);
  trips[9] = ran(9, 0.5, 0.4);
  for (int i = 0; i < 2; ++i) trips.push_back(closedTrip("0xl" + std::to_string(i), kMonday + (70 + i) * kDay, kHour, -100));
  const RuleSpec trailing{RuleSpec::TrailingStop{0.2, 0.3}};
  Stubbed stub(trips);
  std::vector<std::size_t> skipped = crumbs(6);
  for (std::size_t i : {8, 9, 18, 19}) skipped.push_back(i);
  stub.set(trailing, skipped);
  for (double trail : {0.15, 0.25}) stub.set(RuleSpec{RuleSpec::TrailingStop{trail, 0.3}}, crumbs(3));
  auto context = contextOf(trips);
  context.s.grossWin = 1;
  auto cache = stub.cache();
  const auto found = Checks::giveBack(context, cache);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].spec, trailing);
  EXPECT_EQ(found[0].id, "trailstop");
  EXPECT_EQ(found[0].impactUSD, -(120 + 6.0 / 512));
  EXPECT_EQ(found[0].advice->rule, "Trailing stop: once a position is up 30%, sell if it drops 20% from its high.");
  // Twelve trades reached 30 %; all but the two sold at 40 % closed more than 20 % off their high.
  EXPECT_EQ(found[0].advice->why, "12 trades hit +30%, and 10 of them closed more than 20% off their high.");
  EXPECT_EQ(found[0].advice->measure, "No trade that hits +30% closes more than 20% off its high (right now: 10 of 12).");
  EXPECT_NE(found[0].detail.find(
                " The replay sells when a trade is up 30% and drops 20% from its high: about $120 more across the 10 "
                "trades it closes. This includes $80.00 less on trades you sold above the rule price. The other 8 "
                "trades have no price history and aren't included here. This is the best"),
            std::string::npos)
      << found[0].detail;
}

}  // namespace
}  // namespace qx
