#include "Ledger/TollReport.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Foundation/TextHash.h"
#include "Foundation/WideDraws.h"
#include "Ledger/Routers.h"

namespace qx {

namespace {

constexpr std::int64_t kTollDraws = 1000;
/// An app needs this many days for a range and this many fills to be compared.
constexpr std::size_t kRangeDays = 5;
constexpr std::int64_t kCompareFills = 10;
/// Sandwiches below this many dollars raise no finding.
constexpr double kSandwichFloor = 0.005;

std::vector<std::string> distinctSorted(const std::vector<const TollRow*>& rows) {
  // A trip's fills come one after another: its id is listed once before the sort.
  std::vector<std::string_view> ids;
  ids.reserve(rows.size());
  for (const TollRow* row : rows)
    if (ids.empty() || ids.back() != row->trip) ids.push_back(row->trip);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return {ids.begin(), ids.end()};
}

}  // namespace

std::optional<Estimate> AppToll::costRange(const std::vector<Day>& days, std::uint64_t seed, std::int64_t draws) {
  double cost = 0;
  double usd = 0;
  for (const Day& day : days) {
    cost += day.cost;
    usd += day.usd;
  }
  if (days.size() < kRangeDays || !(usd > 0)) return std::nullopt;

  SplitMix64 random(seed);
  std::vector<double> ratios;
  ratios.reserve(static_cast<std::size_t>(std::max<std::int64_t>(draws, 0)));
  // Each resample's days come from the generator in turn, eight at a time where the
  // processor can; the sums add them in the order drawn.
  std::vector<std::uint64_t> picks(days.size());
  for (std::int64_t draw = 0; draw < draws; ++draw) {
    double drawnCost = 0;
    double drawnUSD = 0;
    wide_draws::below(random, days.size(), picks);
    for (const std::uint64_t pick : picks) {
      const Day& day = days[static_cast<std::size_t>(pick)];
      drawnCost += day.cost;
      drawnUSD += day.usd;
    }
    if (drawnUSD > 0) ratios.push_back(drawnCost / drawnUSD);
  }
  const double levels[] = {0.05, 0.95};
  const auto bounds = Stats::quantiles(ratios, levels);
  if (!bounds) return std::nullopt;
  return Estimate(cost / usd, (*bounds)[0], (*bounds)[1], static_cast<std::int64_t>(days.size()), false);
}

AppToll AppToll::make(const std::string& router, const std::vector<const TollRow*>& rows) {
  AppToll app;
  app.id = router;
  app.name = Routers::name(router);
  app.fills = static_cast<std::int64_t>(rows.size());
  // Days in date order, so that the same rows always resample to the same range.
  std::map<Date, Day> byDay;
  for (const TollRow* row : rows) {
    app.volume += row->usd;
    app.cost += row->cost;
    Day& day = byDay[row->day];
    day.cost += row->cost;
    day.usd += row->usd;
  }
  app.trips = distinctSorted(rows);
  std::vector<Day> days;
  days.reserve(byDay.size());
  for (const auto& entry : byDay) days.push_back(entry.second);
  app.range = costRange(days, fnv1aHash("toll." + router), kTollDraws);
  return app;
}

std::optional<TollReport> TollReport::make(const std::vector<RoundTrip>& trips, const Calendar& calendar) {
  // 1. One row per fill of a scored trip that carries a toll. Each such trip's id is made
  // once, into a list that never grows past the trips, so that the rows can read it there.
  std::vector<std::string> ids;
  ids.reserve(trips.size());
  std::vector<TollRow> rows;
  for (const auto& trip : trips) {
    if (!trip.isScored()) continue;
    const bool tolled = std::any_of(trip.fills.begin(), trip.fills.end(), [](const Fill& fill) { return fill.toll.has_value(); });
    if (!tolled) continue;
    const std::string_view id = ids.emplace_back(trip.id());
    for (const Fill& fill : trip.fills) {
      if (!fill.toll) continue;
      const Toll& toll = *fill.toll;
      TollRow row;
      row.trip = id;
      row.day = calendar.startOfDay(fill.time);
      if (toll.order && toll.order->router) row.router = *toll.order->router;
      row.usd = fill.usd;
      row.cost = toll.sandwich.value_or(0) + toll.impact + fill.feeUSD;
      row.toll = &toll;
      rows.push_back(row);
    }
  }
  // 2. Nothing measured, no report.
  if (rows.empty()) return std::nullopt;

  // 3. to 5. Sums, sandwiches and tolerances.
  TollReport report;
  report.fills = static_cast<std::int64_t>(rows.size());
  std::vector<const TollRow*> sandwiched;
  std::vector<double> tolerances;
  std::map<std::string_view, std::vector<const TollRow*>> byRouter;
  for (const TollRow& row : rows) {
    const Toll& toll = *row.toll;
    report.volume += row.usd;
    report.impact += toll.impact;
    if (toll.sandwich) {
      sandwiched.push_back(&row);
      report.sandwich += *toll.sandwich;
    }
    if (toll.order && toll.order->tolerance) tolerances.push_back(*toll.order->tolerance);
    if (row.router) byRouter[*row.router].push_back(&row);
  }
  report.sandwiched = static_cast<std::int64_t>(sandwiched.size());
  report.sandwichedTrips = distinctSorted(sandwiched);
  report.tolerances = static_cast<std::int64_t>(tolerances.size());
  report.tolerance = Stats::quantileOne(tolerances, 0.5);

  // 6. One entry per router, most fills first, then by id from the end of the alphabet.
  for (const auto& [router, routed] : byRouter) report.apps.push_back(AppToll::make(std::string(router), routed));
  std::stable_sort(report.apps.begin(), report.apps.end(), [](const AppToll& a, const AppToll& b) {
    if (a.fills != b.fills) return a.fills > b.fills;
    return a.id > b.id;
  });
  return report;
}

std::optional<std::pair<AppToll, AppToll>> TollReport::apart() const {
  std::vector<const AppToll*> candidates;
  for (const AppToll& app : apps) {
    if (app.fills >= kCompareFills && app.range) candidates.push_back(&app);
  }
  if (candidates.empty()) return std::nullopt;
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const AppToll* a, const AppToll* b) { return a->share() < b->share(); });
  const AppToll& cheap = *candidates.front();
  const AppToll& dear = *candidates.back();
  if (cheap.id == dear.id || !(dear.range->low > cheap.range->high)) return std::nullopt;
  return std::pair{cheap, dear};
}

