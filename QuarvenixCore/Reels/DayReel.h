#pragma once

// One trading day laid out to be replayed: a lane per closed trade opened that day with its
// price path, fills and the adopted rules' stop and target, the day's events in time order,
// the running realised result and the stretches of the day's standing. Computed on demand
// from the review's trips, never stored.

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/DateInterval.h"
#include "Records/AdoptedRule.h"
#include "Records/RoundTrip.h"

namespace qx {

struct DayReel {
  struct Point {
    Date time{};
    double value{};
    bool operator==(const Point&) const = default;
  };
  struct Fill {
    Date time{};
    bool buy{};
    bool operator==(const Fill&) const = default;
  };
  struct Lane {
    std::string id{};
    std::string symbol{};
    Date openedAt{};
    Date closedAt{};
    std::vector<Point> path{};
    std::vector<Fill> fills{};
    /// Returns since entry as fractions (−0.15 for a 15 % stop).
    std::optional<double> stop{};
    std::optional<double> target{};
    double pnl{};
    bool operator==(const Lane&) const = default;
  };
  struct Event {
    enum class Kind { open, close, broke };
    std::string id{};
    Date time{};
    Kind kind{Kind::open};
    std::string text{};
    bool operator==(const Event&) const = default;
  };
  struct Segment {
    enum class State { clear, wait, stop, act };
    Date start{};
    Date end{};
    State state{State::clear};
    bool operator==(const Segment&) const = default;
  };

  /// 600 seconds before the first opening to 600 seconds after the last close.
  DateInterval span{};
  std::vector<Lane> lanes{};
  /// Ordered by time, then by id.
  std::vector<Event> events{};
  /// 0 at the start of the span, then the running total at each close.
  std::vector<Point> running{};
  /// Consecutive stretches of one standing state over the span; empty with no rule adopted.
  std::vector<Segment> ribbon{};
  double pnl{};

  bool operator==(const DayReel&) const = default;

  /// The reel of the calendar day that holds `day`; none when no closed trip opened that day.
  static std::optional<DayReel> make(Date day, const std::vector<RoundTrip>& trips,
                                     const std::vector<AdoptedRule>& adopted, const Calendar& calendar);
  /// Whether the calendar day that holds `day` has a reel: a closed trip opened that day.
  static bool plays(Date day, const std::vector<RoundTrip>& trips, const Calendar& calendar);
};

}  // namespace qx
