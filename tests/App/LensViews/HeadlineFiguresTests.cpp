// The headline figures over all the trader's trades: each tile's title, value, colour and
// sub-line, the coin benchmarks, and the win-rate gauge's break-even marker.
#include <gtest/gtest.h>

#include <limits>

#include "Foundation/Fmt.h"
#include "LensViews/Hero.h"

namespace qx::app {
namespace {

using Figures::Tile;

// Checks the headline tiles as plain data, without drawing them. The typical helper supplies one
// consistent set of review stats and benchmark one coin comparison; Figures::tiles turns them into
// five fixed tiles, followed by one per benchmark, and the tests index them in that order. A
// tile's value is a list of text and colour pairs, so colour can be checked apart from wording.
// The last test covers the marker's position and help text, and is the one place a widget is
// built.
const std::string kMinus = "\u2212\u2060";
const std::string kPlus = "+\u2060";

ReviewStats typical() {
  ReviewStats s;
  // The figures agree with each other: 8 / 20 = 0.4, 320 / 505 = 0.634, 320 / 8 = 40, 505 / 12 =
  // 42.08 and (320 - 505) / 20 = -9.25. Change them together.
  s.scored = 20;
  s.wins = 8;
  s.losses = 12;
  s.winRate = 0.4;
  s.breakEvenWinRate = 0.48;
  s.profitFactor = 0.634;
  s.grossWin = 320;
  s.grossLoss = -505;
  s.avgWin = 40;
  s.avgLoss = -42.08;
  s.expectancy = -9.25;
  s.medianHoldWinDays = 0.5;
  s.medianHoldLossDays = 2;
  s.openPositions = 3;
  s.openUnpriced = 1;
  s.unrealizedPnL = 12.5;
  s.realizedPnL = -180;
  s.closedPnL = -185;
  return s;
}

CoinBenchmark benchmark(Network network, double delta, std::optional<double> valueNow, std::int64_t trades = 4) {
  CoinBenchmark b;
  b.network = std::move(network);
  b.coinDelta = delta;
  // Without a value the tile falls back to the number of trades as its sub-line.
  b.valueNow = valueNow;
  b.trades = trades;
  return b;
}

TEST(HeadlineFigures, TheFiveTilesReadTheReviewStats) {
  Fmt::setCurrentLocale("en_US");
  const auto tiles = Figures::tiles(typical(), {});
  ASSERT_EQ(tiles.size(), 5U);  // no benchmarks: the five fixed tiles only
  EXPECT_EQ(tiles[0].title, "Win rate");
  EXPECT_EQ(tiles[0].valueText(), "40%");
  EXPECT_EQ(tiles[0].sub, "break-even 48%");
  EXPECT_EQ(tiles[1].valueText(), "0.63");
  // The gross loss is stored as a negative number but shown without its sign, since the wording
  // already says loss.
  EXPECT_EQ(tiles[1].sub, "$320 profit ÷ $505 loss");
  EXPECT_EQ(tiles[2].value, (decltype(Tile::value){{kMinus + "$9.25", PaletteColor::loss}}));
  EXPECT_EQ(tiles[2].sub, "avg win\u00a0$40.00 · loss\u00a0$42.08");
  // The two hold times, the separator and their units are separate pieces; the winners' part comes
  // first in the gain colour and the losers' last in the loss colour.
  ASSERT_EQ(tiles[3].value.size(), 5U);
  EXPECT_EQ(tiles[3].value.front().second, PaletteColor::gain);
  EXPECT_EQ(tiles[3].value.back().second, PaletteColor::loss);
  EXPECT_EQ(tiles[3].sub, "winners · losers");
  EXPECT_EQ(tiles[4].title, "Open");
  EXPECT_EQ(tiles[4].value, (decltype(Tile::value){{kPlus + "$12.50", PaletteColor::gain}}));
  // The realized part is the realized result less that of closed trades: -180 - (-185) = +5.
  EXPECT_EQ(tiles[4].sub, "3 open · 1 unpriced · " + kPlus + "$5.00 realized");
}

TEST(HeadlineFigures, AbsentFiguresShowTheDash) {
  Fmt::setCurrentLocale("en_US");
  ReviewStats none;  // no scored trades, nothing open
  none.avgWin = 10;  // a win without losses: no profit factor, still both amounts
  none.expectancy = 0;
  const auto tiles = Figures::tiles(none, {});
  EXPECT_EQ(tiles[0].valueText(), "\u2014");
  // Without a win rate the sub-line gives the counts instead of the break-even rate.
  EXPECT_EQ(tiles[0].sub, "0 wins · 0 losses");
  EXPECT_EQ(tiles[1].valueText(), "\u2014");
  EXPECT_EQ(tiles[1].sub, "$0.00 profit ÷ $0.00 loss");
  EXPECT_EQ(tiles[2].value.front().second, PaletteColor::muted);  // exactly 0
  EXPECT_EQ(tiles[2].sub, "avg win\u00a0$10.00 · loss\u00a0\u2014");
  EXPECT_EQ(tiles[3].valueText(), "\u2014 · \u2014");
  // Nothing is open, so the tile shows a muted dash and not a zero amount.
  EXPECT_EQ(tiles[4].value, (decltype(Tile::value){{"\u2014", PaletteColor::muted}}));
  EXPECT_EQ(tiles[4].sub, "0 open");
}

TEST(HeadlineFigures, OpenPositionsAllUnpricedAndTheRealisedPart) {
  Fmt::setCurrentLocale("en_US");
  struct Case {
    std::int64_t open, unpriced;
    double realisedOnOpen;
    std::string value, sub;
  };
  const Case cases[] = {
      {2, 2, 0, "\u2014", "2 open · 2 unpriced"},  // every open position unpriced: the dash
      {2, 0, 0.004, kPlus + "$12.50", "2 open"},   // under half a cent: left out
      {2, 0, 0.006, kPlus + "$12.50", "2 open · " + kPlus + "$0.01 realized"},
      {2, 0, -30, kPlus + "$12.50", "2 open · " + kMinus + "$30.00 realized"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sub);
    ReviewStats s = typical();
    s.openPositions = c.open;
    s.openUnpriced = c.unpriced;
    // With closed trades at zero, the realized result is entirely that of the open positions, so
    // each case sets the figure directly.
    s.closedPnL = 0;
    s.realizedPnL = c.realisedOnOpen;
    const Tile tile = Figures::tiles(s, {})[4];
    EXPECT_EQ(tile.valueText(), c.value);
    EXPECT_EQ(tile.sub, c.sub);
  }
  // Exactly half a cent is shown (the money format rounds its digits as it does everywhere).
  ReviewStats half = typical();
  half.closedPnL = 0;
  half.realizedPnL = 0.005;
  // Only the ending is checked, because the rounding of 0.005 could print either neighbouring
  // cent.
  EXPECT_TRUE(Figures::tiles(half, {})[4].sub.ends_with(" realized"));
}

TEST(HeadlineFigures, CoinBenchmarksNameTheNetworkOnlyWhenACoinIsShared) {
  Fmt::setCurrentLocale("en_US");
  // Base and Ethereum both use ETH, so each title needs its network; SOL occurs once and needs
  // none.
  const auto tiles = Figures::tiles(typical(), {benchmark(Network::base(), 0.25, 812.4),
                                                benchmark(Network::ethereum(), -0.1, std::nullopt, 7),
                                                benchmark(Network::solana(), 0, std::nullopt)});
  ASSERT_EQ(tiles.size(), 8U);
  EXPECT_EQ(tiles[5].title, "ETH against buy and hold · " + Network::base().name());
  EXPECT_EQ(tiles[6].title, "ETH against buy and hold · " + Network::ethereum().name());
  EXPECT_EQ(tiles[7].title, "SOL against buy and hold");
  EXPECT_EQ(tiles[5].value.front().second, PaletteColor::gain);
  EXPECT_TRUE(tiles[5].valueText().ends_with("\u00a0ETH"));
  EXPECT_EQ(tiles[5].sub, kPlus + "$812 at today's price");
  EXPECT_EQ(tiles[6].value.front().second, PaletteColor::loss);
  EXPECT_EQ(tiles[6].sub, "7 trades made with ETH");
  // A difference of exactly zero is neither gain nor loss.
  EXPECT_EQ(tiles[7].value.front().second, PaletteColor::muted);
}

TEST(HeadlineFigures, TheBreakEvenMarkerStaysOnTheBar) {
  const std::pair<std::optional<double>, std::optional<double>> cases[] = {
      {0.5, 99}, {0.0, -1}, {1.0, 199}, {1.4, 199},  // above 1: at the trailing end, not beyond
      {std::nullopt, std::nullopt}, {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  // The position is rate × width - 1, held to at most 199 here: 0.5 × 200 - 1 = 99, and 1.4 would
  // give 279. An absent or NaN rate has no position.
  for (const auto& [rate, x] : cases) EXPECT_EQ(Figures::markerX(rate, 200), x);
  EXPECT_EQ(Figures::gaugeHelp(std::nullopt), "");
  EXPECT_EQ(Figures::gaugeHelp(0.48), "Break-even win rate for your average win and loss: 48%");

  // The gauge belongs to the win-rate tile only while there is a win rate.
  EXPECT_NE(MoreFigures(typical(), {}).gauge(), nullptr);
  EXPECT_EQ(MoreFigures(ReviewStats{}, {}).gauge(), nullptr);
}

}  // namespace
}  // namespace qx::app
