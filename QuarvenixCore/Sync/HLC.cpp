/*
 * Makes, merges, orders and stores clock stamps that keep rising even when the device's clock
 * stands still or goes back. A stamp is a wall time in milliseconds, a counter for stamps within
 * the same millisecond, and the node that made it. HLC::next stamps a local change and
 * HLC::receive takes in a remote stamp; both start from physicalMillis and go through steppedStamp
 * when the clock alone doesn't bring them forward.
 */
#include "Sync/HLC.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/HashCombine.h"
#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

constexpr std::int32_t kStampCounterMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kStampWallMax = std::numeric_limits<std::int64_t>::max();

/// The stamp one past (wall, counter): the next counter, or the next millisecond once the
/// counter is used up.
HLC steppedStamp(std::int64_t wall, std::int32_t counter, const std::string& node) {
  // Stepping from wall 1000 with the counter at 2147483647 gives wall 1001 and counter 0, which
  // still sorts later; adding one to the counter would overflow.
  if (counter < kStampCounterMax) return HLC{wall, counter + 1, node};
  if (wall == kStampWallMax) throw ClockError("The clock stamp is at its last millisecond; no later stamp can be made.");
  return HLC{wall + 1, 0, node};
}

}  // namespace

std::int64_t HLC::physicalMillis(Date now) {
  // Dates are in seconds, and the part below a millisecond is dropped: 1.2345 becomes 1234. The
  // range is checked before the cast, since casting a double that doesn't fit is undefined.
  const double millis = std::trunc(now * 1000.0);
  // 2^63 is exactly representable; anything at or above it does not fit.
  if (!std::isfinite(millis) || millis >= 9223372036854775808.0 || millis < -9223372036854775808.0)
    throw ClockError("The current time has no millisecond count.");
  return static_cast<std::int64_t>(millis);
}

HLC HLC::next(const std::optional<HLC>& previous, Date now, const std::string& node) {
  const std::int64_t physical = physicalMillis(now);
  // With a previous wall of 500, a clock at 600 gives 600 with counter 0, while a clock at 500 or
  // 480 stays at 500 and raises the counter.
  if (!previous || previous->wall < physical) return HLC{physical, 0, node};
  return steppedStamp(previous->wall, previous->counter, node);
}

HLC HLC::receive(const HLC& remote, const std::optional<HLC>& local, Date now, const std::string& node) {
  const std::int64_t physical = physicalMillis(now);
  const std::int64_t localWall = local ? local->wall : 0;
  const std::int64_t wall = std::max({localWall, remote.wall, physical});
  // The new stamp must pass every stamp that shares the winning wall. Local 500 with counter 3 and
  // remote 500 with counter 7, at a clock of 490, give 500 with counter 8.
  if (local && wall == local->wall && wall == remote.wall)
    return steppedStamp(wall, std::max(local->counter, remote.counter), node);
  if (local && wall == local->wall) return steppedStamp(wall, local->counter, node);
  if (wall == remote.wall) return steppedStamp(wall, remote.counter, node);
  // The wall is ahead of both stamps here, so the counter can start over.
  return HLC{wall, 0, node};
}

std::strong_ordering operator<=>(const HLC& a, const HLC& b) {
  if (auto order = a.wall <=> b.wall; order != 0) return order;
  if (auto order = a.counter <=> b.counter; order != 0) return order;
  // The node breaks ties, so stamps made by two nodes at the same wall and counter sort the same
  // way everywhere.
  const int text = a.node.compare(b.node);
  return text < 0 ? std::strong_ordering::less : text > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

void to_json(nlohmann::json& j, const HLC& stamp) {
  j = nlohmann::json{{"wall", stamp.wall}, {"counter", stamp.counter}, {"node", stamp.node}};
}

void from_json(const nlohmann::json& j, HLC& stamp) {
  json_coding::requireObject(j);
  const auto& wall = json_coding::member(j, "wall");
  const auto& counter = json_coding::member(j, "counter");
  // Integers only: a wall or counter written with a fraction is not a stamp of either side.
  if (!wall.is_number_integer()) throw DecodingError(DecodingError::Case::typeMismatch, "\"wall\" is not an integer.");
  if (!counter.is_number_integer()) throw DecodingError(DecodingError::Case::typeMismatch, "\"counter\" is not an integer.");
  const std::int64_t wallValue = json_coding::toInt(wall, "wall");
  const std::int64_t counterValue = json_coding::toInt(counter, "counter");
  // Checked while still 64 bits wide, because narrowing first would change the number unnoticed.
  if (counterValue < std::numeric_limits<std::int32_t>::min() || counterValue > kStampCounterMax)
    throw DecodingError(DecodingError::Case::dataCorrupted, "Parsed JSON number does not fit in a 32-bit integer.");
  stamp = HLC{wallValue, static_cast<std::int32_t>(counterValue), json_coding::text(j, "node")};
}

}  // namespace qx

// Mixes the same three fields the ordering compares, so stamps that compare as equal hash alike.
std::size_t std::hash<qx::HLC>::operator()(const qx::HLC& stamp) const noexcept {
  std::size_t seed = std::hash<std::int64_t>{}(stamp.wall);
  seed = qx::hashCombine(seed, std::hash<std::int32_t>{}(stamp.counter));
  seed = qx::hashCombine(seed, std::hash<std::string>{}(stamp.node));
  return seed;
}
