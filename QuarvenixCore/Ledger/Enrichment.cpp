#include "Ledger/Enrichment.h"

#include <algorithm>
#include <optional>

#include "Ledger/HashedKeys.h"

namespace qx::Ledger {

namespace {

/// Samples further apart than this are too far apart to read a price between them.
constexpr double kImpactGap = 300;

/// usd ÷ qty of the first fill when it is a priced buy.
std::optional<double> entryPrice(const RoundTrip& trip) {
  if (trip.fills.empty()) return std::nullopt;
  const Fill& first = trip.fills.front();
  if (first.side != Fill::Side::buy || !(first.qty > 0) || !(first.usd > 0)) return std::nullopt;
  return first.usd / first.qty;
}

/// usd ÷ qty of the last fill when it is a priced sale; a burn has no price.
std::optional<double> exitPrice(const RoundTrip& trip) {
  if (trip.fills.empty()) return std::nullopt;
  const Fill& last = trip.fills.back();
  if (last.side != Fill::Side::sell || !(last.qty > 0) || !(last.usd > 0)) return std::nullopt;
  return last.usd / last.qty;
}

/// The trip's price at `at` under its asset's key, found once per trip (`PriceSnapshot::keyOf`).
std::optional<double> contextPrice(const PriceSnapshot& prices, const PriceSnapshot::AssetKey& key,
                                   const RoundTrip& trip, Date at) {
  return prices.price(key, trip.asset, at, contextGranularity);
}

/// The path's price at `time`: a sample at that time, or the line between the two samples
/// around it when they lie at most 300 seconds apart.
std::optional<double> marketPrice(const PricePath& path, Date time) {
  const auto& samples = path.samples;
  const auto after = std::find_if(samples.begin(), samples.end(),
                                  [time](const PricePath::Sample& sample) { return sample.time >= time; });
  if (after == samples.end()) return std::nullopt;
  if (after->time == time) return after->price;
  if (after == samples.begin()) return std::nullopt;
  const PricePath::Sample& a = *(after - 1);
  const PricePath::Sample& b = *after;
  if (b.time - a.time > kImpactGap) return std::nullopt;
  return a.price + (b.price - a.price) * (time - a.time) / (b.time - a.time);
}

}  // namespace

std::vector<PriceWantRef> contextWants(const std::vector<RoundTrip>& trips, Date now) {
  std::vector<const RoundTrip*> newestFirst;
  newestFirst.reserve(trips.size());
  for (const auto& trip : trips) newestFirst.push_back(&trip);
  std::stable_sort(newestFirst.begin(), newestFirst.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->openedAt > b->openedAt; });

  std::vector<PriceWantRef> wants;
  const auto want = [&wants](const RoundTrip& trip, Date at, bool received) {
    wants.push_back(PriceWantRef{&trip.asset, at, nullptr, std::nullopt, received});
  };
  for (const RoundTrip* trip : newestFirst) {
    want(*trip, trip->openedAt - kRunUpLead, false);
    if (!entryPrice(*trip)) want(*trip, trip->openedAt, true);
    if (trip->closedAt && *trip->closedAt + kAfterExitSpan < now) {
      want(*trip, *trip->closedAt + kAfterExitSpan, false);
      if (!exitPrice(*trip)) want(*trip, *trip->closedAt, false);
    }
  }
  return wants;
}

