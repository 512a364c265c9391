#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Regimes/Fingerprint.h"
#include "support/SyntheticPopulation.h"

namespace qx {
namespace {

constexpr Date kEnd = 1'750'000'000;  // the window's end
constexpr Date kStart = kEnd - Fingerprint::window;
constexpr double kDay = 86'400;

enum Measure { holdP25, holdP50, holdP75, pace, sessionTrades, sessionLength, size, sizeSpread, afterLoss,
               reentry, openAtEntry, tokenAge, curveShare, hourEntropy, solanaShare };

// A closed trip of its own token, held for an hour, on Solana or Base.
RoundTrip trip(Date open, int token, bool solana = true, double invested = 100) {
  RoundTrip t;
  const Network network = solana ? Network::solana() : Network::base();
  t.asset = solana ? AssetID::token(network, "Mint" + std::to_string(token))
                   : AssetID::token(network, "0x" + std::string(38, '0') + std::to_string(10 + token % 90));
  t.openedAt = open;
  t.closedAt = open + 3'600;
  t.invested = invested;
  t.costOfSold = invested;
  t.proceeds = invested;
  return t;
}

// `count` trips, one a day from `first` at the same time of day, each on its own token.
std::vector<RoundTrip> daily(std::size_t count, Date first = kStart + 43'200) {
  std::vector<RoundTrip> trips;
  for (std::size_t i = 0; i < count; ++i) trips.push_back(trip(first + static_cast<double>(i) * kDay, static_cast<int>(i)));
  return trips;
}

std::optional<Fingerprint> of(const std::vector<RoundTrip>& trips) {
  return Fingerprint::of(trips, kEnd, Calendar::utc());
}

TEST(Fingerprint, NeedsTwentyTripsInsideTheWindow) {
  EXPECT_EQ(of(daily(19)), std::nullopt);
  const auto twenty = of(daily(20));
  ASSERT_TRUE(twenty);
  EXPECT_EQ(twenty->trades, 20);
  EXPECT_EQ(twenty->values.size(), Fingerprint::names().size());
  EXPECT_EQ(of({}), std::nullopt);

  // The window is [start, end): a trip at the start counts, one at the end does not.
  auto trips = daily(19, kStart + kDay);
  trips.push_back(trip(kEnd, 100));
  EXPECT_EQ(of(trips), std::nullopt);
  trips.back() = trip(kStart, 100);
  ASSERT_TRUE(of(trips));
  EXPECT_EQ(of(trips)->trades, 20);
}

TEST(Fingerprint, BucketsTheTradersAgeAtTheWindowStart) {
  const std::pair<double, std::int64_t> cases[] = {{29.9, 0}, {30, 1}, {119, 1}, {120, 2}, {364.9, 2}, {365, 3}};
  for (const auto& [daysBefore, bucket] : cases) {
    SCOPED_TRACE(daysBefore);
    auto trips = daily(20);
    trips.push_back(trip(kStart - daysBefore * kDay, 500));
    const auto print = of(trips);
    ASSERT_TRUE(print);
    EXPECT_EQ(print->bucket, bucket);
  }
  // A first trip inside the window gives a negative age and bucket 0.
  EXPECT_EQ(of(daily(20))->bucket, 0);
}

TEST(Fingerprint, FamilyFollowsTheSolanaShare) {
  const std::pair<int, std::int64_t> cases[] = {{18, 0}, {2, 1}, {10, 2}, {20, 0}, {0, 1}};
  for (const auto& [onSolana, family] : cases) {
    SCOPED_TRACE(onSolana);
    auto trips = daily(20);
    for (int i = onSolana; i < 20; ++i) trips[i] = trip(trips[i].openedAt, i, false);
    const auto print = of(trips);
    ASSERT_TRUE(print);
    EXPECT_DOUBLE_EQ(*print->values[solanaShare], onSolana / 20.0);
    EXPECT_EQ(print->family, family);
  }
}

TEST(Fingerprint, HourEntropyRunsFromOneHourToAnEvenSpread) {
  const auto oneHour = of(daily(24));
  ASSERT_TRUE(oneHour);
  EXPECT_DOUBLE_EQ(*oneHour->values[hourEntropy], 0);

  std::vector<RoundTrip> spread;
  for (int h = 0; h < 24; ++h) spread.push_back(trip(kStart + h * kDay + h * 3'600.0, h));
  const auto even = of(spread);
  ASSERT_TRUE(even);
  EXPECT_NEAR(*even->values[hourEntropy], 1, 1e-12);
}

TEST(Fingerprint, MeasuresHoldsPaceAndSizes) {
  auto trips = daily(20);
  // Two trips a day on ten days; sizes 50 to 1000.
  for (std::size_t i = 0; i < trips.size(); ++i) {
    trips[i].openedAt = kStart + 43'200 + static_cast<double>(i / 2) * kDay + static_cast<double>(i % 2) * 60;
    trips[i].closedAt = trips[i].openedAt + (i < 10 ? 100 : 10'000);
    trips[i].invested = 50.0 * static_cast<double>(i + 1);
  }
  const auto print = of(trips);
  ASSERT_TRUE(print);
  EXPECT_NEAR(*print->values[holdP25], 2, 1e-12);  // log10(100)
  EXPECT_NEAR(*print->values[holdP75], 4, 1e-12);
  EXPECT_NEAR(*print->values[pace], std::log10(2.0), 1e-12);
  EXPECT_DOUBLE_EQ(print->medianSize, 525);
  EXPECT_NEAR(*print->values[size], std::log10(525.0), 1e-12);
  EXPECT_NEAR(*print->values[sizeSpread], std::log10(762.5 / 287.5), 1e-12);
  // Ten sessions of two trips a minute apart.
  EXPECT_NEAR(*print->values[sessionTrades], std::log10(2.0), 1e-12);
  EXPECT_NEAR(*print->values[sessionLength], std::log10(60.0), 1e-12);
}

TEST(Fingerprint, WithoutPositiveSizesHasNoMedianAndNoSizeMeasures) {
  auto trips = daily(20);
  for (auto& t : trips) t.invested = 0;
  const auto print = of(trips);
  ASSERT_TRUE(print);
  EXPECT_EQ(print->medianSize, 0);
  EXPECT_EQ(print->values[size], std::nullopt);
  EXPECT_EQ(print->values[sizeSpread], std::nullopt);
  // Never missing: pace, after loss, re-entry, hour entropy, Solana share.
  for (auto measure : {pace, afterLoss, reentry, hourEntropy, solanaShare}) EXPECT_TRUE(print->values[measure]);
}

TEST(Fingerprint, ReadsTradesAfterALossAndOpenPositionsFromTheBook) {
  auto trips = daily(20);
  trips[3].proceeds = 40;  // a loss, closed an hour after it opened
  trips[4].openedAt = *trips[3].closedAt + 1'800;
  trips[4].closedAt = trips[4].openedAt + 3'600;
  trips[9].openedAt = *trips[3].closedAt + 3'601;  // just past the hour
  trips[9].closedAt = trips[9].openedAt + 3'600;
  const auto print = of(trips);
  ASSERT_TRUE(print);
  EXPECT_DOUBLE_EQ(*print->values[afterLoss], 1.0 / 20.0);
  EXPECT_DOUBLE_EQ(*print->values[openAtEntry], 0);  // no trip opens while another is open
  // No token facts: too few known ages and curve flags.
  EXPECT_EQ(print->values[tokenAge], std::nullopt);
  EXPECT_EQ(print->values[curveShare], std::nullopt);
}

TEST(Fingerprint, CountsReentriesOnTokensBoughtBefore) {
  auto trips = daily(20);
  trips[5].asset = trips[2].asset;   // inside the window, after an earlier buy: one
  trips[7].asset = trips[2].asset;   // and another
  auto before = trip(kStart - 10 * kDay, 0);
  before.asset = trips[10].asset;     // bought before the window: the window's buy is a re-entry
  trips.push_back(before);
  auto after = trip(kEnd + kDay, 0);  // after the end: no part of it
  after.asset = trips[11].asset;
  trips.push_back(after);
  const auto print = of(trips);
  ASSERT_TRUE(print);
  EXPECT_DOUBLE_EQ(*print->values[reentry], 3.0 / 20.0);
}

TEST(Fingerprint, ZScoresAgainstTheHeader) {
  Fingerprint print;
  print.values.assign(15, 2.0);
  print.values[4] = std::nullopt;
  auto header = testpop::header();
  header.centers[0] = 1;
  header.scales[0] = 4;
  header.scales[1] = 0;
  header.scales[2] = -1;
  header.centers.resize(10);  // a short header list gives NaN, not a read past it
  const auto z = print.z(header);
  ASSERT_EQ(z.size(), 15u);
  EXPECT_FLOAT_EQ(z[0], 0.25f);
  EXPECT_TRUE(std::isnan(z[1]));
  EXPECT_TRUE(std::isnan(z[2]));
  EXPECT_FLOAT_EQ(z[3], 2.0f);
  EXPECT_TRUE(std::isnan(z[4]));
  EXPECT_TRUE(std::isnan(z[12]));
}

}  // namespace
}  // namespace qx
