#include "Reports/EVReport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Foundation/AsciiText.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Records/RoundTrip.h"
#include "Records/TripRefs.h"

namespace qx {
namespace {

/// What a covered trip puts on each random buyer's draw.
struct Stake {
  double cost{};
  double fees{};
};

/// A covered trip's control returns and its stake, filed once by its id.
struct Drawn {
  std::vector<double> returns{};
  Stake stake{};
};

/// The position of quantile p among the sorted random totals.
std::size_t bandPosition(double p) {
  return std::min<std::size_t>(static_cast<std::size_t>(std::floor(EVReport::buyers * p)), EVReport::buyers - 1);
}

using BandTotals = std::array<double, 4>;

/// The totals at these positions (ascending, each once) of their sorted order. Each is found by
/// selection on what lies above the one before, which gives a full sort's numbers: the
/// numbers at given places of a sorted list are fixed by the list alone, unless a total is
/// no number or equal totals can differ (0 and −0), and there the full sort still decides.
BandTotals totalsAt(const std::vector<double>& totals, std::vector<double>& scratch, const std::array<std::size_t, 4>& at) {
  scratch.assign(totals.begin(), totals.end());
  BandTotals found{};
  bool settled = std::none_of(scratch.begin(), scratch.end(), [](double total) { return std::isnan(total); });
  auto from = scratch.begin();
  for (std::size_t k = 0; settled && k < at.size(); ++k) {
    const auto place = scratch.begin() + static_cast<std::ptrdiff_t>(at[k]);
    std::nth_element(from, place, scratch.end());
    found[k] = *place;
    settled = found[k] != 0;
    from = place + 1;
  }
  if (settled) return found;
  scratch.assign(totals.begin(), totals.end());
  std::sort(scratch.begin(), scratch.end());
  for (std::size_t k = 0; k < at.size(); ++k) found[k] = scratch[at[k]];
  return found;
}

/// Union-find over record positions.
std::size_t root(std::vector<std::size_t>& parent, std::size_t at) {
  while (parent[at] != at) {
    parent[at] = parent[parent[at]];
    at = parent[at];
  }
  return at;
}

}  // namespace

std::optional<double> EVReport::tollShare(const RoundTrip& trip, Fill::Side side) {
  double weighted = 0;
  double weight = 0;
  bool measured = false;
  for (const Fill& fill : trip.fills) {
    if (fill.side != side || !(fill.usd > 0)) continue;
    std::optional<double> share;
    if (fill.toll) {
      share = fill.toll->impactShare;
    } else if (fill.bill && fill.bill->impact) {
      share = *fill.bill->impact / fill.usd;
    }
    if (!share) continue;
    // A share that is negative or no number counts as no impact.
    const double counted = std::isfinite(*share) && *share > 0 ? *share : 0;
    weighted += counted * fill.usd;
    weight += fill.usd;
    measured = true;
  }
  if (!measured) return std::nullopt;
  return weighted / weight;
}

std::optional<EVReport::Record> EVReport::tradeRecord(const RoundTrip& trip,
                                                      const std::vector<Controls::Control>& controls) {
  // 1–3. The trip's controls, and the rules they must meet: counted first, so that a trip
  // without enough of them costs no list.
  const std::string own = asciiLowered(trip.asset.address);
  std::size_t others = 0;
  std::size_t usable = 0;
  for (const auto& control : controls) {
    if (equalsLowered(control.token, own)) continue;
    ++others;
    if (control.exitPrice) ++usable;
  }
  const std::size_t quiet = others - usable;
  if (usable < 10 || others < 3 * quiet || !trip.closedAt || !(trip.costOfSold > 0)) {
    return std::nullopt;
  }

  // 4–5. Each control's return, with the trip's own price impact on both sides.
  const auto buyToll = tollShare(trip, Fill::Side::buy);
  const auto sellToll = tollShare(trip, Fill::Side::sell);
  const double entryFactor = buyToll ? 1 + *buyToll : 1;
  const double exitFactor = sellToll ? 1 - *sellToll : 1;
  Record record;
  record.returns.reserve(usable);
  for (const auto& control : controls) {
    if (!control.exitPrice || equalsLowered(control.token, own)) continue;
    record.returns.push_back(*control.exitPrice / control.entryPrice * exitFactor / entryFactor - 1);
  }

  // 6–8. The trip's expected result and where it stands among the controls.
  const auto n = static_cast<double>(record.returns.size());
  const double cost = trip.costOfSold;
  const double fees = trip.feeUSD;
  const double mean = std::accumulate(record.returns.begin(), record.returns.end(), 0.0) / n;
  const double variance = Stats::sampleVariance(record.returns).value_or(0);
  Trade& trade = record.trade;
  trade.id = trip.id();
  trade.closedAt = *trip.closedAt;
  trade.realized = trip.realizedPnL();
  trade.ev = cost * mean - fees;
  trade.sd = cost * std::sqrt((1 / n + 1) * variance);
  trade.controls = static_cast<std::int64_t>(record.returns.size());
  trade.classReturn = mean;
  if (record.returns.size() >= 20) {
    const auto atLeast = std::count_if(record.returns.begin(), record.returns.end(),
                                       [&](double r) { return cost * r - fees >= trade.realized; });
    trade.rank = static_cast<double>(atLeast) / n;
  }
  trade.tollMeasured = buyToll.has_value() && sellToll.has_value();
  return record;
}

std::optional<EVReport> EVReport::make(const std::vector<RoundTrip>& trips, const Controls::Map& controls) {
  // 1. Every trip with an ask; the covered ones filed by id (a later one replaces). A
  // record's draws are filed by where its trade lives, which its id's entry keeps.
  EVReport report;
  std::unordered_map<const Trade*, Drawn> drawn;
  for (const RoundTrip& trip : trips) {
    const auto ask = Controls::ask(trip);
    if (!ask) continue;
    ++report.of;
    const auto stored = controls.find(ask->key());
    if (stored == controls.end()) {
      ++report.missing;
      continue;
    }
    auto record = tradeRecord(trip, stored->second);
    if (!record) continue;
    const auto filed = report.trades.try_emplace(record->trade.id).first;
    filed->second = std::move(record->trade);
    drawn[&filed->second] = Drawn{std::move(record->returns), Stake{trip.costOfSold, trip.feeUSD}};
    // Each token is offered just after the one before: lists come in token order, or in
    // runs of it, so the place is mostly found at once rather than searched from the root.
    std::set<std::string> seen;
    auto next = seen.end();
    for (const auto& control : stored->second) {
      if (control.exitPrice) next = std::next(seen.insert(next, asciiLowered(control.token)));
    }
    report.tokens.insert_or_assign(filed->first, std::move(seen));
  }
  // 2.
  if (report.of == 0) return std::nullopt;

  // 3–4. The totals and the series order.
  std::vector<const Trade*> ordered;
  for (const auto& [id, trade] : report.trades) ordered.push_back(&trade);
  std::sort(ordered.begin(), ordered.end(), [](const Trade* a, const Trade* b) {
    if (a->closedAt != b->closedAt) return a->closedAt < b->closedAt;
    return a->id < b->id;
  });
  report.covered = static_cast<std::int64_t>(ordered.size());

  // 5. The trips that beat their EV most, and those that fell furthest short of it.
  const auto listed = [&](bool beat) {
    std::vector<const Trade*> picked;
    for (const Trade* trade : ordered) {
      if (beat ? trade->realized > trade->ev : trade->ev > trade->realized) picked.push_back(trade);
    }
    std::stable_sort(picked.begin(), picked.end(), [&](const Trade* a, const Trade* b) {
      return beat ? a->residual() > b->residual() : a->residual() < b->residual();
    });
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < picked.size() && i < 10; ++i) ids.push_back(picked[i]->id);
    return ids;
  };
  report.above = listed(true);
  report.below = listed(false);

