#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include <algorithm>

#include "App/Harness/SurfaceLists.h"
#include "App/ModelHarness.h"
#include "Charts/YearCard.h"
#include "Harness/Catalogue.h"
#include "Harness/CatalogueValues.h"
#include "Harness/ImageCheck.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Sample/Sample.h"
#include "Settings/SettingsWindow.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace catalogue_tests {

using namespace surfacelists;

/// A small review: two closed trips and one still open, and a wallet it suggests.
std::shared_ptr<const Review> madeReview() {
  Review review;
  review.generatedAt = kNow - 600;
  review.trips = {surfaceTrip(kNow - 5 * 86'400, kNow - 5 * 86'400 + 3'000),
                  surfaceTrip(kNow - 2 * 86'400, kNow - 2 * 86'400 + 1'200), surfaceTrip(kNow - 3'600, std::nullopt)};
  review.suggestedWallets = std::vector<WalletSuggestion>{
      {"0x7a16fF8270133F063aAb6C9977183D9e72835428", {Network::base()}, 2, 140, 0, 0}};
  return std::make_shared<const Review>(std::move(review));
}

const std::vector<std::string> kOpening = {
    "menu-bar-panel",   "settings-data",           "settings-opinion",  "settings-alerts",
    "settings-journal", "settings-browsers",       "round3-settings-notmine", "settings-data-all",
    "components",       "dock-progress"};

class CatalogueTest : public ModelHarness {
 protected:
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().setAppearance(AppearanceName::light);
    ModelHarness::TearDown();
  }
};

// What the model holds decides which surfaces join, and nothing else: without a review there
// is no command bar, digest, widget or session panel; without a rule book no command bar and
// no keeps split.
TEST_F(CatalogueTest, TheListFollowsWhatTheModelHolds) {
  build();
  const std::vector<std::string> start = {"reading-glance", "reading-glance-early", "firewall-section",
                                          "firewall-section-keys", "stop-control"};
  const std::vector<std::string> reviewed = {"digest-glance", "digest-keyless", "widget-now", "widget-stop",
                                             "widget-empty", "session-hud"};
  EXPECT_EQ(names(catalogueStart(*model)), joined({kOpening, {"report-problem", "keys-window"}, start})) << "no review";

  publishedOf(*model).review = madeReview();
  publishedOf(*model).book = nullptr;
  EXPECT_EQ(names(catalogueStart(*model)), joined({kOpening, {"report-problem", "keys-window"}, start, reviewed})) << "no rule book";

  publishedOf(*model).book = std::make_shared<const RuleBook>(**publishedOf(*model).review, Calendar::utc());
  EXPECT_EQ(names(catalogueStart(*model)),
            joined({kOpening, {"command-rule", "command-habit", "report-problem", "keys-window", "keeps-split"}, start, reviewed}))
      << "a review and its book";
}

// The screens made with their own views' surfaces take their places in the first stretch,
// wherever their builders put them; without a digest (no review) the later three stay put.
TEST(CatalogueOrder, ScreensOfOtherBuildersTakeTheirPlaces) {
  const auto listed = [](std::vector<std::string> named) {
    std::vector<SurfaceRender::Surface> surfaces;
    for (auto& name : named) surfaces.push_back({std::move(name), std::nullopt, [] {}, [] { return nullptr; }});
    return surfaces;
  };
  struct Case {
    std::vector<std::string> built, placed;
  };
  const std::vector<Case> cases = {
      {{"stop-control", "reading-glance", "digest-keyless", "widget-now", "session-hud", "rule", "welcome",
        "welcome-solana", "film-room", "morning-row", "outlook", "trades"},
       {"stop-control", "welcome", "welcome-solana", "reading-glance", "digest-keyless", "morning-row", "film-room",
        "outlook", "widget-now", "session-hud", "rule", "trades"}},
      // No busiest day: the outlook follows the morning row.
      {{"reading-glance", "digest-keyless", "widget-now", "outlook", "morning-row"},
       {"reading-glance", "digest-keyless", "morning-row", "outlook", "widget-now"}},
      // Already in place, or before their place: they end in the same order.
      {{"welcome", "welcome-solana", "reading-glance", "morning-row", "digest-keyless", "film-room"},
       {"welcome", "welcome-solana", "reading-glance", "digest-keyless", "morning-row", "film-room"}},
      {{"reading-glance", "stop-control", "morning-row", "welcome"}, {"welcome", "reading-glance", "stop-control", "morning-row"}},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    auto surfaces = listed(cases[k].built);
    placeInCatalogue(surfaces);
    EXPECT_EQ(names(surfaces), cases[k].placed) << "case " << k;
  }
}

