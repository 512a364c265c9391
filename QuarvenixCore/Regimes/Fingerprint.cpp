/*
 * Condenses one window of a trader's trips into a vector of measures and rescales such a vector
 * against a population's centres and scales. The window's trips are kept as positions in a fact
 * book, so that the book's columns can be read for exactly those trips. Measures are written to
 * numbered slots that follow the order of names(), so the two must change together. A slot left
 * empty becomes NaN in the z-scores, not 0.
 */
#include "Regimes/Fingerprint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

#include "Foundation/Stats.h"
#include "Rules/FactBook.h"
#include "Rules/TripSets.h"

namespace qx {
namespace {

constexpr double kDay = 86'400;
constexpr double kSessionGap = 7'200;

// Thresholds are tested from the top and belong to the higher bucket: 120 days give 2, 119.9 give
// 1. A history that begins inside the window gives negative days and so 0.
std::int64_t ageBucket(double days) {
  if (days >= 365) return 3;
  if (days >= 120) return 2;
  if (days >= 30) return 1;
  return 0;
}

// Both edges belong to the outer families: 18 of 20 trips on Solana give 0, while 17 of 20 count
// as mixed.
std::int64_t chainFamily(double solanaShare) {
  if (solanaShare >= 0.9) return 0;
  if (solanaShare <= 0.1) return 1;
  return 2;
}

// Dropping the gaps can shorten the list, so its indices no longer match the window's positions.
std::vector<double> known(const std::vector<std::optional<double>>& column) {
  std::vector<double> values;
  for (const auto& value : column) {
    if (value) values.push_back(*value);
  }
  return values;
}

}  // namespace

std::optional<double> Fingerprint::quantile(std::span<const double> numbers, double p) {
  return Stats::quantileOne(numbers, p);
}

std::vector<std::optional<double>> Fingerprint::columnAt(const Fact& fact, const FactBook& book,
                                                         std::span<const std::size_t> positions) {
  const auto column = book.column(fact);
  std::vector<std::optional<double>> values;
  values.reserve(positions.size());
  for (std::size_t position : positions) {
    // A position beyond the column's end reads as no value, so the result keeps the length and
    // order of the positions.
    values.push_back(position < column->size() ? (*column)[position] : std::nullopt);
  }
  return values;
}

std::optional<Fingerprint> Fingerprint::of(const std::vector<RoundTrip>& trips, Date end, const Calendar& calendar,
                                           std::shared_ptr<const FactBook> given) {
  // Here the name means the 60-day constant. The local list declared further down hides it from
  // there on.
  const Date start = end - window;
  // 1. The book.
  const std::shared_ptr<const FactBook> book = given ? std::move(given) : FactBook::build(trips, calendar, {}, {});
  const TripRefs& trades = book->trades();

  // 2. The window's trips, as positions in the book.
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < trades.size(); ++i) {
    if (trades[i].openedAt >= start && trades[i].openedAt < end) positions.push_back(i);
  }
  const std::size_t n = positions.size();
  // Passing this test also guarantees that the divisions by the trip count and by the number of
  // days below never divide by 0.
  if (n < minTrades) return std::nullopt;
  TripRefs window;
  window.reserve(n);
  for (std::size_t position : positions) window.push_back(trades[position]);

  // 3. The first trade of all given trips.
  if (trips.empty()) return std::nullopt;
  // Infinity lets the first trip set the minimum. The search covers trips outside the window too,
  // because the age bucket measures history before it.
  Date first = std::numeric_limits<double>::infinity();
  for (const auto& trip : trips) first = std::min(first, trip.openedAt);

  Fingerprint print;
  print.values.assign(names().size(), std::nullopt);
  auto& v = print.values;

  // 4. Holding times, as log10 of seconds.
  std::vector<double> holds;
  for (const auto& trip : window) {
    // Open trips have no holding time and are left out. The floor of one second keeps the
    // logarithm from going below 0: a hold of 1000 s gives 3, one of 0 s gives 0.
    if (trip.closedAt) holds.push_back(std::log10(std::max(1.0, *trip.closedAt - trip.openedAt)));
  }
  v[0] = quantile(holds, 0.25);
  v[1] = quantile(holds, 0.5);
  v[2] = quantile(holds, 0.75);

  // 5. Days with a trade.
  std::set<Date> days;
  for (const auto& trip : window) days.insert(calendar.startOfDay(trip.openedAt));
  // Only days with a trade count, so 20 trips on 2 days give log10(10) = 1 however long the pauses
  // were.
  v[3] = std::log10(static_cast<double>(n) / static_cast<double>(days.size()));

  // 6. Sizes.
  std::vector<double> sizes;
  for (const auto& trip : window) {
    if (trip.invested > 0) sizes.push_back(trip.invested);
  }
  // A median of 0 marks a window without positive sizes, for which the logarithm is then skipped.
  print.medianSize = quantile(sizes, 0.5).value_or(0);
  if (print.medianSize > 0) v[6] = std::log10(print.medianSize);
  // Only positive sizes are in the list, so the quotient is defined. Quartiles of 10 and 100 give
  // 1, equal quartiles give 0.
  if (!sizes.empty()) {
    const double p25 = *quantile(sizes, 0.25);
    const double p75 = *quantile(sizes, 0.75);
    v[7] = std::log10(p75 / p25);
  }

