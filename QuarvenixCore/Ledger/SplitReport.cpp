/*
 * Adds up the five split parts of the scored trips, resamples them by closing day, and turns the
 * costliest part into a finding. `make` fills the sums and, given enough days, the ranges; `worst`
 * reads both, and `insight` builds its text from what `worst` picks. Empty ranges are the signal
 * that no part can be named.
 */
#include "Ledger/SplitReport.h"

#include <algorithm>
#include <utility>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/Stats.h"
#include "Foundation/TextHash.h"

namespace qx {

namespace {

/// Fewer split trips than this give no report.
constexpr std::size_t kMinimumTrades = 10;
constexpr std::int64_t kSplitDraws = 1000;
constexpr double kSplitLevel = 0.9;

std::string worstTitle(Split::Part part, const std::string& amount) {
  // Translators: a finding's title; the placeholder is an amount of money.
  switch (part) {
    case Split::Part::pick: return L10n("The tokens you picked cost you %@", {amount});
    case Split::Part::entry: return L10n("Your entry prices cost you %@", {amount});
    case Split::Part::exit: return L10n("Your exit times cost you %@", {amount});
    case Split::Part::size: return L10n("Your position sizing cost you %@", {amount});
    case Split::Part::toll: return L10n("Your swaps cost you %@", {amount});
  }
  // Reached only by a value outside the five parts.
  return {};
}

}  // namespace

std::optional<SplitReport> SplitReport::make(const std::vector<RoundTrip>& trips, const Calendar& calendar) {
  // 1. The scored trips, and those of them with a split.
  std::vector<const RoundTrip*> split;
  std::int64_t scored = 0;
  for (const auto& trip : trips) {
    if (!trip.isScored()) continue;
    ++scored;
    if (trip.split) split.push_back(&trip);
  }
  // The limit applies to trips with a split, not to all scored ones: 40 scored trips of which 9
  // have a split give no report.
  if (split.size() < kMinimumTrades) return std::nullopt;

  // 2. to 4. Counts, sums and each trip's worst part.
  SplitReport report;
  report.trades = static_cast<std::int64_t>(split.size());
  report.of = scored;
  // Gives each part an entry, so later lookups by part find a sum.
  for (Split::Part part : Split::allParts()) report.parts[part] = 0;
  for (const RoundTrip* trip : split) {
    // Sums the same trips as the parts do, so the total can be set against them; scored trips
    // without a split stay out of both.
    report.total += trip->realizedPnL();
    for (Split::Part part : Split::allParts()) report.parts[part] += (*trip->split)[part];
    if (const auto worst = trip->split->worst()) report.worstIn[*worst].push_back(trip->id());
  }

  // 5. Ranges over the days the split trips closed, ascending.
  std::vector<Date> days;
  // Needs a closing time on every split trip; `Splits::of` makes no split without one.
  for (const RoundTrip* trip : split) days.push_back(calendar.startOfDay(*trip->closedAt));
  std::sort(days.begin(), days.end());
  // `unique` drops only neighbouring repeats, so the sort must come first.
  days.erase(std::unique(days.begin(), days.end()), days.end());
  // Sums and worst trips are still returned, but without ranges `worst` names nothing.
  if (days.size() < 2) return report;

  std::vector<std::vector<double>> series;
  for (Split::Part part : Split::allParts()) {
    std::vector<std::pair<Date, double>> values;
    values.reserve(split.size());
    for (const RoundTrip* trip : split) values.emplace_back(*trip->closedAt, (*trip->split)[part]);
    // All series use the same `days` and are added in the order of `allParts`, which lets the loop
    // below match `ranges[i]` to its part by index.
    series.push_back(Stats::byDay(values, days, calendar));
  }
  // The seed is a hash of fixed text, so it is the same on each run.
  const auto ranges = Stats::bootstrap(series, kSplitDraws, fnv1aHash("quarvenix.split"), kSplitLevel);
  for (std::size_t i = 0; i < Split::allParts().size(); ++i) {
    const Split::Part part = Split::allParts()[i];
    // The central value is the plain sum from above; only the bounds come from resampling.
    report.ranges[part] =
        Estimate(report.parts[part], ranges[i].low, ranges[i].high, static_cast<std::int64_t>(days.size()), false);
  }
  return report;
}

std::optional<Split::Part> SplitReport::worst() const {
  if (ranges.empty()) return std::nullopt;
  std::optional<Split::Part> lowest;
  for (Split::Part part : Split::allParts()) {
    const auto sum = parts.find(part);
    if (sum == parts.end()) continue;
    // The strict comparison keeps the earlier part on a tie.
    if (!lowest || sum->second < parts.at(*lowest)) lowest = part;
  }
  if (!lowest) return std::nullopt;
  const auto range = ranges.find(*lowest);
  // Only the lowest part is tested. If pick sums to -50 with a range up to 3, the answer is none,
  // even when toll sums to -40 with its whole range below zero. The negated test also turns away a
  // bound that is not a number.
  if (range == ranges.end() || !(range->second.high < 0)) return std::nullopt;
  return lowest;
}

std::optional<Insight> SplitReport::insight() const {
  const auto part = worst();
  if (!part) return std::nullopt;
  // `worst` returns only a part it found in `parts`, so `at` can't throw here.
  const double amount = parts.at(*part);
  const auto sum = [this](Split::Part p) {
    const auto found = parts.find(p);
    return Fmt::usd(found == parts.end() ? 0 : found->second);
  };
  Insight out;
  out.id = "split";
  out.kind = Insight::Kind::leak;
  out.impactUSD = amount;
  // The impact keeps its sign while the title takes the opposite: a sum of -120 is shown as a cost
  // of 120.
  out.title = worstTitle(*part, Fmt::usd(-amount));
  // Translators: how many trades, then five amounts of money.
  out.detail = Inflection::inflected(
      "Vornacle broke down the result of ^[%lld trade](inflect: true) across 5 factors. Tokens: %@. Entry prices: %@. Exit times: "
      "%@. Position sizes: %@. Swaps: %@.",
      {trades, sum(Split::Part::pick), sum(Split::Part::entry), sum(Split::Part::exit), sum(Split::Part::size),
       sum(Split::Part::toll)});
  return out;
}

}  // namespace qx
