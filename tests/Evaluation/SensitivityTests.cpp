#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Evaluation/NearbySettings.h"
#include "Records/PricePath.h"
#include "Records/RuleProgram.h"
#include "RuleBooks/TripKeys.h"
#include "Rules/RuleChecker.h"
#include "Rules/TripSets.h"
#include "EvaluationTrips.h"
#include "Records/Sensitivity.h"
#include "Rules/RuleVariants.h"

namespace qx {
namespace {

using test::kHour;
using test::kStart;

std::vector<Sensitivity::Point> pointsOf(const std::vector<double>& keeps, std::size_t fitted) {
  std::vector<Sensitivity::Point> points;
  for (std::size_t i = 0; i < keeps.size(); ++i) {
    points.push_back({"s" + std::to_string(i), keeps[i], i == fitted});
  }
  return points;
}

TEST(Sensitivity, EachSideHoldsAtItsFirstPointKeepingHalfOfTheFittedOne) {
  const std::string holds = "It also holds up at nearby values.";
  const std::string noise = "Nearby values add much less, so this result could just be noise.";
  struct Row {
    std::vector<double> keeps;
    std::size_t fitted;
    bool robust;
    std::string note;
  };
  const std::vector<Row> rows{
      {{10, 40, 100, 30, 20}, 2, false, noise},
      {{60, 80, 100, 30}, 2, true, "It also holds up at s1, though not at s3."},       // nearest first
      {{20, 100, 50}, 1, true, "It also holds up at s2, though not at s0."},            // exactly half holds
      {{100, 10, 60}, 0, true, holds},                                                  // only an upper side
      {{100}, 0, false, holds},                                                         // no side at all
      {{70, 100, 10, 80}, 1, true, holds},                                              // the far point holds
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.keeps));
    const auto sensitivity = NearbySettings::make(pointsOf(row.keeps, row.fitted));
    ASSERT_TRUE(sensitivity);
    EXPECT_EQ(sensitivity->isRobust, row.robust);
    EXPECT_EQ(sensitivity->note, row.note);
    EXPECT_EQ(sensitivity->points, pointsOf(row.keeps, row.fitted));
  }
  EXPECT_EQ(NearbySettings::make(pointsOf({10, 20}, 5)), std::nullopt);
}

// Losing trips held 10 hours: a time stop at L hours keeps 100 × (1 − L/10) on each.
std::vector<RoundTrip> longLosers(const Network& network = Network::base()) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 3; ++i) {
    trips.push_back(test::closed("0xt" + std::to_string(i), kStart + i * 12 * kHour, 10 * kHour, -100, 100, network));
  }
  return trips;
}

TEST(Sensitivity, RunReplaysEveryNearbySettingOverTheFindingsNetwork) {
  std::vector<RoundTrip> trips = longLosers();
  for (const RoundTrip& trip : longLosers(Network::solana())) trips.push_back(trip);
  const RuleSpec stop{RuleSpec::TimeStop{4 * kHour}};

  const auto result = NearbySettings::run(
      trips, {test::findingOf("all", stop, trips), test::findingOf("base.timestop", stop, trips, Network::base())},
      Calendar::utc(), kStart + 400 * test::kDay);
  ASSERT_EQ(result.size(), 2u);

  const Sensitivity& base = result.at("base.timestop");
  std::vector<std::string> labels;
  std::vector<double> keeps;
  for (const auto& point : base.points) {
    labels.push_back(point.label);
    keeps.push_back(point.keeps);
  }
  std::vector<std::string> expectedLabels;
  const auto variants = RuleVariants::of(stop);
  ASSERT_TRUE(variants);
  for (const auto& variant : *variants) expectedLabels.push_back(variant.label);
  EXPECT_EQ(labels, expectedLabels);
  ASSERT_EQ(keeps.size(), 5u);  // 2, 3, 4 (fitted), 6 and 8 hours over three trips
  const std::vector<double> expected{240, 210, 180, 120, 60};
  for (std::size_t i = 0; i < keeps.size(); ++i) EXPECT_NEAR(keeps[i], expected[i], 1e-9) << i;
  EXPECT_TRUE(base.points[2].isFitted);
  EXPECT_TRUE(base.isRobust);
  EXPECT_EQ(base.note, "It also holds up at nearby values.");

  // Without a network the rule runs over both networks' trips.
  EXPECT_NEAR(result.at("all").points[2].keeps, 360, 1e-9);
}

