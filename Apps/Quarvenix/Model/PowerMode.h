#pragma once

#include <optional>

namespace qx::app {

/// Whether the machine saves power (power-profiles-daemon's active profile is
/// "power-saver"), asked over the system bus at most every 30 seconds and within 200 ms;
/// loops that wake up on their own stretch their intervals while it does.
namespace PowerMode {

/// True while the machine saves power; false when that cannot be told.
bool low();
/// Answers `low()` with `value` instead of asking the system; none asks again (tests).
void setOverride(std::optional<bool> value);

}  // namespace PowerMode

}  // namespace qx::app
