#include "Evaluation/Outlook.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <utility>

#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "RuleBooks/ReplayResults.h"

namespace qx {
namespace {

/// One trade of a day: its result as traded and under the rules.
struct TradePair {
  double actual = 0;
  double withRules = 0;
};

using Day = std::vector<TradePair>;

/// The largest fall of a running sum from its high, both starting at 0.
template <typename Steps>
double largestDrawdown(const Steps& steps) {
  double sum = 0;
  double high = 0;
  double largest = 0;
  for (double step : steps) {
    sum += step;
    high = std::max(high, sum);
    largest = std::max(largest, high - sum);
  }
  return largest;
}

/// The largest drawdown of one path of cumulative results, read back as its steps.
double pathDrawdown(std::span<const double> path) {
  std::vector<double> steps(path.size());
  for (std::size_t k = 0; k < path.size(); ++k) steps[k] = path[k] - (k == 0 ? 0.0 : path[k - 1]);
  return largestDrawdown(steps);
}

/// The bands of `paths` (draws × trades values, one path after the other).
Outlook::Band bandsOf(const std::vector<double>& paths) {
  static constexpr std::array<double, 5> kProbabilities = {0.05, 0.25, 0.5, 0.75, 0.95};
  Outlook::Band band;
  for (auto* column : {&band.p5, &band.p25, &band.p50, &band.p75, &band.p95}) column->reserve(Outlook::trades);
  std::vector<double> column(static_cast<std::size_t>(Outlook::draws));
  for (std::int64_t k = 0; k < Outlook::trades; ++k) {
    for (std::int64_t draw = 0; draw < Outlook::draws; ++draw)
      column[static_cast<std::size_t>(draw)] = paths[static_cast<std::size_t>(draw * Outlook::trades + k)];
    const auto values = Stats::quantiles(column, kProbabilities).value_or(std::vector<double>(5, 0.0));
    band.p5.push_back(values[0]);
    band.p25.push_back(values[1]);
    band.p50.push_back(values[2]);
    band.p75.push_back(values[3]);
    band.p95.push_back(values[4]);
  }
  return band;
}

}  // namespace

bool Outlook::exists(const std::vector<RoundTrip>& trips) {
  // The window holds more than the fewest an outlook needs: enough scored trips fill it.
  static_assert(window >= minTrades);
  std::int64_t scored = 0;
  for (const RoundTrip& trip : trips)
    if (trip.isScored() && ++scored >= minTrades) return true;
  return false;
}

std::optional<Outlook> Outlook::make(const std::vector<RoundTrip>& trips, const std::vector<Replay>& replays,
                                     std::optional<double> accountSize, const Calendar& calendar,
                                     std::string_view seed) {
  // Scored trips, oldest close first, and the newest `window` of them.
  std::vector<RoundTrip> scored;
  for (const RoundTrip& trip : trips)
    if (trip.isScored()) scored.push_back(trip);
  std::stable_sort(scored.begin(), scored.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return *a.closedAt < *b.closedAt; });
  const auto taken = std::min<std::size_t>(scored.size(), static_cast<std::size_t>(window));
  std::vector<RoundTrip> recent(scored.end() - static_cast<std::ptrdiff_t>(taken), scored.end());
  if (static_cast<std::int64_t>(recent.size()) < minTrades) return std::nullopt;

  // A line of zero or below, or one that is not a number, would count every path or none.
  if (accountSize && !(std::isfinite(*accountSize) && *accountSize > 0)) accountSize.reset();

  // Each trip's result under the rules; a trip no replay touches keeps its own.
  const std::map<std::string, double> ruled = ReplayResults::apply(replays, recent);

  // Days by the start of the day each trade was opened, trades by open time within a day.
  std::map<Date, std::vector<const RoundTrip*>> byDay;
  for (const RoundTrip& trip : recent) byDay[calendar.startOfDay(trip.openedAt)].push_back(&trip);
  std::vector<Day> days;
  days.reserve(byDay.size());
  for (auto& [start, dayTrips] : byDay) {
    std::stable_sort(dayTrips.begin(), dayTrips.end(),
                     [](const RoundTrip* a, const RoundTrip* b) { return a->openedAt < b->openedAt; });
    Day& day = days.emplace_back();
    for (const RoundTrip* trip : dayTrips) {
      const double actual = trip->realizedPnL();
      const auto found = ruled.find(trip->id());
      day.push_back({actual, found != ruled.end() ? found->second : actual});
    }
  }

  // The line a drawdown is measured against, and the half-account line.
  std::vector<double> history;
  history.reserve(recent.size());
  for (const RoundTrip& trip : recent) history.push_back(trip.realizedPnL());
  const double line = accountSize ? 0.25 * *accountSize : std::max(1.0, largestDrawdown(history));
  const std::optional<double> halfLine = accountSize ? std::optional(-0.5 * *accountSize) : std::nullopt;

  SplitMix64 generator(Stats::seed(seed));
  const auto length = static_cast<std::size_t>(trades);
  std::vector<double> actualPaths;
  std::vector<double> ruledPaths;
  actualPaths.reserve(static_cast<std::size_t>(draws) * length);
  ruledPaths.reserve(static_cast<std::size_t>(draws) * length);
  std::int64_t actualDrawdowns = 0, ruledDrawdowns = 0, actualHalves = 0, ruledHalves = 0;

  for (std::int64_t draw = 0; draw < draws; ++draw) {
    const std::size_t first = actualPaths.size();
    TradePair running;
    std::size_t filled = 0;
    while (filled < length) {
      const Day& day = days[static_cast<std::size_t>(generator.index(static_cast<std::int64_t>(days.size())))];
      for (const TradePair& pair : day) {
        if (filled == length) break;
        running.actual += pair.actual;
        running.withRules += pair.withRules;
        actualPaths.push_back(running.actual);
        ruledPaths.push_back(running.withRules);
        ++filled;
      }
    }
    const std::span<const double> actualPath(actualPaths.data() + first, length);
    const std::span<const double> ruledPath(ruledPaths.data() + first, length);
    if (pathDrawdown(actualPath) >= line) ++actualDrawdowns;
    if (pathDrawdown(ruledPath) >= line) ++ruledDrawdowns;
    if (halfLine) {
      if (*std::min_element(actualPath.begin(), actualPath.end()) <= *halfLine) ++actualHalves;
      if (*std::min_element(ruledPath.begin(), ruledPath.end()) <= *halfLine) ++ruledHalves;
    }
  }

  const auto share = [](std::int64_t count) { return static_cast<double>(count) / static_cast<double>(draws); };
  Outlook outlook;
  outlook.actual = bandsOf(actualPaths);
  outlook.withRules = bandsOf(ruledPaths);
  outlook.drawdown = line;
  outlook.drawdownChance = {share(actualDrawdowns), share(ruledDrawdowns)};
  if (halfLine) outlook.halfChance = Pair{share(actualHalves), share(ruledHalves)};
  outlook.basedOn = static_cast<std::int64_t>(recent.size());
  return outlook;
}

}  // namespace qx