TEST(Sensitivity, FindingsWithoutARuleReplayNearbySettingsOrASavingHaveNoEntry) {
  const std::vector<RoundTrip> trips = longLosers();
  const Date now = kStart + 400 * test::kDay;
  Insight noReplay = test::findingOf("noReplay", RuleSpec{RuleSpec::TimeStop{4 * kHour}}, trips);
  noReplay.replay.reset();
  Insight noRule = test::findingOf("noRule", RuleSpec{RuleSpec::TimeStop{4 * kHour}}, trips);
  noRule.spec.reset();
  const std::vector<Insight> findings{
      noReplay,
      noRule,
      test::findingOf("hours", RuleSpec{RuleSpec::TradingHours{2}}, trips),          // no nearby settings
      test::findingOf("untouched", RuleSpec{RuleSpec::TimeStop{12 * kHour}}, trips),  // keeps 0 when fitted
      test::findingOf("elsewhere", RuleSpec{RuleSpec::TimeStop{4 * kHour}}, trips, Network::solana()),
  };
  EXPECT_TRUE(NearbySettings::run(trips, findings, Calendar::utc(), now).empty());
}

TEST(Sensitivity, ALaterFindingWithTheSameIdReplacesTheEarlierOne) {
  const std::vector<RoundTrip> trips = longLosers();
  const auto result = NearbySettings::run(trips,
                                       {test::findingOf("stop", RuleSpec{RuleSpec::TimeStop{4 * kHour}}, trips),
                                        test::findingOf("stop", RuleSpec{RuleSpec::TimeStop{2 * kHour}}, trips)},
                                       Calendar::utc(), kStart + 400 * test::kDay);
  ASSERT_EQ(result.size(), 1u);
  const auto& points = result.at("stop").points;
  const auto fitted = std::find_if(points.begin(), points.end(), [](const auto& point) { return point.isFitted; });
  ASSERT_NE(fitted, points.end());
  EXPECT_NEAR(fitted->keeps, 240, 1e-9);
}