void addContext(std::vector<RoundTrip>& trips, const PriceSnapshot& prices, const std::map<AssetID, double>& current,
                const Clock& clock) {
  for (auto& trip : trips) {
    // Up to four prices of the trip's asset: its price key is written and hashed once.
    const PriceSnapshot::AssetKey key = prices.keyOf(trip.asset);
    // 1. Run-up over the week before the entry.
    if (const auto weekBefore = contextPrice(prices, key, trip, trip.openedAt - kRunUpLead)) {
      auto entry = entryPrice(trip);
      if (!entry) entry = contextPrice(prices, key, trip, trip.openedAt);
      if (entry && *weekBefore > 0) trip.runUpBeforeEntry = *entry / *weekBefore - 1;
    }
    // 2. Move over the 30 days after the exit, once they are over.
    if (trip.closedAt && *trip.closedAt + kAfterExitSpan < clock.now()) {
      auto exit = exitPrice(trip);
      if (!exit) exit = contextPrice(prices, key, trip, *trip.closedAt);
      const auto later = contextPrice(prices, key, trip, *trip.closedAt + kAfterExitSpan);
      if (exit && later && *exit > 0) trip.moveAfterExit = *later / *exit - 1;
    }
    // 3. The mark of an open position.
    if (!trip.closedAt) {
      const auto found = current.find(trip.asset);
      trip.markPrice = found == current.end() ? std::nullopt : std::optional<double>(found->second);
    }
  }
}

void addMarketCaps(std::vector<RoundTrip>& trips, const std::map<AssetID, double>& supply) {
  const HashedKeys<std::map<AssetID, double>, AddressHash> supplies(supply);
  for (auto& trip : trips) {
    const double* found = supplies.find(trip.asset);
    if (found == nullptr || !(*found > 0)) continue;
    const double tokens = *found;

    const auto buy = std::find_if(trip.fills.begin(), trip.fills.end(),
                                  [](const Fill& fill) { return fill.side == Fill::Side::buy && fill.qty > 0; });
    trip.marketCapAtEntry =
        buy == trip.fills.end() ? std::nullopt : std::optional<double>(tokens * (buy->usd / buy->qty));

    trip.marketCapAtExit = std::nullopt;
    if (trip.closedAt) {
      const auto sale = std::find_if(trip.fills.rbegin(), trip.fills.rend(), [](const Fill& fill) {
        return fill.side == Fill::Side::sell && fill.qty > 0 && fill.usd > 0;
      });
      if (sale != trip.fills.rend()) trip.marketCapAtExit = tokens * (sale->usd / sale->qty);
    }
  }
}

void addLines(std::vector<RoundTrip>& trips, const std::map<std::string, LineInfo>& lines) {
  if (lines.empty()) return;
  const HashedKeys<std::map<std::string, LineInfo>> byID(lines);
  for (auto& trip : trips) {
    const LineInfo* found = byID.find(trip.id());
    if (found == nullptr) continue;
    trip.lineAtEntry = found->count;
    trip.lineAtLeast = found->atLeast;
    if (found->soldNear) {
      trip.soldNear = *found->soldNear;
    } else {
      trip.soldNear.reset();
    }
  }
}

void addTokenAges(std::vector<RoundTrip>& trips, const std::map<AssetID, Date>& firstTraded) {
  const HashedKeys<std::map<AssetID, Date>, AddressHash> firsts(firstTraded);
  for (auto& trip : trips) {
    const Date* found = firsts.find(trip.asset);
    if (found == nullptr) continue;
    const double age = trip.openedAt - *found;
    if (age >= kAgeTolerance) trip.tokenAgeAtEntry = std::max(age, 0.0);
  }
}

void addImpact(RoundTrip& trip) {
  if (!trip.path || trip.path->samples.empty()) return;
  for (auto& fill : trip.fills.edit()) {
    const bool buy = fill.side == Fill::Side::buy;
    if ((!buy && fill.side != Fill::Side::sell) || !(fill.qty > 0) || !(fill.usd > 0)) continue;
    const auto market = marketPrice(*trip.path, fill.time);
    if (!market) continue;
    const double unit = fill.usd / fill.qty;
    const double perToken = buy ? unit - *market : *market - unit;
    fill.bill = fill.billWithImpact(fill.qty * perToken);
  }
}

void addImpact(std::vector<RoundTrip>& trips) {
  for (auto& trip : trips) addImpact(trip);
}

}  // namespace qx::Ledger
