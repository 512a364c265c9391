#include "Rules/TripSets.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace qx::TripSets {
namespace {

/// Positions of the trips in order of opening, ties in list order.
std::vector<std::size_t> byOpening(TripView trips) {
  std::vector<std::size_t> order(trips.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return trips[a].openedAt < trips[b].openedAt; });
  return order;
}

}  // namespace

Date DayStarts::operator()(Date at) {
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

std::vector<RoundTrip> countedClosedSorted(TripView trips) {
  const std::vector<std::size_t> order = countedClosedOrder(trips);
  std::vector<RoundTrip> counted;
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
  for (const RoundTrip& trip : trips)
    if (trip.closedAt) closes.push_back(*trip.closedAt);
  std::sort(closes.begin(), closes.end());

  std::vector<std::vector<std::size_t>> out;
  std::size_t next = 0;
  Date last = -std::numeric_limits<double>::infinity();
  for (std::size_t i : byOpening(trips)) {
    const RoundTrip& trip = trips[i];
    // A quiet stretch between closes, before this buy, ends the session too.
    bool quiet = false;
    for (; next < closes.size() && closes[next] <= trip.openedAt; ++next) {
      if (closes[next] - last > gap) quiet = true;
      last = closes[next];
    }
    if (out.empty() || quiet || trip.openedAt - last > gap) {
      out.push_back({i});
    } else {
      out.back().push_back(i);
    }
    last = trip.openedAt;
  }
  return out;
}

std::map<Date, Date> byDay(TripView closed, const Calendar& calendar, double limit) {
  std::map<Date, std::vector<const RoundTrip*>> days;
  DayStarts dayOf(calendar);
  for (const RoundTrip& trip : closed)
    if (trip.closedAt) days[dayOf(*trip.closedAt)].push_back(&trip);
  std::map<Date, Date> hits;
  for (auto& [day, trips] : days) {
    std::stable_sort(trips.begin(), trips.end(), [](const RoundTrip* a, const RoundTrip* b) { return *a->closedAt < *b->closedAt; });
    double sum = 0;
    for (const RoundTrip* trip : trips) {
      sum += trip->realizedPnL();
      if (limit < 0 ? sum <= limit : sum >= limit) {
        hits.emplace(day, *trip->closedAt);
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

std::vector<std::vector<std::size_t>> openedAfterDayLimitOrders(const std::vector<RoundTrip>& closed,
                                                                const Calendar& calendar, std::span<const double> limits) {
  // The days as `byDay` gathers them, each trip's result read once.
  std::map<Date, std::vector<const RoundTrip*>> byClose;
  DayStarts closeDay(calendar);
  for (const RoundTrip& trip : closed)
    if (trip.closedAt) byClose[closeDay(*trip.closedAt)].push_back(&trip);
  std::vector<std::vector<std::pair<double, Date>>> days;  // (result, close) in close order
  std::map<Date, std::size_t> dayNumbers;
  days.reserve(byClose.size());
  for (auto& [day, trips] : byClose) {
    std::stable_sort(trips.begin(), trips.end(), [](const RoundTrip* a, const RoundTrip* b) { return *a->closedAt < *b->closedAt; });
    std::vector<std::pair<double, Date>>& results = days.emplace_back();
    results.reserve(trips.size());
    for (const RoundTrip* trip : trips) results.emplace_back(trip->realizedPnL(), *trip->closedAt);
    dayNumbers.emplace(day, days.size() - 1);
  }
  // The day each trip opened on, when trips closed on it.
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> openDay(closed.size(), none);
  DayStarts dayOf(calendar);
  for (std::size_t i = 0; i < closed.size(); ++i)
    if (const auto found = dayNumbers.find(dayOf(closed[i].openedAt)); found != dayNumbers.end()) openDay[i] = found->second;

  std::vector<std::vector<std::size_t>> out;
  out.reserve(limits.size());
  std::vector<std::optional<Date>> reached(days.size());
  for (const double limit : limits) {
    for (std::size_t d = 0; d < days.size(); ++d) {
      reached[d].reset();
      double sum = 0;
      for (const auto& [result, close] : days[d]) {
        sum += result;
        if (limit < 0 ? sum <= limit : sum >= limit) {
          reached[d] = close;
          break;
        }
      }
    }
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
