// The trader's decisions in the central model: rule states and trials with their undo and
// toasts, following at a value, previews, readiness, the outlook's memo, and what changed
// since the last review.
#include <gtest/gtest.h>

#include <limits>

#include "App/ModelHarness.h"
#include "Foundation/Fmt.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/WalletList.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;

constexpr double kDay = 86'400;
#define JOIN "\u2060"

/// A closed trip that lost `loss` USD, closed `hoursAgo` hours before now.
RoundTrip loser(std::string symbol, double loss, double hoursAgo = 48) {
  return trip(std::move(symbol), kNow - hoursAgo * 3600 - 600, kNow - hoursAgo * 3600, -loss);
}

/// A rule that floors the trip at 0, so it keeps what the trip lost; followable.
RuleBook::Rule keeper(std::string id, const RoundTrip& lost, RuleSpec spec = RuleSpec{RuleSpec::PriceStop{0.15}}) {
  return floorRule(std::move(id), {lost.id()}, 0, std::move(spec));
}

class RulesHarness : public ModelHarness {
 protected:
  void TearDown() override {
    ModelHarness::TearDown();
  }
  /// The model with a review of `trips` and a book of `rules` over them, and a window's undo
  /// history.
  AppModel& withBook(const std::vector<RoundTrip>& trips, std::vector<RuleBook::Rule> rules) {
    AppModel& m = model ? *model : build();
    undoOf(m).undoManager = undo;
    Review review = complete();
    review.trips = trips;
    publishedOf(m).review = std::make_shared<const Review>(review);
    publishedOf(m).book = std::make_shared<const RuleBook>(bookOf(trips, std::move(rules)));
    Announcer::shared().clear();
    return m;
  }
  const RuleBook::Rule& rule(const AppModel& m, std::size_t index) const {
    return (*publishedOf(m).book)->rules.at(index);
  }
  std::string lastSpoken() const {
    const auto& spoken = Announcer::shared().spoken();
    return spoken.empty() ? std::string() : spoken.back();
  }
  static AdoptedRule adoption(std::string id, Date at = kNow - 20 * kDay) {
    return AdoptedRule::make(id, RuleSpec{RuleSpec::PriceStop{0.15}}, std::nullopt, "Stop " + id, {}, at);
  }

  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();

 private:
};

// ---- Undo and the change toast ----------------------------------------------------------------

TEST_F(RulesHarness, DroppingTheMiddleRuleUndoesIntoItsPlaceAndRedoesAgain) {
  AppModel& m = build();
  undoOf(m).undoManager = undo;
  const std::vector<AdoptedRule> three = {adoption("a"), adoption("b"), adoption("c")};
  rulesOf(m).adopted = three;

  rulesOf(m).drop("b");
  EXPECT_EQ(rulesOf(m).adopted->size(), 2U);
  ASSERT_TRUE(undoOf(m).toast->has_value());
  EXPECT_EQ((*undoOf(m).toast)->text, "Stop b removed from the rules you follow");
  // No book: the toast shows no figures and the announcement names none.
  EXPECT_FALSE((*undoOf(m).toast)->keeps.has_value());
  EXPECT_EQ(lastSpoken(), "Stop b removed from the rules you follow. Press Ctrl+Z to undo.");
  EXPECT_EQ(undo->undoActionName(), "Stop b removed from the rules you follow");
  EXPECT_EQ(SavedState(*defaults).adoptedRules().size(), 2U);

  undo->undo();
  EXPECT_EQ(*rulesOf(m).adopted, three);  // back in second place, not last
  EXPECT_FALSE(undoOf(m).toast->has_value());
  EXPECT_EQ(lastSpoken(), "Stop b removed from the rules you follow.");  // no hint while undoing
  EXPECT_EQ(SavedState(*defaults).adoptedRules(), three);

  undo->redo();
  EXPECT_EQ(*rulesOf(m).adopted, (std::vector<AdoptedRule>{three[0], three[2]}));
  EXPECT_FALSE(undoOf(m).toast->has_value());
  undo->undo();
  EXPECT_EQ(*rulesOf(m).adopted, three);
  EXPECT_TRUE(undoOf(m).undos.size() == 1U);  // only the pending redo's revert is kept
}

