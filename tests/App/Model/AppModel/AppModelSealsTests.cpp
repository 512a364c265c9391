// The model's seals: the rule book sealed when due, trade plans kept and sealed, stamping at
// the calendars (a fixture server on 127.0.0.1) one run at a time, and the views of a review
// that read plans and seals; the thesis floor beside them.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "App/ModelHarness.h"
#include "Foundation/Fmt.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/ModelGround.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Records/AdoptedRule.h"
#include "Records/TradePlan.h"
#include "Seals/OtsHelpers.h"
#include "Seals/SealBook.h"
#include "Seals/Seals.h"
#include "Trades/TripSupport.h"
#include "support/FixtureServer.h"

namespace qx::app {
namespace {
namespace model_seals_tests {

using testing_trips::trip;

// Runs the central model with a seal book in a file of its own and two calendars on a local
// server. Tests change the rules or keep a plan, let the model settle, then compare the model's
// seals with the book's. `hold` makes the calendars wait at `gate`, so a test can look at a
// stamping run that is still under way.
class SealsHarness : public ModelHarness {
 protected:
  void SetUp() override {
    ModelHarness::SetUp();
    Fmt::setCurrentLocale("en_US");
    // Two calendars on the fixture server: each answers a commitment with its promise.
    for (const std::string name : {"a", "b"}) {
      server.handle("/" + name + "/digest", [this, name](const ::qx::test::FixtureRequest& request) {
        posts.fetch_add(1);
        // The request is counted before it waits, so a test can see that both calendars were asked
        // while neither has answered.
        if (hold.load()) gate.pass({});
        // The promise names a host under ".cal.test", the suffix sealingModel() puts in the
        // calendar settings, although the request itself went to the fixture server. The last
        // argument gives each calendar a different promise.
        const auto promise = seal_test::calendarPromise(seal_test::bytes(request.body), "https://" + name + ".cal.test",
                                                        name == "a" ? 1 : 2);
        ::qx::test::FixtureReply reply;
        reply.body = seal_test::text(promise.serialized());
        return reply;
      });
    }
  }
  void TearDown() override {
    // The gate opens first, so a calendar answer still held in it can finish before the base
    // harness is torn down. The locale goes back last, since it is shared by the whole process.
    gate.open();
    ModelHarness::TearDown();
    Fmt::setCurrentLocale(savedLocale_);
  }

