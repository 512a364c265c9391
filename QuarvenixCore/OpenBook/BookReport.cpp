/*
 * Measures how far the positions of a book move as one, and rebuilds from a trip's own fills, pool
 * tape and price path how a position stood at a past moment. Price samples become returns per time
 * bucket, two return series become a correlation, and one pass over the pairs turns weights and
 * links into clusters, effective bets and the largest linked share. The past half sends positions
 * weighted by cost through that same pass, and separately estimates what selling each into its
 * pool would lose. A figure with too little data behind it comes back as an empty optional, kept
 * apart from 0.
 */
#include "OpenBook/BookReport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "Ledger/RoundTrip.h"
#include "Pools/PoolTape.h"

namespace qx {
namespace {

/// Fewer common buckets than this give no correlation: two days of hourly returns, or
/// twelve hours of quarter-hour ones.
constexpr std::size_t kMinCommonBuckets = 48;
/// A pair linked at least this much is one bet.
constexpr double kJoinLink = 0.5;
/// Both figures are withheld when unknown pairs carry more than this share of the pair weight.
constexpr double kMaxUnknownShare = 0.2;
/// Pools must cover at least this share of the book's cost for a past haircut.
constexpr double kMinPoolCover = 0.8;

/// The bucket of a time, or none when it falls outside the range of bucket numbers.
std::optional<std::int64_t> bucketOf(Date time, double step) {
  // Rounding up makes a bucket end on its multiple of the step: with a step of 3600, times 7200
  // and 7201 fall in buckets 2 and 3.
  const double bucket = std::ceil(time / step);
  // 2^63 is exact as a double; anything at or above it does not fit.
  constexpr double limit = 9'223'372'036'854'775'808.0;
  // NaN fails the comparison and gives none. The test has to come before the cast, which is
  // undefined for a value that does not fit.
  if (!(bucket >= -limit && bucket < limit)) return std::nullopt;
  return static_cast<std::int64_t>(bucket);
}

/// Union-find over entry places; the smaller place stays the root.
struct Places {
  std::vector<std::size_t> parent;
  explicit Places(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), std::size_t{0}); }
  std::size_t root(std::size_t i) {
    while (parent[i] != i) {
      // Points the place at its grandparent, so chains get shorter as they are searched; this is
      // why a lookup writes to `parent`.
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  }
  void join(std::size_t a, std::size_t b) {
    a = root(a);
    b = root(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

/// One pair's link, or none when it is unknown.
template <typename LinkOf>
BookReport::Overlap pairPass(const std::vector<double>& weights, LinkOf linkOf) {
  BookReport::Overlap out;
  const std::size_t n = weights.size();
  if (n == 0) {
    out.effectiveBets = 0;
    out.maxOverlap = 0;
    return out;
  }
  // The sum of w² plus 2·wᵢ·wₖ·link over known pairs; its inverse is the number of bets. Two
  // halves give 0.25 + 0.25 = 0.5, so 2 bets, when unlinked, and 0.5 + 0.5 = 1, so 1 bet, when
  // fully linked.
  double concentration = 0;
  for (double w : weights) concentration += w * w;
  Places places(n);
  double unknown = 0, pairWeight = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = i + 1; k < n; ++k) {
      const double p = weights[i] * weights[k];
      const std::optional<double> link = linkOf(i, k);
      pairWeight += p;
      if (!link) {
        // An unknown pair adds nothing to the concentration, as if it were unlinked, so its weight
        // is tallied to withhold the figures once too much rests on such pairs.
        unknown += p;
        continue;
      }
      ++out.pairsKnown;
      concentration += 2 * p * *link;
      // Joining is transitive: if A–B and B–C both link at 0.6, all three form one cluster even
      // when A–C links at 0.1.
      if (*link >= kJoinLink) places.join(i, k);
    }
  }

  std::map<std::size_t, std::vector<std::int64_t>> members;
  std::map<std::size_t, double> shares;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t root = places.root(i);
    members[root].push_back(static_cast<std::int64_t>(i));
    shares[root] += weights[i];
  }
  // Roots are the smallest member, so the map lists the groups by their first member.
  for (auto& [root, group] : members)
    if (group.size() >= 2) out.clusters.push_back(std::move(group));
  out.pairs = static_cast<std::int64_t>(n * (n - 1) / 2);

  // A single entry has no pairs and passes. On this return the clusters and pair counts stay
  // filled; only the two figures are withheld.
  if (pairWeight != 0 && !(unknown / pairWeight <= kMaxUnknownShare)) return out;
  if (concentration > 0) out.effectiveBets = 1 / concentration;
  double largest = 0;
  // An entry that joined nobody is a group of its own, so a lone large position can set this
  // figure.
  for (const auto& [root, share] : shares) largest = std::max(largest, share);
  out.maxOverlap = largest;
  return out;
}

std::optional<double> larger(std::optional<double> a, std::optional<double> b) {
  if (a && b) return std::max(*a, *b);
  return a ? a : b;
}

PoolState::Kind stateKind(PoolTape::Kind kind) {
  switch (kind) {
    case PoolTape::Kind::v2: return PoolState::Kind::v2;
    case PoolTape::Kind::v3: return PoolState::Kind::v3;
    case PoolTape::Kind::curve: return PoolState::Kind::curve;
    case PoolTape::Kind::product: return PoolState::Kind::product;
  }
  return PoolState::Kind::v2;
}

/// The pool a complete tape last saw at or before `at`, with both reserves above 0.
std::optional<PoolState> pastPool(const RoundTrip& trip, Date at) {
  const PoolTape* tape = trip.tape.get();
  if (tape == nullptr || !tape->complete) return std::nullopt;
  // The binary search relies on the swaps being in ascending time order. It finds the first swap
  // after `at`, so the one before it is the latest, and the last in the list among swaps of equal
  // time.
  auto after = std::upper_bound(tape->swaps.begin(), tape->swaps.end(), at,
                                [](Date moment, const PoolSwap& swap) { return moment < swap.time; });
  if (after == tape->swaps.begin()) return std::nullopt;
  const PoolSwap& swap = *std::prev(after);
  if (!(swap.token > 0) || !(swap.cash > 0)) return std::nullopt;
  const PoolState::Kind kind = stateKind(tape->kind);
  return PoolState{kind, tape->pool, swap.token, swap.cash, AssetID::native(trip.asset.network), BookReport::Past::fee(kind), swap.time};
}

}  // namespace