TEST_F(RulesHarness, UndoingANewChoiceRemovesTheKeyAndAnEqualChangeRecordsNothing) {
  const auto lost = loser("A", 50);
  AppModel& m = withBook({lost}, {keeper("r1", lost)});
  EXPECT_FALSE(*rulesOf(m).changedARule);

  rulesOf(m).set(rule(m, 0), RuleState::trying);  // already in Test: nothing happens
  EXPECT_EQ(undo->undoCount(), 0U);
  EXPECT_FALSE(undoOf(m).toast->has_value());
  EXPECT_TRUE(Announcer::shared().spoken().empty());

  rulesOf(m).set(rule(m, 0), RuleState::off);
  EXPECT_EQ(*rulesOf(m).ruleChoices, (RuleBook::Choices{{"r1", false}}));
  EXPECT_EQ((*undoOf(m).toast)->text, "Rule r1: Off");
  EXPECT_TRUE(*rulesOf(m).changedARule);  // the first choice marks it, and it stays
  // The figure moved from $50 kept to nothing.
  ASSERT_TRUE((*undoOf(m).toast)->keeps.has_value());
  EXPECT_EQ(*(*undoOf(m).toast)->keeps, (UndoModel::UndoToast::Keeps{50, 0}));
  EXPECT_NE(lastSpoken().find("Your rules save $0.00."), std::string::npos) << lastSpoken();

  undo->undo();
  EXPECT_TRUE(rulesOf(m).ruleChoices->empty());  // the key is gone, not stored as true
  EXPECT_TRUE(SavedState(*defaults).ruleChoices().empty());
  EXPECT_TRUE(*rulesOf(m).changedARule);

  // A stopped test on a rule without one, and a test started again the same day with the
  // same length, change nothing.
  rulesOf(m).adopted = {adoption("r9")};
  rulesOf(m).stopTest("r9");
  rulesOf(m).startTest("r9", 2);
  ASSERT_TRUE((*rulesOf(m).adopted)[0].experiment.has_value());
  const auto steps = undo->undoCount();
  clock.advance(3600);
  rulesOf(m).startTest("r9", 2);
  rulesOf(m).startTest("nobody", 2);
  rulesOf(m).drop("nobody");
  EXPECT_EQ(undo->undoCount(), steps);
}

TEST_F(RulesHarness, TheToastShowsKeptFiguresOnlyWhenTheyMoveByHalfACent) {
  const auto big = loser("A", 120);
  const auto cent = loser("B", 0.01, 50);
  const auto tiny = loser("C", 0.004, 52);
  // Rules start in Test; B and C are switched off first.
  AppModel& m = withBook({big, cent, tiny}, {keeper("a", big), keeper("b", cent), keeper("c", tiny)});
  rulesOf(m).ruleChoices = {{"b", false}, {"c", false}};

  rulesOf(m).set(rule(m, 1), RuleState::trying);  // 120.00 → 120.01
  ASSERT_TRUE((*undoOf(m).toast)->keeps.has_value());
  EXPECT_NEAR((*undoOf(m).toast)->keeps->was, 120.00, 1e-9);
  EXPECT_NEAR((*undoOf(m).toast)->keeps->now, 120.01, 1e-9);

  rulesOf(m).set(rule(m, 2), RuleState::trying);  // 120.01 → 120.014
  EXPECT_FALSE((*undoOf(m).toast)->keeps.has_value());
  EXPECT_NE(lastSpoken().find("Your rules save +" JOIN "$120."), std::string::npos) << lastSpoken();
}

