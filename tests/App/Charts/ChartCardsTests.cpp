// The cards of the chart pages: the money card's sums, rows and show-all button, its gap notes
// and footnote; the pass book's waiting text, verdict orientation and bars; the twins card's
// colour split and scale; the stamps tab's cells and mean lines.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>

#include "Charts/MoneyCard.h"
#include "Charts/PassBookCard.h"
#include "Harness/ChartCardFixtures.h"
#include "Charts/TwinsCard.h"
#include "Foundation/Fmt.h"
#include "Positions/ThesisTab.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Theme.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {
namespace chart_cards_tests {  // the file's own names, apart from its folder's in the unity build

// Day 0 for the day offsets below. It has to fall on Jan 1 in the calendar the card texts use,
// because the gap-note test expects day 3 to read as "Jan 4".
constexpr Date kStart = 1'767'225'600;
constexpr double kDay = 86'400;

// Google Test builds a fresh fixture for each test, so the locale scope is in force before the
// body runs and ends after it. Tests that compare whole sentences or amounts such as "$99.50"
// belong on this fixture.
class CardTexts : public ::testing::Test {
 protected:
  ::qx::test::LocaleScope english_;
};

// The day gives both the time and the transaction id, so two flows made for the same day share an
// id. Give them different days when a test has to tell them apart.
CashFlow flowOf(int day, double usd, CashFlow::Kind kind) {
  CashFlow flow;
  flow.network = Network::solana();
  flow.txID = "t" + std::to_string(day);
  flow.time = kStart + day * kDay;
  flow.usd = usd;
  flow.kind = kind;
  return flow;
}

// With the default `now` of 0 a tranche counts as worth nothing today, so tests that look at the
// colour or the "today" text must pass a value.
Tranche trancheOf(int day, double usd, CashFlow::Kind kind = CashFlow::Kind::deposit, double now = 0) {
  Tranche tranche;
  tranche.flow = flowOf(day, usd, kind);
  tranche.valueNow = now;
  return tranche;
}

// Oldest first: tranche i falls on day i and brought in 10 + i dollars, so capitalWith(7) runs
// from $10 on day 0 to $16 on day 6. The card turns this order round, which the show-all test
// relies on.
CapitalFlows capitalWith(int tranches) {
  CapitalFlows capital;
  for (int i = 0; i < tranches; ++i) capital.tranches.push_back(trancheOf(i, 10 + i));
  return capital;
}

TEST_F(CardTexts, MoneyInLeavesOutTheOpeningAndMoneyOutCountsEveryOutflow) {
  using K = CashFlow::Kind;
  // Money in is summed from the tranches and money out from the flows. The two 999 inflows among
  // the flows are decoys: if either sum picked them up, it would be far off.
  CapitalFlows capital;
  capital.tranches = {trancheOf(0, 1000, K::opening), trancheOf(1, 200, K::deposit), trancheOf(2, 50, K::unseenIn),
                      trancheOf(3, 30, K::positionIn)};
  capital.flows = {flowOf(4, 70, K::withdrawal), flowOf(5, 20, K::positionOut), flowOf(6, 5, K::unseenOut),
                   flowOf(7, 999, K::deposit), flowOf(8, 999, K::positionIn)};
  // 200 + 50 + 30 = 280, without the opening 1000. Money out is 70 + 20 + 5 = 95, so withdrawals,
  // positions moved out and unseen outflows all count.
  EXPECT_DOUBLE_EQ(MoneyCard::added(capital), 280);
  EXPECT_DOUBLE_EQ(MoneyCard::takenOut(capital), 95);
  EXPECT_DOUBLE_EQ(MoneyCard::added({}), 0);
  // The opening is listed but not plotted; tokens brought in are plotted, unseen money is not.
  EXPECT_FALSE(MoneyCard::plotted(capital.tranches[0]));
  EXPECT_TRUE(MoneyCard::plotted(capital.tranches[1]));
  EXPECT_FALSE(MoneyCard::plotted(capital.tranches[2]));
  EXPECT_TRUE(MoneyCard::plotted(capital.tranches[3]));

  MoneyCard card(capital);
  ASSERT_EQ(card.rows().size(), 4u);
  // The label is found by its object name, and findChild gives null when no child has it, so
  // renaming the figure in the card would crash this line and not just fail it.
  EXPECT_EQ(card.findChild<QLabel*>("figure:Money in")->text().toStdString(), "$280");
  EXPECT_EQ(MoneyCard({}).findChild<QLabel*>("figure:Money in")->text().toStdString(), "$0.00");
}

TEST_F(CardTexts, SixTranchesListWithoutAButtonSevenShowTheNewestSixUntilAskedForAll) {
  MoneyCard six(capitalWith(6));
  EXPECT_EQ(six.rows().size(), 6u);
  EXPECT_EQ(six.showAll(), nullptr);

  MoneyCard seven(capitalWith(7));
  // An ASSERT, since the lines below dereference the button; an EXPECT would carry on into a null
  // pointer.
  ASSERT_NE(seven.showAll(), nullptr);
  EXPECT_EQ(seven.showAll()->text().toStdString(), "Show all 7");
  ASSERT_EQ(seven.rows().size(), 6u);
  // Newest first: the last tranche of the report heads the list, the oldest is left out.
  EXPECT_EQ(seven.rows().front()->objectName().toStdString(), "tranche:" + capitalWith(7).tranches[6].id());
  // The rows and the button are read from the card again after each click, so no pointer from
  // before a click is used once the list has changed.
  seven.showAll()->click();
  EXPECT_TRUE(seven.all());
  EXPECT_EQ(seven.rows().size(), 7u);
  EXPECT_EQ(seven.showAll()->text().toStdString(), "Show less");
  seven.showAll()->click();
  EXPECT_EQ(seven.rows().size(), 6u);
}

TEST_F(CardTexts, ARowIsInTheLossColourOnlyWhenItIsWorthLessThanItBroughtIn) {
  CapitalFlows capital;
  capital.tranches = {trancheOf(0, 100, CashFlow::Kind::deposit, 100), trancheOf(1, 100, CashFlow::Kind::deposit, 99.5)};
  MoneyCard card(capital);
  ASSERT_EQ(card.rows().size(), 2u);
  // Reads the colour from the label's own palette, so the card must set it there for the
  // comparison to see it.
  const auto colour = [](QWidget* row) {
    return row->findChild<QLabel*>("today")->palette().color(QPalette::WindowText);
  };
  // Newest first: the tranche now worth less, then the one worth exactly what came in.
  EXPECT_EQ(card.rows()[0]->findChild<QLabel*>("today")->text().toStdString(), "today $99.50");
  // 99.5 is below the 100 that came in, so the row is a loss. The next row is worth exactly 100,
  // and breaking even keeps the body colour.
  EXPECT_EQ(colour(card.rows()[0]), Theme::color(PaletteColor::loss));
  EXPECT_EQ(colour(card.rows()[1]), Theme::color(PaletteColor::body));
}

TEST_F(CardTexts, ReloadParagraphChartAndFootnoteFollowWhatTheReportHolds) {
  CapitalFlows capital = capitalWith(2);
  ReloadFinding finding;
  finding.calm = {capital.tranches[0]};
  capital.reload = finding;
  // Both points leave the unit value empty, so a series on its own is not enough to bring up the
  // chart.
  capital.series = {{kStart, 100, std::nullopt}, {kStart + kDay, 120, std::nullopt}};
  MoneyCard quiet(capital);
  EXPECT_EQ(quiet.reload(), nullptr);  // calm deposits alone give no paragraph
  EXPECT_EQ(quiet.chart(), nullptr);   // no unit value anywhere

  // One reload is enough for the paragraph, and one unit value, on the second point only, is
  // enough for the chart. The calm deposit stays in the finding, so it does not suppress the
  // paragraph.
  capital.reload->reloads = {capital.tranches[1]};
  capital.series[1].navpu = 1.2;
  MoneyCard loud(capital);
  EXPECT_NE(loud.reload(), nullptr);
  EXPECT_NE(loud.chart(), nullptr);

  // The sentence on unpriced tokens starts at one dollar: 0.99 leaves it out, while 1 below adds
  // it as "$1.00".
  CapitalFlows covered;
  covered.unpricedNow = 0.99;
  EXPECT_EQ(MoneyCard::footnote(covered),
            "Networks: . Vornacle divides your account into units. Funds you add are priced at the unit value at "
            "the time. Hyperliquid, imported exchange accounts and funds in open orders aren't included.");
  covered.unpricedNow = 1;
  covered.covered = {Network::solana(), Network::base()};
  EXPECT_EQ(MoneyCard::footnote(covered),
            "Networks: Solana, Base. Vornacle divides your account into units. Funds you add are priced at the unit "
            "value at the time. $1.00 of today's value is in tokens with no price right now. Vornacle uses your last "
            "trade price. Hyperliquid, imported exchange accounts and funds in open orders aren't included.");
}

TEST_F(CardTexts, TheVaultParagraphShowsTodayTheLimitAndTheLatestDayOverIt) {
  MoneyCard::VaultFigures vault;
  // Newest first, as the card expects to be given them: $150 on day 1, then $520 on day 0. The
  // list of days over the limit is a separate field and stays empty for now.
  vault.ups.days = {{kStart + kDay, 150, 1}, {kStart, 520, 2}};
  vault.ups.today = 150;
  EXPECT_EQ(MoneyCard::vaultToday(vault), "Your vault sent $150 today.");
  vault.limit = 200;
  EXPECT_EQ(MoneyCard::vaultToday(vault), "Your vault sent $150 today. Daily limit is $200.");

  // Copies the label texts into strings, because the cards passed in are temporaries and their
  // labels go with them at the end of the statement. A card without a vault paragraph gives an
  // empty list.
  const auto texts = [](const MoneyCard& card) {
    std::vector<std::string> out;
    if (card.vault()) {
      for (const auto* label : card.vault()->findChildren<QLabel*>()) out.push_back(label->text().toStdString());
    }
    return out;
  };
  // The $520 day is above the $200 limit, yet no overrun line appears: the card goes by the `over`
  // list and does not compare the days with the limit itself.
  EXPECT_EQ(texts(MoneyCard(capitalWith(1), vault)), std::vector<std::string>{"Your vault sent $150 today. Daily limit is $200."});

  vault.ups.over = {vault.ups.days[1]};
  // The expected day is formatted with the same current calendar that is passed to `overrun`, so
  // the check does not depend on the time zone of the machine.
  const std::string over = "1 day went over the limit. Last: " + Fmt::day(kStart, Calendar::current()) + ", $520.";
  EXPECT_EQ(MoneyCard::overrun(vault.ups, Calendar::current()), over);
  EXPECT_EQ(texts(MoneyCard(capitalWith(1), vault)),
            (std::vector<std::string>{"Your vault sent $150 today. Daily limit is $200.", over}));

  // Today's sum, the limit and the overrun are all still set here, so it is the empty list of days
  // alone that removes the paragraph.
  vault.ups.days.clear();
  EXPECT_EQ(MoneyCard(capitalWith(1), vault).vault(), nullptr) << "no day, no paragraph";
  EXPECT_EQ(MoneyCard(capitalWith(1)).vault(), nullptr);
}

TEST_F(CardTexts, GapNotesSayWhichWayTheUnseenMoneyWent) {
  const auto in = flowOf(3, 150, CashFlow::Kind::unseenIn);
  const auto out = flowOf(3, 80, CashFlow::Kind::unseenOut);
  EXPECT_EQ(MoneyCard::gapNote(in), "On Jan 4, your Solana wallets used $150 that Vornacle didn't see come in.");
  EXPECT_EQ(MoneyCard::gapNote(out), "After Jan 4, $80.00 left your Solana wallets in a transaction Vornacle didn't catch.");
}

// Every pick is the same look with the same return, so the plain average of a side equals the
// value passed in. `days` is set on its own and not worked out from the looks. Edge and matched
// averages stay unset, so a test that wants a verdict must add them.
PassBook bookOf(std::size_t picks, std::size_t passes, std::int64_t days, double pickRet = 0, double passRet = 0) {
  PassBook book;
  book.picks.assign(picks, PricedLook{Look{}, true, pickRet});
  book.passes.assign(passes, PricedLook{Look{}, false, passRet});
  book.days = days;
  return book;
}

TEST_F(CardTexts, WithoutAnEdgeThePassBookWaitsWhateverItsCounts) {
  // The counts are put into the text as they are, and one day takes the singular "1 day".
  EXPECT_EQ(PassBookCard::waiting(bookOf(12, 3, 1)),
            "Vornacle needs at least 20 priced tokens you bought and 20 you passed on, across 5 days. Right now: 12 "
            "bought and 3 passed, across 1 day.");
  EXPECT_NE(PassBookCard::waiting(bookOf(20, 20, 5)).find("across 5 days."), std::string::npos);
  // Ready counts but no matched verdict still wait.
  PassBookCard card(bookOf(25, 25, 6));
  EXPECT_EQ(card.verdictLabel()->text().toStdString(), PassBookCard::waiting(bookOf(25, 25, 6)));
}

// The render harness's pictures of the card draw what a trader would see: with a verdict, its
// bars are the matched averages its sentence compares, whose difference is the edge.
TEST_F(CardTexts, ThePicturesOfTheCardShowTheAveragesItsVerdictCompares) {
  // One edge of each sign, so that bars swapped between the two sides would fail.
  for (const double edge : {0.05, -0.04}) {
    const PassBook book = madeUpPassBook(true, edge);
    ASSERT_TRUE(book.edge.has_value());
    EXPECT_TRUE(book.matched.has_value()) << edge;
    const auto [bought, passed] = PassBookCard::means(book);
    ASSERT_TRUE(bought && passed);
    EXPECT_NEAR(*passed - *bought, book.edge->value, 1e-9) << "the bars contradict the verdict " << edge;
  }
}

// The edge is the passes' return minus the picks'. When it is above 0 the range stays as it is.
// Otherwise the sentence speaks for the bought tokens, so both ends change sign and swap: −9% to
// +1% becomes −1% to +9%. An edge of exactly 0 goes to the bought side too, turning −2% to +3%
// into −3% to +2%. The noise sentence is added when the range includes 0.
TEST_F(CardTexts, TheVerdictSpeaksOfTheSideThatDidBetterWithItsRangeTurnedToIt) {
  struct Case {
    double value, low, high;
    std::pair<double, double> oriented;
    std::string verdict;
    std::string range;
  } cases[] = {
      {0.05, 0.01, 0.09, {0.01, 0.09}, "Tokens you didn't buy did 5.0% better than the ones you bought.",
       "The range is +1.0% to +9.0%."},
      {-0.04, -0.09, 0.01, {-0.01, 0.09}, "Tokens you bought did 4.0% better than the ones you didn't buy.",
       "The range is \u22121.0% to +9.0%. It includes 0, so the difference could be noise."},
      {0, -0.02, 0.03, {-0.03, 0.02}, "Tokens you bought did 0% better than the ones you didn't buy.",
       "The range is \u22123.0% to +2.0%. It includes 0, so the difference could be noise."},
  };
  for (const auto& c : cases) {
    const Estimate edge(c.value, c.low, c.high, 6, false);
    const auto [lo, hi] = PassBookCard::oriented(edge);
    EXPECT_DOUBLE_EQ(lo, c.oriented.first) << c.value;
    EXPECT_DOUBLE_EQ(hi, c.oriented.second) << c.value;
    EXPECT_EQ(PassBookCard::verdict(edge), c.verdict);
    EXPECT_EQ(PassBookCard::range(edge), c.range);
  }
  const Estimate edge(-0.04, -0.09, 0.01, 6, false);
  // The amount is the size of the edge without its sign times the median position, 0.04 × 200 =
  // $8.00. Without a median there is no sentence.
  EXPECT_EQ(PassBookCard::perToken(edge, std::nullopt), std::nullopt);
  EXPECT_EQ(PassBookCard::perToken(edge, 200), "At your median position size of $200, that's $8.00 per token.");
}

TEST_F(CardTexts, PassBookBarsShowTheAveragesTheSentenceCompares) {
  // Plainly the picks lost 3.3 % and the passes made 4.3 %; matched by day and band the picks
  // made 2 % and the passes lost 2 %, so the sentence says the bought tokens did 4 % better.
  // The bars must not say the opposite.
  PassBook book = bookOf(25, 25, 6, -0.033, 0.043);
  // The edge has to agree with the matched averages set next: −0.02 passed minus 0.02 bought is
  // −0.04.
  book.edge = Estimate(-0.04, -0.07, -0.01, 6, false);
  book.matched = PassBook::Matched{.bought = 0.02, .passed = -0.02};
  PassBookCard card(book);
  EXPECT_EQ(card.verdictLabel()->text().toStdString(), PassBookCard::verdict(*book.edge));
  ASSERT_NE(card.bars(), nullptr);
  QStringList shown;
  for (const QLabel* label : card.bars()->findChildren<QLabel*>()) shown << label->text();
  EXPECT_EQ(shown, (QStringList{"Bought", QString::fromStdString(Display::pct(0.02, true)), "Not bought",
                               QString::fromStdString(Display::pct(-0.02, true))}));
  EXPECT_EQ(card.bars()->accessibleName().toStdString(),
            "Average return: " + Display::pct(0.02, true) + " on tokens you bought, " + Display::pct(-0.02, true) +
                " on tokens you passed on.");
  // Without a verdict there is nothing to contradict: the plain averages.
  book.edge.reset();
  // Edge and matched averages are cleared together, since `means` prefers the matched pair while
  // it is there. What is left is the picks' plain −3.3%.
  book.matched.reset();
  EXPECT_DOUBLE_EQ(*PassBookCard::means(book).first, -0.033);
}

TEST_F(CardTexts, PassBookBarsGrowFromTheCentreLineOnAScaleOfAtLeastOnePercent) {
  // Both means 0: the scale is 0.01 and both bars are 1-point slivers at the centre.
  const auto [bought, passed] = PassBookCard::means(bookOf(3, 2, 1, 0, 0));
  // The floor of 0.01 also keeps the scale from being 0, by which each mean is divided to get its
  // bar.
  EXPECT_DOUBLE_EQ(PassBookCard::top(bought, passed), 0.01);
  EXPECT_EQ(PassBookCard::bar(bought, 0.01, 200), (std::pair<double, double>{100, 1}));
  // A missing side is a sliver too; the larger mean spans half the track, a loss ends at the centre.
  EXPECT_EQ(PassBookCard::means(bookOf(0, 2, 1)).first, std::nullopt);
  EXPECT_EQ(PassBookCard::bar(std::nullopt, 0.2, 200), (std::pair<double, double>{100, 1}));
  EXPECT_DOUBLE_EQ(PassBookCard::top(-0.2, 0.1), 0.2);
  // A bar is its left edge and its width on a track of 200, whose centre is 100. A mean of −0.2 at
  // scale 0.2 fills the left half, from 0 for 100; 0.1 at the same scale starts at the centre and
  // runs for 50.
  EXPECT_EQ(PassBookCard::bar(-0.2, 0.2, 200), (std::pair<double, double>{0, 100}));
  EXPECT_EQ(PassBookCard::bar(0.1, 0.2, 200), (std::pair<double, double>{100, 50}));

  EXPECT_EQ(PassBookCard(bookOf(0, 0, 0)).bars(), nullptr);
  // One priced look on either side is enough for the bars; the empty side is then drawn as a
  // sliver.
  EXPECT_NE(PassBookCard(bookOf(0, 1, 0)).bars(), nullptr);
}

TEST_F(CardTexts, PassBookFootnoteAddsTheUnpricedAndWaitingCountsOnlyWhenThereAreAny) {
  PassBook book;
  const std::string first =
      "Each token is simulated as a buy 30 seconds after you checked it, exited at your median hold time or "
      "stop-loss, net of your usual fees. Vornacle compares tokens from the same day and market cap band.";
  EXPECT_EQ(PassBookCard::footnote(book), first);
  book.unpriced = 2;
  book.waiting = 3;
  EXPECT_EQ(PassBookCard::footnote(book), first + " Checked tokens with no price data for that window: 2. Checked "
                                                  "tokens that are too recent: 3.");
}

TEST(TwinsCardScale, LossesRunThroughBucketFourAndTheFullestBucketSetsTheHeight) {
  // Bucket 4 holds results above −2 up to exactly 0, so it is the last in the loss colour.
  EXPECT_EQ(TwinsCard::firstGain(), 5);
  EXPECT_EQ(TwinsCard::top({0, 1, 0, 0, 0, 0, 0, 1, 0}), 1);
  EXPECT_EQ(TwinsCard::top({0, 2, 0, 0, 0, 0, 0, 1, 0}), 2);
  // The height never counts from less than 1, so empty buckets do not lead to a division by 0.
  EXPECT_EQ(TwinsCard::top({}), 1);
  EXPECT_DOUBLE_EQ(TwinsCard::barHeight(1, 1), 56);
  EXPECT_DOUBLE_EQ(TwinsCard::barHeight(40, 80), 28);
  EXPECT_DOUBLE_EQ(TwinsCard::barHeight(0, 80), 2);
  // The full height is 56, so 1 of 80 would be 0.7 high; it is raised to the least height of 2,
  // the same as an empty bucket.
  EXPECT_DOUBLE_EQ(TwinsCard::barHeight(1, 80), 2);
}

TEST_F(CardTexts, TwinsCardLeavesOutAnEmptyDifferencesBlock) {
  People people;
  people.twins.count = 1;
  EXPECT_EQ(TwinsCard::introduction(1),
            "1 public wallet traded like you did over your last 60 days, at the same stage since their first trade.");
  EXPECT_EQ(TwinsCard(people).differences(), nullptr);
  // The first field, "hold", is the one that names the row's widget, as the lookup below shows.
  people.twins.differences = {{"hold", "minHold", "Minimum hold", "They held longer.", std::nullopt, 1}};
  TwinsCard card(people);
  ASSERT_NE(card.differences(), nullptr);
  EXPECT_NE(card.differences()->findChild<QWidget*>("difference:hold"), nullptr);
}

TEST_F(CardTexts, StampCellsAndMeanLines) {
  EXPECT_EQ(ThesisTab::cellAmount({0, 0}), " ");
  // The sign is the true minus, U+2212, followed by a word joiner, U+2060, which keeps sign and
  // amount on one line. An ASCII hyphen or a missing joiner fails the comparison though it looks
  // much the same.
  EXPECT_EQ(ThesisTab::cellAmount({2, -12.5}), "\u2212\u2060$12.50");
  EXPECT_EQ(ThesisTab::cellAmount({1, 3}), "+\u2060$3.00");
  EXPECT_EQ(ThesisTab::meanLine("Line kept", {12, -3, 25}), "Line kept: +\u2060$12.00 per trade, from \u2212\u2060$3.00 to +\u2060$25.00");

  ThesisReport report;
  // Mean first, then the low and high ends, the same order as in the line checked above.
  report.all.broke = MeanRange{-5, -9, -1};
  report.all.creep = 2;
  // Only the count of 3 reaches the summary line; the 40 is not shown there.
  report.all.brokeWin = {3, 40};
  ThesisTab tab(report, [](const TradeFocus&) {});
  // No kept mean: the summary starts with the broken line; no kinds: one grid only.
  ASSERT_EQ(tab.summaryLines().size(), 2u);
  // The cast is unchecked, so it holds only as long as each summary line is itself a QLabel and
  // not a container around one.
  EXPECT_EQ(static_cast<QLabel*>(tab.summaryLines()[0])->text().toStdString(),
            "Line broken: \u2212\u2060$5.00 per trade, from \u2212\u2060$9.00 to \u2212\u2060$1.00");
  EXPECT_EQ(static_cast<QLabel*>(tab.summaryLines()[1])->text().toStdString(), "Thesis creep: 2 · Lucky breaks: 3");
  EXPECT_EQ(tab.grids().size(), 1u);
}

}  // namespace chart_cards_tests
}  // namespace
}  // namespace qx::app
