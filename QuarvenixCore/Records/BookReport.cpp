#include "Records/BookReport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Records/PoolTape.h"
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
/// Pools must cover at least this share of the book's cost for a past haircut.
constexpr double kMinPoolCover = 0.8;

/// The bucket of a time, or none when it falls outside the range of bucket numbers.
std::optional<std::int64_t> bucketOf(Date time, double step) {
  const double bucket = std::ceil(time / step);
  // 2^63 is exact as a double; anything at or above it does not fit.
  constexpr double limit = 9'223'372'036'854'775'808.0;
  if (!(bucket >= -limit && bucket < limit)) return std::nullopt;
  return static_cast<std::int64_t>(bucket);
}

/// Union-find over entry places; the smaller place stays the root.
struct Places {
  std::vector<std::size_t> parent;
  explicit Places(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), std::size_t{0}); }
  std::size_t root(std::size_t i) {
    while (parent[i] != i) {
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
        unknown += p;
        continue;
      }
      ++out.pairsKnown;
      concentration += 2 * p * *link;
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

  if (pairWeight != 0 && !(unknown / pairWeight <= kMaxUnknownShare)) return out;
  if (concentration > 0) out.effectiveBets = 1 / concentration;
  double largest = 0;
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
  auto after = std::upper_bound(tape->swaps.begin(), tape->swaps.end(), at,
                                [](Date moment, const PoolSwap& swap) { return moment < swap.time; });
  if (after == tape->swaps.begin()) return std::nullopt;
  const PoolSwap& swap = *std::prev(after);
  if (!(swap.token > 0) || !(swap.cash > 0)) return std::nullopt;
  const PoolState::Kind kind = stateKind(tape->kind);
  return PoolState{kind, tape->pool, swap.token, swap.cash, AssetID::native(trip.asset.network), BookReport::Past::fee(kind), swap.time};
}

