#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Records/DayLog.h"
#include "Records/Insight.h"
#include "Records/RoundTrip.h"

namespace qx {

/// The trader's trading days set against the sleep and mood logged for them: per group
/// of days with enough of them, the mean result per day with a 90 % resampled range.
struct LifeContext {
  /// One group of days.
  struct Bucket {
    /// The group's English label ("7 to 8 hours", "good"); shown localised.
    std::string label{};
    std::int64_t days{};
    /// Mean realised result per day, in US dollars, and the ends of its resampled range.
    double average{};
    double low{};
    double high{};

    bool operator==(const Bucket&) const = default;
  };

  /// The fewest days a group needs to become a bucket.
  static constexpr std::int64_t minDays = 5;

  /// The sleep and mood groups that have enough days, each in the fixed order of its table.
  std::vector<Bucket> sleep{};
  std::vector<Bucket> mood{};

  /// Totals the scored trips' results by the day they were opened, groups the days by the
  /// sleep and mood of their day logs and gives every group of at least `minDays` days its
  /// bucket; none when no group has enough days. The days of a group are taken in order of
  /// their keys, so the same trips and logs always give the same ranges.
  static std::optional<LifeContext> report(const std::vector<RoundTrip>& trips, const std::map<std::string, DayLog>& logs,
                                           const Calendar& calendar);

  /// The review's note "Your days by sleep and mood": a sentence per bucket with its
  /// average and range as signed money, then "This is a fact about your days, not a
  /// rule." In the trader's language.
  Insight insight() const;

  bool operator==(const LifeContext&) const = default;
};

}  // namespace qx
