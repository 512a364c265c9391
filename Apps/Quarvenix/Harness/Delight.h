#pragma once

#include <vector>

#include "Harness/SurfaceRender.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

/// The last named surfaces: screens that only appear in particular states of the trader's
/// history, each state derived from the model's data, `review` and its rule `book`. The
/// surfaces whose data is missing are left out: the following cards without a followed rule,
/// the draws without draws (the rule's only when its range reaches below zero), the week of
/// the latest close without a closed trip, the kept and broken day without either in the last
/// 60 days. No surface has a size of its own; the last two, the needs-you list and the replay
/// hero, set the model's read growth to that of a longer read before each image, and it stays.
std::vector<SurfaceRender::Surface> delightSurfaces(AppModel& model, const Review& review, const RuleBook& book);

}  // namespace qx::app
