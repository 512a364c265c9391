// Starting values of stored fields.
//
// The one rule for every record and store of the core: a field left out when its record is
// made holds optional → absent, list/set/table → empty, flag → false, any whole number → 0,
// double → 0, text → "", bytes → none, nested record → its own starting values, and a shared
// cache or flag → the same inside a new, unlocked guard (a fresh one per store, shared by
// copies of one record). Members are written with `{}` so the compiler enforces this.
//
// The only values that depart from it (add a row below when the record is built):
//   Alert.actions = true; TokenInfo.complete = true; Population.Header.schema = 1;
//   Snapshot.version = 1; Snapshot.defaultTokenNetwork = "ethereum"; WeekSummary.weeks = 1;
//   SellerBook.saved = Saved{version: 2}; PeerLink.queue "app.quarvenix.peer";
//   PeerListener.queue "app.quarvenix.listener"; PeerListener.pending = Pending{limit 16};
//   PricePaths.geckoNext = the monotonic clock when created; RuleBook.memo = four empty
//   locked tables; SolanaSource.throttled = Count{n 0} shared by copies; ReadStop.flag = false
//   atomic; FactBook caches = empty guarded caches; Population.Check.match = zero duration;
//   ReviewProgress.Read.state = waiting; ReviewProgress.step = reading.
// The records of the foundation and the sources (Movement, SourceResult, DataSources,
// TxActivity, EVMHistory, EVMCosts, Wallet, Estimate, ProblemReport) state their own.

#include <gtest/gtest.h>

#include "Records/PricePath.h"
#include "Records/ReviewProgress.h"
#include "SavedState/SavedState.h"

namespace qx {
namespace {

TEST(StoredDefaults, SettingsRecordsStartEmptyAbsentAndZero) {
  TradePlan plan;
  EXPECT_EQ(plan.madeAt, 0.0);
  EXPECT_TRUE(plan.symbol.empty());
  EXPECT_FALSE(plan.stop || plan.target || plan.maxHold || plan.size || plan.why || plan.thesis || plan.anchor);

  ReviewMark mark;
  EXPECT_EQ(mark.scored, 0);
  EXPECT_EQ(mark.realizedPnL, 0.0);
  EXPECT_FALSE(mark.lastClosed || mark.rules || mark.keeps);
  EXPECT_EQ(RuleMark{}, (RuleMark{std::nullopt, std::nullopt, std::nullopt, std::nullopt}));

  Look look;
  EXPECT_TRUE(look.sources.empty() && look.ruleSaidNo.empty() && look.id.empty());
  EXPECT_FALSE(look.symbol || look.capAtLook || look.samples || look.unpriceable || look.origin);

  EXPECT_EQ(DayLog{}, (DayLog{std::nullopt, std::nullopt}));
  EXPECT_EQ(UnwindAlerts::First{}.holders, std::nullopt);
  EXPECT_EQ(UnwindAlerts::First{}.poolCash, 0.0);
  EXPECT_TRUE(BodyDay{}.pulses.empty());
  EXPECT_EQ(Pulse{}.key, std::nullopt);
  EXPECT_EQ(ManualStop{}, (ManualStop{0.0, 0.0}));
  EXPECT_EQ(BudgetRaise{}, (BudgetRaise{0, 0.0}));
  EXPECT_FALSE(BumpEvent{}.ok);
  EXPECT_TRUE(TripNote{}.isEmpty());
  EXPECT_EQ(GateEvent{}.rule, std::nullopt);
  EXPECT_EQ(GateEvent{}.asset, std::nullopt);

  Vault vault;
  EXPECT_FALSE(vault.limit || vault.limitSince || vault.raise);
  EXPECT_TRUE(vault.address.empty() && vault.trading.empty());

  AdoptedRule rule;
  EXPECT_EQ(rule.experiment, std::nullopt);
  EXPECT_EQ(rule.network, std::nullopt);
  EXPECT_EQ(Experiment{}.seed, 0u);
  EXPECT_TRUE(KeepsMark{}.keeps.empty() && KeepsMark{}.noPath.empty());

  EXPECT_EQ(PricePath{}.exact, std::nullopt);
  EXPECT_EQ(ReviewProgress::Read{}.state, ReviewProgress::Read::State{ReviewProgress::Read::Waiting{}});
  EXPECT_EQ(ReviewProgress{}.step, ReviewProgress::Step{ReviewProgress::Reading{}});
}

}  // namespace
}  // namespace qx
