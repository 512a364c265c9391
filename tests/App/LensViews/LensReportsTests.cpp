// The lenses drawn from one report of the review: tries, sources, sellers, result
// breakdown, sealed plans and the network panel. Their bars, texts and a click on a bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Foundation/Fmt.h"
#include "LensViews/AttemptsLens.h"
#include "LensViews/LensTexts.h"
#include "LensViews/NetworkPanel.h"
#include "LensViews/SealedLens.h"
#include "LensViews/SellersLens.h"
#include "LensViews/SourcesLens.h"
#include "LensViews/SplitLens.h"
#include "Theme/Components.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace lens_reports_tests {

// The sign and the word joiner belong together in every signed amount the lenses write.
const std::string kMinus = "\u2212\u2060";
const std::string kPlus = "+\u2060";

// Fixing the locale keeps the separators and decimals in the expected texts the same on every
// machine.
class LensReports : public ::testing::Test {
 protected:
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
};

TEST_F(LensReports, TriesColumnsAndTheirFocusTitles) {
  AttemptReport report;
  // Each row gives the tries before the buy, the trades, their result and the result per trade, as
  // in -20 over two trades = -10. The row for 3 stands for three or more.
  report.rows = {{0, {"a", "b"}, -20, -10}, {1, {"c"}, 5, 5}, {2, {"d", "e"}, 0, 0}, {3, {"f"}, -7, -7}};
  const auto columns = AttemptsLens::columns(report);
  const struct {
    std::string label, focus;
  } expected[] = {{"No tries", "First buy: no tries"},
                  {"1 try", "First buy: 1 try"},
                  {"2 tries", "First buy: 2 tries"},
                  {"3 or more tries", "First buy: 3 or more tries"}};
  ASSERT_EQ(columns.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(columns[i].label, expected[i].label);
    ASSERT_TRUE(columns[i].focus);  // every row opens, a zero result too
    EXPECT_EQ(columns[i].focus->title, expected[i].focus);
  }
  EXPECT_EQ(columns[0].help, "2 trades: " + kMinus + "$20.00, " + kMinus + "$10.00 per trade");
  EXPECT_EQ(columns[1].help, "1 trade: " + kPlus + "$5.00, " + kPlus + "$5.00 per trade");
}

TEST_F(LensReports, TriesSentencesAppearOnlyWithTheirFigures) {
  AttemptReport report;
  // An empty report has no figures, so there is nothing to say.
  EXPECT_TRUE(AttemptsLens::sentences(report).empty());
  // The first three numbers are the ones the sentence uses: the estimate, then the low and the
  // high end of its range.
  report.gapPerTrade = Estimate(-12, -30, -2, 10, false);
  report.slippageShare = 0.25;
  report.feeRaise = 2.46;  // without a limit raise: no third sentence
  // A single attempt tests the singular wording; with three the sentence starts "3 attempts".
  report.gaveUp.resize(1);
  EXPECT_EQ(AttemptsLens::sentences(report),
            (std::vector<std::string>{
                "Trades after 3+ tries: " + kMinus + "$12.00 per trade vs. trades with no prior tries, from " + kMinus +
                    "$30.00 to " + kMinus + "$2.00.",
                "25% of buys failed because the price moved past your limit.",
                "1 attempt didn't end in a buy. When the checked-tokens list is enabled, Vornacle compares those "
                "tokens against the ones you bought.",
            }));
  // The sentence on the raises needs both figures. It goes in third place and moves the one on
  // attempts from index 2 to 3. A fee raise of 2.46 reads 2.5× and a limit raise of 0.1 reads 10%.
  report.limitRaise = 0.1;
  report.gaveUp.resize(3);
  const auto sentences = AttemptsLens::sentences(report);
  ASSERT_EQ(sentences.size(), 4u);
  EXPECT_EQ(sentences[2], "From first try to last, you increased your priority fee 2.5× and accepted a 10% higher price.");
  EXPECT_EQ(sentences[3].substr(0, 11), "3 attempts ");

  // These two figures feed the header's caption, not the sentences.
  report.failed = 1;
  report.feesUSD = 0.42;
  AttemptsLens lens(report, {});
  EXPECT_EQ(lens.chart(), nullptr);  // no rows, no chart
  EXPECT_EQ(lens.header()->captionLabel()->text(), QStringLiteral("1 transaction didn't complete · $0.42 in fees"));
  // The sentences are shown even though there is no chart for them to stand under.
  EXPECT_EQ(lens.sentenceLabels().size(), 4u);
}

