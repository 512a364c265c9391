#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

#include "App/Harness/SurfaceLists.h"
#include "App/ModelHarness.h"
#include "Harness/CatalogueDetails.h"
#include "Harness/Delight.h"
#include "Harness/ImageCheck.h"
#include "Inspector/TripInspector.h"
#include "LensViews/StateLine.h"
#include "LensViews/TypesLens.h"
#include "Model/Published.h"
#include "Positions/ExecutionCard.h"
#include "Records/SourceReport.h"
#include "RulesPage/RuleInspector.h"
#include "Standings/StateReport.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace catalogue_details_tests {

using namespace surfacelists;

constexpr const char* kMint = "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr";

/// A closed trip of `asset` opened `daysAgo` days before now, as `surfaceTrip` makes it.
RoundTrip closedTrip(AssetID asset, std::string symbol, double daysAgo) {
  const Date opened = kNow - daysAgo * 86'400;
  RoundTrip trip = surfaceTrip(opened, opened + 1'800);
  trip.asset = std::move(asset);
  trip.symbol = std::move(symbol);
  return trip;
}

RoundTrip solanaTrip(double daysAgo) { return closedTrip(AssetID::token(Network::solana(), kMint), "POPCAT", daysAgo); }

/// One buy of the trip that paid `fee` in network fees, sandwiched when `sandwich` is given.
RoundTrip withFill(RoundTrip trip, double fee, std::optional<double> sandwich = std::nullopt) {
  Fill fill;
  fill.id = "tx" + std::to_string(trip.openedAt) + ":buy";
  fill.network = trip.asset.network;
  fill.txID = "tx" + std::to_string(trip.openedAt);
  fill.time = trip.openedAt;
  fill.qty = 1;
  fill.usd = 100;
  fill.feeUSD = fee;
  if (sandwich) fill.toll = Toll{0.5, 0.005, sandwich, {}, std::nullopt};
  trip.fills = {fill};
  return trip;
}

Insight ruleInsight(std::string id, std::string name) {
  Insight insight;
  insight.id = std::move(id);
  insight.title = name;
  insight.advice = Advice{name + ": stop.", "", ""};
  return insight;
}

/// Two closed trips on Base, and no report beyond them.
Review baseReview() {
  Review review;
  review.generatedAt = kNow - 600;
  review.trips = {surfaceTrip(kNow - 5 * 86'400, kNow - 5 * 86'400 + 3'000),
                  surfaceTrip(kNow - 2 * 86'400, kNow - 2 * 86'400 + 1'200)};
  return review;
}

/// The Base trips with a token trip on Solana after them, the drift, sellers and source
/// reports, and two rules: a ranged, trusted price stop and an untrusted new-token rule.
Review solanaReview(bool withSources) {
  Review review = baseReview();
  review.trips.push_back(solanaTrip(1));
  if (withSources) {
    SourceReport sources;
    SourceReport::Row row;
    row.origin = Origin(Origin::Kind::app, "pump.fun", std::string("Pump"));
    sources.rows = {row};
    review.sources = sources;
  }
  review.state = StateReport{};
  review.knownSellers = KnownSellers{};
  review.insights = {ruleInsight("price-stop", "Price stop"), ruleInsight("newtoken.age", "Token age")};
  review.ranges["price-stop"] = Estimate(12, 4, 20, 30, false);
  review.trust["price-stop"] = Trust{};
  return review;
}

const std::vector<std::string> kCards = {"execution-card-first", "execution-card", "execution-card-held",
                                         "execution-card-vault", "execution-card-vault-refused",
                                         "execution-card-unwind", "execution-card-unwind-locked"};
const std::vector<std::string> kLenses = {"line-lens", "market-cap-lens", "fees-lens"};
const std::vector<std::string> kRules = {"rule-detail", "rule-detail-narrow", "rule-detail-age", "rule-detail-reminder"};

class CatalogueDetailsTest : public ModelHarness {
 protected:
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().setAppearance(AppearanceName::light);
    ModelHarness::TearDown();
  }

  /// The stretch over `review`, less the screens of particular histories at its end, which
  /// must be exactly those the delight surfaces give for the review and its book.
  std::vector<std::string> stretch(const Review& review) {
    publishedOf(*model).review = std::make_shared<const Review>(review);
    const auto all = names(catalogueDetails(*model));
    const auto delight = names(delightSurfaces(*model, review, RuleBook(review, publishedOf(*model).calendar())));
    EXPECT_GE(all.size(), delight.size());
    if (all.size() < delight.size()) return all;
    EXPECT_EQ(std::vector<std::string>(all.end() - std::ssize(delight), all.end()), delight);
    return {all.begin(), all.end() - std::ssize(delight)};
  }

  /// The view of the surface `name` of the stretch over the model's review.
  std::unique_ptr<QWidget> view(std::string_view name) {
    for (const auto& surface : catalogueDetails(*model))
      if (surface.name == name) return surface.view();
    ADD_FAILURE() << "no surface " << name;
    return std::make_unique<QWidget>();
  }
};

// What the review holds decides which surfaces join: nothing without a review; the card
// states only with a token trip on Solana, the sellers' check only when a source is known as
// well; the drift and sellers lenses with their reports; the rule details with their rules.
TEST_F(CatalogueDetailsTest, TheListFollowsWhatTheReviewHolds) {
  build();
  EXPECT_TRUE(catalogueDetails(*model).empty()) << "no review";

  // The Base trips' session is over a month on, and their test plans seal.
  EXPECT_EQ(stretch(baseReview()), joined({{"autopsy-card"}, kLenses, {"field-card-empty", "sealed-lens"}}))
      << "no Solana token trip";

  // The native coin does not count as a token trip.
  Review native = baseReview();
  native.trips.push_back(closedTrip(AssetID{Network::solana(), std::string(AssetID::kNative)}, "SOL", 1));
  const auto nativeNames = stretch(native);
  EXPECT_EQ(std::count(nativeNames.begin(), nativeNames.end(), "execution-card"), 0);

  EXPECT_EQ(stretch(solanaReview(true)),
            joined({kCards, {"autopsy-card", "seismograph-lens", "state-line"}, kLenses, {"trip-inspector"},
                    {"check-panel-sellers", "sellers-pending", "field-card-empty", "sealed-lens"}, kRules}))
      << "a token trip on Solana with a known source";
  EXPECT_EQ(stretch(solanaReview(false)),
            joined({kCards, {"autopsy-card", "seismograph-lens", "state-line"}, kLenses, {"trip-inspector"},
                    {"sellers-pending", "field-card-empty", "sealed-lens"}, kRules}))
      << "no source rows";
}

// The trip picks: a drift of exactly 1.5 qualifies and a hop of exactly 2 does not; the
// costliest trip is a scored one on Solana (a costlier Base trip is passed over) and of equal
// bills the earlier; the most tried needs links too, and of equal tries the earlier wins.
TEST_F(CatalogueDetailsTest, TheInspectorsShowTheChosenTrips) {
  build();
  Review review = solanaReview(true);
  RoundTrip drifting = withFill(solanaTrip(4), 5);
  TraderState state;
  state.drift = 1.5;
  drifting.setState(state);
  drifting.chain = ChainRef{"root", 2, 0};
  drifting.tries = 3;
  drifting.links = 1;
  RoundTrip chained = withFill(solanaTrip(3), 5);
  chained.chain = ChainRef{"root", 3, -20};
  chained.tries = 3;
  chained.links = 2;
  TraderState calm;
  calm.drift = 1.49;
  chained.setState(calm);
  RoundTrip costlyBase = withFill(closedTrip(AssetID::token(Network::base(), "0xabc"), "BASED", 2.5), 50);
  costlyBase.tries = 9;
  costlyBase.chain = ChainRef{"root", 2, 0};
  const RoundTrip sandwiched = withFill(solanaTrip(2.2), 1, 4.5);
  review.trips = {drifting, chained, costlyBase, sandwiched};

  const auto names = stretch(review);
  for (const char* name : {"trip-inspector-drift", "trip-inspector-chain", "trip-inspector-toll", "trip-inspector",
                           "trip-inspector-new"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  const std::vector<std::pair<std::string, RoundTrip>> cases = {{"trip-inspector-drift", drifting},
                                                                {"trip-inspector-chain", chained},
                                                                {"trip-inspector-toll", sandwiched},
                                                                {"trip-inspector", drifting},
                                                                {"trip-inspector-new", drifting}};
  for (const auto& [name, trip] : cases) {
    const auto shown = view(name);
    auto* inspector = dynamic_cast<TripInspector*>(shown.get());
    ASSERT_NE(inspector, nullptr) << name;
    EXPECT_EQ(inspector->trip().id(), trip.id()) << name;
  }
}

// Each card state carries what it shows: the first look neither check nor plan, the checked
// card the adjusted lines, the held card the scalp plan, the vault cards a buy of 30 and only
// the refused one its line.
TEST_F(CatalogueDetailsTest, TheCardStatesCarryTheirInputs) {
  build();
  publishedOf(*model).review = std::make_shared<const Review>(solanaReview(true));
  const auto stateOf = [&](std::string_view name) {
    const auto shown = view(name);
    const auto* card = shown->findChild<ExecutionCard*>();
    EXPECT_NE(card, nullptr) << name;
    return card ? card->state() : CardState{};
  };
  const CardState first = stateOf("execution-card-first");
  EXPECT_FALSE(first.check);
  EXPECT_FALSE(first.stamp);
  EXPECT_FALSE(first.held);
  EXPECT_NE(first.lines.linked, std::optional<std::int64_t>(2));
  EXPECT_EQ(first.origin, Origin(Origin::Kind::app, "pump.fun", std::string("Pump")));

  const CardState checked = stateOf("execution-card");
  ASSERT_TRUE(checked.check);
  EXPECT_EQ(checked.check->token, "POPCAT");
  EXPECT_EQ(checked.lines.linked, 2);
  EXPECT_EQ(checked.lines.exitImpact, 0.048);
  EXPECT_EQ(checked.lines.betsNow, 3.2);
  EXPECT_EQ(checked.lines.betsAfter, 2.6);
  EXPECT_EQ(checked.lines.stampsByTrip, first.lines.stampsByTrip);

  const CardState held = stateOf("execution-card-held");
  EXPECT_TRUE(held.held);
  EXPECT_FALSE(held.check);
  ASSERT_TRUE(held.stamp);
  EXPECT_EQ(held.stamp->thesis, ThesisClass::scalp);

  const CardState vault = stateOf("execution-card-vault");
  const CardState refused = stateOf("execution-card-vault-refused");
  EXPECT_EQ(vault.vaultBuy, 30);
  EXPECT_FALSE(vault.vaultLine);
  EXPECT_EQ(refused.vaultBuy, 30);
  EXPECT_EQ(refused.vaultLine, "The vault stops buys until its pause ends.");
  EXPECT_EQ(stateOf("execution-card-unwind").vaultBuy, 30);
}

// The stacked views: three drift lines, two empty field cards (not pulled, then pulled), and
// the ranged rule in Test at 340 points and in Follow at 300.
TEST_F(CatalogueDetailsTest, TheStacksAndRuleDetailsHoldWhatTheyName) {
  build();
  publishedOf(*model).review = std::make_shared<const Review>(solanaReview(true));
  EXPECT_EQ(view("state-line")->findChildren<StateLine*>().size(), 3);
  const auto fields = view("field-card-empty");
  const auto cards = fields->findChildren<FieldCard*>();
  ASSERT_EQ(cards.size(), 2);

  const auto wide = view("rule-detail");
  const auto narrow = view("rule-detail-narrow");
  auto* test = dynamic_cast<RuleInspector*>(wide.get());
  auto* follow = dynamic_cast<RuleInspector*>(narrow.get());
  ASSERT_TRUE(test && follow);
  EXPECT_EQ(test->inputs().rule.id(), "price-stop");
  EXPECT_EQ(follow->inputs().rule.id(), "price-stop");
  EXPECT_EQ(test->inputs().state, RuleState::trying);
  EXPECT_EQ(follow->inputs().state, RuleState::following);
  EXPECT_EQ(test->width(), 340);
  EXPECT_EQ(follow->width(), 300);
  const auto age = view("rule-detail-age");
  const auto reminder = view("rule-detail-reminder");
  EXPECT_EQ(dynamic_cast<RuleInspector*>(age.get())->inputs().rule.id(), "newtoken.age");
  EXPECT_EQ(dynamic_cast<RuleInspector*>(reminder.get())->inputs().state, RuleState::off);
}

// Every surface of the stretch draws a real image in light and dark.
TEST_F(CatalogueDetailsTest, EverySurfaceDrawsInBothAppearances) {
  build();
  publishedOf(*model).review = std::make_shared<const Review>(solanaReview(true));
  const auto surfaces = catalogueDetails(*model);
  expectDrawnInBothLooks(surfaces, false);
}

}  // namespace catalogue_details_tests
}  // namespace
}  // namespace qx::app
