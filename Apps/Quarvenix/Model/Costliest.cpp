/*
 * Hands costliestHabit only the review's insights and the rule book, keeping no state.
 */
#include "Model/Costliest.h"

namespace qx::app::OverviewPage {

std::optional<Costliest> costliest(const Review& review, const RuleBook& book) {
  return costliestHabit(review.insights, book);
}

}  // namespace qx::app::OverviewPage
