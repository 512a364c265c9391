/*
 * Reads the state at its own measuring time, then overlays the review's readings.
 */
#include "Model/LiveReadings.h"

namespace qx::app {

std::optional<FactReadings> liveReadings(const std::optional<StateNow>& state, const std::shared_ptr<const Review>& review) {
  std::optional<FactReadings> measured;
  if (state) measured = state->state.readings(state->at);
  if (review) {
    // A review without readings falls through to the state's.
    if (auto readings = review->readings()) return readings->merging(measured);
  }
  return measured;
}

}  // namespace qx::app
