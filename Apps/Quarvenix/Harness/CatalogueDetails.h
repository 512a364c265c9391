#pragma once

#include <vector>

#include "Harness/SurfaceRender.h"

namespace qx::app {

/// The last stretch of the named surfaces, with a review only: the execution card in its seven
/// states (a token trip on Solana only; the unwind pair only while the stand-in firewall has an
/// armed position), the last session's autopsy, the thesis tab, the trip inspector on its
/// chosen trips, the drift lens and its lines, the place-in-line, market-cap, fees, sellers,
/// field and sealed lenses, the check panel under seller rules (with a source of the review's
/// only), the position card of a call not to buy again, and the rule inspector in four states
/// and sizes; then the screens of particular histories. Each surface whose data is missing is
/// left out, and nothing else. Building the list and drawing its surfaces change nothing in
/// the model.
std::vector<SurfaceRender::Surface> catalogueDetails(AppModel& model);

}  // namespace qx::app
