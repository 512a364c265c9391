/*
 * Plans a random on/off schedule of days for a rule and later estimates what the rule changed in
 * daily profit. The evaluation draws its comparison schedules from the numbers after the plan's
 * stored seed, through the same function that drew the plan. The order of random draws therefore
 * matters: changing it would compare a stored test with schedules drawn in another way. The range
 * around the estimate comes from shifting the on days and repeating the test.
 */
#include "Habits/Experiments.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "Foundation/SplitMix64.h"
#include "Foundation/TextHash.h"
#include "RuleBooks/Adoption.h"

namespace qx {
namespace {

constexpr int kSchedules = 1000;
constexpr int kSteps = 30;
constexpr double kAlpha = 0.05;
constexpr double kExperimentTolerance = 1e-9;

// The flags must be at least as long as the values. When one side has no days the answer is 0,
// which avoids a division by zero and can happen for a comparison schedule that was cut short.
double experimentStatistic(const std::vector<double>& values, const std::vector<bool>& flags) {
  const std::size_t n = values.size();
  double onSum = 0;
  double offSum = 0;
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (flags[i]) {
      onSum += values[i];
      ++k;
    } else {
      offSum += values[i];
    }
  }
  if (n == 0 || k == 0 || k == n) return 0;
  return onSum / static_cast<double>(k) - offSum / static_cast<double>(n - k);
}

}  // namespace