  // The one path used both by the model and by the SealBook the tests open beside it. A second
  // model built in the same test finds the first one's seals here.
  std::filesystem::path sealFile() const { return folders_ / "seals-v1.jsonl"; }
  // Builds a model over whatever wallets and settings are stored at this moment, so a test that
  // wants the sample trader calls storeWallets() first.
  AppModel& sealingModel() {
    AppSetup made = setup();
    made.sealFile = sealFile();
    made.sealCalendars = OTS::CalendarSettings{{server.baseURL() + "/a", server.baseURL() + "/b"}, {".cal.test"}};
    build(std::move(made));
    return *model;
  }
  /// The model over the trader's wallet, settled after its first read, with a review shown.
  AppModel& traderModel(std::vector<RoundTrip> trips = {}) {
    AppModel& m = sealingModel();
    publishedOf(m).wallets = {wallet(kAddress)};
    // Settling here lets any work from the wallets' assignment finish, so that it can't replace
    // the review set by hand below.
    settle();
    Review review = complete();
    review.trips = std::move(trips);
    publishedOf(m).review = std::make_shared<const Review>(review);
    settle();
    return m;
  }
  // The adoption date is fixed at a day before kNow, so two calls with the same arguments describe
  // the same rule. The digest check on the rule book depends on that.
  static AdoptedRule rule(std::string id, double stop = 0.15) {
    return AdoptedRule::make(id, RuleSpec{RuleSpec::PriceStop{stop}}, std::nullopt, "Stop " + id, {}, kNow - 86'400);
  }
  // Keeps the order of the input, so the last element is the latest seal of that kind added.
  static std::vector<Seal> ofKind(const std::vector<Seal>& seals, Seal::Kind kind) {
    std::vector<Seal> out;
    for (const auto& seal : seals)
      if (seal.kind == kind) out.push_back(seal);
    return out;
  }
  /// Moves the model's clock, which publishes the snapshot and its follow-ups.
  void tick(AppModel& m, Date at) {
    clock.set(at);
    tickClock(m, at);
    settle();
  }
  // The plan is dated `before` seconds ahead of the trip's opening, 60 unless told otherwise, and
  // `why` is its one filled-in field. The id is random, so a test that compares plans must hold on
  // to the one it kept.
  static TradePlan planOf(const RoundTrip& of, double before = 60) {
    TradePlan plan;
    plan.id = UUID::random();
    plan.asset = of.asset;
    plan.symbol = of.symbol;
    plan.madeAt = of.openedAt - before;
    plan.why = "breakout";
    return plan;
  }

  ::qx::test::FixtureServer server;
  // Atomic, because the test reads it while calendar handlers are still waiting in the gate.
  std::atomic<int> posts{0};
  std::atomic<bool> hold{false};
  Gate gate;

 private:
  // Read when the fixture is constructed, which comes before SetUp() switches the locale.
  std::string savedLocale_ = Fmt::currentLocale();
};

TEST_F(SealsHarness, TheRuleBookIsSealedOnceAndAgainOnlyWhenChangedAndTheGapHasPassed) {
  AppModel& m = traderModel();
  EXPECT_TRUE(sealsOf(m).seals->empty()) << "no adopted rules and no rules text: nothing to seal";

  rulesOf(m).adopted = {rule("r1")};
  tick(m, kNow + 1);
  auto rules = ofKind(*sealsOf(m).seals, Seal::Kind::rules);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].ref, "rules");
  // The digest covers the adopted rules together with the rules text, which is empty here.
  EXPECT_EQ(rules[0].bodyDigest, Seals::bodyDigest(Seals::RuleBook{{rule("r1")}, ""}));
  EXPECT_EQ(SealBook(sealFile()).all(), *sealsOf(m).seals) << "the book has it too";

  // An edit 599 seconds after that seal waits; at 600 seconds it is sealed.
  const Date sealedAt = rules[0].madeAt;
  // The id stays "r1" and the stop moves from 0.15 to 0.2, so the change lies in the rule's
  // content and not in the list of ids.
  rulesOf(m).adopted = {rule("r1", 0.2)};
  tick(m, sealedAt + 599);
  EXPECT_EQ(ofKind(*sealsOf(m).seals, Seal::Kind::rules).size(), 1u);
  tick(m, sealedAt + 600);
  rules = ofKind(*sealsOf(m).seals, Seal::Kind::rules);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[1].madeAt, sealedAt + 600);