TEST_F(RulesHarness, FollowingTheFirstRuleMentionsTheMenuBarOnlyWhereItShows) {
  const auto lost = loser("A", 50);
  AppModel& m = withBook({lost}, {keeper("r1", lost), keeper("r2", lost)});
  ASSERT_TRUE(*settingsOf(m).menuBar);

  rulesOf(m).set(rule(m, 0), RuleState::following);
  EXPECT_EQ((*undoOf(m).toast)->text, "Rule r1: Follow. Vornacle shows it in the tray");
  EXPECT_EQ(undo->undoActionName(), "Rule r1: Follow");
  // A second rule is not the first one followed.
  rulesOf(m).set(rule(m, 1), RuleState::following);
  EXPECT_EQ((*undoOf(m).toast)->text, "Rule r2: Follow");

  rulesOf(m).adopted = std::vector<AdoptedRule>{};
  settingsOf(m).menuBar = false;
  rulesOf(m).set(rule(m, 0), RuleState::following);
  EXPECT_EQ((*undoOf(m).toast)->text, "Rule r1: Follow");

  // A desktop without a tray shows the standing in the panel the window opens, whatever the
  // tray item's switch: the toast names that panel, never a tray.
  rulesOf(m).adopted = std::vector<AdoptedRule>{};
  settingsOf(m).hasTray = false;
  rulesOf(m).set(rule(m, 0), RuleState::following);
  EXPECT_EQ((*undoOf(m).toast)->text, "Rule r1: Follow. Vornacle shows it in the standing panel");
}

TEST_F(RulesHarness, FollowAllTryingCountsTheRulesInTest) {
  const auto lost = loser("A", 50);
  AppModel& m = withBook({lost}, {keeper("r1", lost), keeper("r2", lost), keeper("r3", lost)});
  settingsOf(m).menuBar = false;  // no menu-bar line after the first rule followed
  rulesOf(m).ruleChoices = {{"r2", false}, {"r3", false}};
  ASSERT_EQ(rulesOf(m).tryingRules().size(), 1U);
  rulesOf(m).followAllTrying();
  EXPECT_EQ((*undoOf(m).toast)->text, "1 rule set to Follow");
  EXPECT_TRUE(rulesOf(m).tryingRules().empty());
  const auto steps = undo->undoCount();
  rulesOf(m).followAllTrying();  // nothing in Test: no change, no toast
  EXPECT_EQ(undo->undoCount(), steps);

  rulesOf(m).adopted = std::vector<AdoptedRule>{};
  rulesOf(m).ruleChoices = RuleBook::Choices{};
  rulesOf(m).followAllTrying();
  EXPECT_EQ((*undoOf(m).toast)->text, "3 rules set to Follow");
  EXPECT_EQ(rulesOf(m).adopted->size(), 3U);
}

TEST_F(RulesHarness, ResetKeepsChoicesOutsideTheBookAndFollowedRules) {
  const auto lost = loser("A", 50);
  AppModel& m = withBook({lost}, {keeper("r1", lost), keeper("r2", lost)});
  EXPECT_FALSE(rulesOf(m).hasRuleChoices());
  rulesOf(m).ruleChoices = {{"elsewhere", true}};
  EXPECT_FALSE(rulesOf(m).hasRuleChoices());
  rulesOf(m).resetRules();
  EXPECT_EQ(undo->undoCount(), 0U);

  rulesOf(m).set(rule(m, 0), RuleState::off);
  rulesOf(m).set(rule(m, 1), RuleState::following);
  ASSERT_TRUE(rulesOf(m).hasRuleChoices());
  rulesOf(m).resetRules();
  EXPECT_EQ((*undoOf(m).toast)->text, "Rules reset to defaults");
  EXPECT_EQ(*rulesOf(m).ruleChoices, (RuleBook::Choices{{"elsewhere", true}}));
  EXPECT_EQ(rulesOf(m).adopted->size(), 1U);
  EXPECT_EQ(rulesOf(m).state(rule(m, 1)), RuleState::following);

  // A dropped rule falls back to its choice: switched on, it comes back in Test.
  rulesOf(m).ruleChoices = {{"r2", true}};
  rulesOf(m).drop("r2");
  EXPECT_EQ(rulesOf(m).state(rule(m, 1)), RuleState::trying);
}