  // 6. The random buyers: record by record, and within a record buyer by buyer, all from
  // one generator, so that the same input always draws the same totals.
  SplitMix64 generator(Stats::seed("quarvenix.ev"));
  std::vector<double> totals(buyers, 0.0);
  const std::size_t stride = ordered.empty() ? 1 : (ordered.size() + maxPoints - 1) / maxPoints;
  const std::size_t low1 = bandPosition(0.1587), high1 = bandPosition(0.8413);
  const std::size_t low2 = bandPosition(0.0228), high2 = bandPosition(0.9772);
  std::vector<double> sorted;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const Trade& trade = *ordered[i];
    const Drawn& draws = drawn.at(&trade);
    const auto& returns = draws.returns;
    const Stake stake = draws.stake;
    const auto n = static_cast<std::int64_t>(returns.size());
    for (double& total : totals) {
      total += stake.cost * returns[static_cast<std::size_t>(generator.index(n))] - stake.fees;
    }
    report.realized += trade.realized;
    report.ev += trade.ev;
    if ((i + 1) % stride == 0 || i + 1 == ordered.size()) {
      const BandTotals bands = totalsAt(totals, sorted, {low2, low1, high1, high2});
      report.series.push_back(
          Point{trade.closedAt, report.realized, report.ev, bands[1], bands[2], bands[0], bands[3]});
    }
  }

  // 7. How often a random buyer did at least as well.
  const auto reached = ordered.empty() ? buyers
                                       : std::count_if(totals.begin(), totals.end(),
                                                       [&](double total) { return total >= report.realized; });
  report.chance = (static_cast<double>(reached) + 0.5) / (buyers + 1);
  report.z = Stats::inverseNormal(1 - report.chance);
  report.beyond = !ordered.empty() && (reached == 0 || reached == buyers);
  return report;
}