TEST_F(LensReports, SourcesDrawTheTwelveWorstAndCountThemAll) {
  SourceReport report;
  // Results run from -100 to -88, the worst first. Twelve columns are drawn, so site12 is left
  // out, while the caption still counts 13.
  for (int i = 0; i < 13; ++i) {
    SourceReport::Row row;
    row.origin = Origin(Origin::Kind::site, "site" + std::to_string(i) + ".example");
    row.trips = {"t" + std::to_string(i), "t" + std::to_string(i)};  // a duplicate collapses in the focus
    row.wins = 1;
    row.pnl = -100 + i;
    report.rows.push_back(row);
  }
  // Only the first source can be compared with the others; the second one's help ends after its
  // result.
  report.rows[0].gap = Estimate(-8, -15, -1, 5, false);
  report.unknown = 1;
  const auto columns = SourcesLens::columns(report);
  ASSERT_EQ(columns.size(), 12u);
  EXPECT_EQ(columns[11].label, "site11.example");
  EXPECT_EQ(columns[0].focus->title, "Tokens from site0.example");
  // The focus keeps each trade once, while the help counts both entries and says "2 trades".
  EXPECT_EQ(columns[0].focus->trips.size(), 1u);
  EXPECT_EQ(columns[0].help, "2 trades, 1 profitable: " + kMinus + "$100 · " + kMinus +
                                 "$8.00 per trade against other sources, from " + kMinus + "$15.00 to " + kMinus + "$1.00");
  // Amounts under $100 keep their cents: $99.00 here against $100 above.
  EXPECT_EQ(columns[1].help, "2 trades, 1 profitable: " + kMinus + "$99.00");
  SourcesLens lens(report, {});
  EXPECT_EQ(lens.header()->captionLabel()->text(), QStringLiteral("13 sources · 1 trade with no source"));
}

TEST_F(LensReports, SellersBarsNoteAndTheirClick) {
  KnownSellers report;
  for (int i = 0; i < 15; ++i) {
    KnownSellers::Wallet wallet;
    // The label keeps the first and last four characters, so these addresses all shorten to the
    // same text.
    wallet.address = "Wallet" + std::to_string(100 + i) + "xyzABCD";
    // The roles are given here in the other order than the help tells them, where the maker of the
    // token comes first.
    wallet.roles = {KnownSellers::Role::soldNear, KnownSellers::Role::creator};
    wallet.trips = {"l" + std::to_string(i)};
    wallet.tokens = 3;
    wallet.lost = -1240 + i;
    report.wallets.push_back(wallet);
  }
  report.wallets[0].trips = {"l0", "l1", "l2", "l3"};
  // With fewer than four characters the whole address stands on both sides of the ellipsis.
  report.wallets[1].address = "Ab<";  // shorter than the cut, and not markup
  report.flaggedLosses = 20;
  report.losses = 31;
  report.flaggedLost = -9000;
  const auto columns = SellersLens::columns(report);
  // Twelve of the fifteen wallets get a bar; the caption below counts them all.
  ASSERT_EQ(columns.size(), 12u);
  EXPECT_EQ(columns[0].label, "Wall\u2026ABCD");
  EXPECT_EQ(columns[0].help, "3 tokens, 4 losing trades: " + kMinus + "$1,240. made the token, sold into your buy");
  EXPECT_EQ(columns[0].focus->title, "Losing trades near Wall\u2026ABCD");
  EXPECT_EQ(columns[1].label, "Ab<\u2026Ab<");

  // A list with wallets and no check under way needs no note. A running check is told first, even
  // for an empty list; only when it is done does the note say that no wallet was found.
  EXPECT_EQ(SellersLens::note(report, 0), std::nullopt);
  EXPECT_EQ(SellersLens::note(report, 1), "Still checking the makers of 1 token. This list may change.");
  EXPECT_EQ(SellersLens::note(KnownSellers{}, 3), "Still checking the makers of 3 tokens. This list may change.");
  EXPECT_EQ(SellersLens::note(KnownSellers{}, 0), "No wallet appeared near your losses on 2 or more tokens.");

  std::vector<TradeFocus> shown;
  SellersLens lens(report, 0, [&](const TradeFocus& focus) { shown.push_back(focus); });
  EXPECT_EQ(lens.header()->captionLabel()->text(),
            QString::fromStdString("15 wallets · 20 of 31 losing trades · " + kMinus + "$9,000"));
  lens.resize(720, 300);
  lens.show();
  QApplication::processEvents();
  const auto frame = lens.chart()->layout();
  const auto& slot = frame.columns.at(0).slot;
  // Two pixels in from the corner of the slot is enough: the column's whole area takes the click.
  QTest::mouseClick(lens.chart(), Qt::LeftButton, {}, QPoint(static_cast<int>(slot.x + 2), static_cast<int>(slot.y + 2)));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].trips, (std::set<std::string>{"l0", "l1", "l2", "l3"}));

  KnownSellers none;
  // Losses without a wallet still give a caption, though no chart is drawn.
  none.losses = 7;
  SellersLens empty(none, 0, {});
  EXPECT_EQ(empty.chart(), nullptr);
  EXPECT_EQ(empty.header()->captionLabel()->text(), QStringLiteral("0 wallets · 0 of 7 losing trades · $0.00"));
}

