// The replay hero: the colour of what the rules keep, the trades the replay changes, why
// the figure moved, the count cells, the line on expected value, the likely range's place
// and the card over a model.
#include <QLabel>

#include <gtest/gtest.h>

#include "App/LayoutProblems.h"

#include <limits>

#include "App/ModelHarness.h"
#include "Charts/GapFigures.h"
#include "Charts/RangeDraws.h"
#include "Foundation/Fmt.h"
#include "Harness/SurfaceRender.h"
#include "LensViews/Hero.h"
#include "LensViews/KeepsSplit.h"
#include "LensViews/ReplayChart.h"
#include "LensViews/ReplayHero.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "RulesPage/RuleInspector.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace replay_hero_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::string kMinus = "\u2212\u2060";
const std::string kPlus = "+\u2060";

TEST(ReplayHero, KeptColourKeepsHalfACentLossInTheAccent) {
  Fmt::setCurrentLocale("en_US");
  // A known quirk, kept: −0.005 reads "−$0.01" but stays in the accent colour.
  EXPECT_EQ(Display::usd(-0.005, true), kMinus + "$0.01");
  EXPECT_EQ(HeroFigures::keptColor(-0.005), PaletteColor::accent);
  EXPECT_EQ(HeroFigures::keptColor(-0.006), PaletteColor::loss);
  EXPECT_EQ(HeroFigures::keptColor(0), PaletteColor::accent);
  // A figure that is not a number is neither a loss nor a gain: the dash, muted.
  EXPECT_EQ(HeroFigures::keptColor(kNaN), PaletteColor::muted);
  EXPECT_EQ(Display::usd(kNaN, true), "\u2014");
}

TEST(ReplayHero, HalfACentCountsAlikeWhicheverSideTheFloatsCarryIt) {
  Fmt::setCurrentLocale("en_US");
  // Half a cent as the sums come to it: exactly, a hair over (10.005 − 10) and a hair under
  // (100.005 − 100). Each view's test against half a cent treats the three alike.
  const double halves[] = {0.005, 10.005 - 10, 100.005 - 100};
  for (const double half : halves) {
    SCOPED_TRACE(half);
    // A kept amount of half a cent lost is drawn in the accent, as −0.005 itself is.
    EXPECT_EQ(HeroFigures::keptColor(-half), PaletteColor::accent);
    EXPECT_EQ(RuleInspect::triedColor(-half), PaletteColor::accent);
    EXPECT_EQ(Gap::keptColor(-half), PaletteColor::accent);
    // Reaching half a cent either way gives a tone and a colour of its own.
    EXPECT_EQ(HeldOut::tone(half), CardTone::gain);
    EXPECT_EQ(HeldOut::tone(-half), CardTone::loss);
    EXPECT_EQ(Gap::signColor(half), PaletteColor::gain);
    // The realised part of open positions is listed for the one as for the others.
    ReviewStats stats;
    stats.openPositions = 2;
    stats.closedPnL = 100;
    stats.realizedPnL = 100 + half;
    EXPECT_TRUE(Figures::tiles(stats, {})[4].sub.ends_with(" realized")) << Figures::tiles(stats, {})[4].sub;
  }
  // A tenth of a cent under or over is still on its own side.
  EXPECT_EQ(HeroFigures::keptColor(-0.0051), PaletteColor::loss);
  EXPECT_EQ(HeldOut::tone(0.0049), CardTone::neutral);
}

