#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

#include "Advisor/ProblemReport.h"
#include "App/Harness/SurfaceLists.h"
#include "App/ModelHarness.h"
#include "Charts/YearCard.h"
#include "Harness/Catalogue.h"
#include "Harness/CatalogueValues.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Overview/OutlookCard.h"
#include "Positions/PreTradeResult.h"
#include "Records/BookReport.h"
#include "Shell/CheckPanelView.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace catalogue_entries_tests {

using namespace surfacelists;

constexpr const char* kMint = "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr";

/// `count` closed trips on Base, one a day up to yesterday (the outlook needs 40), and a
/// capital report of $1,000 with no gap in its record.
Review monthReview(int count = 12) {
  Review review;
  review.generatedAt = kNow - 600;
  for (int i = 0; i < count; ++i) {
    const Date opened = kNow - (count - i) * 86'400.0;
    review.trips.push_back(surfaceTrip(opened, opened + 2'400));
  }
  CapitalFlows capital;
  capital.navNow = 1'000;
  review.capital = capital;
  return review;
}

RoundTrip solanaTrip(AssetID asset) {
  RoundTrip trip = surfaceTrip(kNow - 7'200, kNow - 3'600);
  trip.asset = std::move(asset);
  trip.symbol = "POPCAT";
  return trip;
}

const SurfaceRender::Surface* find(const std::vector<SurfaceRender::Surface>& surfaces, std::string_view name) {
  const auto found = std::find_if(surfaces.begin(), surfaces.end(), [&](const auto& surface) { return surface.name == name; });
  return found == surfaces.end() ? nullptr : &*found;
}

std::ptrdiff_t at(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) - list.begin();
}

class CatalogueEntriesTest : public ModelHarness {
 protected:
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().setAppearance(AppearanceName::light);
    ModelHarness::TearDown();
  }
  void review(Review made) { publishedOf(*model).review = std::make_shared<const Review>(std::move(made)); }
};

