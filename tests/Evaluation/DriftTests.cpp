/*
 * Checks when DriftFinder reports that a nearby setting of an adopted rule would have done better
 * on recent trades, by how much, and what the rule becomes once moved there. Each test hands equal
 * losing trips from losers() to DriftFinder::find at the fixed kNow. Expected gains come from
 * nearbyStops() instead of literal stops, so they follow the variants that RuleVariants offers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Evaluation/DriftFinder.h"
#include "EvaluationTrips.h"
#include "Records/AdoptedRule.h"
#include "Foundation/Fmt.h"
#include "Rules/RuleVariants.h"

namespace qx {
namespace {
namespace drift_tests {

using test::closed;
using test::kDay;
using test::kHour;
using test::kStart;

// Far enough from kStart that the older trips of losers(), which open on day 79 at the latest,
// closed over 300 days ago and stay outside the 90-day window.
const Date kNow = kStart + 400 * kDay;

AdoptedRule priceStop(double stop = 0.3, std::optional<Network> network = std::nullopt, std::string id = "ps") {
  return AdoptedRule::make(std::move(id), RuleSpec{RuleSpec::PriceStop{stop}}, std::move(network), "Price stop", {},
                           kStart);
}

// The stops the price stop at 30 % is compared with, smallest first.
std::vector<double> nearbyStops() {
  std::vector<double> stops;
  const auto variants = RuleVariants::of(priceStop().spec);
  for (const auto& variant : *variants) stops.push_back(variant.spec.as<RuleSpec::PriceStop>()->stop);
  // The tests rely on this order: front() is the tightest stop, and the first two entries are
  // neighbours.
  std::sort(stops.begin(), stops.end());
  return stops;
}

// `count` trips losing `loss` of their cost `cost`, one a day; the first `within` of the
// newest close inside the last 90 days, the others long before.
std::vector<RoundTrip> losers(int count, int within, double loss = 0.5, double cost = 100,
                              const Network& network = Network::base()) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < count; ++i) {
    const bool recent = i >= count - within;
    // Both branches keep the list in order of opening. The newest trip closes 22 hours before
    // kNow; `within` must not exceed 90, or the oldest "recent" trip closes outside the window.
    const Date open = recent ? kNow - (count - i) * kDay + kHour : kStart + i * kDay;
    trips.push_back(closed("t" + std::to_string(i), open, kHour, -loss * cost, cost, network));
  }
  return trips;
}

TEST(Drift, TheRecentTradesAreTheLastThirdOrTheLastNinetyDaysWhicheverIsLarger) {
  struct Row {
    int within;
    std::int64_t trades;
  };
  // With 20 trips inside 90 days, ten older ones fill the sample up to 30; with 45 inside, all 45
  // are taken.
  for (const Row row : {Row{20, 30}, Row{45, 45}, Row{30, 30}}) {
    const auto drift = DriftFinder::find(priceStop(), losers(100, row.within), Calendar::utc(), kNow);
    ASSERT_TRUE(drift) << row.within;
    EXPECT_EQ(drift->trades, row.trades) << row.within;
  }
}

TEST(Drift, ThirtyRecentTradesAreExaminedTwentyNineAreNot) {
  EXPECT_FALSE(DriftFinder::find(priceStop(), losers(29, 29), Calendar::utc(), kNow));
  const auto drift = DriftFinder::find(priceStop(), losers(30, 30), Calendar::utc(), kNow);
  ASSERT_TRUE(drift);
  const double best = nearbyStops().front();
  EXPECT_EQ(drift->to, RuleSpec{RuleSpec::PriceStop{best}});
  // Every trip falls to half its cost of 100, past both stops, so each saves 100 * (0.3 - best).
  // Were the tightest stop 0.2, that would be 10 a trip and 300 in all.
  EXPECT_NEAR(drift->gain, 30 * 100 * (0.3 - best), 1e-6);
  EXPECT_EQ(drift->rule, priceStop());
  // A trip that closed exactly 90 days ago is recent too.
  auto trips = losers(30, 29);
  trips.front().openedAt = kNow - 90 * kDay - kHour;
  trips.front().closedAt = kNow - 90 * kDay;
  EXPECT_TRUE(DriftFinder::find(priceStop(), trips, Calendar::utc(), kNow));
}

TEST(Drift, TheGainMustReachHalfACent) {
  const double step = 0.3 - nearbyStops().front();  // per dollar of cost and trade
  // Solves gain = 30 trades * cost * step for the cost, which puts the total just below or just
  // above 0.005.
  const auto costFor = [&](double gain) { return gain / (30 * step); };
  EXPECT_FALSE(DriftFinder::find(priceStop(), losers(30, 30, 0.5, costFor(0.0049)), Calendar::utc(), kNow));
  const auto drift = DriftFinder::find(priceStop(), losers(30, 30, 0.5, costFor(0.0051)), Calendar::utc(), kNow);
  ASSERT_TRUE(drift);
  EXPECT_NEAR(drift->gain, 0.0051, 1e-9);
}

TEST(Drift, ABestSettingThatDoesNotHoldUpNearbyIsNoDrift) {
  // Losses between the two tightest stops: only the tightest one changes anything.
  const auto stops = nearbyStops();
  const double loss = (stops[0] + stops[1]) / 2;
  // Only the tightest stop gains here and its neighbour gives nothing. With 40 trades the sample
  // is large enough, so that isolation is what rules the drift out.
  EXPECT_FALSE(DriftFinder::find(priceStop(), losers(40, 40, loss), Calendar::utc(), kNow));
}

TEST(Drift, ARuleOnOneNetworkIgnoresTheOthersAndKindsWithoutNearbySettingsNeverDrift) {
  const auto solana = losers(40, 40, 0.5, 100, Network::solana());
  EXPECT_FALSE(DriftFinder::find(priceStop(0.3, Network::base()), solana, Calendar::utc(), kNow));
  // The same trips do give a drift once the network matches, so the refusal above comes from the
  // network alone.
  EXPECT_TRUE(DriftFinder::find(priceStop(0.3, Network::solana()), solana, Calendar::utc(), kNow));
  const auto own = AdoptedRule::make("own", RuleSpec{RuleProgram::read("rule A\n  when buy\n  then skip")}, std::nullopt,
                                     "A", {}, kStart);
  EXPECT_FALSE(DriftFinder::find(own, solana, Calendar::utc(), kNow));
}

TEST(Drift, TheSameInputsGiveTheSameDriftAndItsLineAndMove) {
  const auto trips = losers(40, 40);
  const auto drift = DriftFinder::find(priceStop(), trips, Calendar::utc(), kNow);
  ASSERT_TRUE(drift);
  EXPECT_EQ(drift, DriftFinder::find(priceStop(), trips, Calendar::utc(), kNow));
  EXPECT_EQ(drift->line(), "On your last 40 trades, " + drift->to.name() + " at " + drift->to.setting() + " gives +" +
                               Fmt::usd(drift->gain) + " more than at " + priceStop().spec.setting() + ".");
  Drift small = *drift;
  small.gain = 0.004;
  // A gain of 0.004 is under half a cent, and the line then claims no plus amount.
  EXPECT_EQ(small.line().find("+"), std::string::npos);
  // Moving a rule keeps its id but restarts its adoption date, from kStart to kNow.
  const auto moved = DriftFinder::adopted(*drift, kNow);
  EXPECT_EQ(moved.id, "ps");
  EXPECT_EQ(moved.spec, drift->to);
  EXPECT_EQ(moved.adoptedAt, kNow);
}

}  // namespace drift_tests
}  // namespace
}  // namespace qx