TEST(ReplayHero, ATradeCountsAsChangedFromHalfACent) {
  const std::vector<RoundTrip> rows{trip("A", 1, 10, -10), trip("B", 2, 20, -10), trip("C", 3, 30, -10),
                                    trip("D", 4, 40, -10), trip("E", 5, 50, -10)};
  const std::map<std::string, double> replayed{
      {rows[0].id(), -9.995},  // 0.005: changed
      {rows[1].id(), -9.996},  // 0.004: not
      {rows[2].id(), kNaN},    // not a number: never changed
      {rows[4].id(), 0},       // changed
      // rows[3] has no entry: compared with its own result
  };
  const auto changed = HeroFigures::changed(rows, replayed);
  ASSERT_EQ(changed.size(), 2U);
  EXPECT_EQ(changed[0].id(), rows[0].id());
  EXPECT_EQ(changed[1].id(), rows[4].id());
  EXPECT_EQ(HeroFigures::changedText(2, 5), "on 2 of 5 trades");
  EXPECT_EQ(HeroFigures::changedText(1, 1), "on 1 of 1 trade");
  EXPECT_EQ(HeroFigures::changedText(0, 5), "The replay doesn't change any of these trades");
}

FigureMove move(double fresh, double older, double paths, double rules) {
  FigureMove m;
  m.since = 1'780'000'000;
  m.fresh = {2, fresh};
  m.older = {0, older};
  m.paths = {1, paths};
  m.rules = {0, rules};
  m.total = fresh + older + paths + rules;
  return m;
}

