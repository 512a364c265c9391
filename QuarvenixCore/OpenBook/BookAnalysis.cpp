/*
 * Turns a list of trips and their cached market readings into one report on how independent the
 * open positions are. `make` filters and values the trips, turns values into weights, and derives
 * up to three signals per entry: hourly returns, quarter-hour returns and the set of top holders.
 * `overlap` feeds those to `pairPass`, which visits each pair once, sums the concentration and
 * merges linked entries into groups. Entries are known by their place in the book, so weights,
 * signals and cluster members must keep the same order until ids are written into the report.
 * Nothing is kept between calls.
 */
#include "OpenBook/BookAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "Records/Realizable.h"
#include "Records/RoundTrip.h"

namespace qx {
namespace {

/// Fewer common buckets than this give no correlation: two days of hourly returns, or
/// twelve hours of quarter-hour ones.
constexpr std::size_t kMinCommonBuckets = 48;
/// A pair linked at least this much is one bet.
constexpr double kJoinLink = 0.5;
/// Both figures are withheld when unknown pairs carry more than this share of the pair weight.
constexpr double kMaxUnknownShare = 0.2;

/// The bucket of a time, or none when it falls outside the range of bucket numbers.
std::optional<std::int64_t> bucketOf(Date time, double step) {
  // Rounding up makes a bucket close at its own multiple of the step: with 3600, the times 3601 to
  // 7200 all fall in bucket 2, while 3600 still belongs to bucket 1.
  const double bucket = std::ceil(time / step);
  // 2^63 is exact as a double; anything at or above it does not fit.
  constexpr double limit = 9'223'372'036'854'775'808.0;
  // Written as a negated range test so that NaN is refused too; casting NaN or a value out of
  // range to an integer is undefined.
  if (!(bucket >= -limit && bucket < limit)) return std::nullopt;
  return static_cast<std::int64_t>(bucket);
}

/// Union-find over entry places; the smaller place stays the root.
struct Places {
  std::vector<std::size_t> parent;
  explicit Places(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), std::size_t{0}); }
  std::size_t root(std::size_t i) {
    while (parent[i] != i) {
      // Path halving: each visited place is pointed at its grandparent, which keeps later walks
      // short without changing any root.
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  }
  void join(std::size_t a, std::size_t b) {
    a = root(a);
    b = root(b);
    // Hanging the larger root under the smaller keeps a group's root equal to its first member,
    // which the order of the clusters relies on.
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
  // Becomes the sum of w_i * w_k * link over all ordered pairs, an entry's link with itself being
  // 1. Two halves give 0.5 when unlinked (2 bets), 0.75 at link 0.5 (1.33 bets) and 1 at link 1 (1
  // bet).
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
        // An unknown pair adds nothing to the concentration, so it counts as unlinked there; its
        // weight is tracked to judge below whether the figures can still stand.
        unknown += p;
        continue;
      }
      ++out.pairsKnown;
      concentration += 2 * p * *link;
      // Joining is transitive: if A links to B and B to C, all three form one group even when A
      // and C are unlinked.
      if (*link >= kJoinLink) places.join(i, k);
    }
  }

  std::map<std::size_t, std::vector<std::int64_t>> members;
  std::map<std::size_t, double> shares;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t root = places.root(i);
    members[root].push_back(static_cast<std::int64_t>(i));
    // Single entries get a share as well, so the largest share is at least the heaviest position's
    // weight.
    shares[root] += weights[i];
  }
  // Roots are the smallest member, so the map lists the groups by their first member.
  for (auto& [root, group] : members)
    if (group.size() >= 2) out.clusters.push_back(std::move(group));
  out.pairs = static_cast<std::int64_t>(n * (n - 1) / 2);

  // Four equal entries make six equal pairs: one unknown is 0.167 and passes, two are 0.333 and
  // both figures stay unset, though clusters and pair counts are returned. The first test avoids
  // 0/0 for a single entry or zero weights.
  if (pairWeight != 0 && !(unknown / pairWeight <= kMaxUnknownShare)) return out;
  // All weights are 0 when the book has no positive total; the number of bets then stays unset
  // instead of dividing by zero.
  if (concentration > 0) out.effectiveBets = 1 / concentration;
  double largest = 0;
  for (const auto& [root, share] : shares) largest = std::max(largest, share);
  out.maxOverlap = largest;
  return out;
}

// One known signal is enough to make a pair known; the answer is none only when both are missing.
std::optional<double> larger(std::optional<double> a, std::optional<double> b) {
  if (a && b) return std::max(*a, *b);
  return a ? a : b;
}


/// One entry of the book list: a position's trip with its value at the price and the value
/// it weighs with.
struct Entry {
  // Points into the caller's list of trips, which must stay unchanged while the book is in use.
  const RoundTrip* trip;
  double marked;
  double value;
};

/// Whether an open trip counts as a position at all.
bool isPosition(const RoundTrip& trip) {
  if (trip.closedAt || !(trip.held > 0) || trip.asset.isNative()) return false;
  return !trip.asset.network.stablecoins().contains(trip.asset.address);
}