TEST_F(RulesHarness, WithoutAWindowAChangeStandsButNothingIsRecorded) {
  const auto lost = loser("A", 50);
  AppModel& m = withBook({lost}, {keeper("r1", lost)});
  undoOf(m).undoManager.reset();
  rulesOf(m).set(rule(m, 0), RuleState::off);
  EXPECT_EQ(*rulesOf(m).ruleChoices, (RuleBook::Choices{{"r1", false}}));
  EXPECT_FALSE(undoOf(m).toast->has_value());
  EXPECT_TRUE(undoOf(m).undos.empty());
  EXPECT_TRUE(Announcer::shared().spoken().empty());
}

TEST_F(RulesHarness, ClearingTheHistoryMakesAnOldUndoDoNothing) {
  AppModel& m = build();
  undoOf(m).undoManager = undo;
  rulesOf(m).adopted = {adoption("a")};
  rulesOf(m).drop("a");
  ASSERT_TRUE(undo->canUndo());
  undoOf(m).clearUndo();
  EXPECT_FALSE(undo->canUndo());
  EXPECT_TRUE(undoOf(m).undos.empty());
  EXPECT_FALSE(undoOf(m).toast->has_value());
  EXPECT_TRUE(rulesOf(m).adopted->empty());
}

// ---- Following at a value and previews ----------------------------------------------------------

TEST_F(RulesHarness, FollowingAtAValueMovesTheAdoptedEntry) {
  const auto lost = loser("A", 50);
  auto withBlend = keeper("r1", lost);
  withBlend.blend = Blend{RuleSpec{RuleSpec::PriceStop{0.15}}, RuleSpec{RuleSpec::PriceStop{0.25}}, 0.6, 40};
  AppModel& m = withBook({lost}, {withBlend, keeper("r2", lost)});

  rulesOf(m).follow(rule(m, 1), RuleSpec{RuleSpec::PriceStop{0.3}});
  ASSERT_EQ(rulesOf(m).adopted->size(), 1U);
  EXPECT_EQ((*rulesOf(m).adopted)[0].spec, (RuleSpec{RuleSpec::PriceStop{0.3}}));
  EXPECT_EQ((*undoOf(m).toast)->text.substr(0, 22), "Rule r2: Follow at 30%");
  // Followed already: the value still moves.
  rulesOf(m).follow(rule(m, 1), RuleSpec{RuleSpec::PriceStop{0.2}});
  EXPECT_EQ((*rulesOf(m).adopted)[0].spec, (RuleSpec{RuleSpec::PriceStop{0.2}}));

  rulesOf(m).followBlended(rule(m, 0));
  EXPECT_EQ((*undoOf(m).toast)->text, "Rule r1: Follow at equivalent wallets' value");
  EXPECT_EQ((*rulesOf(m).adopted)[1].spec, (RuleSpec{RuleSpec::PriceStop{0.25}}));
  const auto steps = undo->undoCount();
  rulesOf(m).followBlended(rule(m, 1));  // no blend: nothing
  EXPECT_EQ(undo->undoCount(), steps);
}

