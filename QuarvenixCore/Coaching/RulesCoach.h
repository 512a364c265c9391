#pragma once

#include "Coaching/Coaching.h"
#include "Records/Review.h"

namespace qx {

/// The built-in advisor: a whole coaching answer from the review alone, no model, in the
/// trader's language. It restates what the review found: the result and its costs, the
/// figures per network or the break-even arithmetic, the costliest habits, their proposed
/// rules and one experiment for the next 30 days on the first of them.
namespace RulesCoach {

/// No side effects, no failure.
Coaching coaching(const Review& review);

}  // namespace RulesCoach

}  // namespace qx
