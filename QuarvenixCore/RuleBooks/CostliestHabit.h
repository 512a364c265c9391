#pragma once

#include <optional>
#include <vector>

#include "Records/Insight.h"
#include "RuleBooks/RuleBook.h"

namespace qx {

/// The costliest habit a review found, and the proposed rule of the book that answers it.
struct CostliestHabit {
  Insight insight{};
  RuleBook::Rule rule{};
};

/// Among the costly habits of `insights` (leaks that are no outcome, with a finite figure
/// below zero) that a rule of `book` answers, where the rule touched a trip and is not graded
/// luck, the one with the largest cost; the first in order among equal costs. None when no
/// habit qualifies. The pages that name the costliest habit (the overview, the habits, the
/// year card) all name this one.
std::optional<CostliestHabit> costliestHabit(const std::vector<Insight>& insights, const RuleBook& book);

}  // namespace qx
