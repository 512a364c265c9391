#pragma once

#include <memory>
#include <optional>

#include "Foundation/Date.h"
#include "Records/FactReadings.h"
#include "Records/Review.h"
#include "Records/TraderState.h"

namespace qx::app {

/// A measured trader state and when it was measured: the day measures it from the pulse log;
/// positions and the vaults read it.
struct StateNow {
  TraderState state{};
  Date at{};
  bool operator==(const StateNow&) const = default;
};

/// The readings the rules see now: the review's readings merged with those of the state (the
/// state's win), or the state's alone; none without either.
std::optional<FactReadings> liveReadings(const std::optional<StateNow>& state, const std::shared_ptr<const Review>& review);

}  // namespace qx::app
