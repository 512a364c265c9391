#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"

namespace qx {

/// A time that has no stamp: a clock reading that is not finite or beyond a 64-bit count of
/// milliseconds, or a stamp already at the last millisecond with its counter used up.
class ClockError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A hybrid logical clock stamp: the wall time in milliseconds since 1970, a counter for
/// stamps within one millisecond, and the device that made it. Both devices order stamps
/// the same way, so the newer change of a key wins on both even when their wall clocks
/// disagree a little.
struct HLC {
  std::int64_t wall = 0;
  std::int32_t counter = 0;
  std::string node{};

  /// The stamp of a change made here now, after `previous` (none before the first): never
  /// behind the previous one, also when the wall clock went back. Throws ClockError.
  static HLC next(const std::optional<HLC>& previous, Date now, const std::string& node);
  /// This device's latest stamp after seeing `remote`: ahead of both. Throws ClockError.
  static HLC receive(const HLC& remote, const std::optional<HLC>& local, Date now, const std::string& node);

  /// `now` in whole milliseconds since 1970, cut toward zero. Throws ClockError.
  static std::int64_t physicalMillis(Date now);

  friend bool operator==(const HLC&, const HLC&) = default;
  /// By wall, then counter, then node as text (byte order).
  friend std::strong_ordering operator<=>(const HLC& a, const HLC& b);
};

/// {"wall": integer (64 bits), "counter": integer (32 bits), "node": text}, all required;
/// other keys ignored. Throws DecodingError.
void to_json(nlohmann::json& j, const HLC& stamp);
void from_json(const nlohmann::json& j, HLC& stamp);

}  // namespace qx

template <>
struct std::hash<qx::HLC> {
  std::size_t operator()(const qx::HLC& stamp) const noexcept;
};
