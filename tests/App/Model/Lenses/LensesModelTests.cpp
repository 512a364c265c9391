// The lenses made alone: over a ground of its own, the fields they read of the others and trade
// plans that count the seal reports the slices ask for.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "App/CapabilityGround.h"
#include "Model/Async.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/TradePlans.h"
#include "Records/AdoptedRule.h"
#include "Records/Review.h"
#include "Records/RuleSpec.h"
#include "Records/Seal.h"
#include "Records/SealReport.h"
#include "Records/TradePlan.h"
#include "Records/TripNote.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TripNotes.h"

namespace qx::app {
namespace {
namespace lenses_alone_tests {

/// What the slices read of the others.
struct Fields {
  Observed<std::vector<AdoptedRule>> adopted;
  Observed<std::vector<Seal>> seals;
  Observed<std::vector<TradePlan>> plans;
  Observed<TripNotes> notes;
  LensesReads reads() { return {adopted, seals, plans, notes}; }
};

class CountingPlans final : public TradePlans {
 public:
  void keepPlan(const TradePlan&) override {}
  void setPlans(std::vector<TradePlan>) override {}
  std::optional<Seal> seal(const TradePlan&) const override { return std::nullopt; }
  std::optional<SealReport> sealReport(const Review&) const override {
    ++reports;
    return std::nullopt;
  }
  mutable int reports = 0;
};

constexpr Date kAt = 1'780'000'000;

TEST(LensesModelAlone, TheSlicesAreKeptUntilTheSealsPlansOrRulesTheyReadChange) {
  CapabilityGround ground(kAt);
  Fields fields;
  CountingPlans source;
  fields.adopted = {AdoptedRule::make("stop", RuleSpec{RuleSpec::PriceStop{0.15}}, std::nullopt, "Stop", {}, kAt)};
  fields.seals = std::vector<Seal>(2);
  fields.plans = std::vector<TradePlan>(1);
  const LensesModel lenses(ground.wallets, ground.review, ground.setup(), fields.reads(), source);
  EXPECT_EQ(lenses.slicesExtras(), "2.1.stop" + fields.adopted->front().spec.setting());

  Review review;
  review.generatedAt = kAt;
  const RuleBook book;
  const Slices* first = &lenses.slices(review, book);
  EXPECT_EQ(source.reports, 1);
  // A note only retags the slices; the seal report is not asked again.
  fields.notes = TripNotes{{"trip-a", TripNote::make({"fomo"}, "")}};
  EXPECT_EQ(&lenses.slices(review, book), first);
  EXPECT_EQ(source.reports, 1);
  // Another seal builds them again, with a new seal report.
  fields.seals = std::vector<Seal>(3);
  lenses.slices(review, book);
  EXPECT_EQ(source.reports, 2);
  // A review without trade types has no field study to compare with.
  EXPECT_FALSE(lenses.field(review).pulled());
}

}  // namespace lenses_alone_tests
}  // namespace
}  // namespace qx::app