TEST_F(LensReports, BreakdownBarsKeepPartOrderAndAMissingPartIsZero) {
  SplitReport report;
  report.trades = 40;
  report.of = 52;
  // Entry and size are left out of the report. Their columns are drawn all the same, in their
  // fixed places, with a result of zero.
  report.parts = {{qx::Split::Part::pick, -120}, {qx::Split::Part::exit, 30}, {qx::Split::Part::toll, -15}};
  // Only the parts with an estimate give a range in their help, here just the first.
  report.ranges = {{qx::Split::Part::pick, Estimate(-120, -200, -40, 10, false)}};
  // The first part has trades to open; the second has a list, but an empty one.
  report.worstIn = {{qx::Split::Part::pick, {"a", "b"}}, {qx::Split::Part::exit, {}}};
  const auto columns = SplitLens::columns(report);
  ASSERT_EQ(columns.size(), 5u);
  const char* titles[] = {"Tokens", "Entry prices", "Exit times", "Position sizes", "Swaps"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(columns[i].label, titles[i]);
  EXPECT_EQ(columns[0].help, "Tokens: " + kMinus + "$120 · from " + kMinus + "$200 to " + kMinus + "$40.00. " +
                                 partNote(qx::Split::Part::pick));
  EXPECT_EQ(columns[0].focus->title, "Tokens cost the most");
  EXPECT_EQ(columns[1].pnl, 0);
  EXPECT_EQ(columns[1].help, "Entry prices: $0.00. " + partNote(qx::Split::Part::entry));
  EXPECT_EQ(columns[2].focus, std::nullopt);  // an empty list opens nothing

  qx::Split one;
  // Half a cent of loss rounds to a cent and gets the loss ink, while -0.004 rounds to zero and
  // keeps the plain ink. A gain stays plain too.
  one.entry = -0.005;
  one.exit = -0.004;
  one.size = 0.01;
  SplitRows rows(one);
  ASSERT_EQ(rows.amounts().size(), 5u);
  EXPECT_EQ(SplitRows::tint(-0.005), PaletteColor::lossInk);
  EXPECT_EQ(SplitRows::tint(-0.004), PaletteColor::ink);
  EXPECT_EQ(SplitRows::tint(0.01), PaletteColor::ink);
  // Row 1 is the entry price, the one amount that counts as a loss.
  EXPECT_EQ(rows.amounts()[1]->palette().color(QPalette::WindowText), Theme::color(PaletteColor::lossInk));
}

TEST_F(LensReports, SealedBarsAndTheGapLine) {
  SealReport report;
  // Only the side without a plan has trades. The other column is drawn as well, with no trades and
  // nothing to open.
  report.none = {"a", "b"};
  report.nonePnL = -30;
  const auto columns = SealedLens::columns(report);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].label, "Sealed plan");
  EXPECT_EQ(columns[0].help, "0 trades: $0.00");
  EXPECT_EQ(columns[0].focus, std::nullopt);
  EXPECT_EQ(columns[1].focus->title, "Trades without a sealed plan");
  // Without an estimate there is no sentence; the lens built further down has one and so gets its
  // label.
  EXPECT_EQ(SealedLens::gapLine(report), std::nullopt);
  // The range crosses zero, so each of its ends carries its own sign.
  report.gap = Estimate(12.5, -3, 30, 10, false);
  EXPECT_EQ(SealedLens::gapLine(report), "A trade with a sealed plan made " + kPlus + "$12.50 vs. one without, from " +
                                             kMinus + "$3.00 to " + kPlus + "$30.00.");
  SealedLens lens(report, {});
  EXPECT_EQ(lens.header()->captionLabel()->text().left(9), QStringLiteral("0 trades "));
  EXPECT_NE(lens.gapLabel(), nullptr);
}

