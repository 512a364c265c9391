// The browsers' gate made alone: over a ground of its own and a watcher that counts what it is
// told.
#include <gtest/gtest.h>

#include "App/CapabilityGround.h"
#include "Model/Gate/GateModel.h"
#include "Records/BudgetRaise.h"
#include "SavedState/SavedState.h"

namespace qx::app {
namespace {
namespace gate_alone_tests {

class CountingWatcher final : public GateWatcher {
 public:
  void gateChanged() override { ++told; }
  int told = 0;
};

// Thursday 2026-05-28 20:26:40 UTC; the next Monday starts 2026-06-01.
constexpr Date kThursday = 1'780'000'000;
constexpr Date kMonday = 1'780'272'000;

TEST(GateModelAlone, ReadsItsSwitchesWhenMadeAndSavesEachChangeItselfTellingTheWatcher) {
  CapabilityGround ground(kThursday);
  ground.store().setGate(true);
  CountingWatcher watcher;
  GateModel gate(ground.store(), ground, ground.setup().nativeHosts, watcher);
  EXPECT_TRUE(*gate.gate);
  EXPECT_FALSE(*gate.blockSites);

  gate.blockSites = true;
  gate.gate = false;
  EXPECT_EQ(watcher.told, 2);
  EXPECT_TRUE(ground.store().blockSites());
  EXPECT_FALSE(ground.store().gate());
  // A gate made again over the same store finds what the first saved.
  CountingWatcher second;
  const GateModel again(ground.store(), ground, ground.setup().nativeHosts, second);
  EXPECT_TRUE(*again.blockSites);
  EXPECT_FALSE(*again.gate);
  EXPECT_EQ(second.told, 0);
}

TEST(GateModelAlone, ALowerBudgetHoldsAtOnceAndAHigherOneWaitsForMonday) {
  CapabilityGround ground(kThursday);
  ground.store().setOverrideBudget(3);
  CountingWatcher watcher;
  GateModel gate(ground.store(), ground, ground.setup().nativeHosts, watcher);

  gate.setOverrideBudget(1);
  EXPECT_EQ(gate.budgetInForce(), (BudgetInForce{1, std::nullopt}));
  gate.setOverrideBudget(25);  // clamped to the most a week allows
  EXPECT_EQ(gate.budgetInForce(), (BudgetInForce{1, BudgetRaise{GateModel::maxOverrideBudget, kMonday}}));
  EXPECT_EQ(*gate.budgetTick, 2);
  EXPECT_EQ(watcher.told, 2);

  ground.clock = kMonday;
  EXPECT_EQ(gate.budgetInForce().budget, GateModel::maxOverrideBudget);
}

}  // namespace gate_alone_tests
}  // namespace
}  // namespace qx::app
