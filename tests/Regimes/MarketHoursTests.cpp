#include "Regimes/MarketHours.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Regimes/RegimeRule.h"
#include "Regimes/RegimeStamps.h"
#include "Regimes/RegimeTrips.h"

namespace qx {
namespace {

constexpr std::int64_t kH0 = 480'000;  // an hour number in 2024
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Date at(std::int64_t hour, double seconds = 0) { return static_cast<Date>(hour) * 3'600 + seconds; }

using regimetest::scoredTrip;

std::vector<RoundTrip> closedWith(const std::vector<double>& results, Date close = 1'000) {
  std::vector<RoundTrip> trips;
  for (double r : results) trips.push_back(scoredTrip(Network::hyperliquid(), 0, close, r));
  return trips;
}

/// Hours whose slots hold only the given returns, for rank checks.
MarketHours withReturns(std::vector<std::optional<double>> returns) {
  MarketHours hours;
  hours.first = kH0;
  const auto n = returns.size();
  hours.prices.assign(n, 1.0);
  hours.launches.assign(n, std::nullopt);
  hours.returns = std::move(returns);
  hours.volatility.assign(n, std::nullopt);
  hours.launchDays.assign(n, std::nullopt);
  return hours;
}

TEST(MarketHours, SeriesFromSamples) {
  // Two samples of one hour: one slot, the later positive price kept, no market.
  const MarketHours one({{at(kH0, 5), 2}, {at(kH0, 50), 3}}, {}, {});
  EXPECT_EQ(one.first, kH0);
  EXPECT_EQ(one.prices, (std::vector<std::optional<double>>{3.0}));
  EXPECT_EQ(one.market(at(kH0, 10)), std::nullopt);

  // A zero sample keeps no price but spans its hour; it never overwrites a positive one.
  const MarketHours zero({{at(kH0 + 2, 1), 0}, {at(kH0, 1), 4}, {at(kH0, 2), 0}}, {}, {});
  EXPECT_EQ(zero.prices, (std::vector<std::optional<double>>{4.0, std::nullopt, std::nullopt}));

  EXPECT_EQ(MarketHours({}, {{kH0, 3}}, {{kH0, kH0}}), MarketHours());

  // 72-hour return, and the daily-scaled sample deviation of 24 hourly log returns.
  std::vector<PricePath::Sample> samples;
  for (std::int64_t h = 0; h <= 72; ++h) samples.push_back({at(kH0 + h), h % 2 == 0 ? 100.0 : 110.0});
  samples.back().price = 120;
  samples[71].price = 0;  // hour 71 unpriced: its two log returns drop out, leaving 22
  const MarketHours hours(samples, {}, {});
  ASSERT_EQ(hours.size(), 73u);
  ASSERT_TRUE(hours.returns[72].has_value());
  EXPECT_DOUBLE_EQ(*hours.returns[72], 0.2);
  EXPECT_EQ(hours.returns[71], std::nullopt);
  EXPECT_EQ(hours.volatility[23], std::nullopt) << "needs 24 earlier hours";
  ASSERT_TRUE(hours.volatility[24].has_value());
  EXPECT_NEAR(*hours.volatility[24], std::log(1.1) * std::sqrt(24.0 / 23.0) * std::sqrt(24.0), 1e-12);
  // Around hour 71 only 22 log returns remain at slot 72, still enough; 19 would not be.
  EXPECT_TRUE(hours.volatility[72].has_value());
}

TEST(MarketHours, LaunchCountsCoverAndDaySums) {
  std::vector<PricePath::Sample> samples;
  for (std::int64_t h = 0; h < 60; ++h) samples.push_back({at(kH0 + h), 1});
  // Covered 0…29 and 31…59 (hour 30 is not), three launches in hour 12.
  const MarketHours hours(samples, {{kH0 + 12, 3}, {kH0 + 30, 9}}, {{kH0, kH0 + 29}, {kH0 + 31, kH0 + 59}});
  EXPECT_EQ(hours.launches[12], 3.0);
  EXPECT_EQ(hours.launches[13], 0.0) << "a covered hour without a count had no launch";
  EXPECT_EQ(hours.launches[30], std::nullopt) << "an uncovered hour has no count, whatever is stored";
  EXPECT_EQ(hours.launchDays[22], std::nullopt);
  EXPECT_EQ(hours.launchDays[23], 3.0);
  EXPECT_EQ(hours.launchDays[29], 3.0);
  for (std::size_t i = 30; i <= 53; ++i) EXPECT_EQ(hours.launchDays[i], std::nullopt) << i;
  EXPECT_EQ(hours.launchDays[54], 0.0);
}

TEST(MarketHours, MarketNeedsThirtyDaysOfEarlierReturns) {
  std::vector<std::optional<double>> returns(721);
  for (std::size_t k = 1; k < returns.size(); ++k) returns[k] = 0.001 * static_cast<double>(k);
  returns[720] = 0.3605;  // above 360 of 720 earlier values once all are there
  EXPECT_EQ(withReturns(returns).market(at(kH0 + 720)), std::nullopt) << "719 earlier returns";
  returns[0] = 0.0;
  const auto market = withReturns(returns).market(at(kH0 + 720, 3'599));
  ASSERT_TRUE(market.has_value());
  EXPECT_DOUBLE_EQ(market->return72, 0.3605);
  EXPECT_DOUBLE_EQ(market->returnRank, 361.0 / 720.0);
  EXPECT_EQ(market->volatilityRank, std::nullopt);
  EXPECT_EQ(market->launchesHigh, std::nullopt);
  EXPECT_EQ(withReturns(returns).market(at(kH0 - 1)), std::nullopt);
  EXPECT_EQ(withReturns(returns).market(at(kH0 + 721)), std::nullopt);
}

TEST(MarketHours, LaunchesHighCountsBaselineValuesAtOrBelow) {
  const auto high = [](int atOrBelow, int baseline) {
    MarketHours hours = withReturns(std::vector<std::optional<double>>(1'000, 0.0));
    const std::size_t i = 999;
    for (int k = 0; k < baseline; ++k) hours.launchDays[i - 1 - static_cast<std::size_t>(k)] = k < atOrBelow ? 2.0 : 9.0;
    hours.launchDays[i] = 2;
    return hours.market(at(kH0 + 999))->launchesHigh;
  };
  EXPECT_EQ(high(84, 168), false) << "exactly half is not above usual";
  EXPECT_EQ(high(85, 168), true);
  EXPECT_EQ(high(168, 168), true) << "a flat count is high";
  EXPECT_EQ(high(167, 167), std::nullopt) << "under a week of baseline";
}

// The one-pass markets of every slot are the markets asked hour by hour, past the 180-day
// baseline's end, with ties, gaps, values that are not numbers and a negative zero in every
// series.
TEST(MarketHours, EverySlotsMarketInOnePassIsTheHoursMarket) {
  const std::size_t n = 4'320 + 900;
  MarketHours hours = withReturns(std::vector<std::optional<double>>(n));
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  const auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % 1000);
  };
  const auto value = [&](int draw) -> std::optional<double> {
    if (draw < 40) return std::nullopt;
    if (draw < 45) return kNaN;
    if (draw < 50) return -0.0;
    return static_cast<double>(draw % 37) / 8 - 2;  // few values: many ties
  };
  for (std::size_t i = 0; i < n; ++i) {
    hours.returns[i] = value(next());
    hours.volatility[i] = value(next());
    hours.launchDays[i] = value(next());
  }
  hours.returns[n - 1] = kInf;
  const auto all = hours.markets();
  ASSERT_EQ(all.size(), n);
  std::size_t found = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto one = hours.market(at(kH0 + static_cast<std::int64_t>(i), 1'800));
    ASSERT_EQ(all[i].has_value(), one.has_value()) << i;
    if (!one) continue;
    ++found;
    // Bit for bit, so that a value that is not a number compares too.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(all[i]->return72), std::bit_cast<std::uint64_t>(one->return72)) << i;
    EXPECT_EQ(all[i]->returnRank, one->returnRank) << i;
    EXPECT_EQ(all[i]->volatilityRank, one->volatilityRank) << i;
    EXPECT_EQ(all[i]->launchesHigh, one->launchesHigh) << i;
  }
  EXPECT_GT(found, 4'000u);
  EXPECT_TRUE(MarketHours().markets().empty());
}

TEST(Regime, ClassifyBoundaries) {
  const auto market = [](double rank, std::optional<bool> launches = std::nullopt,
                         std::optional<double> volatility = std::nullopt, double return72 = 0) {
    return RegimeMarket{return72, rank, volatility, launches};
  };
  const struct {
    std::optional<RegimeMarket> market;
    std::optional<double> tail;
    std::optional<Regime> regime;
  } cases[] = {
      {std::nullopt, 9.0, std::nullopt},
      {market(0.7), std::nullopt, Regime::expansion},
      {market(0.7, true), std::nullopt, Regime::expansion},
      {market(0.7, false), std::nullopt, Regime::chop},
      {market(0.7, false), 1.5, Regime::expansion},
      {market(0.69999), std::nullopt, Regime::chop},
      {market(0.2), 9.0, Regime::riskOff},
      {market(0.2001), std::nullopt, Regime::chop},
      {market(0.5, std::nullopt, 0.9, -0.01), 9.0, Regime::riskOff},
      {market(0.5, std::nullopt, 0.95, 0.0), std::nullopt, Regime::chop},
      {market(0.5, std::nullopt, 0.89, -0.01), std::nullopt, Regime::chop},
      {market(0.5), 1.4999, Regime::chop},
      {market(0.5), kInf, Regime::expansion},
      {market(kNaN), std::nullopt, Regime::chop},
      {market(kNaN, std::nullopt, kNaN, -1), kNaN, Regime::chop},
  };
  for (const auto& c : cases) {
    const std::string label = c.market ? std::to_string(c.market->returnRank) : "none";
    EXPECT_EQ(classify(c.market, c.tail), c.regime) << label << " tail " << c.tail.value_or(-1);
  }
}

TEST(Regime, TailOfTheLastTwentyTrades) {
  const auto tail = [](std::vector<double> results) {
    const auto trips = closedWith(results);
    return regimeTail(trips);
  };
  std::vector<double> exact{30, 15, 10, -10, -20};
  exact.resize(20, 0.0);
  EXPECT_EQ(tail(exact), 1.5) << "the two best against all losses";
  std::vector<double> nineteen = exact;
  nineteen.pop_back();
  EXPECT_EQ(tail(nineteen), std::nullopt);
  EXPECT_EQ(tail(std::vector<double>(20, 5.0)), kInf);
  EXPECT_EQ(tail(std::vector<double>(20, 0.0)), 0.0);
  std::vector<double> single(20, -1.0);
  single[3] = 4;
  EXPECT_DOUBLE_EQ(*tail(single), 4.0 / 19.0);
}

TEST(Regime, StampTripsAtTheirOpeningHour) {
  // Returns rise slot by slot; slot 950 holds a middling return and slot 960 the lowest.
  std::vector<std::optional<double>> returns(1'000);
  for (std::size_t k = 0; k < returns.size(); ++k) returns[k] = 0.001 * static_cast<double>(k);
  returns[950] = 0.45;
  returns[960] = -0.5;
  const std::map<MarketFamily, MarketHours> hours{{MarketFamily::solana, withReturns(returns)}};

  std::vector<RoundTrip> trips;
  // The tail window: an old big loss, then 20 trades with a tail of exactly 1.5, one of
  // which closes a little later. Hyperliquid trips count for the tail but are not stamped.
  trips.push_back(scoredTrip(Network::hyperliquid(), at(kH0), at(kH0 + 900), -1'000));
  trips.back().regime = Regime::chop;
  std::vector<double> window{30, 15, -30};
  window.resize(20, 0.0);
  for (std::size_t k = 0; k < window.size(); ++k)
    trips.push_back(scoredTrip(Network::hyperliquid(), at(kH0), at(kH0 + 950, k == 19 ? 200 : 100), window[k]));

  const std::size_t first = trips.size();
  trips.push_back(scoredTrip(Network::solana(), at(kH0 + 900, 30), std::nullopt));         // top return rank
  trips.push_back(scoredTrip(Network::solana(), at(kH0 + 950, 100), std::nullopt));        // 19 of the window + the loss
  trips.push_back(scoredTrip(Network::solana(), at(kH0 + 950, 200), at(kH0 + 990)));       // the whole window closed
  trips.push_back(scoredTrip(Network::solana(), at(kH0 + 960, 1), std::nullopt));          // lowest return rank
  trips.push_back(scoredTrip(Network::solana(), at(kH0 - 2), std::nullopt));               // before the first hour
  trips.back().regime = Regime::expansion;
  trips.push_back(scoredTrip(Network::base(), at(kH0 + 900), std::nullopt));               // no EVM hours
  trips.back().regime = Regime::riskOff;

  auto unchanged = trips;
  stampTrips(unchanged, {});
  for (std::size_t k = 0; k < trips.size(); ++k) EXPECT_EQ(unchanged[k].regime, trips[k].regime) << k;

  stampTrips(trips, hours);
  EXPECT_EQ(trips[0].regime, Regime::chop) << "Hyperliquid keeps its regime";
  EXPECT_EQ(trips[first].regime, Regime::expansion);
  EXPECT_EQ(trips[first + 1].regime, Regime::chop) << "the loss is still inside the last 20";
  EXPECT_EQ(trips[first + 2].regime, Regime::expansion) << "a close at the opening time counts";
  EXPECT_EQ(trips[first + 3].regime, Regime::riskOff);
  EXPECT_EQ(trips[first + 4].regime, std::nullopt) << "a market that cannot be placed clears the regime";
  EXPECT_EQ(trips[first + 5].regime, Regime::riskOff) << "no hours of its family";

  // The regimes at one moment use the trips closed by then.
  EXPECT_EQ(regimesAt(hours, trips, at(kH0 + 950, 300)),
            (std::map<MarketFamily, Regime>{{MarketFamily::solana, Regime::expansion}}));
  EXPECT_EQ(regimesAt(hours, trips, at(kH0 + 950, 150)),
            (std::map<MarketFamily, Regime>{{MarketFamily::solana, Regime::chop}}));
  EXPECT_TRUE(regimesAt(hours, trips, at(kH0 + 2'000)).empty());
}

}  // namespace
}  // namespace qx
