#pragma once

#include <optional>

#include "Records/Insight.h"
#include "Records/Review.h"
#include "RuleBooks/CostliestHabit.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

// The overview page's pick, kept beside the model, which notices when it changes.
namespace OverviewPage {

/// The costliest habit: a habit the review found and the proposed rule that answers it.
using Costliest = ::qx::CostliestHabit;

/// The costliest habit of a review (`costliestHabit` of its insights and the book).
std::optional<Costliest> costliest(const Review& review, const RuleBook& book);

}  // namespace OverviewPage

}  // namespace qx::app