namespace Experiments {

Experiment plan(int weeks, std::string_view ruleID, Date start, const Calendar& calendar) {
  Experiment out;
  out.start = calendar.startOfDay(start);
  out.timeZone = calendar.timeZoneID();
  // The key takes the UTC date of local midnight, so a start of day at UTC+9 uses the date before
  // the local one.
  std::string key(ruleID);
  key += '|';
  key += iso8601(out.start).substr(0, 10);
  out.seed = fnv1aHash(key);
  out.on = schedule(static_cast<std::size_t>(std::max(weeks, 0)) * 7, out.seed);
  return out;
}

std::vector<bool> schedule(std::size_t days, std::uint64_t seed) {
  std::vector<bool> on(days, false);
  SplitMix64 generator(seed);
  for (std::size_t slot = 0; slot < std::min<std::size_t>(days, 7); ++slot) {
    std::vector<std::size_t> slotDays;
    for (std::size_t day = slot; day < days; day += 7) slotDays.push_back(day);
    // A Fisher-Yates shuffle of the slot's days, after which the first half is switched on. With
    // 28 days each slot has four days and two are on; with 21 it has three, and one random bit
    // decides between one and two.
    for (std::size_t m = slotDays.size(); m >= 2; --m) {
      auto j = static_cast<std::size_t>(generator.index(static_cast<std::int64_t>(m)));
      if (j != m - 1) std::swap(slotDays[m - 1], slotDays[j]);
    }
    std::size_t k = slotDays.size() / 2;
    if (slotDays.size() % 2 == 1 && (generator.next() >> 63) != 0) ++k;
    for (std::size_t i = 0; i < k; ++i) on[slotDays[i]] = true;
  }
  return on;
}

std::optional<ExperimentResult> result(const AdoptedRule& rule, const std::vector<RoundTrip>& trips,
                                       const Calendar& calendar, Date now) {
  if (!rule.experiment) return std::nullopt;
  const auto& experiment = *rule.experiment;
  // The test's days as it was planned, wherever the trader is now.
  const Calendar days = experiment.dayCalendar(calendar);
  const Date today = days.startOfDay(now);
  std::vector<std::size_t> completed;
  for (std::size_t i = 0; i < experiment.on.size(); ++i) {
    auto date = days.addingDays(experiment.start, static_cast<int>(i));
    // Stops at today, because a day still running has no final result.
    if (!date || *date >= today) break;
    completed.push_back(i);
  }
  std::vector<bool> flags;
  for (auto i : completed) flags.push_back(experiment.on[i]);
  const auto daysOn = std::count(flags.begin(), flags.end(), true);
  if (completed.empty() || daysOn == 0 || daysOn == static_cast<long>(flags.size())) return std::nullopt;

  std::vector<RoundTrip> counted;
  for (const auto& trip : tripsOn(trips, rule.network))
    if (trip.isScored()) counted.push_back(trip);
  // Days with no counted trade stay at 0 and still weigh in the means. A trip's whole profit goes
  // to the day it was opened, whenever it closed.
  std::vector<double> results(completed.size(), 0.0);
  for (const auto& trip : counted) {
    auto day = days.daysBetween(experiment.start, trip.openedAt);
    if (day && *day >= 0 && static_cast<std::size_t>(*day) < completed.size()) results[*day] += trip.realizedPnL();
  }
  ExperimentResult out;
  out.daysOn = daysOn;
  out.daysOff = static_cast<std::int64_t>(flags.size()) - daysOn;
  out.difference = experimentStatistic(results, flags);

  std::vector<std::vector<bool>> schedules;
  schedules.reserve(kSchedules);
  // Offsets start at 1, so the test's own seed is not reused. Each schedule is drawn at full
  // length and then cut to the completed days, just as the real one is.
  for (int s = 1; s <= kSchedules; ++s) {
    auto full = schedule(experiment.on.size(), experiment.seed + static_cast<std::uint64_t>(s));
    schedules.emplace_back(full.begin(), full.begin() + static_cast<long>(completed.size()));
  }
  const auto [lowest, highest] = std::minmax_element(results.begin(), results.end());
  const double width = (*highest - *lowest + 1) * 4;
  // Takes an assumed effect off the on days and gives the share of schedules whose statistic is at
  // least as extreme as the real one. The tolerance lets ties that differ only by rounding count.
  auto pValue = [&](double shift, bool atLeast) {
    std::vector<double> shifted = results;
    for (std::size_t i = 0; i < shifted.size(); ++i)
      if (flags[i]) shifted[i] -= shift;
    const double real = experimentStatistic(shifted, flags);
    int count = 0;
    for (const auto& schedule : schedules) {
      const double t = experimentStatistic(shifted, schedule);
      if (atLeast ? t >= real - kExperimentTolerance : t <= real + kExperimentTolerance) ++count;
    }
    return static_cast<double>(count) / kSchedules;
  };
  // Bisects between the observed difference, taken as accepted, and a far value, taken as
  // rejected. A shift is accepted when at least 50 of the 1,000 schedules reach the real
  // statistic. Thirty halvings shrink the gap about a billionfold.
  auto bound = [&](double rejected, bool atLeast) {
    double accepted = out.difference;
    for (int step = 0; step < kSteps; ++step) {
      const double mid = (accepted + rejected) / 2;
      (pValue(mid, atLeast) >= kAlpha ? accepted : rejected) = mid;
    }
    return (accepted + rejected) / 2;
  };
  out.low = bound(out.difference - width, true);
  out.high = bound(out.difference + width, false);

  std::set<std::string> broken;
  for (const auto& [trip, effect] : Adoption::compare(rule, trips, calendar, now).breaks) broken.insert(trip.id());
  std::int64_t onDayTrades = 0;
  std::int64_t kept = 0;
  for (const auto& trip : counted) {
    auto day = days.daysBetween(experiment.start, trip.openedAt);
    // Unlike the profit estimate, this share also takes in trades opened today, because it is
    // bounded by the whole schedule and not by the completed days.
    if (!day || *day < 0 || static_cast<std::size_t>(*day) >= experiment.on.size() || !experiment.on[*day]) continue;
    ++onDayTrades;
    if (!broken.contains(trip.id())) ++kept;
  }
  if (onDayTrades > 0) out.followed = static_cast<double>(kept) / static_cast<double>(onDayTrades);
  out.done = now >= experiment.end();
  return out;
}

}  // namespace Experiments
}  // namespace qx
