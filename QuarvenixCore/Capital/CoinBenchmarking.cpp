/*
 * Restates trades in a network's native coin, dividing the USD of each fill by the coin's price at
 * the time of the fill, so that a gain made only by the coin rising does not pass for trading
 * skill. `coin` filters the trips, groups them by network and asks `ofNetwork` for one benchmark
 * per group; groups that cannot be measured drop out. `insight` then turns one benchmark into a
 * worded verdict, with its threshold relative to the coins put in.
 */
#include "Capital/CoinBenchmarking.h"

#include <algorithm>
#include <cmath>

#include "Capital/Valuation.h"
#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Records/CashFlow.h"
#include "Records/LedgerPolicy.h"
#include "Records/RoundTrip.h"

namespace qx::Benchmark {
namespace {

constexpr std::int64_t kMinTrades = 5;
constexpr double kGranularity = 300;
// A result within this share of the coins put in is about zero.
constexpr double kAboutZero = 0.02;

// Keeps trips whose cost and proceeds are both known: closed by a sale, with a positive cost and
// at most 5 % of the peak quantity unmatched. With a peak of 1,000 units, 50 unmatched still pass
// and 51 do not.
bool counted(const RoundTrip& trip) {
  return trip.closedAt && !trip.endedByTransfer && trip.costOfSold > 0 && trip.unmatchedQty <= 0.05 * trip.peak;
}

std::optional<CoinBenchmark> ofNetwork(const Network& network, const std::vector<const RoundTrip*>& trips,
                                       const PriceSnapshot& prices,
                                       const std::unordered_map<AssetID, double>& current) {
  // A dollar coin measures nothing a USD result does not already show.
  if (network.nativeSymbol() == "USDC" || network.nativeSymbol() == "USD") return std::nullopt;
  const AssetID coin = AssetID::native(network);
  const Valuation::AssetPrices coinPrices(prices, coin);
  double paid = 0;
  double back = 0;
  double fees = 0;
  std::int64_t trades = 0;
  // Each trip gathers its own sums first, because a single fill paid in another asset or lacking a
  // positive coin price drops the whole trip. Adding fills straight to the totals would leave a
  // purchase without its sale.
  for (const RoundTrip* trip : trips) {
    double tripPaid = 0;
    double tripBack = 0;
    double tripFees = 0;
    bool whole = true;
    for (const Fill& fill : trip->fills) {
      const auto price = fill.counter && *fill.counter == coin ? Valuation::finitePrice(coinPrices.at(fill.time, kGranularity)) : std::nullopt;
      if (!price || !(*price > 0)) {
        whole = false;
        break;
      }
      (fill.side == Fill::Side::buy ? tripPaid : tripBack) += fill.usd / *price;
      tripFees += fill.feeUSD / *price;
    }
    if (!whole) continue;
    paid += tripPaid;
    back += tripBack;
    fees += tripFees;
    ++trades;
  }
  if (trades < kMinTrades) return std::nullopt;
  CoinBenchmark benchmark;
  benchmark.network = network;
  benchmark.coinsPaid = paid;
  // Fees are kept out of `coinsPaid` and taken off here: 10 coins in, 10.5 back and 0.1 in fees
  // give a delta of 0.4.
  benchmark.coinDelta = back - paid - fees;
  // Without a current price, or with a product that is not finite, `valueNow` stays empty, and
  // `insight` then leaves out the sentence about today's price.
  if (const auto found = current.find(coin); found != current.end() && std::isfinite(found->second * benchmark.coinDelta))
    benchmark.valueNow = found->second * benchmark.coinDelta;
  benchmark.trades = trades;
  return benchmark;
}

}  // namespace

std::vector<CoinBenchmark> coin(const std::vector<RoundTrip>& trips, const PriceSnapshot& prices,
                                const std::unordered_map<AssetID, double>& current, const LedgerPolicy& policy) {
  std::vector<CoinBenchmark> benchmarks;
  if (policy.nativeIsPosition) return benchmarks;
  // Remembers networks as they first appear, since the map's own iteration order is unspecified;
  // the stable sort below then keeps that order for equal ranks.
  std::vector<Network> order;
  std::unordered_map<Network, std::vector<const RoundTrip*>> groups;
  for (const RoundTrip& trip : trips) {
    if (!counted(trip)) continue;
    auto& group = groups[trip.asset.network];
    if (group.empty()) order.push_back(trip.asset.network);
    // The groups hold pointers into `trips`, which must stay unchanged until the benchmarks are
    // built.
    group.push_back(&trip);
  }
  for (const Network& network : order)
    if (auto benchmark = ofNetwork(network, groups[network], prices, current)) benchmarks.push_back(std::move(*benchmark));
  std::stable_sort(benchmarks.begin(), benchmarks.end(),
                   [](const CoinBenchmark& a, const CoinBenchmark& b) { return a.network.order() < b.network.order(); });
  return benchmarks;
}

Insight insight(const CoinBenchmark& benchmark, bool scoped) {
  const std::string& symbol = benchmark.network.nativeSymbol();
  // Translator: The placeholders are an amount of a coin, its symbol, a count of trades and the symbol again.
  const std::string putIn = Inflection::inflected("You put %@ %@ into ^[%lld trade](inflect: true) in %@.",
                                                  {Fmt::coin(benchmark.coinsPaid), symbol, benchmark.trades, symbol});
  // Translator: The placeholders are a signed amount of a coin and its symbol.
  const std::string result = L10n("After fees, your result is %@ %@.", {Fmt::coin(benchmark.coinDelta, true), symbol});
  std::string said = putIn + " " + result;
  if (benchmark.valueNow) said += " " + L10n("That's %@ at today's price.", {Fmt::usd(*benchmark.valueNow)});

  // With 10 coins put in the threshold is 0.2, so a delta of 0.4 is a strength, -0.2 a leak and
  // 0.1 a note. The sign tests below keep a delta of exactly 0 a note even if the threshold is 0.
  const double threshold = kAboutZero * benchmark.coinsPaid;
  const double delta = benchmark.coinDelta;
  Insight insight;
  insight.id = "benchmark";
  if (delta < 0 && -delta >= threshold) {
    insight.kind = Insight::Kind::leak;
    insight.title = L10n("You have less %@ than if you hadn't traded", {symbol});
    insight.detail =
        said + " " + L10n("In USD, these trades can look profitable just because %@ moved while you were in them.", {symbol});
    insight.impactUSD = benchmark.valueNow;
  } else if (delta > 0 && delta >= threshold) {
    insight.kind = Insight::Kind::strength;
    insight.title = L10n("You have more %@ than if you hadn't traded", {symbol});
    insight.detail = said;
    insight.impactUSD = benchmark.valueNow;
  } else {
    // A note sets no `impactUSD` and builds on `putIn` rather than `said`, so it shows no USD
    // value; the amount loses its sign because the text speaks of a distance from zero.
    insight.kind = Insight::Kind::note;
    insight.title = L10n("Your result in %@ is about zero", {symbol});
    insight.detail = putIn + " " +
                     L10n("After fees, your result is %@ %@ from zero, less than %@ of the %@ you put in.",
                          {Fmt::coin(std::abs(delta)), symbol, Fmt::pct(kAboutZero), symbol});
  }
  return scoped ? insight.scopedToNetwork(benchmark.network) : insight;
}

}  // namespace qx::Benchmark
