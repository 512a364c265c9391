// The excursions panel: the plot's bounds, dots and ticks from the worked example and the deep
// lows, the tick labels, the stop of the shown network, the figures' texts, and the network
// picker that switches the shown set.
#include <gtest/gtest.h>

#include <QTest>

#include "Charts/ExcursionsPanel.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Trades/BookSupport.h"

namespace qx::app {
namespace {
namespace excursions_panel_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::floorRule;

const std::string kMinus = "\u2212";

/// A set of the given lows and peaks, a winner wherever the peak is above 0.1.
Excursions setOf(const std::vector<std::pair<double, double>>& points, std::optional<Network> network = std::nullopt) {
  Excursions set;
  set.network = network;
  int i = 0;
  for (const auto& [low, peak] : points) {
    set.points.push_back({"t" + std::to_string(i++), low, peak, peak > 0.1});
    ++(peak > 0.1 ? set.winners : set.losers);
  }
  set.trades = static_cast<std::int64_t>(points.size());
  set.of = set.trades;
  return set;
}

std::vector<double> rounded(const std::vector<double>& values) {
  std::vector<double> out;
  for (const double v : values) out.push_back(std::round(v * 1e6) / 1e6 + 0.0);
  return out;
}

TEST(ExcursionPlan, TheWorkedExample) {
  const auto set = setOf({{-0.35, 0.03}, {-0.2, 0.12}, {-0.1, 0.25}, {-0.05, 0.4}, {-0.02, 0.8}});
  const auto plot = ExcursionPlan::plot(set, 0.2);
  EXPECT_NEAR(plot.left, -0.385, 1e-12);
  EXPECT_NEAR(plot.top, 0.46, 1e-12);
  EXPECT_NEAR(plot.x.first, -0.385, 1e-12);
  EXPECT_NEAR(plot.x.second, 0.0154, 1e-12);
  EXPECT_NEAR(plot.y.first, -0.0184, 1e-12);
  EXPECT_NEAR(plot.y.second, 0.46, 1e-12);
  EXPECT_EQ(rounded(plot.xTicks), (std::vector<double>{-0.3, -0.2, -0.1, 0}));
  EXPECT_EQ(rounded(plot.yTicks), (std::vector<double>{0, 0.1, 0.2, 0.3, 0.4}));
  std::vector<std::string> xLabels;
  for (const double v : plot.xTicks) xLabels.push_back(ExcursionPlan::tick(v));
  EXPECT_EQ(xLabels, (std::vector<std::string>{kMinus + "30%", kMinus + "20%", kMinus + "10%", "0%"}));
  // The 0.8 peak is drawn on the top edge; the others where they are.
  ASSERT_EQ(plot.dots.size(), 5u);
  EXPECT_NEAR(plot.dots[4].peak, 0.46, 1e-12);
  EXPECT_DOUBLE_EQ(plot.dots[3].peak, 0.4);
  EXPECT_DOUBLE_EQ(plot.dots[0].low, -0.35);
}

TEST(ExcursionPlan, BoundsAtTheirLimits) {
  // Small moves, no stop: 5% each way, a tick every 1%.
  const auto small = ExcursionPlan::plot(setOf({{-0.03, 0.02}, {-0.01, 0.03}}), std::nullopt);
  EXPECT_DOUBLE_EQ(small.left, -0.05);
  EXPECT_DOUBLE_EQ(small.top, 0.05);
  EXPECT_EQ(small.xTicks.size(), 6u);
  EXPECT_EQ(ExcursionPlan::tick(small.xTicks.front()), kMinus + "5%");
  EXPECT_EQ(ExcursionPlan::tick(small.yTicks.back()), "+5%");
  // Lows near −99% with a stop at 50%: never past −105%, ticks every 20% ending on 0 itself.
  const auto deep = ExcursionPlan::plot(setOf({{-0.99, 0.1}, {-0.4, 0.2}}), 0.5);
  EXPECT_DOUBLE_EQ(deep.left, -1.05);
  EXPECT_EQ(rounded(deep.xTicks), (std::vector<double>{-1, -0.8, -0.6, -0.4, -0.2, 0}));
  EXPECT_DOUBLE_EQ(deep.dots[0].low, -0.99);
  // A lower bound beyond the plot is clamped onto its edge.
  EXPECT_DOUBLE_EQ(ExcursionPlan::plot(setOf({{-3, 0.1}}), std::nullopt).dots[0].low, -1.05);
  // A stop deeper than every low moves the bound; a shallower one does not.
  EXPECT_NEAR(ExcursionPlan::plot(setOf({{-0.1, 0.1}}), 0.3).left, -0.33, 1e-12);
  EXPECT_NEAR(ExcursionPlan::plot(setOf({{-0.4, 0.1}}), 0.3).left, -0.44, 1e-12);
  // Points that are not numbers are left out of the bounds and the dots.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto odd = ExcursionPlan::plot(setOf({{nan, 0.2}, {-0.2, nan}, {-0.1, 0.1}}), std::nullopt);
  EXPECT_EQ(odd.dots.size(), 1u);
  EXPECT_NEAR(odd.left, -0.11, 1e-12);
}

TEST(ExcursionPlan, TicksAndTheirLabels) {
  // −0.3 ÷ 0.05 lies just above −6 in double precision: the first tick is −0.25.
  EXPECT_EQ(rounded(ExcursionPlan::ticks(-0.3, 0)), (std::vector<double>{-0.25, -0.2, -0.15, -0.1, -0.05, 0}));
  EXPECT_EQ(ExcursionPlan::ticks(0, 57.5), (std::vector<double>{0, 10, 20, 30, 40, 50}));
  EXPECT_EQ(ExcursionPlan::ticks(0, 200).size(), 11u);  // past every step: 20 (2,000%), 200 itself hit exactly
  struct Case {
    double value;
    std::string label;
  };
  for (const auto& c : std::vector<Case>{{0.004, "0%"},
                                         {-0.004, "0%"},
                                         {-0.125, kMinus + "13%"},
                                         {0.2, "+20%"},
                                         {0.005, "+1%"},
                                         {50, "+5000%"}}) {
    EXPECT_EQ(ExcursionPlan::tick(c.value), c.label) << c.value;
  }
}

TEST(ExcursionPlan, ShownSetStopFiguresAndCaption) {
  const auto all = setOf({{-0.1, 0.2}});
  const auto solana = setOf({{-0.3, 0.2}}, Network::solana());
  const auto base = setOf({{-0.2, 0.2}}, Network::base());
  EXPECT_EQ(ExcursionPlan::shown({all, solana, base}, std::nullopt).points, all.points);
  EXPECT_EQ(ExcursionPlan::shown({all, solana, base}, Network::base()).points, base.points);
  EXPECT_EQ(ExcursionPlan::shown({solana, base}, std::nullopt).points, solana.points);  // no match: the first
  EXPECT_EQ(ExcursionPlan::shown({solana, base}, Network::ethereum()).points, solana.points);

  // The first price stop on the network, whatever its state; other kinds and networks pass.
  auto onBase = floorRule("base.stop", {}, 0, RuleSpec{RuleSpec::PriceStop{0.25}});
  onBase.insight.network = Network::base();
  auto cooldown = floorRule("cool", {}, 0, RuleSpec{RuleSpec::Cooldown{600}});
  auto everywhere = floorRule("stop", {}, 0, RuleSpec{RuleSpec::PriceStop{0.15}});
  const auto book = bookOf({}, {cooldown, onBase, everywhere});
  EXPECT_EQ(ExcursionPlan::stop(book, Network::base()), 0.25);
  EXPECT_EQ(ExcursionPlan::stop(book, std::nullopt), 0.15);
  EXPECT_FALSE(ExcursionPlan::stop(book, Network::solana()).has_value());

  using Figure = ExcursionPlan::FigureText;
  EXPECT_EQ(ExcursionPlan::figureText(std::nullopt, PaletteColor::gain), (Figure{"\u2014", PaletteColor::muted}));
  EXPECT_EQ(ExcursionPlan::figureText(0.0004, PaletteColor::gain), (Figure{"0%", PaletteColor::gain}));
  EXPECT_EQ(ExcursionPlan::figureText(-0.0004, PaletteColor::loss), (Figure{"0%", PaletteColor::loss}));
  EXPECT_EQ(ExcursionPlan::figureText(0.4, PaletteColor::gain), (Figure{"+40%", PaletteColor::gain}));
  EXPECT_EQ(ExcursionPlan::figureText(-0.05, PaletteColor::ink), (Figure{kMinus + "5.0%", PaletteColor::ink}));

  auto counted = setOf({{-0.1, 0.2}, {-0.1, 0.2}, {-0.1, 0.2}, {-0.1, 0.2}, {-0.1, 0.2}});
  EXPECT_EQ(ExcursionPlan::caption(counted), "Price path while each trade was open, for the 5 trades with price history.");
  counted.of = 7;
  EXPECT_EQ(ExcursionPlan::caption(counted),
            "Price path while each trade was open, for the 5 trades with price history. Trades lasting 3 minutes "
            "or less have no price history.");
  EXPECT_EQ(ExcursionPlan::spokenValue(ExcursionPlan::plot(setOf({{-0.1, 0.2}, {-0.1, 0.05}}), 0.2).dots, 0.2),
            "Wins 1, Losses 1, Your stop " + kMinus + "20%");
}

TEST(ExcursionsPanelView, ThePickerSwitchesTheShownSet) {
  auto solana = setOf({{-0.3, 0.2}, {-0.2, 0.04}}, Network::solana());
  solana.winnerPeak = 0.2;
  solana.winnerKept = 0.5;
  auto base = setOf({{-0.2, 0.2}}, Network::base());
  auto onBase = floorRule("base.stop", {}, 0, RuleSpec{RuleSpec::PriceStop{0.25}});
  onBase.insight.network = Network::base();
  auto book = std::make_shared<const RuleBook>(bookOf({}, {onBase}));
  ExcursionsPanel panel({solana, base}, book);
  panel.resize(1000, 600);
  panel.show();
  ASSERT_NE(panel.picker(), nullptr);
  EXPECT_EQ(panel.shownSet().network, Network::solana());
  EXPECT_EQ(panel.chart()->stopTag(), nullptr);
  EXPECT_EQ(panel.figures()[0], std::pair(QString("+20%"), QString("and you captured 50% of this profit")));
  EXPECT_EQ(panel.figures()[1].first, "\u2014");
  EXPECT_TRUE(panel.figures()[1].second.isEmpty());  // no value, no caption

  QTest::mouseClick(panel.picker()->tab(1), Qt::LeftButton);
  EXPECT_EQ(panel.shownSet().network, Network::base());
  EXPECT_EQ(panel.picker()->selection(), "base");
  ASSERT_NE(panel.chart()->stopTag(), nullptr);
  EXPECT_EQ(static_cast<Tag*>(panel.chart()->stopTag())->text(), "Your stop " + QString::fromStdString(kMinus) + "25%");
  EXPECT_EQ(panel.chart()->accessibleDescription(), "Wins 1, Losses 0, Your stop " + QString::fromStdString(kMinus) + "25%");

  // One set alone has no picker.
  ExcursionsPanel single({base}, book);
  EXPECT_EQ(single.picker(), nullptr);
}

TEST(ExcursionsPanelView, TheLayoutFollowsItsOwnWidth) {
  ExcursionsPanel panel({setOf({{-0.2, 0.2}})}, nullptr);
  EXPECT_TRUE(panel.sideBySide());  // 900 until measured
  panel.setPanelWidth(zoomed(760));
  EXPECT_TRUE(panel.sideBySide());
  panel.setPanelWidth(zoomed(760) - 1);
  EXPECT_FALSE(panel.sideBySide());
}

}  // namespace excursions_panel_tests
}  // namespace
}  // namespace qx::app