EVReport::Skipped EVReport::skipped(const std::vector<RoundTrip>& trips) const {
  TripRefs refs;
  refs.reserve(trips.size());
  for (const RoundTrip& trip : trips) refs.push_back(trip);
  return skipped(refs);
}

EVReport::Skipped EVReport::skipped(const TripRefs& trips) const { return SkippedIndex(*this).skipped(trips); }

EVReport::SkippedIndex::SkippedIndex(const EVReport& report) {
  // Each token text gets a number the first time it is seen; a record keeps its tokens in
  // its set's order, which is text order, so the groups join as they would over the texts.
  // An open-addressed table sized for every token held: one allocation, not one per text.
  std::size_t held = 0;
  for (const auto& [id, tokens] : report.tokens) held += tokens.size();
  std::size_t slots = 16;
  while (slots < 2 * held) slots *= 2;
  constexpr std::uint32_t empty = static_cast<std::uint32_t>(-1);
  std::vector<std::pair<std::string_view, std::uint32_t>> table(slots, {std::string_view{}, empty});
  std::uint32_t count = 0;
  const auto numberOf = [&](std::string_view token) {
    for (std::size_t at = std::hash<std::string_view>{}(token) & (slots - 1);; at = (at + 1) & (slots - 1)) {
      auto& [text, number] = table[at];
      if (number == empty) {
        text = token;
        number = count++;
        return number;
      }
      if (text == token) return number;
    }
  };

  tokens_.reserve(held);
  records_.reserve(report.trades.size());
  numbers_.reserve(report.trades.size());
  tokenStarts_.reserve(report.trades.size() + 1);
  tokenStarts_.push_back(0);
  // The report files both maps under the same ids, so the next token entry is almost always
  // the one; a report read from elsewhere is searched.
  auto next = report.tokens.begin();
  for (const auto& [id, trade] : report.trades) {
    numbers_.emplace(id, static_cast<std::uint32_t>(records_.size()));
    records_.push_back(&trade);
    // A record's tokens are filed under its own id.
    const auto filed = next != report.tokens.end() && next->first == trade.id ? next : report.tokens.find(trade.id);
    if (filed != report.tokens.end()) {
      for (const std::string& token : filed->second) tokens_.push_back(numberOf(token));
      next = std::next(filed);
    }
    tokenStarts_.push_back(static_cast<std::uint32_t>(tokens_.size()));
  }
  tokenCount_ = count;
}