std::vector<Insight> TollReport::insights() const {
  std::vector<Insight> out;
  if (sandwiched >= 1 && sandwich >= kSandwichFloor) {
    Insight insight;
    insight.id = "sandwich";
    insight.kind = Insight::Kind::leak;
    insight.impactUSD = -sandwich;
    // Translators: a finding's title: an amount of money, then how many swaps.
    insight.title = L10n("MEV bots took %@ from %lld of your swaps", {Fmt::usd(sandwich), sandwiched});
    insight.detail = L10n(
        "In each of these swaps, another trader bought right before you and sold the same tokens right after (a "
        "sandwich attack that moved price against you). Tighter slippage gives MEV bots less to take.");
    out.push_back(std::move(insight));
  }
  if (const auto pair = apart()) {
    const auto& [cheap, dear] = *pair;
    Insight insight;
    insight.id = "apptoll";
    insight.kind = Insight::Kind::note;
    // Translators: a finding's title: a trading app's name and a percentage, then a second
    // app's name and percentage.
    insight.title = L10n("%@ costs you %@ per swap. %@ costs you %@",
                         {dear.name, Fmt::pct(dear.share(), false), cheap.name, Fmt::pct(cheap.share(), false)});
    // Translators: an app's name and its number of swaps, twice.
    insight.detail = Inflection::inflected(
        "Includes fees, priority tips, price impact, and MEV as a share of each swap. %@: ^[%lld swap](inflect: true). %@: ^[%lld swap](inflect: true).",
        {dear.name, dear.fills, cheap.name, cheap.fills});
    out.push_back(std::move(insight));
  }
  return out;
}

}  // namespace qx
