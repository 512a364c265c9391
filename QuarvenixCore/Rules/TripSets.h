#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/RoundTrip.h"
#include "Records/TripRefs.h"

/// The views of a trader's round trips that rule checks share: the trips that count, the
/// trading sessions, the moment each day's result reached a limit, and the positions open
/// at a moment.
namespace qx::TripSets {

/// `Calendar::startOfDay` for moments asked mostly in time order: it keeps the span of the
/// last day it found and answers from it while the moments stay inside, asking the calendar
/// (a slow lookup) only on a new day. One per caller and thread.
class DayStarts {
 public:
  explicit DayStarts(const Calendar& calendar) : calendar_(calendar), direct_(calendar.isUTC()) {}
  Date operator()(Date at);

 private:
  const Calendar& calendar_;
  bool direct_;  ///< the calendar answers at once (UTC): no span is kept
  Date start_{};
  Date end_{};  ///< the next day's start; equal to `start_` while no span is kept
};

/// The scored trips (closed by a sale, with a cost, at most 5 % unmatched), in order of
/// opening; trips opened at the same time keep their order.
std::vector<RoundTrip> countedClosedSorted(TripView trips);
/// The same trips as positions in `trips`, for readers that need no copies.
std::vector<std::size_t> countedClosedOrder(TripView trips);
/// The same trips read in place, valid while `trips`' list is.
TripRefs countedClosedRefs(TripView trips);

/// The trips in order of opening, cut into sessions wherever no buy and no sale came for
/// longer than `gap` seconds. A position held quietly past the gap ends its session even
/// when the next buy follows its sale closely.
std::vector<std::vector<RoundTrip>> sessions(TripView trips, double gap);
/// The same sessions as positions in `trips`.
std::vector<std::vector<std::size_t>> sessionOrder(TripView trips, double gap);

/// For each calendar day (keyed by its start) on which the running result of the trips
/// closed that day, summed in close order, reached `limit` (at or below a negative limit,
/// at or above a limit of 0 or more): the close time at which it first did. Open trips
/// are left out.
std::map<Date, Date> byDay(TripView closed, const Calendar& calendar, double limit);

/// The trips opened strictly after their day's limit was reached, in the order given.
std::vector<RoundTrip> openedAfterDayLimit(TripView closed, const Calendar& calendar, double limit);
/// The same trips as positions in `closed`.
std::vector<std::size_t> openedAfterDayLimitOrder(TripView closed, const Calendar& calendar,
                                                  double limit);
/// `openedAfterDayLimitOrder` at each of these limits, in their order, with the days and
/// their running results worked out once for all of them. With `daysReached`, also how
/// many days reached each limit (`byDay(closed, calendar, limit).size()`), in the same order.
std::vector<std::vector<std::size_t>> openedAfterDayLimitOrders(TripView closed,
                                                                const Calendar& calendar, std::span<const double> limits,
                                                                std::vector<std::int64_t>* daysReached = nullptr);

/// How many positions were open at a moment: those opened strictly before it less those
/// closed at or before it. Positions that came in by a transfer are not counted.
class OpenCounter {
 public:
  explicit OpenCounter(TripView trips);
  std::int64_t operator()(Date moment) const;

 private:
  std::vector<Date> opens_;
  std::vector<Date> closes_;
};

}  // namespace qx::TripSets
