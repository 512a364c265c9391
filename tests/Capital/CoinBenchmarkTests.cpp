/*
 * Tests the comparison of trading in a network's own coin with simply keeping that coin. The Coins
 * fixture builds closed trips and caches the coin prices their fills need; Benchmark::coin turns
 * trips, prices and policy into one result per network, and Benchmark::insight turns such a result
 * into text. Trips have to be built through the fixture before the benchmark runs, because
 * building them is what fills the snapshot. Five counted trips are the minimum, and several tests
 * use that limit to show that a single trip was dropped.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "Capital/CoinBenchmarking.h"
#include "CapitalFixtures.h"
#include "Records/LedgerPolicy.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace coin_benchmark_tests {  // the file's own names, apart from its folder's in the unity build

// A multiple of 300 seconds since 1970.
constexpr Date kT0 = 1'700'000'100;

// A closed trip paid and sold in the network's coin: 100 USD in, `back` USD out, 1 USD of
// fees, at a coin price of 2,000 (so 0.05 coins in).
RoundTrip coinTrip(const Network& network, double back, Date at) {
  RoundTrip trip;
  trip.asset = AssetID::token(network, "0x1234567890123456789012345678901234567890");
  trip.closedAt = at + 600;
  trip.costOfSold = 100;
  trip.proceeds = back;
  // Matches the 10 units bought below. 5 % of that is 0.5, which is why 0.51 unmatched units are
  // just too many in the left-out cases.
  trip.peak = 10;
  Fill buy = test::fill(network, "b", at, Fill::Side::buy, 10, 100);
  Fill sell = test::fill(network, "s", at + 600, Fill::Side::sell, 10, back);
  buy.feeUSD = 0.5;
  sell.feeUSD = 0.5;
  // Both fills need the network's coin on the other side; a trip with one fill in a stablecoin
  // doesn't count.
  buy.counter = sell.counter = AssetID::native(network);
  trip.fills = {buy, sell};
  return trip;
}

// The inputs of one Benchmark::coin call. The current prices start empty, so a result has no value
// today until a test adds a price.
struct Coins {
  PriceSnapshot snapshot{};
  std::unordered_map<AssetID, double> current{};
  LedgerPolicy policy{};

  std::vector<RoundTrip> trips(const Network& network, int count, double back) {
    std::vector<RoundTrip> out;
    for (int i = 0; i < count; ++i) {
      // Trips start 3,000 s apart and last 600 s, so no two share a price bucket and a test can
      // spoil one trip's price without touching its neighbours.
      const Date at = kT0 + i * 3'000;
      test::cachePrice(snapshot, AssetID::native(network), at, 2'000, 300);
      test::cachePrice(snapshot, AssetID::native(network), at + 600, 2'000, 300);
      out.push_back(coinTrip(network, back, at));
    }
    return out;
  }
};

TEST(CoinBenchmark, CountsFiveOrMoreTripsInTheCoin) {
  Coins coins;
  const Network base = Network::base();
  std::vector<RoundTrip> trips = coins.trips(base, 4, 90);
  // Four trips are one short of the minimum, so there is no result at all.
  EXPECT_TRUE(Benchmark::coin(trips, coins.snapshot, coins.current, coins.policy).empty());

  trips = coins.trips(base, 5, 90);
  coins.current[AssetID::native(base)] = 3'000;
  const auto benchmarks = Benchmark::coin(trips, coins.snapshot, coins.current, coins.policy);
  ASSERT_EQ(benchmarks.size(), 1u);
  EXPECT_EQ(benchmarks[0].trades, 5);
  // 5 trips of 100 USD at 2,000 a coin: 5 * 0.05 = 0.25. Fees are not part of the coins paid.
  EXPECT_DOUBLE_EQ(benchmarks[0].coinsPaid, 0.25);
  // Per trip 90 / 2,000 = 0.045 coins come back, 0.05 went in and 1 / 2,000 = 0.0005 went on fees:
  // -0.0055, or -0.0275 over five trips.
  EXPECT_DOUBLE_EQ(benchmarks[0].coinDelta, 5 * (0.045 - 0.05 - 0.0005));
  EXPECT_DOUBLE_EQ(*benchmarks[0].valueNow, 3'000 * benchmarks[0].coinDelta);
  EXPECT_EQ(benchmarks[0].id(), "base");

  // A current price that is not a finite number gives no value today.
  for (const double price : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    coins.current[AssetID::native(base)] = price;
    const auto unpriced = Benchmark::coin(trips, coins.snapshot, coins.current, coins.policy);
    // The result itself stays, since the coin amounts rest on the prices at the fills and not on
    // today's.
    ASSERT_EQ(unpriced.size(), 1u);
    EXPECT_FALSE(unpriced[0].valueNow) << price;
  }

  // With the coin treated as a position of its own, the same five trips give no benchmark.
  coins.policy.nativeIsPosition = true;
  EXPECT_TRUE(Benchmark::coin(trips, coins.snapshot, coins.current, coins.policy).empty());
}

TEST(CoinBenchmark, TripsThatDoNotCountAreLeftOut) {
  const Network base = Network::base();
  struct Case {
    const char* what;
    // Takes the snapshot too, because some cases damage a fill's price and leave the trip as it
    // is.
    std::function<void(RoundTrip&, PriceSnapshot&)> spoil;
  };
  const std::vector<Case> cases = {
      {"open", [](RoundTrip& t, PriceSnapshot&) { t.closedAt.reset(); }},
      {"ended by a transfer", [](RoundTrip& t, PriceSnapshot&) { t.endedByTransfer = true; }},
      {"no cost", [](RoundTrip& t, PriceSnapshot&) { t.costOfSold = 0; }},
      {"more than 5 % unmatched", [](RoundTrip& t, PriceSnapshot&) { t.unmatchedQty = 0.51; }},
      {"one fill paid in a stablecoin", [](RoundTrip& t, PriceSnapshot&) { t.fills.edit()[1].counter = test::usdcOn(Network::base()); }},
      {"one fill without a counter asset", [](RoundTrip& t, PriceSnapshot&) { t.fills.edit()[0].counter.reset(); }},
      {"a fill whose bucket has no price",
       [](RoundTrip& t, PriceSnapshot& s) { s.erase(AssetID::native(Network::base()), *PriceSnapshot::bucket(t.fills[1].time, 300)); }},
      {"a zero price",
       [](RoundTrip& t, PriceSnapshot& s) { test::cachePrice(s, AssetID::native(Network::base()), t.fills[0].time, 0, 300); }},
      {"an infinite price",
       [](RoundTrip& t, PriceSnapshot& s) {
         test::cachePrice(s, AssetID::native(Network::base()), t.fills[0].time, std::numeric_limits<double>::infinity(), 300);
       }},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case, so that an erased or replaced price can't leak into the next
    // one.
    Coins coins;
    std::vector<RoundTrip> trips = coins.trips(base, 5, 90);
    // Spoiling one of five trips leaves four, below the minimum, so an empty result proves that
    // this trip was dropped.
    c.spoil(trips[2], coins.snapshot);
    EXPECT_TRUE(Benchmark::coin(trips, coins.snapshot, coins.current, coins.policy).empty()) << c.what;
  }
}

TEST(CoinBenchmark, FillPricesComeFromTheNearestFiveMinuteBucket) {
  Coins coins;
  const Network base = Network::base();
  std::vector<RoundTrip> trips = coins.trips(base, 5, 90);
  // 150 s past a bucket rounds up to the next one.
  const Date at = kT0 + 300 * 1'000 + 150;
  RoundTrip late = coinTrip(base, 90, at);
  // Half the usual price, so that the late trip adds 100 / 1,000 = 0.1 coins and stands out from
  // the 0.05 of the others.
  test::cachePrice(coins.snapshot, AssetID::native(base), at + 150, 1'000, 300);
  test::cachePrice(coins.snapshot, AssetID::native(base), at + 600, 1'000, 300);
  trips.push_back(late);
  const auto benchmarks = Benchmark::coin(trips, coins.snapshot, coins.current, coins.policy);
  ASSERT_EQ(benchmarks.size(), 1u);
  // A fill without a price would drop the late trip and leave 5.
  EXPECT_EQ(benchmarks[0].trades, 6);
  EXPECT_DOUBLE_EQ(benchmarks[0].coinsPaid, 0.25 + 0.1);
}

TEST(CoinBenchmark, NetworksInCatalogueOrderAndNoneForDollarCoins) {
  Coins coins;
  // Added in an order other than the expected one. All three networks share one snapshot, so
  // Hyperliquid is not missing for want of cached prices.
  std::vector<RoundTrip> trips = coins.trips(Network::solana(), 5, 120);
  for (const RoundTrip& trip : coins.trips(Network::hyperliquid(), 5, 120)) trips.push_back(trip);
  for (const RoundTrip& trip : coins.trips(Network::ethereum(), 5, 120)) trips.push_back(trip);
  const auto benchmarks = Benchmark::coin(trips, coins.snapshot, coins.current, coins.policy);
  ASSERT_EQ(benchmarks.size(), 2u);
  EXPECT_EQ(benchmarks[0].network, Network::ethereum());
  EXPECT_EQ(benchmarks[1].network, Network::solana());
}

TEST(CoinBenchmark, VerdictAtTwoPercentOfTheCoinsPutIn) {
  // The expected texts hold English number and currency formats, so the locale has to stay set
  // until the test ends.
  const test::LocaleScope english("en_US");
  // 10 coins put in over 12 trades, so the 2 % limit lies at 0.2 coins. The limit itself already
  // counts as a leak or a strength; 0.19 is still a note.
  const auto verdict = [](double delta, std::optional<double> valueNow = std::nullopt) {
    return Benchmark::insight(CoinBenchmark{Network::base(), delta, 10, valueNow, 12}, false);
  };
  EXPECT_EQ(verdict(-0.2).kind, Insight::Kind::leak);
  EXPECT_EQ(verdict(-0.19).kind, Insight::Kind::note);
  EXPECT_EQ(verdict(0.2).kind, Insight::Kind::strength);
  EXPECT_EQ(verdict(0).kind, Insight::Kind::note);

  const Insight leak = verdict(-0.2, -600);
  EXPECT_EQ(leak.id, "benchmark");
  EXPECT_EQ(leak.title, "You have less ETH than if you hadn't traded");
  EXPECT_EQ(leak.detail,
            "You put 10 ETH into 12 trades in ETH. After fees, your result is \u22120.2 ETH. That's \u2212$600 at "
            "today's price. In USD, these trades can look profitable just because ETH moved while you were in them.");
  EXPECT_EQ(leak.impactUSD, -600);
  const Insight strength = verdict(0.2);
  EXPECT_EQ(strength.title, "You have more ETH than if you hadn't traded");
  EXPECT_EQ(strength.detail, "You put 10 ETH into 12 trades in ETH. After fees, your result is +0.2 ETH.");
  EXPECT_FALSE(strength.impactUSD);  // no current price
  // Even with a value today, a note reports no impact in USD, and its text gives the distance from
  // zero without a sign.
  const Insight note = verdict(-0.19, -570);
  EXPECT_EQ(note.title, "Your result in ETH is about zero");
  EXPECT_EQ(note.detail,
            "You put 10 ETH into 12 trades in ETH. After fees, your result is 0.19 ETH from zero, less than 2% of "
            "the ETH you put in.");
  EXPECT_FALSE(note.impactUSD);

  // The last argument asks for the insight of a single network: its id gains the network's prefix,
  // the network is set and there is no advice, even for a leak.
  const Insight scoped = Benchmark::insight(CoinBenchmark{Network::base(), -0.2, 10, std::nullopt, 12}, true);
  EXPECT_EQ(scoped.id, "base.benchmark");
  EXPECT_EQ(scoped.network, Network::base());
  EXPECT_FALSE(scoped.advice);
}

}  // namespace coin_benchmark_tests
}  // namespace
}  // namespace qx
