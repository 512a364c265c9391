#pragma once
// layer: shared record

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// The trader's note of one day, filed under its day key ("2025-03-07").
struct DayLog {
  /// Hours slept in the night before the day.
  std::optional<double> sleep{};
  /// Mood score: 2 or less bad, 3 average, 4 or more good.
  std::optional<std::int64_t> mood{};

  bool operator==(const DayLog&) const = default;
};

/// {"sleep": <number>, "mood": <integer>}; an absent value leaves its key out, and a
/// missing or null key reads as absent.
void to_json(nlohmann::json& j, const DayLog& log);
void from_json(const nlohmann::json& j, DayLog& log);

}  // namespace qx