TEST_F(RulesHarness, FollowingADriftWritesTheSignedValue) {
  AppModel& m = build();
  undoOf(m).undoManager = undo;
  const auto stop = adoption("stop");
  auto target = AdoptedRule::make("target", RuleSpec{RuleSpec::TakeProfit{0.5}}, std::nullopt, "Target", {}, kNow);
  rulesOf(m).adopted = {stop, target};

  rulesOf(m).followDrift(Drift{stop, RuleSpec{RuleSpec::PriceStop{0.2}}, 30, 12});
  EXPECT_EQ((*undoOf(m).toast)->text, "Stop stop: Follow \u221220%");
  EXPECT_EQ((*rulesOf(m).adopted)[0].spec, (RuleSpec{RuleSpec::PriceStop{0.2}}));
  rulesOf(m).followDrift(Drift{target, RuleSpec{RuleSpec::TakeProfit{0.8}}, 30, 12});
  EXPECT_EQ((*undoOf(m).toast)->text, "Target: Follow +80%");

  const auto steps = undo->undoCount();
  rulesOf(m).followDrift(Drift{adoption("gone"), RuleSpec{RuleSpec::PriceStop{0.3}}, 1, 1});
  EXPECT_EQ(undo->undoCount(), steps);
}

TEST_F(RulesHarness, PreviewsCompareTheFormattedFigures) {
  const auto big = loser("A", 1234.20);
  const auto small = loser("B", 0.2, 50);
  auto noSpec = floorRule("bare", {big.id()});
  AppModel& m = withBook({big, small}, {keeper("big", big), keeper("small", small), noSpec});
  rulesOf(m).ruleChoices = {{"bare", false}};

  EXPECT_FALSE(rulesOf(m).preview(rule(m, 0), RuleState::trying).has_value());      // its state already
  EXPECT_FALSE(rulesOf(m).preview(rule(m, 2), RuleState::following).has_value());   // cannot be followed
  EXPECT_EQ(rulesOf(m).preview(rule(m, 0), RuleState::off), "Off: Your rules keep +" JOIN "$0.20, not +" JOIN "$1,234.");
  // 1,234.40 and 1,234.20 both read +$1,234.
  EXPECT_EQ(rulesOf(m).preview(rule(m, 1), RuleState::off), "Off: Your rules keep +" JOIN "$1,234, no change.");
  EXPECT_EQ(rulesOf(m).preview(rule(m, 1), RuleState::following),
            "Follow: Your rules keep +" JOIN "$1,234, no change. Shown in the tray.");
  settingsOf(m).menuBar = false;
  EXPECT_EQ(rulesOf(m).preview(rule(m, 1), RuleState::following), "Follow: Your rules keep +" JOIN "$1,234, no change.");
  settingsOf(m).hasTray = false;
  EXPECT_EQ(rulesOf(m).preview(rule(m, 1), RuleState::following),
            "Follow: Your rules keep +" JOIN "$1,234, no change. Shown in the standing panel.");

  const auto first = rule(m, 0);
  publishedOf(m).book = nullptr;
  EXPECT_FALSE(rulesOf(m).preview(first, RuleState::off).has_value());
}

TEST_F(RulesHarness, WithoutABookEveryAnswerIsEmpty) {
  AppModel& m = build();
  RuleBook::Rule lone = floorRule("r", {}, 0, RuleSpec{RuleSpec::PriceStop{0.1}});
  EXPECT_EQ(rulesOf(m).state(lone), RuleState::off);
  EXPECT_FALSE(rulesOf(m).frequency(lone).has_value());
  EXPECT_FALSE(rulesOf(m).nextRule().has_value());
  EXPECT_FALSE(rulesOf(m).outlook().has_value());
  EXPECT_FALSE(rulesOf(m).yesterday().has_value());
  EXPECT_FALSE(rulesOf(m).testResult(adoption("r")).has_value());
  EXPECT_TRUE(rulesOf(m).tryingRules().empty());
  rulesOf(m).set(lone, RuleState::following);
  rulesOf(m).followAllTrying();
  rulesOf(m).resetRules();
  EXPECT_TRUE(rulesOf(m).adopted->empty());
  EXPECT_TRUE(rulesOf(m).ruleChoices->empty());
}

// ---- Readiness ----------------------------------------------------------------------------------

