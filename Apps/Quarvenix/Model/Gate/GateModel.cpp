// The browsers' gate and the weekly budget of its overrides: lowering takes effect at once,
// raising waits for the next week, so a week's budget never grows while it is being spent.
#include "Model/Gate/GateModel.h"

#include <algorithm>

#include "Model/AppSetup.h"
#include "Model/ModelGround.h"
#include "SavedState/SavedState.h"

namespace qx::app {

GateModel::GateModel(const ModelGround& ground, GateWatcher& watcher) : ground_(ground), watcher_(watcher) {
  SavedState& saved = *ground_.saved;
  blockSites.initialise(saved.blockSites());
  gate.initialise(saved.gate());
  // Saved on every write, also of the same value, as the settings store keeps them.
  blockSites.didSet([this](const bool&) {
    ground_.saved->setBlockSites(*blockSites);
    watcher_.gateChanged();
  });
  gate.didSet([this](const bool&) {
    ground_.saved->setGate(*gate);
    watcher_.gateChanged();
  });
}

BudgetInForce GateModel::budgetInForce() const {
  const SavedState& saved = *ground_.saved;
  return BudgetRaise::apply(saved.overrideBudget(), saved.budgetRaise(), std::nullopt, *ground_.clock,
                            ground_.setup().calendar);
}

void GateModel::setOverrideBudget(std::int64_t wanted) {
  SavedState& saved = *ground_.saved;
  const std::int64_t clamped = std::clamp<std::int64_t>(wanted, 0, maxOverrideBudget);
  const auto next = BudgetRaise::apply(saved.overrideBudget(), saved.budgetRaise(), clamped, *ground_.clock,
                                       ground_.setup().calendar);
  saved.setOverrideBudget(next.budget);
  saved.setBudgetRaise(next.raise);
  budgetTick = *budgetTick + 1;
  watcher_.gateChanged();
}

}  // namespace qx::app
