#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace test;

class DriftCapCheck : public ::testing::Test {
 protected:
  /// `count` closed trades, each opened with `drift` (no stored state when none) and
  /// closed with `result`.
  void add(int count, std::optional<double> drift, double result) {
    for (int i = 0; i < count; ++i) {
      RoundTrip trip =
          closedTrip("0x" + std::to_string(trips_.size()), kMonday + static_cast<double>(trips_.size()) * kHour,
                     10 * kMinute, result);
      if (drift) trip.setState(TraderState{{}, {}, *drift});
      trips_.push_back(trip);
    }
  }
  std::vector<Insight> check() const { return Checks::driftCap(contextOf(trips_)); }

  LocaleScope english_;
  std::vector<RoundTrip> trips_;
};

TEST_F(DriftCapCheck, FifteenLosingHighDriftTradesAgainstTenBetterOnesProposeTheCap) {
  add(15, 1.2, -5);
  add(5, 1.0, 1);  // at the cut point: the other side
  add(5, 0.3, 1);
  const auto found = check();
  ASSERT_EQ(found.size(), 1u);
  const Insight& insight = found[0];
  EXPECT_EQ(insight.id, "drift");
  EXPECT_EQ(insight.kind, Insight::Kind::leak);
  EXPECT_EQ(insight.title, "You trade worse when your drift is high");
  EXPECT_EQ(insight.detail, "15 trades with drift over 1.0: 0–15 for −$75.00. 10 other trades: 10–0 for $10.00.");
  EXPECT_EQ(insight.impactUSD, -75);
  ASSERT_TRUE(insight.advice);
  EXPECT_EQ(insight.advice->rule, "Drift cap: when drift is over 1.0, cap buys at 25% of your usual size.");
  EXPECT_EQ(insight.advice->why, "High-drift trades: 0–15 for −$75.00. Other trades: 10–0 for $10.00.");
  EXPECT_EQ(insight.advice->measure, "No buys over 25% of your usual size when drift exceeds 1.0.");
  EXPECT_EQ(insight.network, std::nullopt);
  EXPECT_EQ(insight.spec, (RuleSpec{RuleSpec::DriftCap{1.0, 0.25}}));
  // The replay shrinks exactly the high-drift trades to a quarter.
  ASSERT_TRUE(insight.replay);
  ASSERT_EQ(insight.replay->effects.size(), 15u);
  for (const RoundTrip& trip : trips_) {
    const auto effect = insight.replay->effects.find(trip.id());
    if (*trip.state()->drift > 1.0) {
      ASSERT_NE(effect, insight.replay->effects.end()) << trip.id();
      EXPECT_EQ(effect->second, Replay::Effect{Replay::Scale{0.25}});
    } else {
      EXPECT_EQ(effect, insight.replay->effects.end()) << trip.id();
    }
  }
}

TEST_F(DriftCapCheck, NothingWithoutEnoughTradesOnEachSideOrAWorseLosingHighSide) {
  struct Case {
    std::string name;
    std::vector<std::tuple<int, std::optional<double>, double>> groups;
  };
  const std::vector<Case> cases = {
      {"14 high trades", {{14, 2.5, -5}, {10, 0.5, 1}}},
      {"9 other trades; trades without a state count for neither", {{15, 2.5, -5}, {9, 0.5, 1}, {10, std::nullopt, 1}}},
      {"high trades total exactly 0", {{10, 2.5, -5}, {5, 2.5, 10}, {10, 0.5, 1}}},
      {"high trades lose less per trade than the others", {{30, 2.5, -1}, {10, 0.5, -2}}},
      {"no trade has a stored state", {{15, std::nullopt, -5}, {10, std::nullopt, 1}}},
  };
  for (const Case& c : cases) {
    trips_.clear();
    for (const auto& [count, drift, result] : c.groups) add(count, drift, result);
    EXPECT_TRUE(check().empty()) << c.name;
  }

  // A stored state without a drift says nothing about it.
  trips_.clear();
  add(15, 2.5, -5);
  add(10, 0.5, 1);
  for (RoundTrip& trip : trips_)
    if (*trip.state()->drift < 1) trip.setState(TraderState{{{TraderState::Feature::hrDelta, 4}}, {}, std::nullopt});
  EXPECT_TRUE(check().empty());
}

TEST_F(DriftCapCheck, TheCutPointWhoseHighTradesLostMostWinsAndTheLowerOneOnEqualTotals) {
  // Above 1.5: 15 trades losing $75. Between 1.0 and 1.5: 5 trades whose result decides.
  struct Case {
    double between;
    std::string cut;
    std::string detail;
  };
  const std::vector<Case> cases = {
      // They lose $5 more above 1.0 than above 1.5 alone.
      {-1, "1.0", "20 trades with drift over 1.0: 0–20 for −$80.00. 10 other trades: 10–0 for $10.00."},
      // They make $5: the high trades above 1.5 lost more.
      {1, "1.5", "15 trades with drift over 1.5: 0–15 for −$75.00. 15 other trades: 15–0 for $15.00."},
      // They make nothing: equal totals keep 1.0.
      {0, "1.0", "20 trades with drift over 1.0: 0–20 for −$75.00. 10 other trades: 10–0 for $10.00."},
  };
  for (const Case& c : cases) {
    trips_.clear();
    add(15, 2.0, -5);  // at 2.0 itself these are the other side, which leaves too few above it
    add(5, 1.25, c.between);
    add(10, 0.5, 1);
    const auto found = check();
    ASSERT_EQ(found.size(), 1u) << c.between;
    EXPECT_EQ(found[0].detail, c.detail);
    EXPECT_EQ(found[0].advice->rule, "Drift cap: when drift is over " + c.cut + ", cap buys at 25% of your usual size.");
    EXPECT_EQ(found[0].advice->measure, "No buys over 25% of your usual size when drift exceeds " + c.cut + ".");
    EXPECT_EQ(found[0].spec, RuleSpec{(RuleSpec::DriftCap{c.cut == "1.0" ? 1.0 : 1.5, 0.25})});
  }

  // The highest cut point shows its one decimal too: below it the trades made money.
  trips_.clear();
  add(15, 3.0, -10);
  add(5, 1.8, 1);
  add(10, 0.5, 1);
  const auto found = check();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].advice->measure, "No buys over 25% of your usual size when drift exceeds 2.0.");
  EXPECT_EQ(found[0].impactUSD, -150);
}

TEST_F(DriftCapCheck, RunsAsTheLastDayCheckOfTheRegistry) {
  add(15, 1.2, -5);
  add(10, 0.3, 1);
  const std::vector<Checks::Entry> day = Checks::dayRegistry();
  ASSERT_FALSE(day.empty());
  EXPECT_EQ(day.back().id, "driftCap");

  const Checks::RunResult result = Checks::runForNetworks(ledgerOf(trips_), Calendar::utc(), kMonday + 400 * kDay);
  const auto ids = idsOf(result.insights);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "drift"), 1);
  // The cap is not one of the rules whose look the review records.
  EXPECT_TRUE(std::none_of(result.examined.begin(), result.examined.end(),
                           [](const Examined& record) { return record.check == "driftCap"; }));
}

}  // namespace
}  // namespace qx
