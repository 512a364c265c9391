// The field study the model hands the lenses with their slices.
#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Regimes/FieldStudyFile.h"
#include "Sample/Sample.h"

namespace qx::app {
namespace {
namespace field_model_tests {

const std::string kToken = "0x00000000000000000000000000000000000000aa";

/// A closed trade of a base token held ten minutes that made `result` on 100.
RoundTrip fieldTrip(Date open, double result) {
  RoundTrip trip;
  trip.asset = AssetID::token(Network::base(), kToken);
  trip.openedAt = open;
  trip.closedAt = open + 600;
  trip.invested = 100;
  trip.costOfSold = 100;
  trip.proceeds = 100 + result;
  trip.peak = 1;
  return trip;
}

class FieldModel : public ModelHarness {
 protected:
  std::filesystem::path studyFile = folders_ / "field-v1.json";

  AppSetup fieldSetup() {
    AppSetup made = setup();
    made.fieldFile = studyFile;
    return made;
  }

  /// A review of two trades of one type on base.
  static Review typedReview() {
    Review review = complete();
    review.trips = {fieldTrip(kNow - 7200, 10), fieldTrip(kNow - 5400, -20)};
    TypeStats stats;
    stats.type.letter = "A";
    stats.type.conditions = {TradeType::Condition{Fact::plain(Fact::Case::tokenAge), RuleProgram::Op::lt, 3600,
                                                  RuleProgram::Literal::Unit::seconds}};
    stats.type.id = TradeType::idOf(stats.type.text());
    stats.network = Network::base();
    for (const auto& trip : review.trips) stats.ids.insert(trip.id());
    review.byType = std::vector<TypeStats>{stats};
    return review;
  }

  /// A saved study for `wallets` with one field buy for the review's type.
  static void saveStudy(const std::filesystem::path& file, std::vector<std::string> wallets) {
    const Review review = typedReview();
    Field::Ask ask;
    ask.type = review.byType->front().id();
    ask.letter = "A";
    ask.chain = "base";
    ask.windows = {{kNow - 7200, kNow}};
    ask.horizon = 3600;
    const Field::Entry entry{"0x00000000000000000000000000000000000000bb", kNow - 7000, {{0, 1}, {600, 1.5}}};
    FieldStudyFile::save(Field::File(std::move(wallets), kNow, {ask}, {{ask.type, {entry}}}), file);
  }
};

TEST_F(FieldModel, TheSlicesCarryTheStudySavedForExactlyTheseWallets) {
  storeWallets({wallet(kAddress)});
  build(fieldSetup());
  AppModel& m = *model;
  const Review review = typedReview();

  // No study was pulled for these wallets: nothing, and the lens knows it.
  EXPECT_FALSE(lensesOf(m).field(review).pulled());

  saveStudy(studyFile, {kOther});
  EXPECT_FALSE(lensesOf(m).field(review).pulled()) << "a study of other wallets is not this trader's";

  saveStudy(studyFile, {kAddress});
  const RuleBook book(review, Calendar::utc());
  const auto& field = lensesOf(m).slices(review, book).field;
  EXPECT_TRUE(field.pulled());
  ASSERT_EQ(field.results().size(), 1u);
  EXPECT_EQ(field.results()[0].own.n, 2);
  EXPECT_NEAR(field.results()[0].blind.mean, 0.5, 1e-12);
  EXPECT_NEAR(field.results()[0].own.mean, -0.05, 1e-12);

  // The trader's exit rules apply to both sides, and the rebuilt slices show it.
  rulesOf(m).adopted = std::vector<AdoptedRule>{
      AdoptedRule::make("tp", RuleSpec{RuleSpec::TakeProfit{0.2}}, std::nullopt, "Take profit", {}, kNow)};
  const auto& ruled = lensesOf(m).slices(review, book).field;
  ASSERT_EQ(ruled.results().size(), 1u);
  EXPECT_EQ(ruled.results()[0].exits, (std::vector<std::string>{"Take profit"}));
  EXPECT_LT(ruled.results()[0].blind.mean, 0.5);

  // Without trade types there is nothing to compare, study or not.
  Review untyped = review;
  untyped.byType = std::vector<TypeStats>{};
  EXPECT_FALSE(lensesOf(m).field(untyped).pulled());
  EXPECT_TRUE(lensesOf(m).field(untyped).results().empty());
}

TEST_F(FieldModel, KeptSlicesTakeInAStudyPulledOrRemovedAfterThem) {
  storeWallets({wallet(kAddress)});
  build(fieldSetup());
  AppModel& m = *model;
  const Review review = typedReview();
  const RuleBook book(review, Calendar::utc());
  EXPECT_FALSE(lensesOf(m).slices(review, book).field.pulled());

  // The study arrives after the slices were made, for the same review and notes.
  saveStudy(studyFile, {kAddress});
  const auto& pulled = lensesOf(m).slices(review, book).field;
  EXPECT_TRUE(pulled.pulled());
  ASSERT_EQ(pulled.results().size(), 1u);
  EXPECT_EQ(pulled.results()[0].own.n, 2);

  // A note rebuilds the slices and keeps the study's results.
  notesOf(m).changeNote(TripNote::make({"Late"}, ""), review.trips[0].id(), "Note changed");
  EXPECT_TRUE(lensesOf(m).slices(review, book).field.pulled());
  EXPECT_FALSE(lensesOf(m).slices(review, book).tags.empty());

  std::filesystem::remove(studyFile);
  EXPECT_FALSE(lensesOf(m).slices(review, book).field.pulled());
}

TEST_F(FieldModel, TheModelsOwnReviewIsComparedWithTheFieldOnlyOnceTheResultsAreRead) {
  for (const bool sample : {false, true}) {
    storeWallets(sample ? Sample::wallets() : std::vector<Wallet>{wallet(kAddress)});
    build(fieldSetup());
    AppModel& m = *model;
    if (!sample) saveStudy(studyFile, {kAddress});
    const auto own = std::make_shared<const Review>(typedReview());
    publishedOf(m).review = own;
    // A copy of the review is compared at once, the caller may not keep it.
    const auto copied = lensesOf(m).field(typedReview());
    EXPECT_TRUE(copied.made()) << sample;
    const auto later = lensesOf(m).field(*own);
    EXPECT_TRUE(later.pulled()) << sample;
    EXPECT_FALSE(later.made()) << sample;
    // Copies share the one result: worked out once, by whichever reads first.
    const auto shared = later;
    ASSERT_EQ(shared.results().size(), 1u) << sample;
    EXPECT_TRUE(later.made()) << sample;
    EXPECT_EQ(later.results(), copied.results()) << sample;
  }
}

TEST_F(FieldModel, TheSampleTraderComparesWithItsOwnMadeUpStudy) {
  storeWallets(Sample::wallets());
  build(fieldSetup());
  AppModel& m = *model;
  const auto field = lensesOf(m).field(typedReview());
  EXPECT_TRUE(field.pulled());
  ASSERT_EQ(field.results().size(), 1u);
  EXPECT_EQ(field.results()[0].blind.n, 120);
  EXPECT_FALSE(std::filesystem::exists(studyFile)) << "the sample's study is never saved";

  Review untyped = typedReview();
  untyped.byType = std::vector<TypeStats>{};
  EXPECT_FALSE(lensesOf(m).field(untyped).pulled());
}

}  // namespace field_model_tests
}  // namespace
}  // namespace qx::app