TEST_F(RulesHarness, ARuleIsReadyAfterFourteenDaysOfFollowingWell) {
  struct Case {
    double days;
    std::int64_t trades;
    int breaks;
    bool ready;
  };
  const std::vector<Case> cases = {
      {13, 10, 0, false}, {14, 10, 0, true}, {14, 5, 1, true}, {14, 5, 2, false}, {30, 4, 0, false},
  };
  AppModel& m = build();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.days << " days, " << c.trades << " trades, " << c.breaks << " breaks");
    // Adopted late in the evening: the days count whole calendar days, not 24-hour spans.
    const Date adoptedAt = Calendar::utc().startOfDay(kNow) - c.days * kDay + 23 * 3600;
    const auto rule = adoption("ready", adoptedAt);
    rulesOf(m).adopted = {adoption("older", adoptedAt - kDay), rule};
    CheckIn checkIn;
    checkIn.rule = rule;
    checkIn.trades = c.trades;
    for (int i = 0; i < c.breaks; ++i) checkIn.breaks.push_back({loser("X" + std::to_string(i), 1), std::nullopt});
    rulesOf(m).checkIns = Adoption::All{{checkIn}, c.trades, c.breaks, 0};
    tickClock(m, kNow);

    const auto last = rulesOf(m).lastFollowed();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->rule.id, "ready");
    EXPECT_EQ(last->progress.trades, c.trades);
    EXPECT_EQ(rulesOf(m).readyRule().has_value(), c.ready);
  }
  rulesOf(m).readyNoted = {"ready"};
  EXPECT_FALSE(rulesOf(m).readyRule().has_value());
  EXPECT_EQ(SavedState(*defaults).readyNoted(), std::vector<std::string>{"ready"});
}

TEST_F(RulesHarness, TheSampleHasNoReadyRuleAndChangesNothingStored) {
  storeWallets(Sample::wallets());
  AppModel& m = build();
  undoOf(m).undoManager = undo;
  ASSERT_FALSE(rulesOf(m).adopted->empty());
  const auto first = rulesOf(m).adopted->front();
  Adoption::All all;
  Date latest = 0;
  for (const auto& rule : *rulesOf(m).adopted) {
    CheckIn checkIn;
    checkIn.rule = rule;
    checkIn.trades = 20;
    all.each.push_back(checkIn);
    latest = std::max(latest, rule.adoptedAt);
  }
  rulesOf(m).checkIns = all;
  tickClock(m, latest + 40 * kDay);
  const auto last = rulesOf(m).lastFollowed();
  ASSERT_TRUE(last.has_value());
  ASSERT_TRUE(last->progress.ready());
  EXPECT_FALSE(rulesOf(m).readyRule().has_value());

  rulesOf(m).startTest(first.id, 2);
  rulesOf(m).drop(first.id);
  EXPECT_TRUE(undoOf(m).toast->has_value());
  EXPECT_FALSE(defaults->contains("adoptedRules"));
  // Undo works for the sample's own changes.
  undo->undo();
  undo->undo();
  EXPECT_EQ(rulesOf(m).adopted->front(), first);
}

// ---- The outlook's memo ---------------------------------------------------------------------------

TEST_F(RulesHarness, TheOutlookIsKeptWhileItsKeyStaysTheSame) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 60; ++i) {
    trips.push_back(trip("T" + std::to_string(i), kNow - (60 - i) * kDay, kNow - (60 - i) * kDay + 600,
                         i % 3 == 0 ? -40.0 : 25.0));
  }
  std::vector<std::string> losers;
  for (int i = 0; i < 60; i += 3) losers.push_back(trips[static_cast<std::size_t>(i)].id());
  AppModel& m = withBook(trips, {floorRule("floor", losers)});

  const auto first = rulesOf(m).outlook();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->basedOn, 60);
  EXPECT_NE(first->withRules, first->actual);
  EXPECT_FALSE(first->halfChance.has_value());

  // A book with the same rule id but no replay: the key is the same, so the kept outlook
  // answers (what the key does not hold is not looked at).
  publishedOf(m).book = std::make_shared<const RuleBook>(bookOf(trips, {floorRule("floor", {})}));
  EXPECT_EQ(rulesOf(m).outlook(), first);
  // Switching the rule off changes the key: the outlook is made again, without rules.
  rulesOf(m).ruleChoices = {{"floor", false}};
  const auto off = rulesOf(m).outlook();
  ASSERT_TRUE(off.has_value());
  EXPECT_EQ(off->withRules, off->actual);
  // So does an account size.
  settingsOf(m).accountSize = 20'000.0;
  const auto sized = rulesOf(m).outlook();
  ASSERT_TRUE(sized.has_value());
  EXPECT_EQ(sized->drawdown, 5'000);
  EXPECT_TRUE(sized->halfChance.has_value());
  // A review with no book has no outlook.
  publishedOf(m).book = nullptr;
  EXPECT_FALSE(rulesOf(m).outlook().has_value());
}

