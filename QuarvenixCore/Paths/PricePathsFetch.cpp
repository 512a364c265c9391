// Reading samples for the trips the cache lacks: Hyperliquid candles, coin feed series and
// GeckoTerminal pool candles, one source per trip.

#include <algorithm>
#include <cmath>
#include <exception>

#include <nlohmann/json.hpp>

#include "Foundation/DecimalText.h"
#include "Paths/PricePaths.h"
#include "Prices/CoinFeed.h"

namespace qx {
namespace {

// Walks the trip list in up to three passes, each taking the closed trips that its source covers;
// a trip without a closing time is skipped throughout. Each answer ends in one of two calls.
// putEntry stores a result, which may be an empty one with a note saying why, while putReason
// records that nothing was learned. The last pass hands its trips to readGecko in one call and
// turns the outcomes, keyed by trip id, into the same two calls.
constexpr std::string_view kNoCandles = "no candles";
constexpr std::string_view kNoFirstRound = "no price before the coin's first Chainlink round";
constexpr std::string_view kChainSilent = "the chain did not reply";
constexpr std::string_view kNoPoolTrades = "no trades in its pool at the time of the trade";

/// Samples with a finite time and price, stably in time order: one odd sample can neither
/// reach the file nor put the others out of order.
std::vector<PricePath::Sample> ordered(std::vector<PricePath::Sample> samples) {
  // This must come before the sort: NaN compares false with everything, which breaks the strict
  // weak ordering std::stable_sort requires.
  std::erase_if(samples, [](const PricePath::Sample& s) { return !std::isfinite(s.time) || !std::isfinite(s.price); });
  std::stable_sort(samples.begin(), samples.end(),
                   [](const PricePath::Sample& a, const PricePath::Sample& b) { return a.time < b.time; });
  return samples;
}

bool onHyperliquid(const RoundTrip& trip) { return trip.asset.network.id() == Network::hyperliquid().id(); }
bool hasCoinFeed(const RoundTrip& trip) { return CoinFeed::byCoin().contains(trip.asset.priceKey()); }

}  // namespace

// The text goes into the request and the seconds pad its range, so both halves must name the same
// length. Bounds are inclusive: a hold of 21,600 s still gets 1m (360 candles), one second more
// gets 15m.
std::pair<std::string_view, double> PricePaths::candleInterval(double hold) {
  if (hold <= 21'600) return {"1m", 60};
  if (hold <= 259'200) return {"15m", 900};
  return {"1h", 3600};
}

// Picks the coarsest step that fits at least 20 times into the hold, so the list must stay in
// descending order. A two-day hold (172,800 s) gives 2, 4 and 12 steps, then 48 at 3,600, which is
// returned. Holds under 6,000 s fall through to 60.
double PricePaths::sampleStep(double hold) {
  for (double step : {86'400.0, 43'200.0, 14'400.0, 3'600.0, 900.0, 300.0}) {
    if (hold / step >= 20) return step;
  }
  return 60;
}

void PricePaths::fetch(const std::vector<RoundTrip>& trips, PriceBook::Coins& coins, double budget,
                       std::shared_ptr<const ReadStop> stop, const Progress& progress) {
  const Date now = clock_->now();

  // Pass 1: Hyperliquid candles.
  for (const auto& trip : trips) {
    if (!onHyperliquid(trip) || !trip.closedAt) continue;
    const auto [interval, period] = candleInterval(*trip.closedAt - trip.openedAt);
    // The range reaches one period past both ends, so a two-hour hold asks from 60 s before entry
    // to 60 s after exit.
    const nlohmann::json body{{"type", "candleSnapshot"},
                              {"req",
                               {{"coin", trip.asset.address},
                                {"interval", std::string(interval)},
                                {"startTime", HyperliquidSource::milliseconds(trip.openedAt - period)},
                                {"endTime", HyperliquidSource::milliseconds(*trip.closedAt + period)}}}};
    std::vector<HyperliquidSource::Candle> candles;
    try {
      candles = hyperliquid_.postCandles(body, Network::hyperliquid());
    } catch (const std::exception&) {
      // No answer is not an answer of no candles: the trip is read again next time.
      putReason(trip, std::string(kAPISilent));
      continue;
    }
    std::vector<PricePath::Sample> samples;
    // A close that does not parse drops that candle alone. Candle times are in milliseconds,
    // sample times in seconds.
    for (const auto& candle : candles) {
      // Each candle's close, at the candle's opening time.
      if (const auto close = parseDecimalText(candle.c))
        samples.push_back({static_cast<double>(candle.t) / 1000.0, *close});
    }
    Entry entry{*trip.closedAt, now, Source::hyperliquid, period, ordered(std::move(samples)), std::nullopt};
    // Tested after ordered has filtered, so candles without one usable close also count as none.
    if (entry.samples.empty()) entry.note = std::string(kNoCandles);
    putEntry(trip, std::move(entry));
  }

  // Pass 2: the coin feeds' series, whatever the network.
  for (const auto& trip : trips) {
    if (!hasCoinFeed(trip) || !trip.closedAt) continue;
    const double step = sampleStep(*trip.closedAt - trip.openedAt);
    std::vector<PricePath::Sample> series;
    try {
      series = coins.series(trip.asset.priceKey(), trip.openedAt - step, *trip.closedAt + step, step, {});
    } catch (const std::exception&) {
      putReason(trip, std::string(kChainSilent));
      continue;
    }
    Entry entry{*trip.closedAt, now, Source::chainlink, step, ordered(std::move(series)), std::nullopt};
    if (entry.samples.empty()) entry.note = std::string(kNoFirstRound);
    putEntry(trip, std::move(entry));
  }

  // Pass 3: every other trip from GeckoTerminal pool candles, within the budget.
  std::vector<RoundTrip> rest;
  // Keeping closed trips only is what lets readGecko and the loop below dereference closedAt
  // unchecked.
  for (const auto& trip : trips) {
    if (!onHyperliquid(trip) && !hasCoinFeed(trip) && trip.closedAt) rest.push_back(trip);
  }
  if (rest.empty()) return;
  const int total = static_cast<int>(rest.size());
  if (progress) progress(0, total);
  // The count passed on leaves out trips that were not reached, so it can end below total.
  const auto outcomes = readGecko(rest, budget, std::move(stop), [&](int done) {
    if (progress) progress(done, total);
  });
  for (const auto& trip : rest) {
    // The same function and hold as in readGecko, so the stored step matches the candles
    // requested.
    const double step = sampleStep(*trip.closedAt - trip.openedAt);
    const auto found = outcomes.find(trip.id());
    // A trip without an outcome is treated as unanswered, not as a lasting miss.
    if (found == outcomes.end()) {
      putReason(trip, std::string(kAPISilent));
      continue;
    }
    const GeckoResult& outcome = found->second;
    switch (outcome.kind) {
      case GeckoResult::Case::samples:
        // An answered request can still leave nothing here, because clip keeps only samples within
        // two steps of the trip.
        if (outcome.samples.empty()) {
          putEntry(trip, Entry{*trip.closedAt, now, std::nullopt, std::nullopt, {}, std::string(kNoPoolTrades)});
        } else {
          putEntry(trip, Entry{*trip.closedAt, now, Source::geckoterminal, step, ordered(outcome.samples), std::nullopt});
        }
        break;
      case GeckoResult::Case::missing:
        putEntry(trip, Entry{*trip.closedAt, now, std::nullopt, std::nullopt, {}, outcome.reason});
        break;
      case GeckoResult::Case::notReached:
        putReason(trip, outcome.reason);
        break;
    }
  }
}

}  // namespace qx