BookReport::Returns BookReport::returns(const std::vector<PricePath::Sample>& samples, Date from, Date to, double step) {
  Returns out;
  if (!(step > 0) || !std::isfinite(step)) return out;
  std::map<std::int64_t, double> prices;
  for (const auto& sample : samples) {
    // Samples from one step before `from` are let in so that the first bucket of the window has a
    // price to be measured against.
    if (!(sample.price > 0) || !(sample.time > from - step) || !(sample.time <= to)) continue;
    if (auto bucket = bucketOf(sample.time, step)) prices[*bucket] = sample.price;
  }
  for (auto it = prices.begin(); it != prices.end(); ++it) {
    if (it == prices.begin()) continue;
    auto previous = std::prev(it);
    // A gap yields no return rather than one spanning several steps: prices in buckets 5, 6 and 8
    // give a return for 6 only.
    if (previous->first == it->first - 1) out[it->first] = it->second / previous->second - 1;
  }
  return out;
}

std::optional<double> BookReport::correlation(const Returns& a, const Returns& b) {
  std::vector<double> x, y;
  for (const auto& [bucket, value] : a) {
    if (auto found = b.find(bucket); found != b.end()) {
      x.push_back(value);
      y.push_back(found->second);
    }
  }
  const std::size_t n = x.size();
  // This also keeps the divisions by n below away from zero.
  if (n < kMinCommonBuckets) return std::nullopt;
  const double meanX = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(n);
  const double meanY = std::accumulate(y.begin(), y.end(), 0.0) / static_cast<double>(n);
  double sxx = 0, syy = 0, sxy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sxx += (x[i] - meanX) * (x[i] - meanX);
    syy += (y[i] - meanY) * (y[i] - meanY);
    sxy += (x[i] - meanX) * (y[i] - meanY);
  }
  // Each series needs a variance of at least 0.000001, a standard deviation of 0.1 % per bucket.
  // Below that the divisor nears zero and the correlation would be noise.
  const double flat = static_cast<double>(n) * 0.000001;
  if (!(sxx >= flat) || !(syy >= flat)) return std::nullopt;
  const double r = sxy / std::sqrt(sxx * syy);
  return r >= 0 ? r : 0.0;
}

double BookReport::sharedHolders(const Holders& a, const Holders& b) {
  if (a.empty() && b.empty()) return 0;
  std::size_t common = 0;
  for (const auto& holder : a) common += b.contains(holder) ? 1 : 0;
  // Common holders are taken off once so they are not counted twice: two sets of 3 sharing 2 give
  // 2 / (3 + 3 − 2) = 0.5.
  return static_cast<double>(common) / static_cast<double>(a.size() + b.size() - common);
}