TEST(Sensitivity, SettingGridsReadTheTripsOnceAndKeepWhatEachSettingKeeps) {
  // Losing trades whose paths fall to −35 % and recover, paths with a sample that is no
  // number, out of order or cut short, trades without a path and an open one: each nearby
  // setting of a rule read in one pass keeps exactly what its own replay keeps.
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 14; ++i) {
    // The second day opens with a win that a profit lock stops at.
    const double result = i % 5 == 4 ? 15 : i == 8 ? 40 : -12 - i;
    // Three tokens by turns, each losing again within its day.
    RoundTrip trip = test::closed("0x" + std::to_string(i % 3), kStart + i * 3 * kHour, 2 * kHour, result);
    trip.feeUSD = 0.5 * i;
    // Token ages on most trades, so that a written rule's test of one is yes, no or unknown.
    if (i % 3 != 2) trip.tokenAgeAtEntry = (i % 2 ? 0.5 : 3) * kHour;
    if (i % 7 != 6) {
      std::vector<PricePath::Sample> samples;
      std::vector<double> returns;
      for (int s = 0; s <= 12; ++s) {
        samples.push_back({trip.openedAt + s * 600.0, 1});
        returns.push_back(-0.035 * (i % 4 + 1) * (s < 8 ? s : 14 - s) / 4);
      }
      if (i % 7 == 1) returns[11] = nan;
      if (i % 7 == 2) std::swap(samples[2], samples[9]);
      if (i % 7 == 3) samples.resize(6);  // fewer samples than returns
      trip.path = PricePath::fromSamples(std::move(samples), std::move(returns));
    }
    trips.push_back(std::move(trip));
  }
  RoundTrip open = test::closed("0xopen", kStart + 50 * kHour, kHour, -5);
  open.closedAt.reset();
  trips.push_back(open);

  const Date now = kStart + 400 * test::kDay;
  const std::vector<RoundTrip> counted = TripSets::countedClosedSorted(trips);
  const TripKeys keys = TripKeys::of(trips);
  // The day limits, the session rules, the token limit and the token wait work out their
  // days, sessions or earlier losses once for the grid; a written rule's settings share one book and read
  // each trip's facts once.
  for (const RuleSpec& spec : {RuleSpec{RuleSpec::TimeStop{1'800}}, RuleSpec{RuleSpec::PriceStop{0.1}},
                               RuleSpec{RuleSpec::DailyStop{30}}, RuleSpec{RuleSpec::ProfitLock{10}},
                               RuleSpec{RuleSpec::SessionTrades{3, 2 * kHour}}, RuleSpec{RuleSpec::SessionLength{6 * kHour, 2 * kHour}},
                               RuleSpec{RuleSpec::TokenLimit{2}}, RuleSpec{RuleSpec::TokenWait{12 * kHour}},
                               RuleSpec{RuleProgram::read("rule Cool when buy and since.loss < 2h then skip")},
                               RuleSpec{RuleProgram::read("rule Half when buy and since.loss < 2h then size max x0.5")},
                               RuleSpec{RuleProgram::read("rule Young when buy and since.loss < 3h and token.age < 1h then skip")}}) {
    SCOPED_TRACE(spec.setting());
    const auto result = NearbySettings::run(trips, {test::findingOf("stop", spec, trips)}, Calendar::utc(), now);
    ASSERT_TRUE(result.contains("stop"));
    const auto variants = RuleVariants::of(spec);
    ASSERT_TRUE(variants);
    const auto& points = result.at("stop").points;
    ASSERT_EQ(points.size(), variants->size());
    ASSERT_GE(points.size(), 3u);
    for (std::size_t k = 0; k < points.size(); ++k) {
      const double alone =
          keys.deltaOfHits(RuleChecker::hits((*variants)[k].spec, trips, counted, Calendar::utc(), now), trips);
      EXPECT_EQ(points[k].label, (*variants)[k].label);
      EXPECT_EQ(points[k].keeps, alone) << points[k].label;  // bit for bit
    }
  }
}

TEST(Sensitivity, PathRulesSettingsReadEachPathOnceAndKeepWhatEachSettingKeeps) {
  // Trades on two networks by turns whose paths rise to +8 to +32 % before they close at a
  // loss: paths with a sample that is no number, cut short, rising to a flat top (a tie at
  // the peak), trades without a path, an open one, and on Base two trades of one id. Each
  // nearby take-profit and trailing stop weighed together keeps exactly what its own
  // replay keeps, over each network's trips and over all of them.
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 24; ++i) {
    const Network network = i % 2 ? Network::solana() : Network::base();
    // Listed out of time order, so that the counted trips' order is not the list's.
    RoundTrip trip =
        test::closed("0x" + std::to_string(i), kStart + (i * 7 % 24) * 3 * kHour, 2 * kHour, -8 - 1.5 * i, 100, network);
    if (i % 6 != 5) {
      std::vector<PricePath::Sample> samples;
      std::vector<double> returns;
      const double peak = 0.08 * (i % 4 + 1);
      for (int s = 0; s <= 12; ++s) {
        samples.push_back({trip.openedAt + s * 600.0, 1});
        const double rise = s < 6 ? peak * s / 6 : i % 6 == 4 && s < 9 ? peak : peak - 0.05 * (s - 6);
        returns.push_back(rise);
      }
      if (i % 6 == 1) returns[4] = nan;
      if (i % 6 == 3) samples.resize(8);
      trip.path = PricePath::fromSamples(std::move(samples), std::move(returns));
    }
    trips.push_back(std::move(trip));
  }
  RoundTrip open = test::closed("0xopen", kStart + 80 * kHour, kHour, -5);
  open.closedAt.reset();
  trips.push_back(open);
  // The same with another trade of one id on Base, whose ids then repeat.
  std::vector<RoundTrip> twinned = trips;
  RoundTrip twin = trips[2];
  twin.costOfSold = 90;
  twinned.push_back(twin);

  const Date now = kStart + 400 * test::kDay;
  for (const RuleSpec& spec : {RuleSpec{RuleSpec::TakeProfit{0.15}}, RuleSpec{RuleSpec::TrailingStop{0.1, 0.05}},
                               RuleSpec{RuleSpec::TrailingStop{0.05, 0}}}) {
    for (const auto& [list, network] : std::vector<std::pair<const std::vector<RoundTrip>*, std::optional<Network>>>{
             {&trips, Network::solana()}, {&trips, std::nullopt}, {&twinned, Network::base()}, {&twinned, std::nullopt}}) {
      SCOPED_TRACE(spec.setting() + " on " + (network ? network->id() : "all") + (list == &twinned ? ", twinned" : ""));
      const auto result = NearbySettings::run(*list, {test::findingOf("path", spec, *list, network)}, Calendar::utc(), now);
      ASSERT_TRUE(result.contains("path"));
      const std::vector<RoundTrip> own = tripsOn(*list, network);
      const std::vector<RoundTrip> counted = TripSets::countedClosedSorted(own);
      const TripKeys keys = TripKeys::of(own);
      const auto variants = RuleVariants::of(spec);
      ASSERT_TRUE(variants);
      const auto& points = result.at("path").points;
      ASSERT_EQ(points.size(), variants->size());
      ASSERT_GE(points.size(), 3u);
      for (std::size_t k = 0; k < points.size(); ++k) {
        const double alone = keys.deltaOfHits(RuleChecker::hits((*variants)[k].spec, own, counted, Calendar::utc(), now), own);
        EXPECT_EQ(points[k].keeps, alone) << points[k].label;  // bit for bit
      }
    }
  }
}

}  // namespace
}  // namespace qx
