#pragma once

#include <cstdint>
#include <optional>

#include "Model/Async.h"
#include "Model/NativeHosts.h"
#include "Records/BudgetRaise.h"

namespace qx {
class SavedState;
}  // namespace qx

namespace qx::app {

class AppModel;
class Published;

/// What the gate tells the model that owns it: a change of the gate, its sites or its budget,
/// which the satellites must see.
class GateWatcher {
 public:
  virtual void gateChanged() = 0;

 protected:
  ~GateWatcher() = default;
};

/// The browsers' gate: the blocked sites, the gate itself and the weekly override budget, read
/// from the ground's settings store when made and saved there on every change. The model owns
/// one, over the settings store, the model's time and calendar, the browsers' manifests and
/// what watches it.
class GateModel {
 public:
  GateModel(SavedState& saved, const Published& published, const std::optional<NativeHosts>& hosts,
            GateWatcher& watcher);
  /// The browsers' native-messaging manifests, which the browsers tab connects and lists; none
  /// touches no manifest.
  const std::optional<NativeHosts>& nativeHosts() const { return hosts_; }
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
  /// model's clock. Stores both, raises `budgetTick` and tells the watcher.
  void setOverrideBudget(std::int64_t wanted);

 private:
  SavedState& saved_;
  const Published& published_;
  const std::optional<NativeHosts>& hosts_;
  GateWatcher& watcher_;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
GateModel& gateOf(AppModel& model);
const GateModel& gateOf(const AppModel& model);

}  // namespace qx::app
