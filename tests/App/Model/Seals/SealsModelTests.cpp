// The seals made alone: over a ground of its own, with a seal book in memory and no outside
// calendars.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "App/CapabilityGround.h"
#include "Foundation/AssetID.h"
#include "Foundation/UUID.h"
#include "Model/Async.h"
#include "Model/Seals/SealsModel.h"
#include "Records/Review.h"
#include "Records/Seal.h"
#include "Records/TradePlan.h"
#include "Sample/Sample.h"
#include "Seals/Seals.h"

namespace qx::app {
namespace {
namespace seals_alone_tests {

// Every date in these tests derives from this constant, so no result depends on the day they run:
// a plan is made at 1'780'000'000 - 60 = 1'779'999'940.
constexpr Date kAt = 1'780'000'000;

// The random id makes each call a different plan; the stop is the one value a test chooses.
TradePlan plan(double stop) {
  return TradePlan::make(UUID::random(), AssetID::token(Network::base(), "0x3333333333333333333333333333333333333333"),
                         "ONE", kAt - 60, stop, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

// Both conditions are needed, as a worker that has ended may have left its result on the main
// queue.
bool settled() {
  return MainQueue::runUntil([] { return Workers::running() == 0 && MainQueue::pending() == 0; });
}

// The store must hold its plans before this call, since the model reads them as it is made.
SealsModel make(CapabilityGround& ground) {
  return SealsModel(ground.store(), ground.wallets, ground.review, ground.clock, ground.problems, ground.setup());
}

TEST(SealsModelAlone, ReadsItsPlansAndSealsEachKeptPlanSavingThePlans) {
  CapabilityGround ground(kAt);
  const TradePlan first = plan(0.1);
  ground.store().setPlans({first});
  SealsModel seals = make(ground);
  ASSERT_EQ(seals.plans->size(), 1U);
  EXPECT_FALSE(*seals.sealOutside);
  EXPECT_FALSE(seals.seal(first).has_value()) << "a plan read back was never sealed here";

  const TradePlan second = plan(0.2);
  seals.keepPlan(second);
  // The plan is saved before anything settles; only its seal has to wait for the workers.
  EXPECT_EQ(ground.store().plans().size(), 2U);
  ASSERT_TRUE(settled());
  const auto sealed = seals.seal(second);
  ASSERT_TRUE(sealed.has_value()) << "the seals take the book's list once it has the plan's seal";
  EXPECT_EQ(sealed->kind, Seal::Kind::plan);
  // One seal for two plans: the plan read from the store gets none.
  EXPECT_EQ(seals.sealBook->all().size(), 1U);
  EXPECT_FALSE(seals.stamping()) << "no run while seals stay off the outside calendars";

  // An empty plan, and any plan of the sample trader, is neither kept nor sealed.
  seals.keepPlan(TradePlan{});
  ground.wallets.initialise(Sample::wallets());
  // This plan is filled in like the one kept above, so only the sample wallets can be the reason
  // it is refused.
  seals.keepPlan(plan(0.3));
  // Without this wait a seal wrongly started could land after the counts below were read.
  ASSERT_TRUE(settled());
  EXPECT_EQ(ground.store().plans().size(), 2U);
  EXPECT_EQ(seals.seals->size(), 1U);
}

TEST(SealsModelAlone, TheRuleBookIsSealedOnlyWithAReviewAndOnceWhileItStaysTheSame) {
  CapabilityGround ground(kAt);
  SealsModel seals = make(ground);
  const Seals::RuleBook body{{}, "stop at 15%"};
  seals.sealRulesIfDue(body);
  EXPECT_TRUE(seals.seals->empty()) << "no review, no seal";

  Review review;
  review.generatedAt = kAt;
  // The review arrives after the model was made, so the model has to look for it at each call.
  ground.review.initialise(std::make_shared<const Review>(review));
  seals.sealRulesIfDue(body);
  ASSERT_EQ(seals.seals->size(), 1U) << "joins the list at once, before the book has it";
  // Asked again before anything settles, while the book may still lack the first seal; the repeat
  // must add nothing even then.
  seals.sealRulesIfDue(body);
  ASSERT_TRUE(settled());
  EXPECT_EQ(seals.seals->size(), 1U);
  EXPECT_EQ(seals.sealBook->all().size(), 1U);
}

}  // namespace seals_alone_tests
}  // namespace
}  // namespace qx::app