/// One entry of the book list: a position's trip with its value at the price and the value
/// it weighs with.
struct Entry {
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

BookReport BookReport::make(const std::vector<RoundTrip>& trips, const Samples& series, const Samples& recent,
                            const HolderAmounts& holders, Date now) {
  // 1-2. The open positions with a value, in trip order.
  std::vector<Entry> book;
  for (const RoundTrip& trip : trips) {
    if (!isPosition(trip)) continue;
    double marked = 0;
    double value = 0;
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
  for (const Entry& entry : book) weights.push_back(total > 0 ? entry.value / total : 0.0);

  // 4-5. The signals of each entry.
  std::vector<std::optional<Returns>> hourly;
  std::vector<std::optional<Returns>> quarterly;
  std::vector<std::optional<Holders>> holderSets;
  for (const Entry& entry : book) {
    const AssetID& asset = entry.trip->asset;
    const auto weekly = series.find(asset);
    hourly.push_back(weekly == series.end() ? std::nullopt
                                            : std::optional(returns(weekly->second, now - week, now, hour)));
    const auto daily = recent.find(asset);
    quarterly.push_back(daily == recent.end() ? std::nullopt
                                              : std::optional(returns(daily->second, now - day, now, quarterHour)));
    const auto held = holders.find(asset);
    if (held == holders.end()) {
      holderSets.push_back(std::nullopt);
      continue;
    }
    std::vector<std::pair<std::string, double>> ranked(held->second.begin(), held->second.end());
    heaviestFirst(ranked, [](const auto& holder) { return holder.second; });
    if (ranked.size() > holdersCompared) ranked.resize(holdersCompared);
    Holders top;
    for (auto& [address, amount] : ranked) top.insert(std::move(address));
    holderSets.push_back(std::move(top));
  }

  // 6.
  const Overlap overlap = BookReport::overlap(weights, hourly, quarterly, holderSets);

  // 7.
  BookReport report;
  report.at = now;
  for (std::size_t i = 0; i < book.size(); ++i) {
    const RoundTrip& trip = *book[i].trip;
    Position position;
    position.id = trip.id();
    position.symbol = trip.symbol;
    position.marked = book[i].marked;
    position.weight = weights[i];
    const Realizable* realizable = trip.realizable();
    if (realizable) position.realizable = realizable->usd;
    if (hourly[i] && !hourly[i]->empty()) {
      double lowest = hourly[i]->begin()->second;
      for (const auto& [bucket, ret] : *hourly[i]) lowest = std::min(lowest, ret);
      position.worstHour = lowest <= 0 ? -lowest : 0.0;
    }
    if (realizable && position.worstHour) position.crash = realizable->after(*position.worstHour);
    report.positions.push_back(std::move(position));
  }

  // 8-9. Positions and group members heaviest first; groups by share.
  heaviestFirst(report.positions, [](const Position& position) { return position.weight; });
  for (const auto& cluster : overlap.clusters) {
    std::vector<std::size_t> members(cluster.begin(), cluster.end());
    heaviestFirst(members, [&](std::size_t i) { return weights[i]; });
    Group group;
    for (const std::size_t i : members) {
      group.ids.push_back(book[i].trip->id());
      group.share += weights[i];
    }
    report.groups.push_back(std::move(group));
  }
  heaviestFirst(report.groups, [](const Group& group) { return group.share; });

  // 10.
  report.effectiveBets = overlap.effectiveBets;
  report.maxOverlap = overlap.maxOverlap;
  report.pairsKnown = overlap.pairsKnown;
  report.pairs = overlap.pairs;
  return report;
}

double BookReport::marked() const {
  double sum = 0;
  for (const Position& position : positions) sum += position.marked;
  return sum;
}

std::pair<double, double> BookReport::quoted() const {
  std::pair<double, double> sum{0, 0};
  for (const Position& position : positions) {
    if (!position.realizable) continue;
    sum.first += *position.realizable;
    sum.second += position.marked;
  }
  return sum;
}

double BookReport::quotedShare() const {
  const double total = marked();
  return total > 0 ? quoted().second / total : 0;
}

std::optional<double> BookReport::haircut() const {
  const auto [realizable, markedQuoted] = quoted();
  if (!(markedQuoted > 0)) return std::nullopt;
  const double cut = 1 - realizable / markedQuoted;
  return cut > 0 ? cut : 0.0;
}

std::optional<std::pair<double, double>> BookReport::crash() const {
  std::optional<std::pair<double, double>> sum;
  for (const Position& position : positions) {
    if (!position.crash) continue;
    if (!sum) sum.emplace(0, 0);
    sum->first += *position.crash;
    sum->second += position.realizable.value_or(0);
  }
  return sum;
}

FactReadings BookReport::readings() const {
  const auto fact = [](Fact::Case kind) { return Fact::plain(kind); };
  std::unordered_map<Fact, double> values;
  if (positions.empty()) {
    values = {{fact(Fact::Case::bookEffectiveBets), 0}, {fact(Fact::Case::bookHaircut), 0},
              {fact(Fact::Case::bookMaxOverlap), 0}};
    return FactReadings::at(at, std::move(values));
  }
  const double total = marked();
  const double markedQuoted = quoted().second;
  if (total > 0 && markedQuoted > 0 && markedQuoted / total >= quotedForHaircut) {
    values[fact(Fact::Case::bookHaircut)] = *haircut();
  }
  if (effectiveBets) values[fact(Fact::Case::bookEffectiveBets)] = *effectiveBets;
  if (maxOverlap) values[fact(Fact::Case::bookMaxOverlap)] = *maxOverlap;
  return FactReadings::at(at, std::move(values));
}

BookReport::Returns BookReport::returns(const std::vector<PricePath::Sample>& samples, Date from, Date to, double step) {
  Returns out;
  if (!(step > 0) || !std::isfinite(step)) return out;
  std::map<std::int64_t, double> prices;
  for (const auto& sample : samples) {
    if (!(sample.price > 0) || !(sample.time > from - step) || !(sample.time <= to)) continue;
    if (auto bucket = bucketOf(sample.time, step)) prices[*bucket] = sample.price;
  }
  for (auto it = prices.begin(); it != prices.end(); ++it) {
    if (it == prices.begin()) continue;
    auto previous = std::prev(it);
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
  if (n < kMinCommonBuckets) return std::nullopt;
  const double meanX = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(n);
  const double meanY = std::accumulate(y.begin(), y.end(), 0.0) / static_cast<double>(n);
  double sxx = 0, syy = 0, sxy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sxx += (x[i] - meanX) * (x[i] - meanX);
    syy += (y[i] - meanY) * (y[i] - meanY);
    sxy += (x[i] - meanX) * (y[i] - meanY);
  }
  const double flat = static_cast<double>(n) * 0.000001;
  if (!(sxx >= flat) || !(syy >= flat)) return std::nullopt;
  const double r = sxy / std::sqrt(sxx * syy);
  return r >= 0 ? r : 0.0;
}

double BookReport::sharedHolders(const Holders& a, const Holders& b) {
  if (a.empty() && b.empty()) return 0;
  std::size_t common = 0;
  for (const auto& holder : a) common += b.contains(holder) ? 1 : 0;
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
    const double sale = pool.cash * sold / (pool.token + sold);
    double cut = 1 - sale / (price * position.held);
    if (!(cut >= 0)) cut = 0;
    counted = true;
    covered += position.cost;
    lost += position.cost * cut;
  }
  if (!counted) return std::nullopt;
  if (!(total > 0) || !(covered / total >= kMinPoolCover)) return std::nullopt;
  return lost / covered;
}

std::optional<std::pair<double, double>> BookReport::Past::overlap(const std::vector<Past>& positions) {
  double total = 0;
  for (const Past& position : positions) total += position.cost;
  std::vector<double> weights;
  std::vector<Returns> hourly;
  for (const Past& position : positions) {
    weights.push_back(total > 0 ? position.cost / total : 0.0);
    hourly.push_back(position.returns);
  }
  const Overlap result = BookReport::overlap(weights, hourly);
  if (!result.effectiveBets || !result.maxOverlap) return std::nullopt;
  return std::pair{*result.effectiveBets, *result.maxOverlap};
}

// ---- Coding ----------------------------------------------------------------------------

using nlohmann::json;
using namespace json_coding;

void to_json(json& out, const BookReport::Position& position) {
  json built = json::object();
  built["id"] = position.id;
  built["symbol"] = position.symbol;
  built["marked"] = position.marked;
  putOptional(built, "realizable", position.realizable);
  putOptional(built, "worstHour", position.worstHour);
  putOptional(built, "crash", position.crash);
  built["weight"] = position.weight;
  assignFinite(out, std::move(built));
}

void from_json(const json& in, BookReport::Position& position) {
  BookReport::Position read;
  read.id = text(in, "id");
  read.symbol = text(in, "symbol");
  read.marked = number(in, "marked");
  read.realizable = optionalNumber(in, "realizable");
  read.worstHour = optionalNumber(in, "worstHour");
  read.crash = optionalNumber(in, "crash");
  read.weight = number(in, "weight");
  position = std::move(read);
}

void to_json(json& out, const BookReport::Group& group) {
  json built = json::object();
  built["ids"] = group.ids;
  built["share"] = group.share;
  assignFinite(out, std::move(built));
}

void from_json(const json& in, BookReport::Group& group) {
  BookReport::Group read;
  read.ids = texts(in, "ids");
  read.share = number(in, "share");
  group = std::move(read);
}

void to_json(json& out, const BookReport& report) {
  json built = json::object();
  built["at"] = encodeDate(report.at);
  json positions = json::array();
  for (const auto& position : report.positions) positions.push_back(position);
  built["positions"] = std::move(positions);
  json groups = json::array();
  for (const auto& group : report.groups) groups.push_back(group);
  built["groups"] = std::move(groups);
  putOptional(built, "effectiveBets", report.effectiveBets);
  putOptional(built, "maxOverlap", report.maxOverlap);
  built["pairsKnown"] = report.pairsKnown;
  built["pairs"] = report.pairs;
  assignFinite(out, std::move(built));
}

void from_json(const json& in, BookReport& report) {
  BookReport read;
  read.at = date(in, "at");
  const json& positions = member(in, "positions");
  if (!positions.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "positions is not an array");
  for (const auto& position : positions) read.positions.push_back(position.get<BookReport::Position>());
  const json& groups = member(in, "groups");
  if (!groups.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "groups is not an array");
  for (const auto& group : groups) read.groups.push_back(group.get<BookReport::Group>());
  read.effectiveBets = optionalNumber(in, "effectiveBets");
  read.maxOverlap = optionalNumber(in, "maxOverlap");
  read.pairsKnown = integer(in, "pairsKnown");
  read.pairs = integer(in, "pairs");
  report = std::move(read);
}

}  // namespace qx