Trust::SkippedLookup EVReport::SkippedIndex::lookup(const EVReport& report, std::shared_ptr<const void> holder) {
  return [holder = std::move(holder), index = std::make_shared<const SkippedIndex>(report)](const TripRefs& skipped) {
    const Skipped found = index->skipped(skipped);
    return Trust::SkippedEV{found.ev, found.error, found.coverage};
  };
}

EVReport::Skipped EVReport::SkippedIndex::skipped(const TripRefs& trips) const {
  // 1.
  double totalCost = 0;
  for (const RoundTrip& trip : trips) totalCost += trip.costOfSold;
  if (trips.empty() || !(totalCost > 0)) return {};

  // 2. The covered trips' records, in list order.
  std::vector<std::uint32_t> records;
  double coveredCost = 0;
  for (const RoundTrip& trip : trips) {
    const auto found = numbers_.find(trip.id());
    if (found == numbers_.end()) continue;
    records.push_back(found->second);
    coveredCost += trip.costOfSold;
  }

  // 3. Records that share a control token, directly or through others, form one group:
  // their errors move together. Each record's tokens come in text order, so the groups join
  // in the same order, and keep the same roots, as a walk over the token texts would.
  // Each token's first holder: a list by token number when the list holds a fair share of
  // the report's tokens, else a table sized for the list's own, so that a short list costs
  // little however large the report.
  std::vector<std::size_t> parent(records.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  std::size_t held = 0;
  for (const std::uint32_t record : records) held += tokenStarts_[record + 1] - tokenStarts_[record];
  constexpr std::uint32_t none = static_cast<std::uint32_t>(-1);
  const bool dense = tokenCount_ <= 4 * held;
  std::vector<std::uint32_t> byNumber(dense ? tokenCount_ : 0, none);
  std::size_t slots = 16;
  while (!dense && slots < 2 * held) slots *= 2;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> table(dense ? 0 : slots, {none, none});
  const auto firstOf = [&](std::uint32_t token) -> std::uint32_t& {
    if (dense) return byNumber[token];
    // Token numbers are dense: a multiplicative hash spreads them over the slots.
    for (std::size_t at = ((token * 0x9E3779B97F4A7C15ULL) >> 32) & (slots - 1);; at = (at + 1) & (slots - 1)) {
      auto& [number, holder] = table[at];
      if (number == token) return holder;
      if (number == none) {
        number = token;
        return holder;
      }
    }
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::uint32_t record = records[i];
    for (std::uint32_t at = tokenStarts_[record]; at < tokenStarts_[record + 1]; ++at) {
      std::uint32_t& first = firstOf(tokens_[at]);
      if (first == none) first = static_cast<std::uint32_t>(i);
      else parent[root(parent, i)] = root(parent, first);
    }
  }

  // 4–5. The groups' errors are squared in the order of their roots.
  std::vector<double> groups(records.size(), 0.0);
  std::vector<bool> isGroup(records.size(), false);
  Skipped result;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Trade& trade = *records_[records[i]];
    result.ev += trade.ev;
    const std::size_t group = root(parent, i);
    groups[group] += trade.sd / std::sqrt(static_cast<double>(trade.controls) + 1);
    isGroup[group] = true;
  }
  double squares = 0;
  for (std::size_t group = 0; group < groups.size(); ++group)
    if (isGroup[group]) squares += groups[group] * groups[group];
  result.error = std::sqrt(squares);
  result.coverage = coveredCost / totalCost;
  return result;
}

}  // namespace qx
