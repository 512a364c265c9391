// The sample's made-up control trades, price paths and open book.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Stats.h"
#include "Foundation/TextOrder.h"
#include "Paths/PricePaths.h"
#include "Records/RoundTrip.h"
#include "Sample/Sample.h"
#include "Sample/SampleDraws.h"
#include "Sample/SampleKept.h"

namespace qx {

namespace {

/// The factor a made-up series moves by at one time: the token's own noise, and for the
/// ring tokens a larger share that all of them have in common.
double bookNoise(const std::string& address, bool ring, Date at) {
  const auto seconds = sample_draws::wholeSeconds(at);
  const double own = sample_draws::unitOf("book.noise." + address + "." + seconds) - 0.5;
  if (!ring) return std::exp(0.04 * own);
  const double shared = sample_draws::unitOf("book.ring." + seconds) - 0.5;
  return std::exp(0.015 * own + 0.06 * shared);
}

}  // namespace

Controls::Map Sample::controls(const std::vector<Controls::Ask>& asks) { return keptControls(asks).controls(); }

KeptControls Sample::keptControls(const std::vector<Controls::Ask>& asks) {
  // By key, each key once: equal keys are equal asks, which get equal controls.
  std::vector<std::pair<std::string, const Controls::Ask*>> keyed;
  keyed.reserve(asks.size());
  for (const auto& ask : asks) keyed.emplace_back(ask.key(), &ask);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  keyed.erase(std::unique(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              keyed.end());
  KeptControls kept;
  kept.reserve(keyed.size());
  std::string seedText;
  std::array<KeptControls::Prices, KeptControls::kPerAsk> prices;
  for (const auto& [key, ask] : keyed) {
    SplitMix64 generator(sample_draws::seedOf("ev.", key, seedText));
    const double u = std::sqrt(static_cast<double>(std::min<std::int64_t>(ask->hold, 86'400)) / 86'400);
    // Younger tokens drift down harder and spread wider over the same hold.
    double drift = -0.04 * u;
    double spread = 0.15 * u + 0.03;
    if (ask->ageHi == 3'600) {
      drift = -0.3 * u - 0.02;
      spread = 0.5 * u + 0.05;
    } else if (ask->ageLo == 3'600) {
      drift = -0.12 * u - 0.01;
      spread = 0.3 * u + 0.04;
    }
    std::uint32_t quiet = 0;
    for (std::size_t w = 0; w < prices.size(); ++w) {
      prices[w].entry = std::exp(3 * sample_draws::normal(generator) - 9);
      prices[w].exit = prices[w].entry * std::exp(sample_draws::normal(generator) * spread + drift);
      if (Stats::unit(generator) < 0.1) quiet |= std::uint32_t{1} << w;
    }
    // The names end in "-" and a number below 100,000.
    kept.add(key, static_cast<std::uint32_t>(Stats::seed(key) % 100'000), prices, quiet);
  }
  return kept;
}

std::optional<std::vector<PricePath::Sample>> Sample::pathSamples(const RoundTrip& trip) const {
  static constexpr std::array<double, 6> kSteps{86'400, 43'200, 14'400, 3'600, 900, 300};
  if (!trip.isScored()) return std::nullopt;
  const double held = *trip.closedAt - trip.openedAt;
  if (!(held > 180)) return std::nullopt;
  double step = 60;
  for (const double s : kSteps) {
    if (held / s >= 20) {
      step = s;
      break;
    }
  }
  // A curve is read in step with the samples; the coins, and keys without a curve, as
  // `prices` reads them.
  PricesInOrder priceAt(*this, trip.asset.priceKey());
  std::vector<PricePath::Sample> samples;
  // Room for every step of the hold and the two on either side, so that the list grows once.
  samples.reserve(static_cast<std::size_t>(std::min(held / step, 100'000.0)) + 6);
  const double last = *trip.closedAt + 2 * step;
  for (std::int64_t k = 0;; ++k) {
    const Date at = trip.openedAt - 2 * step + static_cast<double>(k) * step;
    if (at > last) break;
    if (const auto value = priceAt(at)) samples.push_back({at, *value});
  }
  return samples;
}

std::map<std::string, PricePath> Sample::paths(TripView trips) const {
  // Made in the trips' order and filed in the ids' order, each at the end of the map: a
  // path filed as it was made would search the tree, comparing ids apart in the heap. The
  // first path of an id is the one kept, as when each was added in turn.
  std::vector<std::string> ids;
  std::vector<PricePath> made;
  for (const auto& trip : trips) {
    const auto samples = pathSamples(trip);
    if (!samples) continue;
    auto verdict = PricePaths::verdict(*samples, trip);
    if (auto* path = std::get_if<PricePath>(&verdict.value)) {
      ids.push_back(trip.id());
      made.push_back(std::move(*path));
    }
  }
  std::map<std::string, PricePath> out;
  for (const std::uint32_t k : textOrder(ids)) out.emplace_hint(out.end(), std::move(ids[k]), std::move(made[k]));
  return out;
}

BookReader::Read Sample::holderRing(const std::vector<RoundTrip>& trips, Date now) const {
  static constexpr std::size_t kTop = 20;
  static constexpr std::size_t kRingTokens = 3;
  static constexpr int kRingHolders = 12;

  std::vector<const RoundTrip*> positions;
  for (const auto& trip : trips) {
    if (trip.closedAt || !(trip.held > 0) || trip.asset.isNative()) continue;
    if (trip.asset.network.stablecoins().contains(trip.asset.address)) continue;
    positions.push_back(&trip);
  }
  std::stable_sort(positions.begin(), positions.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->openedAt > b->openedAt; });
  if (positions.size() > kTop) positions.resize(kTop);

  std::vector<std::string> ringHolders;
  for (int i = 0; i < kRingHolders; ++i) ringHolders.push_back("SampleHolderRing" + std::to_string(i));
  std::vector<std::string> ringTokens;
  for (const auto* position : positions) {
    if (ringTokens.size() == kRingTokens) break;
    if (position->asset.network.id() == Network::solana().id()) ringTokens.push_back(position->asset.address);
  }

  BookReader::Read read;
  for (const auto* position : positions) {
    const auto& asset = position->asset;
    const auto& address = asset.address;
    const auto& network = asset.network;
    const bool onSolana = network.id() == Network::solana().id();
    SplitMix64 generator(Stats::seed("book." + address));
    // The token's curve is looked up once for its price now and both of its series.
    const auto priceAt = prices(asset.priceKey());
    const auto nowPrice = priceAt(now);
    const auto cashPrice = price(AssetID::native(network).priceKey(), now);
    if (!nowPrice || !cashPrice || !(*nowPrice > 0) || !(*cashPrice > 0)) continue;

    PoolState state;
    state.kind = PoolState::Kind::v2;
    state.fee = 0.003;
    if (onSolana) {
      const bool curve = Stats::unit(generator) < 0.5;
      state.kind = curve ? PoolState::Kind::curve : PoolState::Kind::product;
      state.fee = curve ? 0.0125 : 0.0025;
    }
    // Beyond the fee, a sale of the whole position loses 1.5 % and up to 43 % more to the
    // pool's depth: the reserves are set so the constant product gives exactly that.
    const double extra = 0.43 * std::pow(Stats::unit(generator), 2);
    const double ratio = (1 - (state.fee + 0.015 + extra)) / (1 - state.fee);
    const double q = (1 - state.fee) * position->held;
    state.token = q * ratio / (1 - ratio);
    state.cash = (*nowPrice / *cashPrice) * state.token;
    state.pool = "SamplePool" + address.substr(0, 8);
    state.cashAsset = AssetID::native(network);
    state.at = now;

    Realizable realizable;
    realizable.qty = position->held;
    realizable.marked = position->held * *nowPrice;
    realizable.usd = state.token > 0 && position->held > 0 ? state.cash * q / (state.token + q) * *cashPrice : 0;
    realizable.method = ExitQuote::Method::exact;
    realizable.state = state;
    realizable.cashUSD = *cashPrice;
    read.realizable[position->id()] = realizable;

    const bool ring = std::find(ringTokens.begin(), ringTokens.end(), address) != ringTokens.end();
    const auto samplesOver = [&](double window, double step) {
      std::vector<PricePath::Sample> samples;
      for (std::int64_t k = 0;; ++k) {
        const Date at = now - window + static_cast<double>(k) * step;
        if (at > now) break;
        if (const auto value = priceAt(at)) samples.push_back({at, *value * bookNoise(address, ring, at)});
      }
      return samples;
    };
    read.series[asset] = samplesOver(BookReader::seriesWindow, BookReader::seriesStep);
    read.recent[asset] = samplesOver(BookReader::recentWindow, BookReader::recentStep);

    if (!onSolana) continue;
    std::vector<std::string> names;
    const auto own = [&](int i) { return "SampleHolder" + address.substr(0, 6) + std::to_string(i); };
    if (ring) {
      names = ringHolders;
      for (int i = 0; i < 4; ++i) names.push_back(own(i));
    } else {
      for (int i = 0; i < 20; ++i) names.push_back(own(i));
    }
    auto& shares = read.holders[asset];
    for (std::size_t k = 1; k <= names.size(); ++k) {
      shares[names[k - 1]] = (Stats::unit(generator) + 0.5) * 0.08 / static_cast<double>(k);
    }
  }
  return read;
}

}  // namespace qx