TEST(ReplayHero, TheMoveSentenceListsItsPartsLargestFirst) {
  Fmt::setCurrentLocale("en_US");
  const Calendar utc = Calendar::utc();
  const std::string day = Fmt::day(1'780'000'000, utc);
  const Date later = 1'780'000'000 + 3 * 86'400;
  EXPECT_EQ(HeroFigures::line(move(10, -0.004, -25, 2), later, utc),
            kMinus + "$13.00 since " + day + ": price history of 1 trade " + kMinus + "$25.00, 2 new trades " + kPlus +
                "$10.00, changes to your rules " + kPlus + "$2.00.");
  EXPECT_EQ(HeroFigures::line(move(0, 0, 0, -3), later, utc),
            kMinus + "$3.00 since " + day + ": changes to your rules " + kMinus + "$3.00.");
  EXPECT_EQ(HeroFigures::line(move(0, 4, 0, 0), later, utc), kPlus + "$4.00 since " + day + ": older history " + kPlus + "$4.00.");
  // A last report of the same day is named by its time, not by today's date.
  EXPECT_EQ(HeroFigures::line(move(0, 4, 0, 0), 1'780'000'000 + 60, utc),
            kPlus + "$4.00 since " + Fmt::time(1'780'000'000, utc) + ": older history " + kPlus + "$4.00.");
}

TEST(ReplayHero, TheMovedLinesNeedEveryClosedTrade) {
  const auto m = move(0, 0, 0, -3);
  const Date kNowHere = m.since + 5 * 86'400;
  const std::string fetching = "Fetching price history for 3 trades. This number may change.";
  struct Case {
    std::optional<FigureMove> move;
    std::int64_t pending;
    bool all;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {std::nullopt, 0, true, {}},
      {m, 0, true, {HeroFigures::line(m, kNowHere)}},
      {std::nullopt, 3, true, {fetching}},
      {m, 3, true, {HeroFigures::line(m, kNowHere), fetching}},
      {m, 3, false, {}},  // a period: nothing, even while histories are read
  };
  for (const auto& c : cases) EXPECT_EQ(HeroFigures::moved(c.move, c.pending, c.all, kNowHere), c.lines);
  EXPECT_EQ(HeroFigures::moved(std::nullopt, 1, true, kNowHere),
            (std::vector<std::string>{"Fetching price history for 1 trade. This number may change."}));
}

TEST(ReplayHero, CountCellsWithAndWithoutTheStretchBefore) {
  Fmt::setCurrentLocale("en_US");
  const RuleBook book = bookOf({}, {});
  const Tally now({trip("A", 1, 10, 30), trip("B", 2, 20, -10), trip("C", 3, 30, -5)}, book);
  const Tally before({trip("D", 1, 10, 8)}, book);

  auto cells = HeroFigures::counts(now, before, std::string("The 7 days before"));
  EXPECT_EQ(cells[0].value, "3");
  EXPECT_EQ(cells[0].sub, "was 1");
  EXPECT_EQ(cells[0].help, "The 7 days before: 1");
  EXPECT_EQ(cells[1].value, "33%");
  EXPECT_EQ(cells[1].help, "1 win · 2 losses");
  EXPECT_EQ(cells[2].value, kPlus + "$5.00");
  EXPECT_EQ(cells[2].tint, PaletteColor::gain);
  EXPECT_EQ(cells[2].sub, "was " + kPlus + "$8.00");
  EXPECT_EQ(cells[2].help, "The 7 days before: " + kPlus + "$8.00");
  EXPECT_EQ(cells[3].title, "Fees");
  EXPECT_FALSE(cells[3].sub);
  EXPECT_EQ(HeroFigures::countsHelp(std::string("The 7 days before")), "The grey figures are for the 7 days before.");

  // A span but no trades before: the count help shows 0; no grey figures.
  cells = HeroFigures::counts(now, std::nullopt, std::string("Yesterday"));
  EXPECT_FALSE(cells[0].sub);
  EXPECT_EQ(cells[0].help, "Yesterday: 0");
  EXPECT_FALSE(cells[2].sub);
  EXPECT_EQ(cells[2].help, "");
  // No span at all: no help anywhere on the count cells.
  cells = HeroFigures::counts(now, std::nullopt, std::nullopt);
  EXPECT_EQ(cells[0].help, "");
  EXPECT_EQ(HeroFigures::countsHelp(std::nullopt), "");

  // Nothing scored: the dash for the win rate and the muted dash for each trade.
  cells = HeroFigures::counts(Tally({}, book), std::nullopt, std::nullopt);
  EXPECT_EQ(cells[1].value, "\u2014");
  EXPECT_EQ(cells[1].help, "");
  EXPECT_EQ(cells[2].value, "\u2014");
  EXPECT_EQ(cells[2].tint, PaletteColor::muted);
  // ±0.004 per trade reads as no change.
  for (const double pnl : {0.004, -0.004})
    EXPECT_EQ(HeroFigures::counts(Tally({trip("A", 1, 10, pnl)}, book), std::nullopt, std::nullopt)[2].tint,
              PaletteColor::muted);
}

TEST(ReplayHero, TheEarlierStretchIsTitledWithACapital) {
  EXPECT_FALSE(HeroFigures::earlierStretch(std::nullopt, Calendar::utc()));
  EXPECT_EQ(HeroFigures::earlierStretch(TradeSpan(TradePeriod::last7Days), Calendar::utc()), "The 7 days before");
  EXPECT_EQ(HeroFigures::earlierStretch(TradeSpan(TradePeriod::today), Calendar::utc()), "Yesterday");
}

TEST(ReplayHero, TheLineOnExpectedValue) {
  Fmt::setCurrentLocale("en_US");
  EXPECT_FALSE(HeroFigures::evLine(nullptr));
  EVReport report;
  report.realized = 50;
  report.ev = 50;
  report.of = 10;
  EXPECT_FALSE(HeroFigures::evLine(&report));  // nothing covered
  report.covered = 10;
  auto line = HeroFigures::evLine(&report);
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->above);  // a gap of exactly 0 is above
  EXPECT_EQ(line->gap, "$0.00 above EV");
  EXPECT_FALSE(line->coverage);  // every trade covered
  report.covered = 8;
  report.realized = 38;
  line = HeroFigures::evLine(&report);
  EXPECT_FALSE(line->above);
  EXPECT_EQ(line->ev, "EV " + kPlus + "$50.00");
  EXPECT_EQ(line->gap, "$12.00 below EV");
  EXPECT_EQ(line->coverage, "8 of 10 trades");
  report.realized = kNaN;  // not a number is neither above nor below: no line
  EXPECT_FALSE(HeroFigures::evLine(&report));
}

TEST(ReplayHero, TheRangeStandsBesideTheChipWhileBothFit) {
  using Fit = HeroFigures::RangeFit;
  EXPECT_EQ(HeroFigures::fitRange(400, true, 150.0), (Fit{190, false}));  // 190 + 14 + 150 = 354
  EXPECT_EQ(HeroFigures::fitRange(330, true, 150.0), (Fit{150, false}));  // 314
  EXPECT_EQ(HeroFigures::fitRange(300, true, 150.0), (Fit{190, true}));
  EXPECT_EQ(HeroFigures::fitRange(200, false, 150.0), (Fit{190, false}));  // the chip alone
  EXPECT_EQ(HeroFigures::fitRange(200, true, std::nullopt), (Fit{190, false}));
}

TEST(ReplayHero, WithoutRulesTheCardSaysWhy) {
  EXPECT_EQ(HeroFigures::noRuleMessage(0), "No rules found in these trades.");
  EXPECT_EQ(HeroFigures::noRuleMessage(3),
            "None of the 3 rules from your data are in the replay. Set a rule to Test to see its result.");
  Examined clean;
  clean.check = "timeStop";
  Examined other = clean;
  other.check = "sizeCap";
  EXPECT_EQ(HeroFigures::noRule({clean, other}),
            (HeroFigures::NoRule{"2 checks found no cost. Good result.", false}));
  Examined short_ = clean;
  short_.result = Examined::Needs{30, 12, Examined::Unit::trades};
  const auto needs = HeroFigures::noRule({clean, short_});
  EXPECT_EQ(needs.text, short_.line());
  EXPECT_TRUE(needs.addWallet);
}

class ReplayHeroCard : public ModelHarness {
 protected:
  void TearDown() override {
    TextZoom::shared().usual();
    ModelHarness::TearDown();
  }
  AppModel& withRule() {
    AppModel& m = build();
    trips = {trip("WIF", kNow - 9'000, kNow - 8'000, -40), trip("BONK", kNow - 5'000, kNow - 4'000, 25)};
    publishedOf(m).review = std::make_shared<const Review>(complete());
    book = std::make_shared<const RuleBook>(bookOf(trips, {floorRule("stop", {trips[0].id()})}));
    publishedOf(m).book = book;
    return m;
  }
  std::vector<RoundTrip> trips;
  std::shared_ptr<const RuleBook> book;
};

TEST_F(ReplayHeroCard, TheHeadlineFollowsTheRulesThatAreOn) {
  Fmt::setCurrentLocale("en_US");
  AppModel& m = withRule();
  ReplayHero hero(publishedOf(m), workspaceOf(m), reviewOf(m), rulesOf(m), walletsOf(m), trips, std::nullopt);
  ASSERT_NE(hero.headlineLabel(), nullptr);
  EXPECT_EQ(hero.headlineLabel()->text().toStdString(), kPlus + "$40.00");
  EXPECT_EQ(hero.headline()->accessibleName().toStdString(), "Your rules keep " + kPlus + "$40.00");

  rulesOf(m).set(book->rules[0], RuleState::off);
  EXPECT_EQ(hero.headline(), nullptr);  // no figure while no rule is in the replay
  EXPECT_NE(hero.moreButton(), nullptr);  // the count row stays
}

TEST_F(ReplayHeroCard, APeriodShowsNoLikelyRangeAndTheChartCountsAllTrades) {
  AppModel& m = withRule();
  ReplayHero period(publishedOf(m), workspaceOf(m), reviewOf(m), rulesOf(m), walletsOf(m), {trips[1]},
                    std::vector<RoundTrip>{trips[0]});
  EXPECT_TRUE(period.findChildren<RangeDraws*>().isEmpty());
  const auto charts = period.findChildren<ReplayChart*>();
  ASSERT_EQ(charts.size(), 1);
  EXPECT_EQ(charts[0]->countLabel()->text(), QStringLiteral("All 2 trades"));
}

TEST_F(ReplayHeroCard, TheSummarySitsBesideTheChartFromTheBreakpoint) {
  AppModel& m = withRule();
  for (const double zoom : {1.0, 1.3}) {
    TextZoom::shared().setScale(zoom);
    ReplayHero hero(publishedOf(m), workspaceOf(m), reviewOf(m), rulesOf(m), walletsOf(m), trips, std::nullopt);
    hero.show();
    const int at = static_cast<int>(zoomed(ReplayHero::kBreakpoint));
    hero.resize(at - 1, 600);
    QCoreApplication::processEvents();
    EXPECT_FALSE(hero.sideBySide()) << zoom;
    hero.resize(at, 600);
    QCoreApplication::processEvents();
    EXPECT_TRUE(hero.sideBySide()) << zoom;
  }
}

TEST_F(ReplayHeroCard, ACardRearrangedByANarrowerPageIsDrawnWithItsContent) {
  // A pane opened beside the page makes it narrower than the breakpoint: the card lays itself
  // out again, and the harness draws it at once, running no queued work.
  AppModel& m = withRule();
  ReplayHero hero(publishedOf(m), workspaceOf(m), reviewOf(m), rulesOf(m), walletsOf(m), trips, std::nullopt);
  hero.setAttribute(Qt::WA_DontShowOnScreen);
  const int at = static_cast<int>(zoomed(ReplayHero::kBreakpoint));
  hero.resize(at + 100, 600);
  hero.show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(hero.sideBySide());
  ASSERT_TRUE(SurfaceRender::png(hero, QSizeF(at - 100, 600), Appearance::light, false, false, nullptr).has_value());
  EXPECT_FALSE(hero.sideBySide());
  hero.show();
  // Its texts stand in the picture: some of the card's labels are shown, and its figures button.
  int shown = 0;
  for (auto* label : hero.findChildren<QLabel*>())
    if (label->isVisible() && !label->text().isEmpty()) ++shown;
  EXPECT_GE(shown, 3);
  ASSERT_NE(hero.moreButton(), nullptr);
  EXPECT_TRUE(hero.moreButton()->isVisible());
}

TEST_F(ReplayHeroCard, WithNoRuleOnItsMessageHasTheHeightOfItsLines) {
  AppModel& m = withRule();
  rulesOf(m).set(book->rules[0], RuleState::off);
  for (const double zoom : {1.0, 1.3}) {
    ASSERT_TRUE(TextZoom::shared().setScale(zoom));
    for (const int width : {1000, 720}) {
      // As the harness lays it out: on a ground of fixed width, as high as it asks.
      QWidget ground;
      auto* column = new QVBoxLayout(&ground);
      column->setContentsMargins(18, 18, 18, 18);
      column->addWidget(
          new ReplayHero(publishedOf(m), workspaceOf(m), reviewOf(m), rulesOf(m), walletsOf(m), trips, std::nullopt));
      ground.setFixedWidth(width + 36);
      const auto problems = layoutProblems(ground);
      EXPECT_TRUE(problems.empty()) << zoom << " " << width << ": " << problems.front();
    }
  }
}

TEST_F(ReplayHeroCard, TheHeadlineOpensTheSplitAndMoreFiguresOpensTheFigures) {
  AppModel& m = withRule();
  ReplayHero hero(publishedOf(m), workspaceOf(m), reviewOf(m), rulesOf(m), walletsOf(m), trips, std::nullopt);
  hero.headline()->click();
  ASSERT_NE(hero.splitPopover(), nullptr);
  EXPECT_EQ(hero.splitPopover()->findChildren<KeepsSplit*>().size(), 1);
  hero.splitPopover()->close();
  QCoreApplication::processEvents();
  hero.moreButton()->click();
  ASSERT_NE(hero.morePopover(), nullptr);
  EXPECT_EQ(hero.morePopover()->findChildren<MoreFigures*>().size(), 1);
  hero.morePopover()->close();
}

}  // namespace replay_hero_tests
}  // namespace
}  // namespace qx::app
