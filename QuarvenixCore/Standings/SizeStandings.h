#pragma once

#include <optional>

#include "Foundation/Date.h"
#include "Records/RoundTrip.h"
#include "Standings/Standing.h"

namespace qx::Standings {

/// How far `now` is into the window after a loss: seconds since the loss closed against the
/// window, while the window still runs (strictly); none without a loss or once it has passed.
std::optional<Gauge> lossWindowGauge(const RoundTrip* loss, Date now, double window);

}  // namespace qx::Standings