// The check panel judges the token at a market cap of $25,000 by the trader's own rules and the
// added cap rule, and says no by that rule, with its advice.
TEST_F(CatalogueEntriesTest, TheCheckPanelSaysNoByTheCapRule) {
  build();
  Review made = monthReview();
  made.trips.push_back(solanaTrip(AssetID::token(Network::solana(), kMint)));
  review(made);
  rulesOf(*model).adopted = std::vector<AdoptedRule>{AdoptedRule::make("cooldown", RuleSpec{RuleSpec::Cooldown{1'800}}, std::nullopt,
                                                              "Cooldown after a loss", Advice{"Wait.", "", ""}, kNow - 864'000)};
  const auto surfaces = catalogueChecks(*model);
  const auto* surface = find(surfaces, "check-panel");
  ASSERT_NE(surface, nullptr);
  const auto view = surface->view();
  const auto* panel = view->findChild<CheckPanelView*>();
  ASSERT_NE(panel, nullptr);
  const PreTradeCheck& check = panel->result()->check();
  EXPECT_EQ(check.verdict.kind, PreTradeCheck::Verdict::Case::no);
  ASSERT_EQ(check.lines.size(), 2u) << "the trader's rule and the cap rule";
  const auto line = [&](std::string_view id) {
    return std::find_if(check.lines.begin(), check.lines.end(), [&](const auto& shown) { return shown.rule.id == id; });
  };
  EXPECT_NE(line("cooldown"), check.lines.end());
  ASSERT_NE(line("solana.mcap"), check.lines.end());
  const auto& cap = *line("solana.mcap");
  EXPECT_EQ(cap.rule.advice.rule, "Market cap: do not buy.");
  EXPECT_EQ(cap.state.kind, PreTradeCheck::State::Case::no);
  EXPECT_EQ(panel->result()->address(), kMint);
}

// The outlook for the wallets' worth joins only over a record without gaps; a gap keeps the
// three money cards and drops the outlook.
TEST_F(CatalogueEntriesTest, TheWalletsOutlookNeedsARecordWithoutGaps) {
  build();
  review(monthReview(45));
  auto list = names(catalogueChecks(*model));
  ASSERT_LT(at(list, "outlook-nav"), std::ssize(list)) << ::testing::PrintToString(list);
  EXPECT_EQ(at(list, "outlook-nav"), at(list, "money-card-gap") + 1);

  Review gapped = monthReview(45);
  const CashFlow gap = CatalogueValues::gapFlow(kNow - 86'400);
  CapitalFlows capital = *gapped.capital;
  capital.flows = {gap};
  capital.gaps = {gap};
  gapped.capital = capital;
  review(gapped);
  list = names(catalogueChecks(*model));
  EXPECT_EQ(at(list, "outlook-nav"), std::ssize(list));
  for (const char* card : {"money-card", "money-card-vault", "money-card-gap"}) EXPECT_LT(at(list, card), std::ssize(list)) << card;
}

// The drawn outlook's account size is bound to nothing: a size typed into it is shown back as an
// amount, text that is no amount is said to be none, and the card's sentences, worked out from
// the wallets' worth, stay as they were.
TEST_F(CatalogueEntriesTest, TypingASizeIntoTheWalletsOutlookChangesNothingItSays) {
  build();
  review(monthReview(45));
  const auto surfaces = catalogueChecks(*model);
  const auto* surface = find(surfaces, "outlook-nav");
  ASSERT_NE(surface, nullptr);
  const auto view = surface->view();
  auto* card = view->findChild<OutlookCard*>();
  ASSERT_NE(card, nullptr);
  const auto said = card->sentenceTexts();
  ASSERT_FALSE(said.empty());
  QLineEdit* field = card->sizeField();
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_TRUE(field->placeholderText().contains("1,000")) << field->placeholderText().toStdString();

  QTest::keyClicks(field, "12000");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(field->text().remove(QRegularExpression("[^0-9]")), "12000") << field->text().toStdString();
  EXPECT_TRUE(card->problemLine()->isHidden());
  EXPECT_EQ(card->sentenceTexts(), said);

  field->clear();
  QTest::keyClicks(field, "lots");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_FALSE(card->problemLine()->isHidden());
  EXPECT_EQ(card->sentenceTexts(), said);
}

// The chains lens joins after the editors whether or not the review holds chains; the open
// book's panel follows it only when the review holds an open book.
TEST_F(CatalogueEntriesTest, TheChainsLensAlwaysJoinsAndTheBookPanelNeedsAnOpenBook) {
  build();
  Review made = monthReview();
  review(made);
  auto list = names(catalogueChecks(*model));
  ASSERT_LT(at(list, "chains-lens"), std::ssize(list));
  EXPECT_GT(at(list, "chains-lens"), at(list, "rules-editor-kept"));
  EXPECT_EQ(at(list, "book-panel"), std::ssize(list));

  made.book = BookReport{};
  review(made);
  list = names(catalogueChecks(*model));
  ASSERT_LT(at(list, "book-panel"), std::ssize(list));
  EXPECT_EQ(at(list, "book-panel"), at(list, "chains-lens") + 1);
}

// The problem report opens as the trader first sees it, before the keyboard window: nothing
// described yet, and no crash file of this computer listed.
TEST_F(CatalogueEntriesTest, TheProblemReportOpensEmptyBeforeTheKeysWindow) {
  build();
  const auto surfaces = catalogueStart(*model);
  const auto list = names(surfaces);
  ASSERT_LT(at(list, "report-problem"), std::ssize(list));
  EXPECT_EQ(at(list, "keys-window"), at(list, "report-problem") + 1);
  const auto view = find(surfaces, "report-problem")->view();
  auto* window = dynamic_cast<ProblemReportWindow*>(view.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->what(), "");
  EXPECT_FALSE(window->details().empty()) << "the report is filled in";
}

// The year cards need a year summary of the first scored closed trip: both follow the widgets,
// the plain one without dollars or token names and the full one with them; with too few trades
// for a summary, or none scored, neither is there and the session panel follows the widgets.
TEST_F(CatalogueEntriesTest, TheYearCardsFollowTheWidgetsWhenAYearIsScored) {
  build();
  publishedOf(*model).book = nullptr;
  Review unscored = monthReview();
  for (RoundTrip& trip : unscored.trips) trip.endedByTransfer = true;
  Review few = monthReview();
  few.trips.resize(3);
  for (const auto& [what, made, present] :
       {std::tuple{"a scored month", monthReview(), true}, std::tuple{"nothing scored", unscored, false},
        std::tuple{"too few trades", few, false}}) {
    review(made);
    const auto surfaces = catalogueStart(*model);
    const auto list = names(surfaces);
    const auto widgets = at(list, "widget-empty");
    ASSERT_LT(widgets, std::ssize(list)) << what;
    if (!present) {
      EXPECT_EQ(list[widgets + 1], "session-hud") << what;
      EXPECT_EQ(at(list, "year-card"), std::ssize(list)) << what;
      EXPECT_EQ(at(list, "year-card-full"), std::ssize(list)) << what;
      continue;
    }
    ASSERT_GE(std::ssize(list), widgets + 4) << what;
    EXPECT_EQ((std::vector<std::string>(list.begin() + widgets + 1, list.begin() + widgets + 4)),
              (std::vector<std::string>{"year-card", "year-card-full", "session-hud"}));
    // The trips lost $19 each: only the full card may say so in dollars.
    const auto dollars = [&](std::string_view name) {
      const auto view = find(surfaces, name)->view();
      const auto* card = dynamic_cast<YearCard*>(view.get());
      EXPECT_NE(card, nullptr) << name;
      if (!card) return false;
      bool any = false;
      for (const auto& figure : card->texts().figures) any = any || figure.value.find('$') != std::string::npos;
      return any;
    };
    EXPECT_FALSE(dollars("year-card"));
    EXPECT_TRUE(dollars("year-card-full"));
  }
}

}  // namespace catalogue_entries_tests
}  // namespace
}  // namespace qx::app
