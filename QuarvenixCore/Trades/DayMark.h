#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/RoundTrip.h"
#include "RuleBooks/Adoption.h"

namespace qx {

/// How the trades that closed on one day kept the rules the trader adopted, read from the
/// rules' follow-ups and the review's trips. Never stored; rebuilt whenever it is asked for.
struct DayMark {
  /// The start of the day the mark speaks of.
  Date day{};
  /// How many of the day's closed trips some follow-up judged: the size of `tripIDs`, at
  /// least 1.
  std::int64_t trades{};
  std::set<std::string> tripIDs{};
  /// The ids among `tripIDs` that some follow-up lists as a break of its rule.
  std::set<std::string> broke{};
  /// The names of the rules broken that day, one per follow-up with such a break, in the
  /// follow-ups' order (a name repeats when two rules share it).
  std::vector<std::string> rules{};

  bool kept() const { return broke.empty(); }

  /// The mark as one sentence for the tray panel ("Yesterday: your trade followed your
  /// rules.").
  std::string line() const;

  /// The mark of the calendar day before the one that holds `now`; none when no trip that
  /// closed that day was judged by a rule, or when the calendar cannot step back a day.
  static std::optional<DayMark> yesterday(const std::vector<CheckIn>& checkIns, const std::vector<RoundTrip>& trips,
                                          const Calendar& calendar, Date now);

  /// For each day (its start) on which a judged trip closed: true when every such trip
  /// kept all rules.
  static std::map<Date, bool> byCloseDay(const std::vector<CheckIn>& checkIns, const std::vector<RoundTrip>& trips,
                                         const Calendar& calendar);

  friend bool operator==(const DayMark&, const DayMark&) = default;
};

}  // namespace qx