/// Members ordered heaviest first, equal weights keeping their order.
template <typename Item, typename WeightOf>
void heaviestFirst(std::vector<Item>& items, WeightOf weightOf) {
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return weightOf(a) > weightOf(b); });
}

}  // namespace

BookReport BookAnalysis::make(const std::vector<RoundTrip>& trips, const Samples& series, const Samples& recent,
                              const HolderAmounts& holders, Date now) {
  // 1-2. The open positions with a value, in trip order.
  std::vector<Entry> book;
  for (const RoundTrip& trip : trips) {
    if (!isPosition(trip)) continue;
    double marked = 0;
    double value = 0;
    // A realisable value takes precedence over the mark price, and its sale proceeds, not its
    // marked value, decide the weight. A trip with neither is left out of the book.
    if (const Realizable* realizable = trip.realizable()) {
      marked = realizable->marked;
      value = realizable->usd;
    } else if (trip.markPrice) {
      marked = trip.held * *trip.markPrice;
      value = marked;
    } else {
      continue;
    }
    // A figure that is no finite number would turn every weight of the book into one.
    if (!(marked > 0) || !std::isfinite(marked) || !std::isfinite(value)) continue;
    book.push_back(Entry{&trip, marked, value});
  }

  // 3.
  double total = 0;
  for (const Entry& entry : book) total += entry.value;
  std::vector<double> weights;
  // Worthless entries stay in the book at weight 0; if the whole book is worth nothing, every
  // weight is 0 rather than 0/0.
  for (const Entry& entry : book) weights.push_back(total > 0 ? entry.value / total : 0.0);

  // 4-5. The signals of each entry.
  std::vector<std::optional<Returns>> hourly;
  std::vector<std::optional<Returns>> quarterly;
  std::vector<std::optional<Holders>> holderSets;
  for (const Entry& entry : book) {
    const AssetID& asset = entry.trip->asset;
    const auto weekly = series.find(asset);
    hourly.push_back(weekly == series.end()
                         ? std::nullopt
                         : std::optional(returns(weekly->second, now - BookReport::week, now, BookReport::hour)));
    const auto daily = recent.find(asset);
    quarterly.push_back(daily == recent.end()
                            ? std::nullopt
                            : std::optional(returns(daily->second, now - BookReport::day, now, BookReport::quarterHour)));
    const auto held = holders.find(asset);
    if (held == holders.end()) {
      holderSets.push_back(std::nullopt);
      continue;
    }
    // Copied to a vector because the ranking is by amount; holders tied at the cut keep the order
    // they came in.
    std::vector<std::pair<std::string, double>> ranked(held->second.begin(), held->second.end());
    heaviestFirst(ranked, [](const auto& holder) { return holder.second; });
    if (ranked.size() > BookReport::holdersCompared) ranked.resize(BookReport::holdersCompared);
    Holders top;
    // Amounts only choose who is compared; from here on a large and a small top holder count
    // alike.
    for (auto& [address, amount] : ranked) top.insert(std::move(address));
    holderSets.push_back(std::move(top));
  }

  // 6.
  const Overlap overlap = BookAnalysis::overlap(weights, hourly, quarterly, holderSets);

  // 7.
  BookReport report;
  report.at = now;
  for (std::size_t i = 0; i < book.size(); ++i) {
    const RoundTrip& trip = *book[i].trip;
    BookReport::Position position;
    position.id = trip.id();
    position.symbol = trip.symbol;
    position.marked = book[i].marked;
    position.weight = weights[i];
    const Realizable* realizable = trip.realizable();
    if (realizable) position.realizable = realizable->usd;
    if (hourly[i] && !hourly[i]->empty()) {
      // Returns are signed, so the lowest is the worst: -0.12 is reported as 0.12. If the price
      // rose in every bucket the worst hour is 0, not a negative loss.
      double lowest = hourly[i]->begin()->second;
      for (const auto& [bucket, ret] : *hourly[i]) lowest = std::min(lowest, ret);
      position.worstHour = lowest <= 0 ? -lowest : 0.0;
    }
    if (realizable && position.worstHour) position.crash = realizable->after(*position.worstHour);
    report.positions.push_back(std::move(position));
  }

  // 8-9. Positions and group members heaviest first; groups by share.
  heaviestFirst(report.positions, [](const BookReport::Position& position) { return position.weight; });
  for (const auto& cluster : overlap.clusters) {
    // Cluster members are places in `book`, not in `report.positions`, which has just been
    // reordered; ids and weights must therefore be looked up through `book` and `weights`.
    std::vector<std::size_t> members(cluster.begin(), cluster.end());
    heaviestFirst(members, [&](std::size_t i) { return weights[i]; });
    BookReport::Group group;
    for (const std::size_t i : members) {
      group.ids.push_back(book[i].trip->id());
      group.share += weights[i];
    }
    report.groups.push_back(std::move(group));
  }
  heaviestFirst(report.groups, [](const BookReport::Group& group) { return group.share; });

  // 10.
  report.effectiveBets = overlap.effectiveBets;
  report.maxOverlap = overlap.maxOverlap;
  report.pairsKnown = overlap.pairsKnown;
  report.pairs = overlap.pairs;
  return report;
}

