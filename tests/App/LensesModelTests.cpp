// The lenses made alone: over a ground of its own and a source that counts the seal reports the
// slices ask for.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "App/CapabilityGround.h"
#include "Model/Lenses/LensesModel.h"
#include "Records/AdoptedRule.h"
#include "Records/Review.h"
#include "Records/RuleSpec.h"
#include "Records/SealReport.h"
#include "Records/TripNote.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TripNotes.h"

namespace qx::app {
namespace {
namespace lenses_alone_tests {

class CountingSource final : public LensesSource {
 public:
  const std::vector<AdoptedRule>& lensAdopted() const override { return adopted; }
  std::size_t lensSeals() const override { return seals; }
  std::size_t lensPlans() const override { return plans; }
  const TripNotes& lensNotes() const override { return notes; }
  std::optional<SealReport> lensSealReport(const Review&) const override {
    ++reports;
    return std::nullopt;
  }
  std::vector<AdoptedRule> adopted;
  std::size_t seals = 0;
  std::size_t plans = 0;
  TripNotes notes;
  mutable int reports = 0;
};

constexpr Date kAt = 1'780'000'000;

TEST(LensesModelAlone, TheSlicesAreKeptUntilTheSealsPlansOrRulesTheyReadChange) {
  CapabilityGround ground(kAt);
  CountingSource source;
  source.adopted = {AdoptedRule::make("stop", RuleSpec{RuleSpec::PriceStop{0.15}}, std::nullopt, "Stop", {}, kAt)};
  source.seals = 2;
  source.plans = 1;
  const LensesModel lenses(ground.wallets, ground.review, ground.setup(), source);
  EXPECT_EQ(lenses.slicesExtras(), "2.1.stop" + source.adopted.front().spec.setting());

  Review review;
  review.generatedAt = kAt;
  const RuleBook book;
  const Slices* first = &lenses.slices(review, book);
  EXPECT_EQ(source.reports, 1);
  // A note only retags the slices; the seal report is not asked again.
  source.notes = {{"trip-a", TripNote::make({"fomo"}, "")}};
  EXPECT_EQ(&lenses.slices(review, book), first);
  EXPECT_EQ(source.reports, 1);
  // Another seal builds them again, with a new seal report.
  source.seals = 3;
  lenses.slices(review, book);
  EXPECT_EQ(source.reports, 2);
  // A review without trade types has no field study to compare with.
  EXPECT_FALSE(lenses.field(review).pulled());
}

}  // namespace lenses_alone_tests
}  // namespace
}  // namespace qx::app
