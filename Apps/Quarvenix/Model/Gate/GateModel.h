#pragma once

#include <cstdint>
#include <functional>

#include "Model/Async.h"
#include "Model/ModelGround.h"
#include "Records/BudgetRaise.h"

namespace qx::app {

class AppModel;

/// The browsers' gate: the blocked sites, the gate itself and the weekly override budget. Part of
/// the application's model: `AppModel` owns it and wires what it tells the others.
class GateModel : public virtual ModelGround {
 public:
  GateModel(const GateModel&) = delete;
  GateModel& operator=(const GateModel&) = delete;

  Observed<bool> blockSites;
  Observed<bool> gate;
  /// The most overrides a week may allow.
  static constexpr std::int64_t maxOverrideBudget = 10;
  /// Raised by one on every call of `setOverrideBudget`: the budget lives in the settings
  /// store, not in an observed value, so views read it again when this moves.
  Observed<std::int64_t> budgetTick;
  /// The budget in force at the model's clock and the raise still waiting, from the store.
  BudgetInForce budgetInForce() const;
  /// Asks for `wanted` overrides a week, clamped to 0 to 10: a lower (or equal) budget takes
  /// effect at once and drops a pending raise; a higher one waits for next Monday at the
  /// model's clock. Stores both, raises `budgetTick` and republishes the snapshot.
  void setOverrideBudget(std::int64_t wanted);

 protected:
  GateModel();
  ~GateModel();
  /// Runs after a new budget is stored, so the satellites see it; wired by the model that owns
  /// this capability.
  std::function<void()> budgetSet_{};

 private:
  friend class AppModel;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
GateModel& gateOf(AppModel& model);
const GateModel& gateOf(const AppModel& model);

}  // namespace qx::app
