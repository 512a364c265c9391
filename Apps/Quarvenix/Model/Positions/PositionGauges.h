#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Network.h"
#include "PositionCalls/PositionCall.h"
#include "Records/AdoptedRule.h"
#include "Records/Review.h"
#include "Theme/LimitTrack.h"

namespace qx::app {

/// The readings of an open position that the positions views and the attention list share:
/// both draw the same gauge lines and compare with the same usual hold.
namespace PositionGauges {

/// The followed stops and targets of `adopted` that cover the position, in their order;
/// without any, the lead rule's stop or target, not followed; else none.
std::vector<PositionGauge::Line> lines(const PositionCall& call, const std::vector<AdoptedRule>& adopted);
/// The median hold (the upper middle one of an even count) of the review's scored closed
/// trips on the network, in seconds; none without such trips.
std::optional<double> usualHold(const Network& network, const std::shared_ptr<const Review>& review);

}  // namespace PositionGauges
}  // namespace qx::app
