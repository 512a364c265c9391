#pragma once

#include "Foundation/Date.h"
#include "Model/FirewallModel.h"

namespace qx::app {

/// Adds to a model made by `FirewallModel::standIn(now)` the countdown of a vault sale: its
/// first armed position tripped by the first guard every position carries, at a reading
/// taken `now`, ending 12 seconds later. Nothing is reported to `onUnwind`; a model without
/// an armed position is left as it is.
void standInTrip(FirewallModel& model, Date now);

}  // namespace qx::app
