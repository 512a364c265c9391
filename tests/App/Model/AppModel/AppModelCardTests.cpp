// The execution card's life in the central model: when it opens and what keeps it, the stale
// checks of its live reads, its closing times, its hot keys, the token check behind it, and the
// copied links that open it.
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "App/ModelHarness.h"
#include "Model/HotKeys.h"
#include "Model/Navigator.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"

#include <QTest>

namespace qx::app {
namespace {
namespace card_model_tests {

const AssetID kOne = AssetID::token(Network::base(), "0x3333333333333333333333333333333333333333");
const AssetID kTwo = AssetID::token(Network::base(), "0x4444444444444444444444444444444444444444");

/// The token reads of the card, each answering from the test and able to wait at a gate.
class TokenReviewer final : public QuietReviewer {
 public:
  std::optional<AssetID> resolve(const TokenLink& link) override {
    const AssetID asset = std::get<AssetID>(link.target);
    if (auto gate = gates.find("resolve:" + asset.address); gate != gates.end()) gate->second->pass({});
    if (unresolvable) return std::nullopt;
    return asset;
  }
  TokenFacts facts(const AssetID& asset, const PreTrade::Needs&) override {
    ++factReads;
    if (auto gate = gates.find("facts:" + asset.address); gate != gates.end()) gate->second->pass({});
    TokenFacts facts;
    facts.asset = asset;
    facts.symbol = symbols.count(asset.address) ? std::optional(symbols.at(asset.address)) : std::nullopt;
    return facts;
  }
  Reviewer::CardReads cardReads(const AssetID& asset, double, std::optional<double>, const std::vector<RoundTrip>&,
                                const std::vector<Wallet>&, Date) override {
    ++figureReads;
    if (auto gate = gates.find("figures:" + asset.address); gate != gates.end()) gate->second->pass({});
    return Reviewer::CardReads{asset == kOne ? 3.0 : 7.0, std::nullopt, 0.02};
  }