/// A review of twelve closed trips, the last on a Solana token, with a capital report whose
/// record has no gap: enough for every surface of the middle stretch that the trips allow.
std::shared_ptr<const Review> fullReview() {
  Review review;
  review.generatedAt = kNow - 600;
  for (int i = 0; i < 11; ++i) {
    const Date opened = kNow - (30 - 2 * i) * 86'400.0;
    review.trips.push_back(surfaceTrip(opened, opened + 2'400));
  }
  RoundTrip solana = surfaceTrip(kNow - 7'200, kNow - 3'600);
  solana.asset = AssetID::token(Network::solana(), "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr");
  solana.symbol = "POPCAT";
  review.trips.push_back(solana);
  CapitalFlows capital;
  capital.navNow = 1'000;
  review.capital = capital;
  return std::make_shared<const Review>(std::move(review));
}

AdoptedRule followedCooldown() {
  return AdoptedRule::make("cooldown", RuleSpec{RuleSpec::Cooldown{1'800}}, std::nullopt, "Cooldown after a loss",
                           Advice{"Cooldown: wait 30 minutes after a loss.", "", ""}, kNow - 10 * 86'400);
}

const std::vector<std::string> kMoneyCards = {"money-card", "money-card-vault", "money-card-gap"};
const std::vector<std::string> kEditors = {"rules-editor", "rules-editor-kept"};

// The middle stretch needs a review; within it, the check entries a Solana token trip, the test
// card a followed rule, the money cards the capital report, and the outlook a record without gaps.
TEST_F(CatalogueTest, TheMiddleStretchFollowsWhatTheReviewHolds) {
  build();
  EXPECT_EQ(names(catalogueChecks(*model)), std::vector<std::string>{}) << "no review";
  publishedOf(*model).review = madeReview();
  EXPECT_EQ(names(catalogueChecks(*model)), joined({kEditors, {"chains-lens", "regime-chips"}})) << "no capital report";

  Review withCapital = **publishedOf(*model).review;
  CapitalFlows capital;
  const CashFlow gap = CatalogueValues::gapFlow(kNow - 86'400);
  capital.flows = {gap};
  capital.gaps = {gap};
  withCapital.capital = capital;
  publishedOf(*model).review = std::make_shared<const Review>(std::move(withCapital));
  EXPECT_EQ(names(catalogueChecks(*model)), joined({kMoneyCards, kEditors, {"chains-lens", "regime-chips"}}))
      << "a record with a gap has no outlook";

  // A reload finding adds the card of the wait it proposes, as followed; one with no rule does not.
  const auto gapped = *publishedOf(*model).review;
  Review withReload = *gapped;
  CapitalFlows reloading = *withReload.capital;
  reloading.reload = ReloadFinding{};
  withReload.capital = reloading;
  publishedOf(*model).review = std::make_shared<const Review>(withReload);
  EXPECT_EQ(names(catalogueChecks(*model)), joined({kMoneyCards, kEditors, {"chains-lens", "regime-chips"}})) << "a finding with no rule";
  reloading.reload->spec = RuleSpec{RuleSpec::ReloadWait{86'400, 100}};
  withReload.capital = reloading;
  publishedOf(*model).review = std::make_shared<const Review>(withReload);
  EXPECT_EQ(names(catalogueChecks(*model)), joined({kMoneyCards, {"following-reload"}, kEditors, {"chains-lens", "regime-chips"}}));
  publishedOf(*model).review = gapped;

  Review withSolana = **publishedOf(*model).review;
  RoundTrip native = surfaceTrip(kNow - 7'200, kNow - 3'600);
  native.asset = AssetID::native(Network::solana());
  withSolana.trips.push_back(native);
  publishedOf(*model).review = std::make_shared<const Review>(withSolana);
  EXPECT_EQ(names(catalogueChecks(*model)), joined({kMoneyCards, kEditors, {"chains-lens", "regime-chips"}}))
      << "a trip in the native coin is no token to check";

  withSolana.trips.back().asset = AssetID::token(Network::solana(), "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr");
  publishedOf(*model).review = std::make_shared<const Review>(withSolana);
  EXPECT_EQ(names(catalogueChecks(*model)), joined({{"check-panel", "check-panel-line", "plan-form"}, kMoneyCards, kEditors, {"chains-lens", "regime-chips"}}));

  rulesOf(*model).adopted = std::vector<AdoptedRule>{followedCooldown()};
  EXPECT_EQ(names(catalogueChecks(*model)),
            joined({{"check-panel", "check-panel-line", "plan-form", "following-test"}, kMoneyCards, kEditors, {"chains-lens", "regime-chips"}}));
}

// The shadow books need ten trips; the trader's own, the broken book and the starters then join,
// after the editors.
TEST_F(CatalogueTest, TheShadowBooksJoinWithEnoughTrips) {
  build();
  publishedOf(*model).review = fullReview();
  const auto list = names(catalogueChecks(*model));
  const auto at = [&](std::string_view name) { return std::find(list.begin(), list.end(), name) - list.begin(); };
  ASSERT_LT(at("shadow-books-broken"), std::ssize(list)) << ::testing::PrintToString(list);
  EXPECT_EQ(at("shadow-books-broken"), at("shadow-books") + 1);
  EXPECT_EQ(at("shadow-books-starters"), at("shadow-books-broken") + 1);
  EXPECT_GT(at("shadow-books-broken"), at("rules-editor-kept"));
  EXPECT_EQ(list.back(), "regime-chips");
  EXPECT_EQ(at("following-regime"), std::ssize(list)) << "no followed rule";

  Review few = *fullReview();
  few.trips.resize(9);
  publishedOf(*model).review = std::make_shared<const Review>(std::move(few));
  for (const auto& name : names(catalogueChecks(*model))) EXPECT_EQ(name.rfind("shadow-books", 0), std::string::npos) << name;
}

// The plain editor is given its text and leaves the kept draft alone; the kept one stores a draft
// of the same text against an older file, which the editor then opens on.
TEST_F(CatalogueTest, TheKeptEditorStoresItsDraft) {
  build();
  publishedOf(*model).review = madeReview();
  const auto surfaces = catalogueChecks(*model);
  const auto find = [&](std::string_view name) -> const SurfaceRender::Surface& {
    return *std::find_if(surfaces.begin(), surfaces.end(), [&](const auto& surface) { return surface.name == name; });
  };
  const auto& plain = find("rules-editor");
  const auto& kept = find("rules-editor-kept");
  EXPECT_EQ(plain.size, QSizeF(1100, 780));
  EXPECT_EQ(kept.size, QSizeF(1100, 780));
  plain.prepare();
  EXPECT_EQ(ownRulesOf(*model).rulesDraft(), std::nullopt);
  kept.prepare();
  ASSERT_TRUE(ownRulesOf(*model).rulesDraft().has_value());
  EXPECT_EQ(ownRulesOf(*model).rulesDraft()->base, "rule Old\n");
  EXPECT_TRUE(ownRulesOf(*model).rulesDraft()->text.starts_with(std::string(Sample::rulesText)));
  EXPECT_TRUE(ownRulesOf(*model).rulesDraft()->text.ends_with("\n\nrule Chase\n  when buy and token.change_8h > 50%\n  then skip\n"));
}

// The line check judges the token at place 2,140 by the added place-in-line rule, also with no
// rule of the trader's own.
TEST_F(CatalogueTest, TheLineCheckSaysNoByThePlaceInLineRule) {
  build();
  publishedOf(*model).review = fullReview();
  const auto surfaces = catalogueChecks(*model);
  const auto line = std::find_if(surfaces.begin(), surfaces.end(), [](const auto& surface) { return surface.name == "check-panel-line"; });
  ASSERT_NE(line, surfaces.end());
  const auto view = line->view();
  QStringList texts;
  for (const auto* label : view->findChildren<QLabel*>()) texts << label->text();
  const QString shown = texts.join('\n');
  EXPECT_TRUE(shown.contains("Place in line")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("2,140") || shown.contains("2140")) << shown.toStdString();
}

// The settings surfaces choose their tab as the trader would, and the not-mine surface marks
// the first suggested wallet only while no wallet is marked.
TEST_F(CatalogueTest, PreparationsChooseTheTabAndMarkOneWallet) {
  build();
  publishedOf(*model).review = madeReview();
  const auto surfaces = catalogueStart(*model);
  const auto prepare = [&](std::string_view name) {
    for (const auto& surface : surfaces)
      if (surface.name == name) return surface.prepare();
    FAIL() << name;
  };
  const auto tab = [&] { return SettingsRules::openingTab(defaults->text(SettingsModel::settingsTabKey)); };
  for (const std::string_view name : SettingsRules::tabs) {
    prepare("settings-" + std::string(name));
    EXPECT_EQ(tab(), name);
  }
  prepare("round3-settings-notmine");
  EXPECT_EQ(tab(), "data");
  EXPECT_EQ(*walletsOf(*model).notMine, (std::set<std::string>{"0x7a16fF8270133F063aAb6C9977183D9e72835428"}));
  // Once one is marked, another pass marks nothing more.
  walletsOf(*model).setNotMine("0x7a16fF8270133F063aAb6C9977183D9e72835428", false);
  walletsOf(*model).setNotMine("0x1111111111111111111111111111111111111111", true);
  prepare("round3-settings-notmine");
  EXPECT_EQ(*walletsOf(*model).notMine, (std::set<std::string>{"0x1111111111111111111111111111111111111111"}));
}

// Every surface of the first stretch and the middle one draws a real image in light and dark, at its given size where
// it has one.
TEST_F(CatalogueTest, EverySurfaceDrawsInBothAppearances) {
  build();
  publishedOf(*model).review = madeReview();
  publishedOf(*model).book = std::make_shared<const RuleBook>(**publishedOf(*model).review, Calendar::utc());
  auto surfaces = catalogueStart(*model);
  for (auto& surface : catalogueChecks(*model)) surfaces.push_back(std::move(surface));
  expectDrawnInBothLooks(surfaces, true);
}

// With trips enough for the shadow books, a Solana token trip, a capital report and a followed
// rule, the middle stretch draws every one of its surfaces in both appearances too.
TEST_F(CatalogueTest, TheFullMiddleStretchDrawsInBothAppearances) {
  build();
  publishedOf(*model).review = fullReview();
  rulesOf(*model).adopted = std::vector<AdoptedRule>{followedCooldown()};
  const auto surfaces = catalogueChecks(*model);
  EXPECT_GE(surfaces.size(), 12u) << ::testing::PrintToString(names(surfaces));
  expectDrawnInBothLooks(surfaces, true);
}

// The year cards and the year sheet are drawn over one year in review, made when drawn: the
// card once counted a made-up tag of its own ("fomo, 1 trade") beside the sheet's "FOMO, 3
// trades".
TEST_F(CatalogueTest, TheYearCardsAndTheYearSheetShowOneYear) {
  build();
  Review review;
  review.generatedAt = kNow;
  for (int i = 0; i < 12; ++i) {
    const Date opened = kNow - (i + 2) * 86'400;
    review.trips.push_back(surfaceTrip(opened, opened + 900));
  }
  publishedOf(*model).review = std::make_shared<const Review>(review);
  settle();
  ASSERT_TRUE(*publishedOf(*model).book);
  TripNotes notes;
  for (int i = 0; i < 3; ++i) notes[review.trips[static_cast<std::size_t>(i)].id()] = TripNote::make({"FOMO"}, "");
  notesOf(*model).notes = notes;

  // The sheet draws its card over `sampleYear`; the catalogue's card must show the same.
  const auto year = CatalogueValues::sampleYear(*model);
  ASSERT_TRUE(year && year->first.topTag);
  EXPECT_EQ(*year->first.topTag, (YearInReview::Named{"FOMO", 0, 3}));
  std::optional<YearCardTexts> onCard;
  for (const auto& surface : catalogueStart(*model)) {
    if (surface.name != "year-card-full") continue;
    const auto view = surface.view();
    if (const auto* shown = dynamic_cast<const YearCard*>(view.get())) onCard = shown->texts();
  }
  ASSERT_TRUE(onCard) << "no year card";
  const auto tiles = [](const YearCardTexts& texts) {
    std::vector<std::string> shown;
    for (const auto& tile : texts.tiles) shown.push_back(tile.title + ": " + tile.value);
    return shown;
  };
  EXPECT_EQ(tiles(*onCard), tiles(YearCardTexts::make(year->first, true, true, year->second)));
}

}  // namespace catalogue_tests
}  // namespace
}  // namespace qx::app
