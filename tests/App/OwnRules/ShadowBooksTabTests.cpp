// The shadow books tab: the regime stretches behind the lines, the books' colours and
// strokes, the detail lines with their counts, and its two buttons over a model in temporary
// folders (following a written book, saving a starter, a save that fails, the sample).
#include <gtest/gtest.h>

#include <QTest>
#include <fstream>

#include "App/ModelHarness.h"
#include "Foundation/Fmt.h"
#include "Model/Day/DayModel.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Workspace.h"
#include "OwnRules/ShadowBooksTab.h"
#include "Shell/ModelCharts.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/LensHeader.h"
#include "Theme/Theme.h"
#include "Workspace/ChartPage.h"

namespace qx::app {
namespace {
namespace shadow_books_tab_tests {

using Kind = ShadowBook::Policy::Kind;
using ShadowTab::Stretch;

// Places a trip `hour` hours from `kNow`, before it if negative. The asset is the network's native
// one, so trips on one network differ only in time and regime.
RoundTrip regimeTrip(const Network& network, double hour, std::optional<Regime> regime) {
  RoundTrip trip;
  trip.asset = AssetID::native(network);
  trip.openedAt = kNow + hour * 3600;
  trip.regime = regime;
  return trip;
}

TEST(ShadowTab, StretchesFollowTheMainFamilysRegimesAndLeaveChopOut) {
  const auto sol = Network::solana();
  const auto base = Network::base();
  // The same arithmetic as in `regimeTrip`, so the expected times are equal to the last bit and
  // can be compared without a tolerance.
  const auto at = [](double hour) { return kNow + hour * 3600; };
  struct Case {
    const char* what;
    std::vector<RoundTrip> trips;
    std::vector<Stretch> stretches;
  };
  // In the first case the chop trip at hour 2 ends the run from 0 to 1, and the trip at hour 3
  // begins a new stretch that starts and ends there. In the second, sorting gives hours 2, 4 and
  // 5; the one at 4 has no regime and is passed over, leaving one stretch from 2 to 5. In the
  // third, two Solana trips outnumber one on Base, so the Base trip adds nothing.
  const std::vector<Case> cases{
      {"expansion, chop, expansion: two stretches",
       {regimeTrip(sol, 0, Regime::expansion), regimeTrip(sol, 1, Regime::expansion), regimeTrip(sol, 2, Regime::chop),
        regimeTrip(sol, 3, Regime::expansion)},
       {{Regime::expansion, at(0), at(1)}, {Regime::expansion, at(3), at(3)}}},
      {"a trip without a regime does not end a run; sorted by open time",
       {regimeTrip(sol, 5, Regime::riskOff), regimeTrip(sol, 4, std::nullopt), regimeTrip(sol, 2, Regime::riskOff)},
       {{Regime::riskOff, at(2), at(5)}}},
      {"more Solana trips than EVM trips: only Solana's regimes, though EVM's are newer",
       {regimeTrip(sol, 0, Regime::riskOff), regimeTrip(sol, 1, Regime::riskOff), regimeTrip(base, 9, Regime::expansion)},
       {{Regime::riskOff, at(0), at(1)}}},
      {"hyperliquid trips have no market family",
       {regimeTrip(Network::hyperliquid(), 0, Regime::expansion)},
       {}},
      {"no trips", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ShadowTab::stretches(c.trips), c.stretches) << c.what;

  // A run of one trip, or of trips opened at one instant, is drawn an hour wide.
  EXPECT_EQ(ShadowTab::drawnEnd({Regime::expansion, at(3), at(3)}), at(4));
  // A run that already lasts keeps its own end; five hours stay five hours. The widening changes
  // just what is drawn, as `stretches` still reports the true end.
  EXPECT_EQ(ShadowTab::drawnEnd({Regime::expansion, at(0), at(5)}), at(5));
  EXPECT_EQ(ShadowTab::stretchFill(Regime::expansion), PaletteColor::gainSoft);
  EXPECT_EQ(ShadowTab::stretchFill(Regime::riskOff), PaletteColor::lossSoft);
}

ShadowBook::Result book(std::string name, Kind kind) {
  ShadowBook::Result result;
  result.name = std::move(name);
  result.kind = kind;
  return result;
}

TEST(ShadowTab, ColoursAndStrokesGoByKindAndWrittenBooksTakeTheChartColourInTurn) {
  const std::vector<ShadowBook::Result> books{book("Yours", Kind::live),       book("As traded", Kind::asTraded),
                                              book("A", Kind::named),          book("B", Kind::starter),
                                              book("C", Kind::named),          book("D", Kind::named)};
  // Written and starter books share one cycle of three strengths: A takes 1.0, B 0.6, C 0.35, and
  // D starts again at 1.0. The first two books have fixed colours and use up no turn, so A begins
  // at full strength.
  const std::vector<Tint> expected{{PaletteColor::accent, 1}, {PaletteColor::muted, 1}, {PaletteColor::chart, 1.0},
                                   {PaletteColor::chart, 0.6}, {PaletteColor::chart, 0.35}, {PaletteColor::chart, 1.0}};
  EXPECT_EQ(ShadowTab::colors(books), expected);
  EXPECT_EQ(ShadowTab::stroke(Kind::live), (ShadowTab::Stroke{2.4, {}}));
  EXPECT_EQ(ShadowTab::stroke(Kind::asTraded), (ShadowTab::Stroke{1.4, {4, 3}}));
  // Written and starter books have the same stroke, so on the chart their colour strength is what
  // tells them apart.
  EXPECT_EQ(ShadowTab::stroke(Kind::named), (ShadowTab::Stroke{1.4, {}}));
  EXPECT_EQ(ShadowTab::stroke(Kind::starter), (ShadowTab::Stroke{1.4, {}}));
}

TEST(ShadowTab, TheDetailLineSaysWhatTheBookIsAndChangedInOrder) {
  auto asTraded = book("As traded", Kind::asTraded);
  auto untouched = book("Calm", Kind::named);
  auto some = book("Calm", Kind::named);
  // The counts are the sizes of these sets, and the noun follows them: one entry reads "1 trade",
  // two read "2 trades".
  some.skipped = {"a"};
  some.changed = {"b", "c"};
  auto live = book("Yours", Kind::live);
  // The fields are filled in another order than the line shows them. Changed trades come before
  // the buys cut for cash, and the rules not run in time order come last, whatever the order here.
  live.cashCut = {"d", "e"};
  live.changed = {"f"};
  live.notCoupled = {"Daily stop", "Cooldown"};
  auto starter = book("Wide trail", Kind::starter);
  starter.skipped = {"g", "h"};
  starter.leftOut = {"Broken"};
  struct Case {
    // A reference, so the results must be locals that outlive the loop, as they are here.
    const ShadowBook::Result& book;
    std::string line;
  };
  for (const Case& c : {
           Case{asTraded, "Your trades as you made them"},
           Case{untouched, "No trade changed"},
           Case{some, "1 trade not bought \u00B7 2 trades changed"},
           Case{live, "The rules you're following now, backtested from your first trade \u00B7 1 trade changed \u00B7 "
                      "2 buys sized down because capital was tied up in other positions \u00B7 "
                      "not run in time order: Daily stop, Cooldown"},
           Case{starter, "2 trades not bought \u00B7 excluded due to an issue: Broken"},
       }) {
    EXPECT_EQ(ShadowTab::detail(c.book), c.line);
  }
  // The trades as made never read "No trade changed", even with nothing changed.
  EXPECT_EQ(ShadowTab::detail(asTraded).find("No trade changed"), std::string::npos);
}

TEST(ShadowTab, TotalsAndAxisLabelsAtZero) {
  EXPECT_EQ(ShadowTab::totalTint(0), PaletteColor::ink);
  // One cent below zero already counts as a loss, and zero itself keeps the plain ink colour.
  EXPECT_EQ(ShadowTab::totalTint(-0.01), PaletteColor::lossInk);
  EXPECT_EQ(ShadowTab::axisLabel(0), Fmt::zeroUSD());
  // Negative zero equals zero but can print with a minus sign, so the label must treat the two
  // alike.
  EXPECT_EQ(ShadowTab::axisLabel(-0.0), Fmt::zeroUSD());
  EXPECT_EQ(ShadowTab::axisLabel(-50), Display::usd(-50, false));
}

// The rule's name differs from "Wide trail", the name the book is saved under, so a test can tell
// which text was followed.
constexpr std::string_view kWritten = "rule Calm wait\n  when buy and since.loss < 20m\n  then skip\n";

// Holds the report and review the tab tests share. Rows follow the order of `report()`, so the row
// numbers in the tests, such as 2 for the written book and 3 for the starter, depend on it.
class ShadowBooksTabTest : public ModelHarness {
 protected:
  /// The usual order: the followed rules, the trades as made, a written book named like a
  /// starter, and a starter.
  static std::shared_ptr<const ShadowReport> report() {
    ShadowReport made;
    made.books = {book("Your rules", Kind::live), book("As traded", Kind::asTraded), book("Wide trail", Kind::named),
                  book("No exit rules", Kind::starter)};
    made.books[0].equity = {{kNow, 0}, {kNow + 3600, 20}};
    made.books[1].equity = {{kNow, 0}, {kNow + 3600, -15}};
    // A total just under zero lets the row's loss colour be checked; the other books keep their
    // default total.
    made.books[3].total = -0.01;
    return std::make_shared<const ShadowReport>(made);
  }
  static std::shared_ptr<const Review> tripsReview() {
    Review review = complete();
    // Two trips an hour apart with different regimes give two stretches, the number the chart is
    // checked for.
    review.trips = {regimeTrip(Network::base(), -2, Regime::expansion), regimeTrip(Network::base(), -1, Regime::riskOff)};
    return std::make_shared<const Review>(review);
  }
  AppModel& trader() {
    storeWallets({wallet(kAddress)});
    return build();
  }
  static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }
};

TEST_F(ShadowBooksTabTest, RowsFollowTheReportsOrderWithButtonsOnlyForBooksNotFollowed) {
  AppModel& m = trader();
  ShadowBooksTab tab(publishedOf(m), rulesOf(m), ownRulesOf(m), report(), tripsReview());
  EXPECT_EQ(tab.header()->titleLabel()->text(), "Your trades with other rules");
  ASSERT_NE(tab.header()->aboutButton(), nullptr);
  ASSERT_EQ(tab.rows(), 4u);
  EXPECT_FALSE(tab.dividerAbove(0));
  EXPECT_TRUE(tab.dividerAbove(1));
  // The followed rules and the trades as made have no button, since neither is a book that could
  // be taken up. `action` then returns null, so callers must check it first.
  EXPECT_EQ(tab.action(0), nullptr);
  EXPECT_EQ(tab.action(1), nullptr);
  ASSERT_NE(tab.action(2), nullptr);
  EXPECT_EQ(tab.action(2)->text(), "Use This Book");
  ASSERT_NE(tab.action(3), nullptr);
  EXPECT_EQ(tab.action(3)->text(), "Make a Book");
  EXPECT_EQ(tab.totalLabel(3)->palette().color(QPalette::WindowText), Theme::color(PaletteColor::lossInk));
  // The stretches come from the review's trips and not from the report, which is why the empty
  // report below still shows two.
  EXPECT_EQ(tab.chart()->stretches().size(), 2u);

  // A report without books: the chart and legend, no rows.
  ShadowBooksTab empty(publishedOf(m), rulesOf(m), ownRulesOf(m), std::make_shared<const ShadowReport>(),
                       tripsReview());
  EXPECT_EQ(empty.rows(), 0u);
  EXPECT_EQ(empty.chart()->stretches().size(), 2u);
}

TEST_F(ShadowBooksTabTest, UseThisBookFollowsTheWrittenTextEvenWhenAStarterSharesItsName) {
  AppModel& m = trader();
  // The report row carries a name and a kind but no rule text, so the text must come from the
  // saved book. The starter of the same name would be the wrong source.
  ownRulesOf(m).saveBook("Wide trail", std::string(kWritten));
  ShadowBooksTab tab(publishedOf(m), rulesOf(m), ownRulesOf(m), report(), tripsReview());
  click(tab.action(2));
  // Lets the work started by the click finish before the adopted rules are read.
  settle();
  ASSERT_EQ(rulesOf(m).adopted->size(), 1u);
  EXPECT_EQ(rulesOf(m).adopted->front().name, "Calm wait") << "the written book, not the starter's trailing stop";
}

TEST_F(ShadowBooksTabTest, MakeABookSavesTheStarterAndAFailedSaveSaysSo) {
  AppModel& m = trader();
  ShadowBooksTab tab(publishedOf(m), rulesOf(m), ownRulesOf(m), report(), tripsReview());
  // Taken before any click, so the saved book can be compared with the starter's text at the end.
  const auto text = tab.starterText("No exit rules");
  ASSERT_TRUE(text);
  EXPECT_FALSE(tab.starterText("Calm")) << "no starter of that name";

  // A rules folder that cannot be made: the message shows and nothing is written.
  std::ofstream(folders_.path() / "plain") << "";
  // The working folder is copied first, so it can be put back for the second attempt.
  const auto good = *ownRulesOf(m).rulesFolder;
  ownRulesOf(m).rulesFolder = folders_.path() / "plain" / "rules";
  click(tab.action(3));
  ASSERT_TRUE(tab.failure());
  EXPECT_EQ(tab.failure()->rfind("Vornacle can't make the book: ", 0), 0u) << *tab.failure();
  // The folder is still the one that can't be made, so the failed save has left no book behind.
  EXPECT_TRUE(ownRulesOf(m).books().empty());

  ownRulesOf(m).rulesFolder = good;
  click(tab.action(3));
  EXPECT_FALSE(tab.failure()) << "a save that works clears the message";
  const auto books = ownRulesOf(m).books();
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0].name, "No exit rules");
  // The book must hold the starter's text unchanged, so using it later follows the same rules the
  // tab replayed.
  EXPECT_EQ(books[0].text, *text);
}

TEST_F(ShadowBooksTabTest, TheSampleDisablesBothButtons) {
  storeWallets(Sample::wallets());
  AppModel& m = build();
  ShadowBooksTab tab(publishedOf(m), rulesOf(m), ownRulesOf(m), report(), tripsReview());
  // A copy taken before the clicks, not a reference, so a change made by them would show in the
  // comparison.
  const auto adopted = *rulesOf(m).adopted;
  for (std::size_t row : {2u, 3u}) {
    EXPECT_FALSE(tab.action(row)->isEnabled()) << row;
    // Clicks although the button is disabled, to show that the press reaches neither action.
    click(tab.action(row));
  }
  settle();
  EXPECT_EQ(*rulesOf(m).adopted, adopted) << "no book followed";
  EXPECT_FALSE(tab.failure());
}

TEST_F(ShadowBooksTabTest, TheBandsShadowsPageShowsTheTabOnlyWhileTheModelHoldsAReport) {
  AppModel& m = trader();
  // Cleared before the page is built, so the test starts from a model without a report.
  rulesOf(m).shadows = nullptr;
  ModelCharts charts(m);
  ChartPage page(publishedOf(m), workspaceOf(m), charts, rulesOf(m), dayOf(m), notesOf(m), tripsReview(), nullptr,
                 BandTab::of(BandTab::Case::shadows));
  EXPECT_EQ(page.shadows(), nullptr) << "no report, nothing shown";
  rulesOf(m).shadows = report();
  // The page answers the change a little later, so the test waits for the tab instead of reading
  // it at once.
  until([&] { return page.shadows() != nullptr; });  // a new report builds the tab
  EXPECT_EQ(page.shadows()->rows(), 4u);
  rulesOf(m).shadows = nullptr;
  // The tab goes away again with the report, so a pointer from `shadows()` must not be kept across
  // such a change.
  until([&] { return page.shadows() == nullptr; });
  EXPECT_FALSE(page.available());
}

}  // namespace shadow_books_tab_tests
}  // namespace
}  // namespace qx::app
