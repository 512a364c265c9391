#include "Reports/DayShape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <unordered_set>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/Stats.h"
#include "Records/DayLog.h"

namespace qx {
namespace {

/// The four measures an opening is compared by, in their fixed order.
std::array<double, 4> openingMeasures(const DayOpening& opening) {
  return {static_cast<double>(opening.trades), opening.averageSize, opening.perHour,
          static_cast<double>(opening.again)};
}

/// Fewest past days, and fewest losing days, that the match test reads anything from.
constexpr std::size_t kDayShapeFewestDays = 15;
constexpr std::size_t kDayShapeWorstDays = 5;
/// Hits out of four that make a worst day match, and matching worst days that make a match.
constexpr int kDayShapeHits = 3;
constexpr std::int64_t kDayShapeMatches = 3;
/// Fewest past days the replay must flag before their results say anything.
constexpr std::size_t kDayShapeFewestFlagged = 5;

double dayShapeMean(const std::vector<double>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

/// Orders numbers with NaN last, as the statistics' quantiles sort them.
bool dayShapeBefore(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

/// The day records prepared once for the match test: each measure's values sorted and the
/// losing days ranked. The check replays the test for every past day against all the others,
/// and leaving one day out of the prepared table costs no sort, so the replay grows with the
/// number of days rather than with its square.
class MatchTable {
 public:
  explicit MatchTable(const std::vector<DayShape::DayRecord>& records) : records_(records) {
    for (std::size_t m = 0; m < sorted_.size(); ++m) {
      sorted_[m].reserve(records.size());
      for (const auto& record : records) sorted_[m].push_back(openingMeasures(record.first)[m]);
      std::sort(sorted_[m].begin(), sorted_[m].end(), dayShapeBefore);
    }
    for (std::size_t i = 0; i < records.size(); ++i)
      if (records[i].second < 0) losing_.push_back(i);
    // Equal results keep their given order, so of two equally bad days the older ranks first.
    std::stable_sort(losing_.begin(), losing_.end(),
                     [&records](std::size_t a, std::size_t b) { return records[a].second < records[b].second; });
  }

  /// The match test of `opening` against the records, without the one at `without`.
  std::optional<std::int64_t> count(const DayOpening& opening, std::optional<std::size_t> without) const {
    if (records_.size() - (without ? 1 : 0) < kDayShapeFewestDays) return std::nullopt;

    std::vector<std::size_t> worst;
    for (std::size_t at : losing_) {
      if (worst.size() == kDayShapeWorstDays) break;
      if (at != without) worst.push_back(at);
    }
    if (worst.size() < kDayShapeWorstDays) return std::nullopt;

    std::array<double, 4> medians{};
    for (std::size_t m = 0; m < medians.size(); ++m) medians[m] = median(m, without);

    const auto ours = openingMeasures(opening);
    std::int64_t matched = 0;
    for (std::size_t at : worst) {
      const auto bad = openingMeasures(records_[at].first);
      int hits = 0;
      for (std::size_t m = 0; m < bad.size(); ++m)
        if (bad[m] > medians[m] && ours[m] >= (bad[m] + medians[m]) * 0.5) ++hits;
      if (hits >= kDayShapeHits) ++matched;
    }
    if (matched < kDayShapeMatches) return std::nullopt;
    return matched;
  }

 private:
  /// The median of measure `m` over the records without the one at `without`. The 0.5 quantile
  /// reads only the middle one or two of the sorted values, so it is taken over those alone:
  /// the same interpolation gives the same number as over the whole list.
  double median(std::size_t m, std::optional<std::size_t> without) const {
    const auto& all = sorted_[m];
    std::size_t gap = all.size();  // the sorted position left out, past the end for none
    if (without) {
      const double value = openingMeasures(records_[*without].first)[m];
      gap = static_cast<std::size_t>(std::lower_bound(all.begin(), all.end(), value, dayShapeBefore) - all.begin());
    }
    const std::size_t count = all.size() - (without ? 1 : 0);
    const auto at = [&](std::size_t k) { return all[k < gap ? k : k + 1]; };
    const std::vector<double> middle = count % 2 == 1 ? std::vector<double>{at(count / 2)}
                                                      : std::vector<double>{at(count / 2 - 1), at(count / 2)};
    return *Stats::quantileOne(middle, 0.5);
  }

  const std::vector<DayShape::DayRecord>& records_;
  std::array<std::vector<double>, 4> sorted_;
  std::vector<std::size_t> losing_;  ///< record positions, worst first
};

}  // namespace

std::optional<DayOpening> DayShape::opening(const std::vector<RoundTrip>& trips, Date day, std::optional<Date> until,
                                            double window) {
  if (trips.empty()) return std::nullopt;
  std::vector<const RoundTrip*> inWindow;
  inWindow.reserve(trips.size());
  for (const auto& trip : trips) inWindow.push_back(&trip);
  std::stable_sort(inWindow.begin(), inWindow.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->openedAt < b->openedAt; });

  Date cutoff = inWindow.front()->openedAt + window;
  if (until && *until < cutoff) cutoff = *until;
  // The cutoff itself is inside.
  inWindow.erase(std::find_if(inWindow.begin(), inWindow.end(),
                              [cutoff](const RoundTrip* trip) { return !(trip->openedAt <= cutoff); }),
                 inWindow.end());

  DayOpening opening;
  opening.day = day;
  std::unordered_set<AssetID> seen;
  double invested = 0;
  for (const RoundTrip* trip : inWindow) {
    if (!seen.insert(trip->asset).second) ++opening.again;
    invested += trip->invested;
  }
  opening.trades = static_cast<std::int64_t>(inWindow.size());
  opening.averageSize = invested / static_cast<double>(std::max<std::int64_t>(opening.trades, 1));
  // Over the full window even when `until` cut it short, so an early reading of today
  // compares with whole past openings at the same pace.
  opening.perHour = static_cast<double>(opening.trades) / (window / kSecondsPerHour);
  return opening;
}

std::optional<std::int64_t> DayShape::matchCount(const DayOpening& opening, const std::vector<DayRecord>& records) {
  return MatchTable(records).count(opening, std::nullopt);
}

std::optional<DayShapeWarning> DayShape::check(const std::vector<RoundTrip>& trips, const Calendar& calendar,
                                               Date now) {
  const Date todayStart = calendar.startOfDay(now);

  // Trips whose basis came from a transfer, and trips after now, take part in nothing.
  std::vector<RoundTrip> today;
  std::map<Date, std::vector<RoundTrip>> pastDays;
  for (const auto& trip : trips) {
    if (trip.basisFromTransfer || !std::isfinite(trip.openedAt) || !(trip.openedAt <= now)) continue;
    if (trip.openedAt >= todayStart) today.push_back(trip);
    else pastDays[calendar.startOfDay(trip.openedAt)].push_back(trip);
  }
  if (today.empty()) return std::nullopt;

  const auto first = std::min_element(today.begin(), today.end(), [](const RoundTrip& a, const RoundTrip& b) {
    return a.openedAt < b.openedAt;
  });
  const double window = std::clamp(now - first->openedAt, minWindow, maxWindow);
  const auto todayOpening = opening(today, todayStart, now, window);
  if (!todayOpening) return std::nullopt;

  // The map keeps the days oldest first.
  std::vector<DayRecord> records;
  records.reserve(pastDays.size());
  for (const auto& [day, dayTrips] : pastDays) {
    double result = 0;
    for (const auto& trip : dayTrips)
      if (trip.isScored()) result += trip.realizedPnL();
    records.emplace_back(*opening(dayTrips, day, std::nullopt, window), result);
  }

  const MatchTable table(records);
  const auto matched = table.count(*todayOpening, std::nullopt);
  if (!matched) return std::nullopt;

  // Replay the match test over the history: each past day against all the others.
  std::vector<double> flagged;
  std::vector<double> others;
  for (std::size_t i = 0; i < records.size(); ++i)
    (table.count(records[i].first, i) ? flagged : others).push_back(records[i].second);
  if (flagged.size() < kDayShapeFewestFlagged) return std::nullopt;

  const auto range = Stats::bootstrapMeanDifference(flagged, others, 1'000, Stats::seed("dayshape"), 0.9);
  if (!range || range->high >= 0) return std::nullopt;

  DayShapeWarning warning;
  warning.today = *todayOpening;
  warning.window = window;
  warning.matched = *matched;
  warning.flaggedDays = static_cast<std::int64_t>(flagged.size());
  warning.flaggedAverage = dayShapeMean(flagged);
  warning.otherAverage = dayShapeMean(others);
  return warning;
}

std::string DayShapeWarning::title() const { return L10n("Today is starting like your worst days"); }

std::string DayShapeWarning::body() const {
  const std::string opening =
      Inflection::inflected("In the first %@: ^[%lld trade](inflect: true), %@ average size, "
                            "^[%lld re-buy](inflect: true).",
                            {Fmt::duration(window), today.trades, Fmt::usd(today.averageSize), today.again});
  const std::string matches = L10n("%lld of your 5 worst days started the same way.", {matched});
  const std::string cost = Inflection::inflected(
      "On ^[%lld day](inflect: true) that started the same way, you averaged %@, vs. %@ on other days.",
      {flaggedDays, Fmt::usd(flaggedAverage), Fmt::usd(otherAverage)});
  return opening + " " + matches + " " + cost;
}

Alert DayShapeWarning::alert(const Calendar&) const {
  // The id names the local day's first moment as a UTC date, so it stays one id for the
  // whole local day whatever the time zone.
  return Alert("shape||" + DayLog::key(today.day, Calendar::utc()), Alert::Kind::dayShape, title(), body());
}

}  // namespace qx