  // 7. Sessions.
  const auto sessions = TripSets::sessions(window, kSessionGap);
  std::vector<double> sessionTrades;
  std::vector<double> sessionLengths;
  for (const auto& session : sessions) {
    if (session.empty()) continue;
    sessionTrades.push_back(std::log10(static_cast<double>(session.size())));
    // The earliest and latest opening are searched for, so the order within a session does not
    // matter. Closing times play no part in its length.
    Date lo = session.front().openedAt;
    Date hi = lo;
    for (const auto& trip : session) {
      lo = std::min(lo, trip.openedAt);
      hi = std::max(hi, trip.openedAt);
    }
    // A session of a single trade has length 0 and is counted as one minute.
    sessionLengths.push_back(std::log10(std::max(60.0, hi - lo)));
  }
  v[4] = quantile(sessionTrades, 0.5);
  v[5] = quantile(sessionLengths, 0.5);

  // 8. Re-entries: a window trip on a token the book's earlier trades already bought.
  std::set<AssetID> seen;
  std::int64_t reentries = 0;
  // Trips before the window only fill the set. The insert follows the test, or each trip would
  // count as its own repeat. A token bought once before the window and twice inside it gives 2,
  // which relies on the trades coming in order of opening.
  for (const auto& trip : trades) {
    if (trip.openedAt >= end) continue;
    if (trip.openedAt >= start && seen.contains(trip.asset)) ++reentries;
    seen.insert(trip.asset);
  }

  // 9. Hours of the day.
  std::array<std::int64_t, 24> hours{};
  for (const auto& trip : window) {
    // The hour is checked before it is used as an index into the 24 slots; a trip without one is
    // not counted.
    if (const auto hour = calendar.hour(trip.openedAt); hour && *hour >= 0 && *hour < 24) ++hours[*hour];
  }

  // 10. Trips on Solana.
  const auto solana = std::count_if(window.begin(), window.end(), [](const RoundTrip& trip) {
    return trip.asset.network.family() == Network::Family::solana;
  });

  // 11. The facts and the remaining measures.
  const double count = static_cast<double>(n);
  // A trip without a value here counts as not following a loss, since the share is taken over all
  // window trips.
  const auto sinceLoss = columnAt(Fact::plain(Fact::Case::sinceLoss), *book, positions);
  v[8] = static_cast<double>(std::count_if(sinceLoss.begin(), sinceLoss.end(),
                                           [](const auto& value) { return value && *value <= 3'600; })) /
         count;
  v[9] = static_cast<double>(reentries) / count;
  v[10] = quantile(known(columnAt(Fact::plain(Fact::Case::openCount), *book, positions)), 0.5);
  std::vector<double> ages = known(columnAt(Fact::plain(Fact::Case::tokenAge), *book, positions));
  // Fewer than five known ages leave the slot empty, so a median is not drawn from a handful of
  // trips.
  if (ages.size() > 4) {
    for (double& age : ages) age = std::log10(std::max(60.0, age));
    v[11] = quantile(ages, 0.5);
  }
  const std::vector<double> curve = known(columnAt(Fact::plain(Fact::Case::tokenOnCurve), *book, positions));
  if (curve.size() > 4) {
    // The share is taken over the trips with a known value: 4 ones among 10 known give 0.4,
    // whatever the window's size.
    v[12] = static_cast<double>(std::count(curve.begin(), curve.end(), 1.0)) / static_cast<double>(curve.size());
  }
  double entropy = 0;
  for (std::int64_t inHour : hours) {
    // An empty hour adds nothing to the entropy, but computing 0 times log 0 would give NaN and
    // spoil the sum.
    if (inHour == 0) continue;
    const double p = static_cast<double>(inHour) / count;
    entropy -= p * std::log(p);
  }
  // Dividing by the logarithm of 24 scales the measure: all trips in one hour give 0, an even
  // split over two hours about 0.22, over all 24 hours 1.
  v[13] = entropy / std::log(24.0);
  v[14] = static_cast<double>(solana) / count;

  // 12. Bucket, family, count.
  print.bucket = ageBucket((start - first) / kDay);
  print.family = chainFamily(*v[14]);
  print.trades = static_cast<std::int64_t>(n);
  return print;
}

std::vector<float> Fingerprint::z(const Population::Header& header) const {
  std::vector<float> scores;
  scores.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The size checks cover a header shorter than the values. A value of 3 with centre 2 and scale
    // 0.5 scores 2, and each score keeps its measure's index.
    const bool scaled = values[i] && i < header.centers.size() && i < header.scales.size() && header.scales[i] > 0;
    scores.push_back(scaled ? static_cast<float>((*values[i] - header.centers[i]) / header.scales[i])
                            : std::numeric_limits<float>::quiet_NaN());
  }
  return scores;
}

}  // namespace qx