BookReport::Overlap BookReport::overlap(const std::vector<double>& weights, const std::vector<std::optional<Returns>>& hourly,
                                        const std::vector<std::optional<Returns>>& recent,
                                        const std::vector<std::optional<Holders>>& holders) {
  auto signal = [](const auto& list, std::size_t i) { return i < list.size() && list[i].has_value() ? &*list[i] : nullptr; };
  return pairPass(weights, [&](std::size_t i, std::size_t k) -> std::optional<double> {
    std::optional<double> price;
    const Returns *hourlyI = signal(hourly, i), *hourlyK = signal(hourly, k);
    if (hourlyI && hourlyK) price = correlation(*hourlyI, *hourlyK);
    // Quarter-hour returns are a fallback, not a second vote: they count only when the hourly pair
    // is absent, too short or too flat. An hourly correlation of 0 is an answer and stops here.
    if (!price) {
      const Returns *recentI = signal(recent, i), *recentK = signal(recent, k);
      if (recentI && recentK) price = correlation(*recentI, *recentK);
    }
    std::optional<double> shared;
    const Holders *holdersI = signal(holders, i), *holdersK = signal(holders, k);
    if (holdersI && holdersK) shared = sharedHolders(*holdersI, *holdersK);
    return larger(price, shared);
  });
}

BookReport::Overlap BookReport::overlap(const std::vector<double>& weights, const std::vector<Returns>& hourly) {
  return pairPass(weights, [&](std::size_t i, std::size_t k) -> std::optional<double> {
    // An entry beyond the end of the list is unknown, not an error.
    if (i >= hourly.size() || k >= hourly.size()) return std::nullopt;
    return correlation(hourly[i], hourly[k]);
  });
}

double BookReport::Past::fee(PoolState::Kind kind) {
  switch (kind) {
    case PoolState::Kind::v2:
    case PoolState::Kind::v3: return 0.003;
    case PoolState::Kind::curve: return 0.0125;
    case PoolState::Kind::product: return 0.0025;
  }
  return 0.003;
}

std::optional<BookReport::Past> BookReport::Past::make(const RoundTrip& trip, Date at) {
  double held = 0, boughtQty = 0, boughtCost = 0;
  for (const Fill& fill : trip.fills) {
    if (!(fill.time < at)) continue;
    switch (fill.side) {
      case Fill::Side::buy:
        held += fill.qty;
        boughtQty += fill.qty;
        boughtCost += fill.usd;
        break;
      case Fill::Side::received: held += fill.qty; break;
      case Fill::Side::sell:
      case Fill::Side::sent: held -= fill.qty; break;
    }
  }
  if (!(held > 0) || !(boughtQty > 0)) return std::nullopt;
  Past past;
  past.held = held;
  // Average cost per bought token times what is held. Buying 100 for $50 and selling 40 leaves 60
  // at a cost of $30; tokens received for free are also valued at the $0.50 average.
  past.cost = boughtCost * held / boughtQty;
  past.pool = pastPool(trip, at);
  if (const PricePath* path = trip.path.get()) past.returns = BookReport::returns(path->samples, at - week, at, hour);
  return past;
}

std::optional<double> BookReport::Past::haircut(const std::vector<Past>& positions) {
  if (positions.empty()) return 0.0;
  double total = 0, covered = 0, lost = 0;
  bool counted = false;
  for (const Past& position : positions) {
    total += position.cost;
    if (!position.pool || !(position.pool->token > 0)) continue;
    const PoolState& pool = *position.pool;
    const double price = pool.cash / pool.token;
    if (!(price > 0)) continue;
    const double sold = (1 - pool.fee) * position.held;
    // Constant-product sale, with the fee taken from the tokens going in. For 1000 tokens against
    // 100 cash, a 0.003 fee and 100 held, 99.7 go in and about 9.07 comes out, against 10 at the
    // mid price: a cut of about 0.093.
    const double sale = pool.cash * sold / (pool.token + sold);
    double cut = 1 - sale / (price * position.held);
    if (!(cut >= 0)) cut = 0;
    counted = true;
    covered += position.cost;
    lost += position.cost * cut;
  }
  if (!counted) return std::nullopt;
  // Positions without a usable pool raise `total` but not `covered`: $75 covered of $100 gives
  // none, $85 gives the average over those $85. Passing also means `covered` is above 0 for the
  // division.
  if (!(total > 0) || !(covered / total >= kMinPoolCover)) return std::nullopt;
  return lost / covered;
}

std::optional<std::pair<double, double>> BookReport::Past::overlap(const std::vector<Past>& positions) {
  double total = 0;
  for (const Past& position : positions) total += position.cost;
  std::vector<double> weights;
  std::vector<Returns> hourly;
  for (const Past& position : positions) {
    // With no cost at all every weight is 0, the concentration is 0 too, and the result for a
    // non-empty list is none.
    weights.push_back(total > 0 ? position.cost / total : 0.0);
    hourly.push_back(position.returns);
  }
  const Overlap result = BookReport::overlap(weights, hourly);
  if (!result.effectiveBets || !result.maxOverlap) return std::nullopt;
  return std::pair{*result.effectiveBets, *result.maxOverlap};
}

}  // namespace qx
