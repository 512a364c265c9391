#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"

namespace qx {

/// The wallets that bought the same token in the same pool near the trader's entry, and
/// how much of what they bought they had sold at each later moment.
struct Room {
  /// The cumulative share of `bought` that the members had sold by a sale's time.
  struct Point {
    Date time{};
    double share{};  ///< 0 to 1

    bool operator==(const Point&) const = default;
  };

  std::int64_t members{};  ///< wallets in the room
  double bought{};         ///< tokens the members bought near the entry
  std::vector<Point> left{}; ///< one point per counted sale, in time order, never decreasing
  /// Members that sold at or before the trip's close, each once, in order of first sale.
  std::optional<std::vector<std::string>> sellers{};


  /// The share sold by `time`: the last point at or before it; 0 before the first.
  double share(Date time) const;
  /// The share sold by the last point; 0 when no member sold.
  double now() const { return left.empty() ? 0 : left.back().share; }

  /// The time of the first point of `left`, in list order, whose share is at or above
  /// `share`; none when the room never sold that much.
  std::optional<Date> firstCross(double share) const;


  bool operator==(const Room&) const = default;
};

// Coding: "members", "bought" and "left" are required; "sellers" is left out when absent
// and read as absent when missing. Dates take the form of the carrier's DateFormScope.
void to_json(nlohmann::json& json, const Room::Point& point);
void from_json(const nlohmann::json& json, Room::Point& point);
void to_json(nlohmann::json& json, const Room& room);
void from_json(const nlohmann::json& json, Room& room);

}  // namespace qx
