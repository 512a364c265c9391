#include <gtest/gtest.h>

#include <QImage>

#include "App/Harness/ImageCheck.h"
#include "App/Harness/SurfaceLists.h"
#include "App/ModelHarness.h"
#include "Harness/Catalogue.h"
#include "Harness/CatalogueValues.h"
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
  const std::vector<std::string> start = {"reading-glance", "reading-glance-early", "firewall-section", "stop-control"};
  const std::vector<std::string> reviewed = {"digest-glance", "digest-keyless", "widget-now", "widget-stop",
                                             "widget-empty", "session-hud"};
  EXPECT_EQ(names(catalogueStart(*model)), joined({kOpening, {"keys-window"}, start})) << "no review";

  model->review = madeReview();
  model->book = nullptr;
  EXPECT_EQ(names(catalogueStart(*model)), joined({kOpening, {"keys-window"}, start, reviewed})) << "no rule book";

  model->book = std::make_shared<const RuleBook>(**model->review, Calendar::utc());
  EXPECT_EQ(names(catalogueStart(*model)),
            joined({kOpening, {"command-rule", "command-habit", "keys-window", "keeps-split"}, start, reviewed}))
      << "a review and its book";
}

// The middle stretch needs a review, and its money cards the review's capital report.
TEST_F(CatalogueTest, TheMoneyCardsNeedTheCapitalReport) {
  build();
  EXPECT_EQ(names(catalogueChecks(*model)), std::vector<std::string>{}) << "no review";
  model->review = madeReview();
  EXPECT_EQ(names(catalogueChecks(*model)), std::vector<std::string>{"regime-chips"}) << "no capital report";
  Review withCapital = **model->review;
  CapitalFlows capital;
  capital.flows = {CatalogueValues::gapFlow(kNow - 86'400)};
  withCapital.capital = capital;
  model->review = std::make_shared<const Review>(std::move(withCapital));
  EXPECT_EQ(names(catalogueChecks(*model)), (std::vector<std::string>{"money-card", "money-card-vault", "money-card-gap", "regime-chips"}));
}

// The settings surfaces choose their tab as the trader would, and the not-mine surface marks
// the first suggested wallet only while no wallet is marked.
TEST_F(CatalogueTest, PreparationsChooseTheTabAndMarkOneWallet) {
  build();
  model->review = madeReview();
  const auto surfaces = catalogueStart(*model);
  const auto prepare = [&](std::string_view name) {
    for (const auto& surface : surfaces)
      if (surface.name == name) return surface.prepare();
    FAIL() << name;
  };
  const auto tab = [&] { return SettingsRules::openingTab(*defaults); };
  for (const std::string_view name : SettingsRules::tabs) {
    prepare("settings-" + std::string(name));
    EXPECT_EQ(tab(), name);
  }
  prepare("round3-settings-notmine");
  EXPECT_EQ(tab(), "data");
  EXPECT_EQ(*model->notMine, (std::set<std::string>{"0x7a16fF8270133F063aAb6C9977183D9e72835428"}));
  // Once one is marked, another pass marks nothing more.
  model->setNotMine("0x7a16fF8270133F063aAb6C9977183D9e72835428", false);
  model->setNotMine("0x1111111111111111111111111111111111111111", true);
  prepare("round3-settings-notmine");
  EXPECT_EQ(*model->notMine, (std::set<std::string>{"0x1111111111111111111111111111111111111111"}));
}

// Every surface of the first stretch and the middle one draws a real image in light and dark, at its given size where
// it has one.
TEST_F(CatalogueTest, EverySurfaceDrawsInBothAppearances) {
  build();
  model->review = madeReview();
  model->book = std::make_shared<const RuleBook>(**model->review, Calendar::utc());
  auto surfaces = catalogueStart(*model);
  for (auto& surface : catalogueChecks(*model)) surfaces.push_back(std::move(surface));
  expectDrawnInBothLooks(surfaces, true);
}

}  // namespace catalogue_tests
}  // namespace
}  // namespace qx::app