BookReport::Returns BookAnalysis::returns(const std::vector<PricePath::Sample>& samples, Date from, Date to, double step) {
  Returns out;
  if (!(step > 0) || !std::isfinite(step)) return out;
  std::map<std::int64_t, double> prices;
  for (const auto& sample : samples) {
    // The window opens one step early so that the first bucket inside it has a predecessor to be
    // measured against.
    if (!(sample.price > 0) || !(sample.time > from - step) || !(sample.time <= to)) continue;
    // The last sample in list order wins, so samples in ascending time leave each bucket its
    // closing price.
    if (auto bucket = bucketOf(sample.time, step)) prices[*bucket] = sample.price;
  }
  for (auto it = prices.begin(); it != prices.end(); ++it) {
    if (it == prices.begin()) continue;
    auto previous = std::prev(it);
    // Only neighbouring buckets give a return. Prices 100, 110 and 121 in buckets 10, 11 and 13
    // yield 0.1 for bucket 11 and nothing for 13, since a move over two steps is not comparable
    // with one.
    if (previous->first == it->first - 1) out[it->first] = it->second / previous->second - 1;
  }
  return out;
}

std::optional<double> BookAnalysis::correlation(const Returns& a, const Returns& b) {
  std::vector<double> x, y;
  // Pairs the series by bucket number, so only moves over the same stretch of time are compared.
  for (const auto& [bucket, value] : a) {
    if (auto found = b.find(bucket); found != b.end()) {
      x.push_back(value);
      y.push_back(found->second);
    }
  }
  const std::size_t n = x.size();
  if (n < kMinCommonBuckets) return std::nullopt;
  const double meanX = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(n);
  const double meanY = std::accumulate(y.begin(), y.end(), 0.0) / static_cast<double>(n);
  double sxx = 0, syy = 0, sxy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sxx += (x[i] - meanX) * (x[i] - meanX);
    syy += (y[i] - meanY) * (y[i] - meanY);
    sxy += (x[i] - meanX) * (y[i] - meanY);
  }
  // Amounts to a standard deviation of 0.001, or 0.1% per bucket; with 48 buckets the sum of
  // squares must reach 0.000048. Below that, r would be mostly noise or a division by zero.
  const double flat = static_cast<double>(n) * 0.000001;
  if (!(sxx >= flat) || !(syy >= flat)) return std::nullopt;
  const double r = sxy / std::sqrt(sxx * syy);
  // The comparison also turns a NaN into 0.
  return r >= 0 ? r : 0.0;
}

double BookAnalysis::sharedHolders(const Holders& a, const Holders& b) {
  // Avoids 0/0. The answer is a known link of 0, unlike a missing holder set, which leaves the
  // signal unknown.
  if (a.empty() && b.empty()) return 0;
  std::size_t common = 0;
  for (const auto& holder : a) common += b.contains(holder) ? 1 : 0;
  // Shared addresses are counted once in the union. Two sets of 20 with 14 in common give 14/26 =
  // 0.54 and join; 13 in common give 13/27 = 0.48 and do not.
  return static_cast<double>(common) / static_cast<double>(a.size() + b.size() - common);
}

BookReport::Overlap BookAnalysis::overlap(const std::vector<double>& weights,
                                          const std::vector<std::optional<Returns>>& hourly,
                                          const std::vector<std::optional<Returns>>& recent,
                                          const std::vector<std::optional<Holders>>& holders) {
  // Gives a pointer into the caller's list to avoid copying a series for each pair; null covers
  // both an absent signal and a list shorter than the weights.
  auto signal = [](const auto& list, std::size_t i) { return i < list.size() && list[i].has_value() ? &*list[i] : nullptr; };
  return pairPass(weights, [&](std::size_t i, std::size_t k) -> std::optional<double> {
    std::optional<double> price;
    const Returns *hourlyI = signal(hourly, i), *hourlyK = signal(hourly, k);
    if (hourlyI && hourlyK) price = correlation(*hourlyI, *hourlyK);
    // Tests for presence, not size: an hourly correlation of 0 is an answer and keeps the
    // quarter-hour series from being asked.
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

BookReport::Overlap BookAnalysis::overlap(const std::vector<double>& weights, const std::vector<Returns>& hourly) {
  return pairPass(weights, [&](std::size_t i, std::size_t k) -> std::optional<double> {
    // An entry without a series makes its pairs unknown instead of reading past the end of the
    // list.
    if (i >= hourly.size() || k >= hourly.size()) return std::nullopt;
    return correlation(hourly[i], hourly[k]);
  });
}

}  // namespace qx
