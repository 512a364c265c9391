#pragma once

#include <optional>

#include "Records/Insight.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

// The overview page's pick, kept beside the model, which notices when it changes.
namespace OverviewPage {

/// The costliest habit: a habit the review found and the proposed rule that answers it.
struct Costliest {
  Insight insight{};
  RuleBook::Rule rule{};
};

/// The costliest habit of a review: among its costly habits (leaks that are no outcome,
/// with a finite figure below zero) that a rule of the book answers, where the rule touched a
/// trip and is not graded luck, the one with the largest cost; the first in the review's order
/// among equal costs. None when no habit qualifies.
std::optional<Costliest> costliest(const Review& review, const RuleBook& book);

}  // namespace OverviewPage

}  // namespace qx::app