  // Unchanged, it is never sealed again.
  tick(m, sealedAt + 1'000'000);
  EXPECT_EQ(ofKind(*sealsOf(m).seals, Seal::Kind::rules).size(), 2u);
  EXPECT_EQ(posts.load(), 0) << "sealing outside is off";
  for (const auto& seal : *sealsOf(m).seals) EXPECT_EQ(seal.state, Seal::State::local());
}

TEST_F(SealsHarness, ANewLaunchComparesWithTheBooksLastRuleSealInsteadOfSealingAgain) {
  {
    AppModel& m = traderModel();
    rulesOf(m).adopted = {rule("r1")};
    tick(m, kNow + 1);
    ASSERT_EQ(sealsOf(m).seals->size(), 1u);
  }
  // The first model goes before the second one opens the same seal file and the same saved
  // settings.
  model.reset();
  settle();
  AppModel& again = traderModel();
  ASSERT_EQ(sealsOf(again).seals->size(), 1u) << "the model starts with the book's seals";
  // 10,000 seconds is far beyond the 600 second gap, so waiting can't explain the missing seal:
  // the rule book still matches the last one in the file.
  tick(again, kNow + 10'000);
  EXPECT_EQ(sealsOf(again).seals->size(), 1u);
  EXPECT_EQ(SealBook(sealFile()).all().size(), 1u);
}

TEST_F(SealsHarness, TheSampleTraderSealsNothing) {
  // Stored before the model is built, so it starts as the sample trader.
  storeWallets(Sample::wallets());
  AppModel& m = sealingModel();
  rulesOf(m).adopted = {rule("r1")};
  publishedOf(m).review = std::make_shared<const Review>(complete());
  tick(m, kNow + 1);
  const auto t = trip("BONK", kNow - 600, kNow, 5);
  // This plan has a reason filled in, so it isn't turned away as an empty one.
  sealsOf(m).keepPlan(planOf(t));
  settle();
  EXPECT_TRUE(sealsOf(m).seals->empty());
  EXPECT_TRUE(sealsOf(m).plans->empty());
  EXPECT_TRUE(SealBook(sealFile()).all().empty());
}

TEST_F(SealsHarness, KeptPlansAreSealedAndStayLocalUntilSealingOutsideIsSwitchedOn) {
  AppModel& m = traderModel();
  const auto t = trip("BONK", kNow + 600, kNow + 1'200, 5);

  TradePlan empty = planOf(t);
  // `why` is all that planOf() fills in, so nothing is left in the plan.
  empty.why.reset();
  sealsOf(m).keepPlan(empty);
  settle();
  EXPECT_TRUE(sealsOf(m).plans->empty()) << "a plan with nothing filled in is neither kept nor sealed";
  EXPECT_TRUE(sealsOf(m).seals->empty());

  const TradePlan why = planOf(t);
  sealsOf(m).keepPlan(why);
  settle();
  ASSERT_EQ(*sealsOf(m).plans, std::vector<TradePlan>{why});
  ASSERT_EQ(sealsOf(m).seals->size(), 1u);
  EXPECT_EQ(sealsOf(m).seals->front().kind, Seal::Kind::plan);
  EXPECT_EQ(sealsOf(m).seals->front().ref, why.id.text());
  EXPECT_EQ(sealsOf(m).seals->front().state, Seal::State::local());
  EXPECT_EQ(posts.load(), 0);

  // Switched on: the local seal is stamped at both calendars and the copy follows the book.
  sealsOf(m).sealOutside = true;
  // The list is checked for emptiness before front() is read. Waiting for stamping() to end as
  // well makes sure that the count of requests below is final.
  until([&] { return !sealsOf(m).stamping() && !sealsOf(m).seals->empty() && sealsOf(m).seals->front().state == Seal::State::pending(); });
  // One seal at two calendars makes two requests.
  EXPECT_EQ(posts.load(), 2);
  EXPECT_TRUE(groundOf(m).saved->sealOutside());
  EXPECT_EQ(SealBook(sealFile()).all(), *sealsOf(m).seals);
  EXPECT_TRUE(sealsOf(m).seals->front().proof.has_value());
}

TEST_F(SealsHarness, OneStampingRunAtATime) {
  AppModel& m = traderModel();
  const auto t = trip("BONK", kNow + 600, kNow + 1'200, 5);
  sealsOf(m).keepPlan(planOf(t));
  settle();
  // Set before sealing is switched on, so the run's first requests are already held.
  hold = true;
  sealsOf(m).sealOutside = true;
  until([&] { return sealsOf(m).stamping() && posts.load() == 2; });
  // Switched off and on again, and a new plan, while the run waits for the calendars.
  sealsOf(m).sealOutside = false;
  sealsOf(m).sealOutside = true;
  sealsOf(m).keepPlan(planOf(trip("WIF", kNow + 600, kNow + 1'200, 5)));
  // The condition never holds, so each turn lasts its full 0.01 seconds. The 20 turns give a
  // second run about 0.2 seconds to reach the calendars and raise the count.
  for (int i = 0; i < 20; ++i) MainQueue::runUntil([] { return false; }, 0.01);
  EXPECT_EQ(posts.load(), 2) << "no second run started";
  gate.open();
  settle();
  EXPECT_FALSE(sealsOf(m).stamping());
  ASSERT_EQ(sealsOf(m).seals->size(), 2u);
  EXPECT_EQ(sealsOf(m).seals->front().state, Seal::State::pending());
  EXPECT_EQ(sealsOf(m).seals->back().state, Seal::State::local()) << "added while the run waited";
}

TEST_F(SealsHarness, ThePlanOfATripAndTheSealReportOfTheReview) {
  // The first two trips share symbol, times and token address and differ in network, so a match on
  // the address alone would give both the plan. The third is another token on the first one's
  // network.
  const auto sealedTrip = trip("BONK", kNow - 3'600, kNow - 3'000, 25, Network::base(), "0xaaa");
  const auto otherChain = trip("BONK", kNow - 3'600, kNow - 3'000, -5, Network::ethereum(), "0xaaa");
  const auto plain = trip("WIF", kNow - 3'500, kNow - 2'900, -5, Network::base(), "0xbbb");
  AppModel& m = traderModel({sealedTrip, otherChain, plain});
  ASSERT_TRUE(*publishedOf(m).book);
  EXPECT_EQ(sealsOf(m).sealReport(**publishedOf(m).review), std::nullopt) << "no plans";
  EXPECT_FALSE(lensesOf(m).slices(**publishedOf(m).review, **publishedOf(m).book).sealed.has_value());

  // planOf() dates it kNow - 3,660, a minute before the trip opened at kNow - 3,600.
  const TradePlan plan = planOf(sealedTrip);
  sealsOf(m).keepPlan(plan);
  settle();
  EXPECT_EQ(sealsOf(m).plan(sealedTrip), plan);
  EXPECT_EQ(sealsOf(m).plan(otherChain), std::nullopt) << "the token's plans are on another network";
  EXPECT_EQ(sealsOf(m).plan(plain), std::nullopt);

  const auto report = sealsOf(m).sealReport(**publishedOf(m).review);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->sealed, std::vector<std::string>{sealedTrip.id()});
  // Trips without a sealed plan are listed in the order of the review.
  EXPECT_EQ(report->none, (std::vector<std::string>{otherChain.id(), plain.id()}));
  // The slices of the same review carry it.
  EXPECT_EQ(lensesOf(m).slices(**publishedOf(m).review, **publishedOf(m).book).sealed, report);
}

TEST_F(SealsHarness, TheSampleTradersReviewHasNoSealReport) {
  storeWallets(Sample::wallets());
  AppModel& m = sealingModel();
  const auto t = trip("BONK", kNow - 3'600, kNow - 3'000, 25, Network::base(), "0xaaa");
  TradePlan plan = planOf(t);
  // Plans from the trader's own saved state would still be in the model's list.
  sealsOf(m).plans = {plan};
  Seal seal = Seals::make(Seal::Kind::plan, plan.id.text(), plan, plan.madeAt);
  sealsOf(m).seals = {seal};
  Review review = complete();
  review.trips = {t};
  EXPECT_EQ(sealsOf(m).sealReport(review), std::nullopt);
}

TEST_F(SealsHarness, TheThesisFloorIsTheLowerQuartileOfScoredInvestments) {
  struct Case {
    std::vector<double> invested;
    std::optional<double> floor;
  };
  // Amounts are given unsorted, so the floor must come from their order by size. Four amounts sort
  // to 100, 200, 300, 400 and position 1 gives 200; eight sort to 10, 20, 30 and so on, and
  // position 2 gives 30. Three are too few for a floor.
  const std::vector<Case> cases = {
      {{300, 100, 200}, std::nullopt},
      {{400, 100, 300, 200}, 200},                    // position 1: the second smallest
      {{80, 10, 70, 20, 60, 30, 50, 40}, 30},          // position 2: the third smallest
  };
  AppModel& m = traderModel();
  for (const auto& c : cases) {
    Review review = complete();
    for (std::size_t i = 0; i < c.invested.size(); ++i) {
      auto t = trip("T" + std::to_string(i), kNow - 7'200, kNow - 3'600, 1, Network::base());
      t.invested = c.invested[i];
      review.trips.push_back(t);
    }
    // An open trip does not count.
    auto open = trip("OPEN", kNow - 7'200, std::nullopt, 0, Network::base());
    // The smallest amount in each case, so counting it would show. The first case would then have
    // four amounts, 1, 100, 200 and 300, and a floor of 100 instead of none.
    open.invested = 1;
    review.trips.push_back(open);
    publishedOf(m).review = std::make_shared<const Review>(review);
    EXPECT_EQ(positionsOf(m).thesisFloor(), c.floor) << c.invested.size() << " scored trips";
  }
}

}  // namespace model_seals_tests
}  // namespace
}  // namespace qx::app
