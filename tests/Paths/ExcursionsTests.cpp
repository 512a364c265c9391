#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Paths/TripExcursions.h"
#include "Records/Excursions.h"
#include "Records/RoundTrip.h"

namespace qx {
namespace {

constexpr Date kStart = 1'700'000'000.0;

// A counted closed trip on `network` whose realised result is `result`, with a path that
// peaks at `peak`, bottoms at `low` and closes at `last` (absent when `withPath` is false).
RoundTrip trade(int index, double result, double peak, double low, double last, bool withPath = true,
                Network network = Network::base()) {
  RoundTrip t;
  t.asset = AssetID{network, "0xtoken" + std::to_string(index)};
  t.openedAt = kStart + index * 3600.0;
  t.closedAt = t.openedAt + 1800;
  t.costOfSold = 100;
  t.proceeds = 100 + result;
  t.peak = 10;
  if (withPath) {
    const std::vector<double> returns = {0, peak, low, last};
    std::vector<PricePath::Sample> samples;
    for (std::size_t i = 0; i < returns.size(); ++i) samples.push_back({t.openedAt + 600.0 * i, 1 + returns[i]});
    t.path = PricePath::fromSamples(samples, returns);
  }
  return t;
}

TEST(Excursions, FiveTradesWithAPathAreNeededAndPathlessOnesOnlyCountInOf) {
  std::vector<RoundTrip> trips = {trade(0, 10, 0.3, -0.1, 0.1), trade(1, -5, 0.02, -0.3, -0.05),
                                  trade(2, 20, 0.5, 0, 0.2), trade(3, -8, 0.1, -0.4, -0.08),
                                  trade(4, 3, 0.2, -0.2, 0.03, false)};
  EXPECT_FALSE(TripExcursions::run(trips, std::nullopt));

  RoundTrip open = trade(5, 0, 0.9, -0.9, 0);
  open.closedAt.reset();  // not counted at all
  trips.push_back(open);
  EXPECT_FALSE(TripExcursions::run(trips, std::nullopt));

  trips.push_back(trade(6, 0, 0.05, -0.2, 0));  // broke even: a loser that was up 5 % first
  const auto result = TripExcursions::run(trips, std::nullopt);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->of, 6);
  EXPECT_EQ(result->trades, 5);
  EXPECT_EQ(result->winners, 2);
  EXPECT_EQ(result->losers, 3);
  EXPECT_EQ(result->losersUpFirst, 2);  // peaks 0.1 and exactly 0.05; 0.02 is not
  ASSERT_EQ(result->points.size(), 5u);
  // Points carry the trip's id: network, token and the open time with its fraction part.
  EXPECT_EQ(result->points[0], (Excursions::Point{"base:0xtoken0:1700000000.0", -0.1, 0.3, true}));
  EXPECT_EQ(result->points[4].id, trips[6].id());
  EXPECT_FALSE(result->points[4].won);
  EXPECT_FALSE(result->network);
}

TEST(Excursions, MediansOfWinnersAndLosers) {
  const std::vector<RoundTrip> trips = {
      trade(0, 10, 0.3, -0.1, 0.1), trade(1, 20, 0.5, 0, 0.2),  // kept 1/3 and 0.4
      trade(2, -5, 0.049, -0.3, -0.05), trade(3, -8, 0.1, -0.4, -0.08), trade(4, -1, 0, -0.5, -0.01)};
  const auto result = TripExcursions::run(trips, std::nullopt);
  ASSERT_TRUE(result);
  EXPECT_DOUBLE_EQ(*result->winnerPeak, 0.4);  // even count: mean of the two middle values
  EXPECT_DOUBLE_EQ(*result->winnerKept, (1.0 / 3 + 0.4) / 2);
  EXPECT_DOUBLE_EQ(*result->winnerLow, -0.05);
  EXPECT_DOUBLE_EQ(*result->loserLow, -0.4);
  EXPECT_DOUBLE_EQ(*result->loserClose, -0.05);
  EXPECT_EQ(result->losersUpFirst, 1);  // 0.049 falls short of 0.05
}

TEST(Excursions, WinnersWithoutAGainAtTheirPeakAreLeftOutOfKept) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 4; ++i) trips.push_back(trade(i, -1, 0.01, -0.1, -0.01));
  trips.push_back(trade(4, 5, 0.5, -0.1, 0.2));
  trips.push_back(trade(5, 5, 0, -0.1, 0));  // a winner whose path never rose
  const auto result = TripExcursions::run(trips, std::nullopt);
  ASSERT_TRUE(result);
  EXPECT_DOUBLE_EQ(*result->winnerKept, 0.4);

  std::vector<RoundTrip> losersOnly(trips.begin(), trips.begin() + 4);
  losersOnly.push_back(trade(6, -2, 0.2, -0.3, -0.02));
  const auto noWinners = TripExcursions::run(losersOnly, std::nullopt);
  ASSERT_TRUE(noWinners);
  EXPECT_FALSE(noWinners->winnerPeak || noWinners->winnerKept || noWinners->winnerLow);
  EXPECT_TRUE(noWinners->loserLow && noWinners->loserClose);
}

TEST(Excursions, ANetworkLimitsTheTradesAndIsCarried) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 5; ++i) trips.push_back(trade(i, 1, 0.1, -0.1, 0.01, true, Network::solana()));
  trips.push_back(trade(5, 1, 0.1, -0.1, 0.01, true, Network::base()));
  const auto solana = TripExcursions::run(trips, Network::solana());
  ASSERT_TRUE(solana);
  EXPECT_EQ(solana->network, Network::solana());
  EXPECT_EQ(solana->of, 5);
  EXPECT_FALSE(TripExcursions::run(trips, Network::base()));
  EXPECT_EQ(TripExcursions::run(trips, std::nullopt)->of, 6);
}

}  // namespace
}  // namespace qx
