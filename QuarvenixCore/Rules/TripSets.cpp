#include "Rules/TripSets.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "Foundation/KeyedSort.h"

namespace qx::TripSets {
namespace {

/// Positions of the trips in order of opening, ties in list order.
std::vector<std::size_t> byOpening(TripView trips) {
  // Sorted with each trip's opening time beside its place, not read from the trip at every
  // comparison: the trips are large and lie apart. The sort sees the same times compared in
  // the same way, so the order is the same.
  struct Opening {
    Date at;
    std::size_t place;
  };
  std::vector<Opening> openings(trips.size());
  // Lists mostly come in opening order already: then the sort would keep every place. Only
  // without a time that is not a number, as a NaN makes the sort move trips even so.
  bool inOrder = true;
  for (std::size_t i = 0; i < openings.size(); ++i) {
    openings[i] = {trips[i].openedAt, i};
    if (std::isnan(openings[i].at) || (i > 0 && openings[i].at < openings[i - 1].at)) inOrder = false;
  }
  if (!inOrder)
    std::stable_sort(openings.begin(), openings.end(), [](const Opening& a, const Opening& b) { return a.at < b.at; });
  std::vector<std::size_t> order(openings.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = openings[i].place;
  return order;
}

}  // namespace

Date DayStarts::operator()(Date at) {
  // In UTC the calendar works a day out without ICU, for less than finding the next day's
  // start would cost.
  if (direct_) return calendar_.startOfDay(at);
  if (at >= start_ && at < end_) return start_;
  const Date start = calendar_.startOfDay(at);
  start_ = start;
  end_ = start;
  // The span ends where the next local day starts; kept only when that moment is a day's
  // start itself and lies past `at`, so that every moment of the span has this day's start.
  if (const std::optional<Date> next = calendar_.addingDays(start, 1);
      next && *next > at && calendar_.startOfDay(*next) == *next)
    end_ = *next;
  return start;
}

std::vector<RoundTrip> countedClosedSorted(TripView trips) { return TripView(countedClosedRefs(trips)).copy(); }

TripRefs countedClosedRefs(TripView trips) {
  const std::vector<std::size_t> order = countedClosedOrder(trips);
  TripRefs counted;
  counted.reserve(order.size());
  for (std::size_t i : order) counted.push_back(trips[i]);
  return counted;
}

std::vector<std::size_t> countedClosedOrder(TripView trips) {
  std::vector<std::size_t> order = byOpening(trips);
  std::erase_if(order, [&](std::size_t i) { return !trips[i].isScored(); });
  return order;
}

std::vector<std::vector<RoundTrip>> sessions(TripView trips, double gap) {
  std::vector<std::vector<RoundTrip>> out;
  for (const auto& session : sessionOrder(trips, gap)) {
    std::vector<RoundTrip>& copies = out.emplace_back();
    copies.reserve(session.size());
    for (std::size_t i : session) copies.push_back(trips[i]);
  }
  return out;
}

std::vector<std::vector<std::size_t>> sessionOrder(TripView trips, double gap) {
  std::vector<Date> closes;
  closes.reserve(trips.size());
  for (const RoundTrip& trip : trips)
    if (trip.closedAt) closes.push_back(*trip.closedAt);
  std::sort(closes.begin(), closes.end());

  // Where each session starts in opening order, found first, so that each session's list is
  // made once at its size.
  const std::vector<std::size_t> order = byOpening(trips);
  std::vector<std::size_t> starts;
  std::size_t next = 0;
  Date last = -std::numeric_limits<double>::infinity();
  for (std::size_t at = 0; at < order.size(); ++at) {
    const RoundTrip& trip = trips[order[at]];
    // A quiet stretch between closes, before this buy, ends the session too.
    bool quiet = false;
    for (; next < closes.size() && closes[next] <= trip.openedAt; ++next) {
      if (closes[next] - last > gap) quiet = true;
      last = closes[next];
    }
    if (starts.empty() || quiet || trip.openedAt - last > gap) starts.push_back(at);
    last = trip.openedAt;
  }
  std::vector<std::vector<std::size_t>> out;
  out.reserve(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const auto from = order.begin() + static_cast<std::ptrdiff_t>(starts[k]);
    const auto to = k + 1 < starts.size() ? order.begin() + static_cast<std::ptrdiff_t>(starts[k + 1]) : order.end();
    out.emplace_back(from, to);
  }
  return out;
}

namespace {

/// The closed trips as the day limits read them: grouped by the day they closed on, days in
/// order, and within a day in close order with ties in list order.
struct CloseDays {
  /// A closed trip's close and result.
  struct Close {
    Date close{};
    double result{};
  };
  std::vector<Date> days{};
  /// Where each day's closes start in `closes`, and one past the last.
  std::vector<std::size_t> starts{};
  std::vector<Close> closes{};

