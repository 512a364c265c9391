#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

namespace qx {

/// The trader's note of one day, filed under its day key ("2025-03-07").
struct DayLog {
  /// Hours slept in the night before the day.
  std::optional<double> sleep{};
  /// Mood score: 2 or less bad, 3 average, 4 or more good.
  std::optional<std::int64_t> mood{};

  /// The key a day is filed under everywhere: the year, month and day of `date` in the
  /// calendar's time zone as "%04d-%02d-%02d" ("2025-03-07"); the empty text for a time
  /// that is not finite, which no day holds.
  static std::string key(Date date, const Calendar& calendar);

  bool operator==(const DayLog&) const = default;
};

/// {"sleep": <number>, "mood": <integer>}; an absent value leaves its key out, and a
/// missing or null key reads as absent.
void to_json(nlohmann::json& j, const DayLog& log);
void from_json(const nlohmann::json& j, DayLog& log);

}  // namespace qx
