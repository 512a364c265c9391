/*
 * Checks the hourly price and launch series of both market families against windows counted back
 * from the sample day's last hour. Prices must show a fall and a later rise, launches must be low
 * or high in the matching weeks, and asking for a later time must shift the whole span.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Sample/Sample.h"
#include "SampleTrips.h"

namespace qx {
namespace {

using sample_test::kDay;
using sample_test::todaysSample;

TEST(SampleMarketSeries, AYearOfHoursWithASellOffAndARally) {
  const auto& sample = todaysSample();
  const auto markets = sample.marketSeries(sample.day - 30 * kDay);  // an earlier time changes nothing
  ASSERT_EQ(markets.size(), 2u);
  const auto m = static_cast<std::int64_t>(sample.day / 3'600);
  for (const auto& entry : markets) {
    const auto family = entry.first;
    const auto& series = entry.second;
    SCOPED_TRACE(toString(family));
    // Both ends count: hours m - 8'712 to m make 8'712 + 1 entries, or 363 days and one hour.
    ASSERT_EQ(series.prices.size(), 8'713u);
    ASSERT_EQ(series.launches.size(), 8'713u);
    EXPECT_EQ(series.lastHour, m);
    EXPECT_EQ(series.firstHour, m - 8'712);
    EXPECT_EQ(series.prices.front().time, static_cast<double>(m - 8'712) * 3'600);
    for (const auto& point : series.prices) ASSERT_GT(point.price, 0);
    // Turns an absolute hour into an index: m - 8'712 gives 0 and m gives 8'712, the last entry.
    const auto at = [&](std::int64_t hour) { return series.prices[static_cast<std::size_t>(hour - (m - 8'712))].price; };
    // Compares prices 48 hours apart; a ratio of 0.8, a fall of a fifth, would lie within the
    // limits below.
    const double sellOff = at(m - 289) / at(m - 337);
    const double rally = at(m - 97) / at(m - 169);
    EXPECT_GT(sellOff, 0.72);
    EXPECT_LT(sellOff, 0.93);
    EXPECT_GT(rally, 1.15);
    EXPECT_LT(rally, 1.42);
    const double base = family == MarketFamily::solana ? 70 : 50;
    // The floor for Solana is round(0.7 * 1.6 * 70), so 78.4 becomes 78 launches in each of these
    // 120 hours.
    for (std::int64_t hour = m - 168; hour < m - 48; ++hour) {
      EXPECT_GE(series.launches.at(hour), std::round(0.7 * 1.6 * base));
    }
    // Here the limit is a ceiling: for Solana 1.3 * 0.7 * 70 is 63.7, so at most 64.
    for (std::int64_t hour = m - 336; hour < m - 288; ++hour) {
      EXPECT_LE(series.launches.at(hour), std::round(1.3 * 0.7 * base));
    }
    EXPECT_EQ(series.launches.at(m), std::round(series.launches.at(m)));
  }
  EXPECT_EQ(sample.marketSeries(sample.day), markets);

  // A later time moves the year forward to its own hour.
  const auto later = sample.marketSeries(sample.day + 10 * 3'600);
  EXPECT_EQ(later.at(MarketFamily::evm).lastHour, m + 10);
  EXPECT_EQ(later.at(MarketFamily::evm).prices.size(), 8'713u);
}

}  // namespace
}  // namespace qx
