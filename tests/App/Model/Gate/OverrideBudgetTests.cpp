// The weekly override budget as the model sets it: clamped, lowered at once, raised from the
// next Monday, and every call counted and published to the browser side.
#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "AppGroup/Snapshot.h"
#include "Model/Gate/GateModel.h"
#include "Model/ModelGround.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"
#include "Records/BudgetRaise.h"
#include "SavedState/SavedState.h"

namespace qx::app {
namespace {
namespace override_budget_tests {

/// kNow is a Thursday; the week after it starts on Monday 2026-06-01 00:00 UTC.
constexpr Date kNextMonday = 1'780'272'000;

// Points the model and the reader below at the same group folder, so a test can compare the budget
// the gate holds with the one the browser side reads.
class OverrideBudget : public ModelHarness {
 protected:
  // The group folder goes into the setup before build() takes it. The wallets settle before the
  // review is set, and the review settles before a test looks at the snapshot.
  AppModel& buildShared() {
    AppSetup shared = setup();
    shared.groupFolder = folders_ / "group";
    build(std::move(shared));
    AppModel& m = *model;
    publishedOf(m).wallets = {wallet(kAddress)};
    settle();
    publishedOf(m).review = std::make_shared<const Review>(complete());
    settle();
    return m;
  }
  // Null means either no readable snapshot or one without a budget, so comparing with a number
  // fails in both cases.
  std::optional<std::int64_t> published() const {
    const auto read = Snapshot::read(folders_ / "group");
    return read ? read->overrideBudget : std::nullopt;
  }
};

TEST_F(OverrideBudget, WishesAreClampedLowerOnesTakeEffectAtOnceAndHigherOnesWaitForMonday) {
  struct Case {
    const char* what;
    std::int64_t stored;
    std::optional<BudgetRaise> pending;
    std::int64_t wanted;
    BudgetInForce after;
  };
  // In the last case the raise to 5 is already due, so 5 is in force and a wish for 4 lowers it at
  // once. Measured against the stored 3, it would wait for Monday instead.
  const std::vector<Case> cases{
      {"below the range: 0 at once, the pending raise dropped", 3, BudgetRaise{5, kNextMonday}, -3, {0, std::nullopt}},
      {"above the range: a raise to 10 from next Monday", 3, std::nullopt, 25, {3, BudgetRaise{10, kNextMonday}}},
      {"a newer raise replaces the pending one", 3, BudgetRaise{5, kNextMonday}, 4, {3, BudgetRaise{4, kNextMonday}}},
      {"lower while a raise waits cancels it", 3, BudgetRaise{5, kNextMonday}, 1, {1, std::nullopt}},
      {"the same budget drops the raise too", 3, BudgetRaise{5, kNextMonday}, 3, {3, std::nullopt}},
      {"a raise that came due counts before the wish", 3, BudgetRaise{5, kNow - 60}, 4, {4, std::nullopt}},
  };
  AppModel& m = buildShared();
  for (const auto& c : cases) {
    // Both stored values are overwritten for each case, so none inherits the previous outcome.
    // Only the tick runs on, hence the comparison with its earlier value.
    groundOf(m).saved->setOverrideBudget(c.stored);
    groundOf(m).saved->setBudgetRaise(c.pending);
    const auto tick = *gateOf(m).budgetTick;
    gateOf(m).setOverrideBudget(c.wanted);
    EXPECT_EQ(groundOf(m).saved->overrideBudget(), c.after.budget) << c.what;
    EXPECT_EQ(groundOf(m).saved->budgetRaise(), c.after.raise) << c.what;
    EXPECT_EQ(gateOf(m).budgetInForce(), c.after) << c.what;
    EXPECT_EQ(*gateOf(m).budgetTick, tick + 1) << c.what << ": every call is counted";
    // Nothing settles between the call and this read, so the snapshot must be written before
    // setOverrideBudget returns.
    EXPECT_EQ(published(), c.after.budget) << c.what << ": the browser side sees the budget in force";
  }
}

TEST_F(OverrideBudget, APendingRaiseIsInForceOnceTheModelClockReachesItsMonday) {
  AppModel& m = buildShared();
  EXPECT_EQ(gateOf(m).budgetInForce(), (BudgetInForce{2, std::nullopt})) << "nothing stored: 2";
  gateOf(m).setOverrideBudget(3);
  EXPECT_EQ(gateOf(m).budgetInForce(), (BudgetInForce{2, BudgetRaise{3, kNextMonday}}));
  // The bound is inclusive: one second earlier 2 still holds, at midnight itself 3 does.
  tickClock(m, kNextMonday - 1);
  EXPECT_EQ(gateOf(m).budgetInForce().budget, 2);
  tickClock(m, kNextMonday);
  EXPECT_EQ(gateOf(m).budgetInForce(), (BudgetInForce{3, std::nullopt}));
  // A second SavedState over the same defaults shows that budgetInForce() works out the due raise
  // without writing it back.
  EXPECT_EQ(SavedState(*defaults).overrideBudget(), 2) << "stored as pending until the budget is set again";
}

}  // namespace override_budget_tests
}  // namespace
}  // namespace qx::app