TEST_F(RulesHarness, AnEnteredSizeNoAccountHasIsNoSize) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 60; ++i) {
    trips.push_back(trip("T" + std::to_string(i), kNow - (60 - i) * kDay, kNow - (60 - i) * kDay + 600,
                         i % 3 == 0 ? -40.0 : 25.0));
  }
  AppModel& m = withBook(trips, {});
  // The wallets are worth $12,000: without an entered size, the outlook measures against that.
  Review review = **publishedOf(m).review;
  CapitalFlows flows;
  flows.navNow = 12'000;
  review.capital = flows;
  publishedOf(m).review = std::make_shared<const Review>(review);
  const auto fromWallets = rulesOf(m).outlook();
  ASSERT_TRUE(fromWallets.has_value());
  EXPECT_EQ(fromWallets->drawdown, 3'000);
  ASSERT_TRUE(fromWallets->halfChance.has_value());
  // An entered 0, a loss or no number is no account size: the wallets' size stands, not "none".
  for (const double entered : {0.0, -500.0, std::numeric_limits<double>::quiet_NaN()}) {
    settingsOf(m).accountSize = entered;
    const auto outlook = rulesOf(m).outlook();
    ASSERT_TRUE(outlook.has_value()) << entered;
    EXPECT_EQ(outlook->drawdown, 3'000) << entered;
    EXPECT_EQ(outlook->halfChance, fromWallets->halfChance) << entered;
  }
  // Without the wallets' value the same entries make an outlook without a size.
  settingsOf(m).accountSize = 0.0;
  review.capital.reset();
  publishedOf(m).review = std::make_shared<const Review>(review);
  const auto bare = rulesOf(m).outlook();
  ASSERT_TRUE(bare.has_value());
  EXPECT_FALSE(bare->halfChance.has_value());
  settingsOf(m).accountSize = std::nullopt;
  EXPECT_EQ(rulesOf(m).outlook(), bare);
}

// ---- Since the last review ------------------------------------------------------------------------

TEST_F(RulesHarness, TheComparisonBaseFollowsTheMarksAndTheReread) {
  const auto newTrade = loser("NEW", 10, 1);
  const auto lost = loser("A", 50, 400);
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  settle();
  reviewOf(m).reviewedWallets = {wallet(kAddress)};
  withBook({lost, newTrade}, {keeper("r1", newTrade)});
  EXPECT_FALSE(reviewOf(m).sinceLast().has_value());  // no mark for these wallets
  EXPECT_FALSE(rulesOf(m).ruleChanges().has_value());
  EXPECT_FALSE(reviewOf(m).figureMove().has_value());

  // A mark from before the new trade, under the current key.
  Review before = complete();
  before.generatedAt = kNow - 3 * kDay;
  before.trips = {lost};
  const auto key = ReviewKey::of(normalisedWallets({wallet(kAddress)}), (*publishedOf(m).review)->policy);
  auto mark = reviewMark(before, bookOf({lost}, {}), RuleBook::RuleIDs{});
  mark.date = kNow - 3 * kDay;
  reviewOf(m).previousMarks = {{key, mark}};
  const auto since = reviewOf(m).sinceLast();
  ASSERT_TRUE(since.has_value());
  EXPECT_EQ(since->trades.size(), 1U);
  EXPECT_EQ(since->brokeRules, 1);  // r1 is on and the new trade broke it
  rulesOf(m).ruleChoices = {{"r1", false}};
  EXPECT_EQ(reviewOf(m).sinceLast()->brokeRules, 0);  // broke only a rule that is off
  const auto changes = rulesOf(m).ruleChanges();
  ASSERT_TRUE(changes.has_value());
  EXPECT_EQ(changes->since, kNow - 3 * kDay);

  // A mark 30 minutes old says nothing yet.
  mark.date = kNow - 1800;
  reviewOf(m).previousMarks = {{key, mark}};
  EXPECT_FALSE(reviewOf(m).sinceLast().has_value());

  // The native coin as a position is another key: the mark is not found.
  mark.date = kNow - 3 * kDay;
  reviewOf(m).previousMarks = {{key, mark}};
  Review native = **publishedOf(m).review;
  native.policy.nativeIsPosition = true;
  publishedOf(m).review = std::make_shared<const Review>(native);
  publishedOf(m).book = std::make_shared<const RuleBook>(bookOf({lost, newTrade}, {keeper("r1", newTrade)}));
  EXPECT_FALSE(reviewOf(m).sinceLast().has_value());
  EXPECT_FALSE(rulesOf(m).ruleChanges().has_value());

  // While transactions are unread, no rule changes even with a base.
  Review unread = withUnread("Main", "offline");
  unread.trips = {lost, newTrade};
  publishedOf(m).review = std::make_shared<const Review>(unread);
  publishedOf(m).book = std::make_shared<const RuleBook>(bookOf({lost, newTrade}, {keeper("r1", newTrade)}));
  ASSERT_TRUE(reviewOf(m).sinceLast().has_value());
  EXPECT_FALSE(rulesOf(m).ruleChanges().has_value());
  EXPECT_FALSE(reviewOf(m).figureMove().has_value());
}

TEST_F(RulesHarness, AGrowthItemSetsTheRereadBaseUntilTheWalletsChange) {
  const auto lost = loser("A", 50);
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  settle();
  reviewOf(m).reviewedWallets = {wallet(kAddress)};
  withBook({lost}, {keeper("r1", lost)});
  undoOf(m).undoManager = undo;
  EXPECT_FALSE(reviewOf(m).comparesWithFirstLook());

  // The first report, ten minutes old: too recent for the since-last summary, but the base
  // of the comparisons all the same.
  Review first = firstLook(kNow - 30 * kDay);
  first.generatedAt = kNow - 600;
  const ReadGrowth growth(first, RuleBook{}, RuleBook::RuleIDs{}, **publishedOf(m).review, **publishedOf(m).book, {},
                          Calendar::utc());
  reviewOf(m).growth = growth;
  EXPECT_TRUE(reviewOf(m).comparesWithFirstLook());
  EXPECT_TRUE(rulesOf(m).ruleChanges().has_value());  // r1 is new against the first report

  reviewOf(m).closeGrowth();
  EXPECT_FALSE(reviewOf(m).growth->has_value());
  EXPECT_TRUE(reviewOf(m).comparesWithFirstLook());  // closing the item keeps the base
  undo->undo();
  EXPECT_EQ(*reviewOf(m).growth, growth);
  undo->redo();
  EXPECT_FALSE(reviewOf(m).growth->has_value());
  reviewOf(m).closeGrowth();  // no item: nothing
  EXPECT_EQ(undo->undoCount(), 1U);

  publishedOf(m).wallets = {wallet(kOther)};
  settle();
  publishedOf(m).wallets = {wallet(kAddress)};
  settle();
  EXPECT_FALSE(reviewOf(m).readBase->has_value());
}

}  // namespace
}  // namespace qx::app
