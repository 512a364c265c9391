// What the central model publishes for the satellites: when the snapshot is empty, and which
// fields it fills from the review and the settings.
#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "AppGroup/Snapshot.h"
#include "Foundation/TokenLink.h"
#include "Model/Day/DayModel.h"
#include "Model/Gate/GateModel.h"
#include "Model/ModelGround.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Records/AdoptedRule.h"
#include "Records/BudgetRaise.h"
#include "Records/TradePlan.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {

using testing_trips::trip;

class PublishHarness : public ModelHarness {
 protected:
  AppModel& buildShared() {
    AppSetup shared = setup();
    shared.groupFolder = group();
    build(std::move(shared));
    return *model;
  }
  std::filesystem::path group() const { return folders_ / "group"; }
  /// The snapshot last written; fails the test when none was.
  Snapshot published() const {
    auto read = Snapshot::read(group());
    EXPECT_TRUE(read.has_value()) << "no snapshot in " << group();
    return read.value_or(Snapshot());
  }
  /// The model over the trader's wallet, settled after its first read.
  AppModel& traderModel() {
    AppModel& m = buildShared();
    publishedOf(m).wallets = {wallet(kAddress)};
    settle();
    return m;
  }
  void show(AppModel& m, const Review& review) {
    publishedOf(m).review = std::make_shared<const Review>(review);
    settle();
  }
  static AdoptedRule rule(std::string id) {
    return AdoptedRule::make(id, RuleSpec{RuleSpec::PriceStop{0.15}}, std::nullopt, "Stop " + id, {}, kNow - 86'400);
  }
  static RoundTrip closed(std::string symbol, double invested, double hoursAgo) {
    RoundTrip made = trip(std::move(symbol), kNow - hoursAgo * 3600 - 600, kNow - hoursAgo * 3600, 10, Network::base());
    made.invested = invested;
    made.costOfSold = invested;
    made.proceeds = invested + 10;
    return made;
  }
  static const ManualStop kStop;
};

const ManualStop PublishHarness::kStop{kNow - 60, kNow + 3600};

TEST_F(PublishHarness, TheSnapshotIsEmptyWithoutAReviewForTheSampleAndWhileAWalletIsUnreadWithoutAStop) {
  // No review yet: a setting's change publishes the empty snapshot.
  {
    AppModel& m = buildShared();
    publishedOf(m).wallets = {wallet(kAddress)};
    dayOf(m).examine = true;
    ASSERT_EQ(*publishedOf(m).review, nullptr);
    EXPECT_EQ(published(), Snapshot());
  }
  // An unread wallet and no stop.
  {
    model.reset();
    settle();
    AppModel& m = traderModel();
    Review unread = withUnread("Main", "offline");
    unread.trips = {closed("A", 100, 2)};
    rulesOf(m).adopted = {rule("r1")};
    show(m, unread);
    EXPECT_EQ(published(), Snapshot());
  }
  // The sample trader, even with a stop.
  {
    model.reset();
    settle();
    std::filesystem::remove_all(group());
    storeWallets(Sample::wallets());
    AppModel& m = buildShared();
    settle();
    dayOf(m).manualStop = kStop;
    Review review = complete();
    review.trips = {closed("A", 100, 2)};
    show(m, review);
    // Empty, and marked as the sample's, so the satellites say so.
    Snapshot sample;
    sample.sample = true;
    EXPECT_EQ(published(), sample);
    EXPECT_TRUE(published().isEmpty());
    EXPECT_EQ(Badge::shared().count(), 0);
  }
}

TEST_F(PublishHarness, AStopWhileAWalletIsUnreadIsPublishedWithTheTripsButNoRules) {
  AppModel& m = traderModel();
  rulesOf(m).adopted = {rule("r1")};
  dayOf(m).manualStop = kStop;
  Review unread = withUnread("Main", "offline");
  unread.trips = {closed("A", 100, 2), openTrip("0x00000000000000000000000000000000000000aa")};
  show(m, unread);
  ASSERT_TRUE(rulesOf(m).checkIns->has_value());  // there are records to leave out

  const auto snapshot = published();
  EXPECT_EQ(snapshot.manualStop, kStop);
  EXPECT_EQ(snapshot.trips.size(), 2U);
  EXPECT_EQ(snapshot.readAt, kNow);  // the review's generation time, no read time given
  EXPECT_TRUE(snapshot.adopted.empty());
  EXPECT_FALSE(snapshot.records.has_value());
}

TEST_F(PublishHarness, AStopBeforeAnyReviewIsPublishedAloneWhileItHolds) {
  AppModel& m = buildShared();
  publishedOf(m).wallets = {wallet(kAddress)};
  ASSERT_EQ(*publishedOf(m).review, nullptr);
  dayOf(m).manualStop = kStop;
  settle();
  const auto snapshot = published();
  EXPECT_EQ(snapshot.manualStop, kStop);
  EXPECT_EQ(snapshot.readAt, kStop.setAt);
  EXPECT_TRUE(snapshot.trips.empty());
  EXPECT_TRUE(snapshot.adopted.empty());
  EXPECT_FALSE(snapshot.isEmpty());
  // Once the stop is over nothing is left to hold by.
  dayOf(m).manualStop = kStop.ended(kNow);
  settle();
  EXPECT_EQ(published(), Snapshot());
}

TEST_F(PublishHarness, FillsTheFieldsFromTheReviewAndTheSettings) {
  AppModel& m = traderModel();
  rulesOf(m).adopted = {rule("r1")};
  notesOf(m).notes = {{closed("A", 100, 2).id(), TripNote{{}, "sold into strength"}},
             {closed("B", 200, 3).id(), TripNote{{"fomo"}, ""}}};
  // A plan with a thesis made 3,600 s before the clock counts, 3,601 s does not, nor one
  // without a thesis; of two for one token the later wins.
  const auto plan = [](std::string token, Date madeAt, std::optional<ThesisClass> thesis) {
    TradePlan made;
    made.id = UUID::random();
    made.asset = AssetID::token(Network::base(), std::move(token));
    made.symbol = "TOK";
    made.madeAt = madeAt;
    made.thesis = thesis;
    return made;
  };
  const std::string kept = "0x00000000000000000000000000000000000000a1";
  sealsOf(m).plans = {plan(kept, kNow - 3600, ThesisClass::scalp), plan(kept, kNow - 100, ThesisClass::curve),
             plan("0x00000000000000000000000000000000000000a2", kNow - 3601, ThesisClass::scalp),
             plan("0x00000000000000000000000000000000000000a3", kNow - 10, std::nullopt)};
  Review review = complete();
  review.readAt = kNow - 30;
  review.trips = {closed("A", 100, 2), closed("B", 200, 3), closed("C", 50, 4)};
  show(m, review);

  // Settings off: their fields are absent, not false; three scored trips give no floor.
  auto snapshot = published();
  EXPECT_EQ(snapshot.readAt, kNow - 30);
  EXPECT_EQ(snapshot.adopted, *rulesOf(m).adopted);
  ASSERT_TRUE(snapshot.records.has_value());
  EXPECT_EQ(snapshot.records->size(), 1U);
  EXPECT_EQ(snapshot.settled, std::vector<std::string>{closed("A", 100, 2).id()});
  EXPECT_TRUE(snapshot.blockedSites.empty());
  EXPECT_EQ(snapshot.overrideBudget, 2);
  EXPECT_FALSE(snapshot.examine.has_value());
  EXPECT_FALSE(snapshot.cardOnPages.has_value());
  EXPECT_FALSE(snapshot.thesisFloor.has_value());
  EXPECT_FALSE(snapshot.sources.has_value());
  const std::map<std::string, Date> stamps{{AssetID::token(Network::base(), kept).savedKey(), kNow - 100}};
  EXPECT_EQ(snapshot.stamps, stamps);

  settingsOf(m).askThesis = true;
  EXPECT_FALSE(published().thesisFloor.has_value());  // on, but under four scored trips
  dayOf(m).examine = true;
  settingsOf(m).cardOnPages = true;
  gateOf(m).blockSites = true;
  review.trips.push_back(closed("D", 400, 5));
  review.trips.push_back(closed("E", 300, 6));
  show(m, review);
  snapshot = published();
  EXPECT_EQ(snapshot.examine, true);
  EXPECT_EQ(snapshot.cardOnPages, true);
  // 50, 100, 200, 300, 400: the one at 5 ÷ 4 = 1.
  EXPECT_EQ(snapshot.thesisFloor, 100);
  EXPECT_EQ(snapshot.blockedSites, TokenLink::sites());
}

TEST_F(PublishHarness, TheBudgetPublishedIsTheOneInForceOnceARaiseIsDue) {
  AppModel& m = traderModel();
  groundOf(m).saved->setOverrideBudget(3);
  groundOf(m).saved->setBudgetRaise(BudgetRaise{5, kNow + 60});
  Review review = complete();
  review.readAt = kNow - 30;
  show(m, review);
  EXPECT_EQ(published().overrideBudget, 3) << "the raise waits for its week";

  // Once its week has begun every reader sees the raise, though it stays stored as pending.
  groundOf(m).saved->setBudgetRaise(BudgetRaise{5, kNow});
  gateOf(m).gate = true;
  settle();
  EXPECT_EQ(published().overrideBudget, 5);
  EXPECT_EQ(groundOf(m).saved->overrideBudget(), 3);
  EXPECT_EQ(groundOf(m).saved->budgetRaise(), (BudgetRaise{5, kNow}));
}

}  // namespace
}  // namespace qx::app