  /// Made before the model runs; opened by the test.
  std::map<std::string, std::shared_ptr<Gate>> gates;
  std::map<std::string, std::string> symbols;
  std::atomic<bool> unresolvable{false};
  std::atomic<int> factReads{0};
  std::atomic<int> figureReads{0};
};

AdoptedRule ageRule() {
  return AdoptedRule::make("age", RuleSpec{RuleSpec::TokenAge{86'400}}, std::nullopt, "Token age", {}, kNow);
}

class CardModel : public ModelHarness {
 protected:
  AppModel& start() {
    storeWallets({wallet(kAddress)});
    AppSetup made = setup();
    made.makeReviewer = [this](const Connections&, const Connections::Environment&, std::optional<std::filesystem::path>,
                               const std::shared_ptr<PriceTape>&,
                               const std::shared_ptr<ControlBook>&) { return tokens; };
    build(std::move(made));
    settle();
    Review review = complete();
    RoundTrip trip = openTrip(kOne.address);
    trip.symbol = "ONE";
    review.trips = {trip};
    publishedOf(*model).review = std::make_shared<const Review>(review);
    return *model;
  }
  std::shared_ptr<Gate> gate(const std::string& name) {
    auto made = std::make_shared<Gate>();
    tokens->gates[name] = made;
    return made;
  }
  std::string shownToken() const { return (*positionsOf(*model).card) ? (*positionsOf(*model).card)->asset.address : std::string("none"); }

  std::shared_ptr<TokenReviewer> tokens = std::make_shared<TokenReviewer>();
};

TEST_F(CardModel, NoCardOpensWithoutAReviewEvenForAHeldBuy) {
  storeWallets({wallet(kAddress)});
  build();
  settle();
  publishedOf(*model).review = std::shared_ptr<const Review>();
  positionsOf(*model).showCard(kOne, std::nullopt, true);
  settle();
  EXPECT_FALSE(positionsOf(*model).card->has_value());
  EXPECT_EQ(positionsOf(*model).cardPanel->window(), nullptr);
}

// What replaces an open card: a held card without a stamp is kept from a glance at another
// token; a held request, the same token or a stamped card give way.
TEST_F(CardModel, AHeldCardWithoutStampIsKeptFromAGlanceAtAnotherToken) {
  AppModel& m = start();
  positionsOf(m).showCard(kOne, std::nullopt, true);
  settle();
  ASSERT_EQ(shownToken(), kOne.address);
  EXPECT_EQ((*positionsOf(m).card)->symbol, "ONE");  // from the trader's own trip

  positionsOf(m).showCard(kTwo, std::nullopt, false);
  settle();
  EXPECT_EQ(shownToken(), kOne.address);
  EXPECT_TRUE((*positionsOf(m).card)->held);

  positionsOf(m).showCard(kOne, std::nullopt, false);  // the same token replaces it
  settle();
  EXPECT_FALSE((*positionsOf(m).card)->held);

  positionsOf(m).showCard(kOne, std::nullopt, true);
  settle();
  positionsOf(m).showCard(kTwo, std::nullopt, true);  // a held request for another token replaces it
  settle();
  EXPECT_EQ(shownToken(), kTwo.address);

  positionsOf(m).stamp(ThesisClass::scalp);  // stamped: a glance may replace it
  positionsOf(m).showCard(kOne, std::nullopt, false);
  settle();
  EXPECT_EQ(shownToken(), kOne.address);
}

TEST_F(CardModel, TheLiveReadsFillTheCardAndTheFactsSymbolWinsOnlyWhenNotEmpty) {
  AppModel& m = start();
  tokens->symbols[kTwo.address] = "TWO";
  tokens->symbols[kOne.address] = "";
  positionsOf(m).showCard(kOne, std::nullopt, false);
  settle();
  EXPECT_EQ((*positionsOf(m).card)->symbol, "ONE");
  EXPECT_EQ((*positionsOf(m).card)->lines.betsNow, 3.0);
  EXPECT_EQ((*positionsOf(m).card)->lines.exitImpact, 0.02);
  positionsOf(m).showCard(kTwo, std::nullopt, false);
  settle();
  EXPECT_EQ((*positionsOf(m).card)->symbol, "TWO");
  // No vault for the token's network: nothing is offered.
  EXPECT_FALSE((*positionsOf(m).card)->vaultBuy.has_value());
}

TEST_F(CardModel, ACardClosedBeforeItsFactsStaysClosedAndReadsNoFigures) {
  AppModel& m = start();
  auto facts = gate("facts:" + kOne.address);
  positionsOf(m).showCard(kOne, std::nullopt, false);
  until([&] { return tokens->factReads.load() == 1; });
  positionsOf(m).closeCard();
  facts->open();
  settle();
  EXPECT_FALSE(positionsOf(m).card->has_value());
  EXPECT_EQ(tokens->figureReads.load(), 0);
}

TEST_F(CardModel, FiguresOfACardReplacedByAnotherTokensAreDropped) {
  AppModel& m = start();
  auto figures = gate("figures:" + kOne.address);
  bool firstDone = false;
  positionsOf(m).showCard(kOne, std::nullopt, false, [&] { firstDone = true; });
  until([&] { return tokens->figureReads.load() == 1; });
  positionsOf(m).showCard(kTwo, std::nullopt, false);
  // The first token's figures still wait at their gate; the second's arrive.
  until([&] { return *positionsOf(*model).card && (*positionsOf(*model).card)->lines.betsNow.has_value(); });
  ASSERT_EQ(shownToken(), kTwo.address);
  EXPECT_EQ((*positionsOf(m).card)->lines.betsNow, 7.0);
  figures->open();
  until([&] { return firstDone; });
  settle();
  EXPECT_EQ(shownToken(), kTwo.address);
  EXPECT_EQ((*positionsOf(m).card)->lines.betsNow, 7.0);  // not the first token's 3
}

// The card's own closing, on the continuous clock: 120 seconds held, 20 otherwise; a new
// opening starts the time again, and opening the plan form drops it.
TEST_F(CardModel, TheCardClosesByItselfAfter120SecondsHeldAnd20Otherwise) {
  AppModel& m = start();
  positionsOf(m).showCard(kOne, std::nullopt, true);
  settle();
  clock.advance(119);
  positionsOf(m).cardClosingDue();
  EXPECT_TRUE(positionsOf(m).card->has_value());
  clock.advance(1);
  positionsOf(m).cardClosingDue();
  EXPECT_FALSE(positionsOf(m).card->has_value());

  positionsOf(m).showCard(kTwo, std::nullopt, false);
  settle();
  clock.advance(15);
  positionsOf(m).showCard(kTwo, std::nullopt, false);  // starts the 20 seconds again
  settle();
  clock.advance(15);
  positionsOf(m).cardClosingDue();
  EXPECT_TRUE(positionsOf(m).card->has_value());
  clock.advance(5);
  positionsOf(m).cardClosingDue();
  EXPECT_FALSE(positionsOf(m).card->has_value());

  positionsOf(m).showCard(kTwo, std::nullopt, false);
  settle();
  positionsOf(m).cancelCardClosing();
  clock.advance(300);
  positionsOf(m).cardClosingDue();
  EXPECT_TRUE(positionsOf(m).card->has_value());
  EXPECT_FALSE(positionsOf(m).cardClosesAt().has_value());
}

TEST_F(CardModel, HotKeyTwoStampsCurveAndKeepsTheCardAndZeroClosesIt) {
  AppModel& m = start();
  positionsOf(m).showCard(kOne, std::nullopt, false);
  settle();
  ASSERT_TRUE(HotKeys::shared().pressed);
  // No X11 display here: nothing is grabbed, and the trader's log says why.
  EXPECT_FALSE(HotKeys::shared().registered());
  EXPECT_TRUE(logged("X11"));
  positionsOf(m).hotKeyPressed(2);
  ASSERT_TRUE(positionsOf(m).card->has_value());
  ASSERT_TRUE((*positionsOf(m).card)->stamp.has_value());
  EXPECT_EQ((*positionsOf(m).card)->stamp->thesis, ThesisClass::curve);
  EXPECT_EQ((*positionsOf(m).card)->stamp->anchor, positionsOf(m).suggestAnchor(ThesisClass::curve));
  positionsOf(m).hotKeyPressed(9);  // no kind has that key
  EXPECT_EQ((*positionsOf(m).card)->stamp->thesis, ThesisClass::curve);
  positionsOf(m).hotKeyPressed(0);
  EXPECT_FALSE(positionsOf(m).card->has_value());
  EXPECT_FALSE(HotKeys::shared().pressed);  // a later Ctrl+Alt+1 reaches nothing
  positionsOf(m).hotKeyPressed(1);
  EXPECT_FALSE(positionsOf(m).card->has_value());
}

TEST_F(CardModel, RestampingKeepsThePlansFiguresAndReplacesItInThePlans) {
  AppModel& m = start();
  positionsOf(m).showCard(kOne, std::nullopt, false);
  settle();
  TradePlan plan;
  plan.id = UUID::random();
  plan.asset = kOne;
  plan.stop = 0.1;
  plan.target = 0.5;
  plan.thesis = ThesisClass::scalp;
  positionsOf(m).keepCardPlan(plan);
  ASSERT_EQ(sealsOf(m).plans->size(), 1u);
  positionsOf(m).hotKeyPressed(2);
  ASSERT_EQ(sealsOf(m).plans->size(), 1u);
  const TradePlan& now = sealsOf(m).plans->front();
  EXPECT_NE(now.id, plan.id);
  EXPECT_EQ(now.thesis, ThesisClass::curve);
  EXPECT_EQ(now.stop, 0.1);
  EXPECT_EQ(now.target, 0.5);
  // A plan naming no kind keeps the card's kind and anchor.
  TradePlan why;
  why.id = UUID::random();
  why.asset = kOne;
  why.why = "breakout";
  positionsOf(m).keepCardPlan(why);
  EXPECT_EQ((*positionsOf(m).card)->stamp->thesis, ThesisClass::curve);
  EXPECT_EQ(sealsOf(m).plans->size(), 1u);
}

TEST_F(CardModel, CheckTokenAnswersNoneWithoutRulesOrStopAndReadsNothing) {
  AppModel& m = start();
  std::optional<std::optional<PreTradeCheck>> answer;
  positionsOf(m).checkToken(kOne, std::nullopt, [&](std::optional<PreTradeCheck> check) { answer = check; });
  ASSERT_TRUE(answer.has_value());  // at once
  EXPECT_FALSE(answer->has_value());
  EXPECT_EQ(tokens->factReads.load(), 0);

  rulesOf(m).adopted = std::vector<AdoptedRule>{ageRule()};
  answer.reset();
  positionsOf(m).checkToken(kOne, std::nullopt, [&](std::optional<PreTradeCheck> check) { answer = check; });
  until([&] { return answer.has_value(); });
  EXPECT_TRUE(answer->has_value());
}

// The card and the check behind it share one read of the token's facts, whether a rule is
// followed or not.
TEST_F(CardModel, ACardReadsItsTokensFactsOnceWithItsCheckOrWithout) {
  AppModel& m = start();
  for (const bool following : {false, true}) {
    SCOPED_TRACE(following ? "following a rule" : "following none");
    rulesOf(m).adopted = following ? std::vector<AdoptedRule>{ageRule()} : std::vector<AdoptedRule>{};
    const int before = tokens->factReads.load();
    bool done = false;
    positionsOf(m).showCard(kOne, std::nullopt, false, [&] { done = true; });
    until([&] { return done; });
    EXPECT_EQ(tokens->factReads.load() - before, 1);
    ASSERT_TRUE(positionsOf(m).card->has_value());
    EXPECT_EQ((*positionsOf(m).card)->check.has_value(), following);
    EXPECT_EQ((*positionsOf(m).card)->lines.betsNow, 3.0) << "the figures follow the one read";
  }
}

TEST_F(CardModel, TheLastRuleDroppedWhileTheFactsAreReadMeansNoCheck) {
  AppModel& m = start();
  rulesOf(m).adopted = std::vector<AdoptedRule>{ageRule()};
  auto facts = gate("facts:" + kOne.address);
  std::optional<std::optional<PreTradeCheck>> answer;
  positionsOf(m).checkToken(kOne, std::nullopt, [&](std::optional<PreTradeCheck> check) { answer = check; });
  until([&] { return tokens->factReads.load() == 1; });
  rulesOf(m).adopted = std::vector<AdoptedRule>{};
  facts->open();
  until([&] { return answer.has_value(); });
  EXPECT_FALSE(answer->has_value());
}

TEST_F(CardModel, TheLooksOriginBeatsTheCallersOnlyWhileLooksAreKept) {
  const Origin looked(Origin::Kind::site, "pump.fun");
  const Origin given(Origin::Kind::app, "org.telegram.desktop");
  Look look("1", kOne, kNow - 3'600, Look::Source::browser, std::nullopt, std::nullopt, {}, looked);
  Look old("2", kTwo, kNow - 8 * 86'400, Look::Source::browser, std::nullopt, std::nullopt, {}, looked);
  const std::vector<Look> looks{look, old};
  EXPECT_EQ(PositionsModel::factsOrigin(kOne, given, true, looks, kNow), looked);
  EXPECT_EQ(PositionsModel::factsOrigin(kOne, given, false, looks, kNow), given);
  EXPECT_EQ(PositionsModel::factsOrigin(kOne, std::nullopt, false, looks, kNow), std::nullopt);
  EXPECT_EQ(PositionsModel::factsOrigin(kTwo, given, true, looks, kNow), given);  // older than a week
}

TEST_F(CardModel, ACopiedLinkThatDoesNotResolveOpensNoCardAndRecordsNothing) {
  AppModel& m = start();
  positionsOf(m).keepLooks = true;
  tokens->unresolvable = true;
  positionsOf(m).examineCopied(TokenLink::token(kOne), std::nullopt);
  settle();
  EXPECT_FALSE(positionsOf(m).card->has_value());
  EXPECT_TRUE(positionsOf(m).lookBook->all(kNow).empty());
}

// A copied link whose lookup answers after something newer was copied is dropped: the card
// shows the newer token and never flips back to the older one.
TEST_F(CardModel, ALateResolutionOfAnOlderCopyIsDropped) {
  AppModel& m = start();
  positionsOf(m).keepLooks = true;
  auto slow = gate("resolve:" + kOne.address);
  positionsOf(m).examineCopied(TokenLink::token(kOne), std::nullopt);
  positionsOf(m).examineCopied(TokenLink::token(kTwo), std::nullopt);
  until([&] { return positionsOf(m).card->has_value(); });
  EXPECT_EQ(shownToken(), kTwo.address);
  slow->open();
  settle();
  EXPECT_EQ(shownToken(), kTwo.address);
  std::vector<std::string> looked;
  for (const Look& look : positionsOf(m).lookBook->all(kNow)) looked.push_back(look.asset.address);
  EXPECT_EQ(looked, std::vector<std::string>{kTwo.address});
  // Only the parsed token travelled: nothing of it reached the log.
  EXPECT_FALSE(logged(kOne.address));
  EXPECT_FALSE(logged(kTwo.address));
}

}  // namespace card_model_tests
}  // namespace
}  // namespace qx::app

#include <QLayout>

#include "Model/FloatingPanel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Positions/ExecutionCard.h"
#include "Shell/ShellNavigation.h"
#include "Theme/Components.h"

namespace qx::app {
namespace {
namespace card_model_tests {

// The live card reads the model and sends each decision back: a stamp button stamps the
// model's card, the plan button drops its closing, the close button closes it.
TEST_F(CardModel, TheLiveCardsControlsReachTheModel) {
  AppModel& m = start();
  positionsOf(m).showCard(kOne, std::nullopt, false);
  settle();
  LiveCard live(publishedOf(m), positionsOf(m), vaultOf(m), settingsOf(m));
  ASSERT_NE(live.card(), nullptr);
  ASSERT_EQ(live.card()->stampButtons().size(), 4u);
  QTest::mouseClick(live.card()->stampButtons()[2], Qt::LeftButton);
  ASSERT_TRUE((*positionsOf(m).card)->stamp.has_value());
  EXPECT_EQ((*positionsOf(m).card)->stamp->thesis, ThesisClass::narrative);
  ASSERT_NE(live.card()->stampedBox(), nullptr);  // drawn again from the model
  ASSERT_NE(live.card()->planButton(), nullptr);
  QTest::mouseClick(live.card()->planButton(), Qt::LeftButton);
  EXPECT_FALSE(positionsOf(m).cardClosesAt().has_value());
  QTest::mouseClick(static_cast<QAbstractButton*>(live.card()->closeButton()), Qt::LeftButton);
  EXPECT_FALSE(positionsOf(m).card->has_value());
  EXPECT_EQ(live.card(), nullptr);
}

// The floating panel takes the card's height each time it shows a card: also a second
// card over the first, whose panel stays open and takes the new card before that card is on
// screen, and each time the card is drawn again (the check and the live reads come after it
// opened). The panel once became a window one pixel high.
TEST_F(CardModel, TheCardPanelTakesTheCardsHeightEachTimeTheCardChanges) {
  AppModel& m = start();
  QObject::connect(&navigatorOf(m), &Navigator::liveCardRequested, [&m] { ShellNavigation::showLiveCard(m); });
  const auto fits = [&] {
    QWidget* panel = positionsOf(m).cardPanel->window();
    ASSERT_NE(panel, nullptr);
    const auto* live = panel->findChild<LiveCard*>();
    ASSERT_NE(live, nullptr);
    ASSERT_NE(live->card(), nullptr);
    QLayout* box = panel->layout();
    box->invalidate();
    const int needs = box->hasHeightForWidth() ? box->totalHeightForWidth(panel->width()) : box->sizeHint().height();
    EXPECT_GT(needs, 100);
    EXPECT_EQ(panel->height(), needs);
  };
  positionsOf(m).showCard(kOne, std::nullopt, false);
  settle();
  fits();
  // At once, before any read of the second token answers.
  positionsOf(m).showCard(kTwo, std::nullopt, false);
  fits();
  settle();
  fits();
  // Drawn again: a stamp, as the trader's key would set it.
  positionsOf(m).stamp(ThesisClass::narrative);
  settle();
  fits();
  positionsOf(m).closeCard();
}

}  // namespace card_model_tests
}  // namespace
}  // namespace qx::app