  static CloseDays of(TripView closed, const Calendar& calendar);
};

bool reachesDayLimit(double sum, double limit) { return limit < 0 ? sum <= limit : sum >= limit; }

CloseDays CloseDays::of(TripView closed, const Calendar& calendar) {
  struct Keyed {
    Date day{};
    const RoundTrip* trip{};
  };
  std::vector<Keyed> keyed;
  keyed.reserve(closed.size());
  bool numbers = true;
  for (const RoundTrip& trip : closed) {
    if (!trip.closedAt) continue;
    numbers = numbers && !std::isnan(*trip.closedAt);
    keyed.push_back({0, &trip});
  }
  CloseDays out;
  out.closes.reserve(keyed.size());
  const auto add = [&out](const RoundTrip& trip) { out.closes.push_back({*trip.closedAt, trip.realizedPnL()}); };
  if (numbers) {
    // Each day's trips as a stable sort of that day's trips by close orders them, from two
    // stable sorts of all of them: by close, then by day (a day's start never falls as its
    // closes grow, so the second finds them sorted). In close order the calendar is asked
    // once per day.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return *a.trip->closedAt < *b.trip->closedAt; });
    DayStarts dayOf(calendar);
    for (Keyed& entry : keyed) {
      entry.day = dayOf(*entry.trip->closedAt);
      numbers = numbers && !std::isnan(entry.day);
    }
  }
  if (numbers) {
    const auto earlierDay = [](const Keyed& a, const Keyed& b) { return a.day < b.day; };
    if (!std::is_sorted(keyed.begin(), keyed.end(), earlierDay)) std::stable_sort(keyed.begin(), keyed.end(), earlierDay);
    for (std::size_t i = 0; i < keyed.size(); ++i) {
      if (i == 0 || keyed[i].day != keyed[i - 1].day) {
        out.days.push_back(keyed[i].day);
        out.starts.push_back(i);
      }
      add(*keyed[i].trip);
    }
  } else {
    // A moment that is not a number has no place in a sort: the days are gathered in a map,
    // in list order.
    std::map<Date, std::vector<const RoundTrip*>> days;
    DayStarts dayOf(calendar);
    for (const RoundTrip& trip : closed)
      if (trip.closedAt) days[dayOf(*trip.closedAt)].push_back(&trip);
    for (auto& [day, trips] : days) {
      stableSortByKey(trips, [](const RoundTrip& trip) { return *trip.closedAt; });
      out.days.push_back(day);
      out.starts.push_back(out.closes.size());
      for (const RoundTrip* trip : trips) add(*trip);
    }
  }
  out.starts.push_back(out.closes.size());
  return out;
}

}  // namespace

std::map<Date, Date> byDay(TripView closed, const Calendar& calendar, double limit) {
  const CloseDays days = CloseDays::of(closed, calendar);
  std::map<Date, Date> hits;
  for (std::size_t d = 0; d < days.days.size(); ++d) {
    double sum = 0;
    for (std::size_t i = days.starts[d]; i < days.starts[d + 1]; ++i) {
      sum += days.closes[i].result;
      if (reachesDayLimit(sum, limit)) {
        hits.emplace_hint(hits.end(), days.days[d], days.closes[i].close);
        break;
      }
    }
  }
  return hits;
}

std::vector<RoundTrip> openedAfterDayLimit(TripView closed, const Calendar& calendar, double limit) {
  std::vector<RoundTrip> out;
  for (std::size_t i : openedAfterDayLimitOrder(closed, calendar, limit)) out.push_back(closed[i]);
  return out;
}

std::vector<std::size_t> openedAfterDayLimitOrder(TripView closed, const Calendar& calendar,
                                                  double limit) {
  const auto hits = byDay(closed, calendar, limit);
  std::vector<std::size_t> out;
  DayStarts dayOf(calendar);
  for (std::size_t i = 0; i < closed.size(); ++i) {
    auto hit = hits.find(dayOf(closed[i].openedAt));
    if (hit != hits.end() && closed[i].openedAt > hit->second) out.push_back(i);
  }
  return out;
}

std::vector<std::vector<std::size_t>> openedAfterDayLimitOrders(TripView closed,
                                                                const Calendar& calendar, std::span<const double> limits,
                                                                std::vector<std::int64_t>* daysReached) {
  // The days as `byDay` gathers them, each trip's result read once.
  const CloseDays days = CloseDays::of(closed, calendar);
  std::map<Date, std::size_t> dayNumbers;
  for (std::size_t d = 0; d < days.days.size(); ++d) dayNumbers.emplace_hint(dayNumbers.end(), days.days[d], d);
  // The day each trip opened on, when trips closed on it.
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> openDay(closed.size(), none);
  DayStarts dayOf(calendar);
  for (std::size_t i = 0; i < closed.size(); ++i)
    if (const auto found = dayNumbers.find(dayOf(closed[i].openedAt)); found != dayNumbers.end()) openDay[i] = found->second;

  std::vector<std::vector<std::size_t>> out;
  out.reserve(limits.size());
  std::vector<std::optional<Date>> reached(days.days.size());
  if (daysReached) daysReached->clear();
  for (const double limit : limits) {
    // The days are distinct, as the keys of `byDay`'s map are.
    std::int64_t reachedCount = 0;
    for (std::size_t d = 0; d < days.days.size(); ++d) {
      reached[d].reset();
      double sum = 0;
      for (std::size_t i = days.starts[d]; i < days.starts[d + 1]; ++i) {
        sum += days.closes[i].result;
        if (reachesDayLimit(sum, limit)) {
          reached[d] = days.closes[i].close;
          ++reachedCount;
          break;
        }
      }
    }
    if (daysReached) daysReached->push_back(reachedCount);
    std::vector<std::size_t>& opened = out.emplace_back();
    for (std::size_t i = 0; i < closed.size(); ++i)
      if (openDay[i] != none && reached[openDay[i]] && closed[i].openedAt > *reached[openDay[i]]) opened.push_back(i);
  }
  return out;
}

OpenCounter::OpenCounter(TripView trips) {
  for (const RoundTrip& trip : trips) {
    if (trip.basisFromTransfer) continue;
    opens_.push_back(trip.openedAt);
    if (trip.closedAt) closes_.push_back(*trip.closedAt);
  }
  std::sort(opens_.begin(), opens_.end());
  std::sort(closes_.begin(), closes_.end());
}

std::int64_t OpenCounter::operator()(Date moment) const {
  const auto opened = std::lower_bound(opens_.begin(), opens_.end(), moment) - opens_.begin();
  const auto closed = std::upper_bound(closes_.begin(), closes_.end(), moment) - closes_.begin();
  return static_cast<std::int64_t>(opened - closed);
}

}  // namespace qx::TripSets