TEST_F(LensReports, NetworkRowsShareOneScaleAndTellTheBenchmark) {
  NetworkStats solana{Network::solana(), {}};
  // Less than half a cent: the text rounds to $0.00 and is muted, although the result is a gain.
  solana.stats.closedPnL = 0.004;
  solana.stats.winRate = 0.5;
  NetworkStats base{Network::base(), {}};
  base.stats.closedPnL = -250;
  base.stats.profitFactor = 0.456;
  CoinBenchmark coin;
  coin.network = Network::solana();
  coin.coinDelta = 1.5;
  coin.trades = 12;
  std::map<Network, std::int64_t> closed{{Network::solana(), 12}};

  // The scale is the largest result by size, 250 for the loss below. It is 1 with no networks and
  // no less than a cent with some, so 0.004 gives 0.01.
  EXPECT_EQ(NetworkPanel::scale({}), 1);
  EXPECT_EQ(NetworkPanel::scale({solana}), 0.01);
  EXPECT_EQ(NetworkPanel::scale({solana, base}), 250);
  auto rows = NetworkPanel::rows({solana, base}, {coin}, closed);
  ASSERT_EQ(rows.size(), 2u);
  // The number of trades is taken from the `closed` map. Base has no entry there and shows 0.
  EXPECT_EQ(rows[0].trades, "12");
  EXPECT_EQ(rows[0].closed, "$0.00");
  EXPECT_EQ(rows[0].closedTint, PaletteColor::muted);
  // A figure that is missing shows a dash, not a zero; a profit factor that is there is rounded,
  // 0.456 to 0.46.
  EXPECT_EQ(rows[0].profitFactor, "\u2014");
  EXPECT_EQ(rows[0].winRate, "50%");
  // The benchmark is matched by network. It belongs to Solana, so the row for Base has a dash and
  // no help.
  EXPECT_EQ(rows[0].coin, Fmt::coin(1.5, true) + " SOL");
  EXPECT_EQ(rows[0].coinTint, PaletteColor::gain);
  EXPECT_EQ(rows[0].coinHelp, "12 trades made with SOL");
  EXPECT_EQ(rows[1].trades, "0");
  EXPECT_EQ(rows[1].profitFactor, "0.46");
  EXPECT_EQ(rows[1].closedTint, PaletteColor::loss);
  EXPECT_EQ(rows[1].winRate, "\u2014");
  EXPECT_EQ(rows[1].coin, "\u2014");
  EXPECT_EQ(rows[1].coinHelp, "");

  // The rows are finished texts, so they have to be made again after this change. A known value
  // today adds the second sentence to the help.
  coin.valueNow = 210;
  rows = NetworkPanel::rows({solana, base}, {coin}, closed);
  EXPECT_EQ(rows[0].coinHelp, "12 trades made with SOL. At today's price: " + kPlus + "$210");

  NetworkPanel panel({solana, base}, {coin}, closed);
  ASSERT_EQ(panel.bars().size(), 2u);
  // The tiny gain still draws the shortest gain bar; the loss fills its half.
  EXPECT_EQ(panel.bars()[0]->shape().tint, PaletteColor::gain);
  // The tooltip follows the help of the row, so it is empty where there is no benchmark.
  EXPECT_TRUE(panel.coinCells()[1]->toolTip().isEmpty());
  EXPECT_FALSE(panel.coinCells()[0]->toolTip().isEmpty());
}

}  // namespace lens_reports_tests
}  // namespace
}  // namespace qx::app
