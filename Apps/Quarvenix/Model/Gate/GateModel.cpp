// The browsers' gate and the weekly budget of its overrides: lowering takes effect at once,
// raising waits for the next week, so a week's budget never grows while it is being spent.
#include "Model/Gate/GateModel.h"

#include <algorithm>

#include "Model/Published.h"
#include "SavedState/SavedState.h"

namespace qx::app {

GateModel::GateModel(SavedState& saved, const Published& published, const std::optional<NativeHosts>& hosts,
                     GateWatcher& watcher)
    : saved_(saved), published_(published), hosts_(hosts), watcher_(watcher) {
  blockSites.initialise(saved.blockSites());
  gate.initialise(saved.gate());
  // Saved on every write, also of the same value, as the settings store keeps them.
  blockSites.didSet([this](const bool&) {
    saved_.setBlockSites(*blockSites);
    watcher_.gateChanged();
  });
  gate.didSet([this](const bool&) {
    saved_.setGate(*gate);
    watcher_.gateChanged();
  });
}

BudgetInForce GateModel::budgetInForce() const {
  const SavedState& saved = saved_;
  return BudgetRaise::apply(saved.overrideBudget(), saved.budgetRaise(), std::nullopt, *published_.clock,
                            published_.calendar());
}

void GateModel::setOverrideBudget(std::int64_t wanted) {
  SavedState& saved = saved_;
  const std::int64_t clamped = std::clamp<std::int64_t>(wanted, 0, maxOverrideBudget);
  const auto next = BudgetRaise::apply(saved.overrideBudget(), saved.budgetRaise(), clamped, *published_.clock,
                                       published_.calendar());
  saved.setOverrideBudget(next.budget);
  saved.setBudgetRaise(next.raise);
  budgetTick = *budgetTick + 1;
  watcher_.gateChanged();
}

}  // namespace qx::app
