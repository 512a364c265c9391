// The weekly budget of gate overrides: lowering takes effect at once, raising waits for the
// next week, so a week's budget never grows while it is being spent.
#include "Model/Gate/GateModel.h"

#include <algorithm>

#include "Model/AppSetup.h"

namespace qx::app {

BudgetInForce GateModel::budgetInForce() const {
  return BudgetRaise::apply(saved->overrideBudget(), saved->budgetRaise(), std::nullopt, *clock,
                            setup_->calendar);
}

void GateModel::setOverrideBudget(std::int64_t wanted) {
  const std::int64_t clamped = std::clamp<std::int64_t>(wanted, 0, maxOverrideBudget);
  const auto next = BudgetRaise::apply(saved->overrideBudget(), saved->budgetRaise(), clamped, *clock,
                                       setup_->calendar);
  saved->setOverrideBudget(next.budget);
  saved->setBudgetRaise(next.raise);
  budgetTick = *budgetTick + 1;
  if (budgetSet_) budgetSet_();
}

GateModel::GateModel() = default;
GateModel::~GateModel() = default;

}  // namespace qx::app
