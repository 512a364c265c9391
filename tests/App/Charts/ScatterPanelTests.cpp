// The hold-and-return scatter: axis bounds from the dots, the return marks, the exit-rule
// lines with their labels and shade, and the network picker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Charts/ScatterPanel.h"
#include "Foundation/Fmt.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"

namespace qx::app {
namespace {
namespace scatter_panel_tests {

// Builds a closed trade held for `held` seconds. With a cost of 100, the proceeds of 100 * (1 +
// ret) make its return exactly the fraction asked for: 0.2 gives 120, and −2.0 gives −100, a loss
// larger than the stake.
RoundTrip trade(double held, double ret, Network network = Network::solana(), double openedAt = 1'760'000'000) {
  RoundTrip trip;
  trip.asset.network = network;
  trip.asset.address = "T" + std::to_string(held) + std::to_string(ret);
  trip.openedAt = openedAt;
  trip.closedAt = openedAt + held;
  trip.costOfSold = 100;
  trip.proceeds = 100 * (1 + ret);
  trip.peak = 1;
  return trip;
}

// `hold` is in seconds and `loss` is a positive fraction, so 0.1 stands for a fall of 10%. A rule
// given both limits yields a time stop and a price stop.
RuleBook::Rule rule(std::string id, std::optional<double> hold, std::optional<double> loss,
                    std::optional<Network> network = std::nullopt) {
  RuleBook::Rule r;
  r.insight.id = std::move(id);
  r.insight.network = network;
  Replay replay;
  replay.holdLimit = hold;
  replay.lossLimit = loss;
  r.insight.replay = replay;
  return r;
}

class ScatterPanelTest : public ::testing::Test {
 protected:
  // The expected labels are written out with a decimal point, as in "1.5h", so the locale is fixed
  // before each test.
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
};

TEST_F(ScatterPanelTest, ReturnStepsAndMarksAreWholeMultiples) {
  // No span here holds more than six steps: 3 / 0.5 is exactly 6, while 3.01 / 0.5 would be 6.02,
  // so the step grows to 1.
  const struct {
    double span, step;
  } steps[] = {{0.05, 0.01}, {0.2, 0.05}, {0.83, 0.2}, {1.5, 0.25}, {3, 0.5}, {3.01, 1}};
  for (const auto& c : steps) EXPECT_DOUBLE_EQ(ScatterPanel::returnStep(c.span), c.step) << c.span;

  // From −0.3 to 0.6 in steps of 0.2: added up, the last mark would land above 0.6 and drop.
  const auto marks = ScatterPanel::returnMarks(-0.3, 0.6);
  ASSERT_EQ(marks.size(), 5u);
  // The span of 0.9 takes the step 0.2, and −0.3 / 0.2 = −1.5 rounds up to the first multiple, −1.
  // The comparison is exact, so each mark must be an index times the step. The index is cast to
  // int before the 1 is taken off, as an unsigned 0 would wrap.
  for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(marks[i], static_cast<double>(static_cast<int>(i) - 1) * 0.2);
  EXPECT_EQ(ScatterPanel::returnLabel(0), "0%");
  EXPECT_EQ(ScatterPanel::returnLabel(0.25), "+25%");
  EXPECT_EQ(ScatterPanel::returnLabel(-0.105), "\u221211%");
  EXPECT_EQ(ScatterPanel::returnLabel(0.004), "0%");
  EXPECT_EQ(ScatterPanel::holdMarks(30, 4'000), (std::vector<double>{60, 300, 900, 3600}));
}

TEST_F(ScatterPanelTest, BoundsComeFromTheDots) {
  RuleBook book;
  book.closed = {trade(0, 0.2), trade(600, -2.0), trade(60, 0)};
  // Neither an unscored trade nor one without cost stretches an axis.
  auto unscored = trade(10'000'000, 50);
  // Without a cost there is no return to work out. Its hold of 10,000,000 s would show at once in
  // xMax if it were counted.
  unscored.costOfSold = 0;
  book.closed.push_back(unscored);
  const auto plot = ScatterPanel::plot(book, {}, std::nullopt);
  ASSERT_EQ(plot.dots.size(), 3u);
  EXPECT_DOUBLE_EQ(plot.xMin, 1) << "a trade closed in its opening second counts as 1 s";
  // The longest hold with a margin: 600 * 1.6 = 960.
  EXPECT_DOUBLE_EQ(plot.xMax, 960);
  EXPECT_DOUBLE_EQ(plot.dots[0].hold, 1);
  EXPECT_DOUBLE_EQ(plot.yLow, -1.05) << "a loss of 200% is floored at −105%";
  EXPECT_DOUBLE_EQ(plot.dots[1].ret, -1.05);
  EXPECT_EQ(plot.wins, 1);
  EXPECT_EQ(plot.losses, 2) << "a result of exactly 0 is a loss";

  RuleBook gains;
  // Both holds lie within one decade. The lower bound is 60 / 1.6 = 37.5, and ten times that, 375,
  // exceeds the 120 * 1.6 = 192 the longest hold would ask for.
  gains.closed = {trade(60, 0.1), trade(120, 0.3)};
  EXPECT_DOUBLE_EQ(ScatterPanel::plot(gains, {}, std::nullopt).yLow, 0);
  // No dot lies below 0 here, so the price stop alone pulls the axis down, to a tenth past its own
  // line: 0.1 * 1.1 = 0.11.
  gains.rules = {rule("p", std::nullopt, 0.1)};
  EXPECT_NEAR(ScatterPanel::plot(gains, {}, std::nullopt).yLow, -0.11, 1e-12);
  // Short holds still span a decade.
  EXPECT_DOUBLE_EQ(ScatterPanel::plot(gains, {}, std::nullopt).xMax, 375);
}

TEST_F(ScatterPanelTest, LinesLabelsAndShade) {
  RuleBook book;
  book.closed = {trade(600, -0.2), trade(7'200, 0.4, Network::base())};
  // t2 has both limits and so appears in both lists, which makes three time stops and two price
  // stops out of four rules. The lines keep the order of the rules, not of their limits.
  book.rules = {rule("t1", 14'400, std::nullopt, Network::solana()), rule("t2", 5'400, 0.075),
                rule("t3", 45, std::nullopt), rule("p2", std::nullopt, 0.1, Network::base())};
  const std::vector<Network> two{Network::solana(), Network::base()};
  const auto all = ScatterPanel::plot(book, two, std::nullopt);
  ASSERT_EQ(all.timeStops.size(), 3u);
  EXPECT_EQ(all.timeStops[0].label, "Time stop 4h \u00b7 Solana");
  EXPECT_EQ(all.timeStops[1].label, "Time stop 1.5h \u00b7 ");
  EXPECT_EQ(all.timeStops[2].label, "Time stop 45s \u00b7 ");
  ASSERT_EQ(all.priceStops.size(), 2u);
  EXPECT_EQ(all.priceStops[0].label, "Price stop \u22127.5% \u00b7 ");
  EXPECT_EQ(all.priceStops[1].label, "Price stop \u221210% \u00b7 Base");
  EXPECT_EQ(all.shade, std::nullopt) << "several time stops: no shade";
  // The side depends on a line's rank among the lines passed in: the shortest hold (45 s) is
  // trailing, the longest (4h) leading, and one between them, or alone, centred.
  EXPECT_EQ(ScatterPanel::labelSide(all.timeStops[2], all.timeStops), ScatterPanel::Side::trailing);
  EXPECT_EQ(ScatterPanel::labelSide(all.timeStops[0], all.timeStops), ScatterPanel::Side::leading);
  EXPECT_EQ(ScatterPanel::labelSide(all.timeStops[1], all.timeStops), ScatterPanel::Side::centre);
  EXPECT_EQ(ScatterPanel::labelSide(all.timeStops[1], {all.timeStops[1]}), ScatterPanel::Side::centre);

  // One network: no suffix; Base keeps its own rules and those without a network.
  const auto base = ScatterPanel::plot(book, two, Network::base());
  ASSERT_EQ(base.timeStops.size(), 2u);
  EXPECT_EQ(base.timeStops[0].label, "Time stop 1.5h");
  EXPECT_EQ(base.dots.size(), 1u);

  RuleBook single;
  single.closed = book.closed;
  // A lone time stop is not enough for a shade: it must also apply to all the dots shown. This one
  // covers Solana only, so the shade appears once the plot is narrowed to Solana.
  single.rules = {rule("t1", 14'400, std::nullopt, Network::solana())};
  EXPECT_EQ(ScatterPanel::plot(single, two, std::nullopt).shade, std::nullopt)
      << "a network's time stop over all networks draws no shade";
  EXPECT_EQ(ScatterPanel::plot(single, two, Network::solana()).shade, 14'400);
  single.rules = {rule("t0", 3'600, std::nullopt)};
  EXPECT_EQ(ScatterPanel::plot(single, {}, std::nullopt).shade, 3'600);
}

TEST_F(ScatterPanelTest, ThePickerNarrowsToOneNetworkAndTheEmptyTextKeepsIt) {
  RuleBook book;
  // Both trades are on Solana, the helper's default, so picking Base leaves no dots.
  book.closed = {trade(600, -0.2), trade(900, 0.1)};
  book.rules = {rule("t0", 3'600, std::nullopt)};
  ScatterPanel panel(book, {Network::solana(), Network::base()});
  panel.resize(900, 700);
  panel.show();
  QApplication::processEvents();
  ASSERT_NE(panel.picker(), nullptr);
  EXPECT_EQ(panel.winsKey()->text(), QStringLiteral("Wins 1"));
  EXPECT_TRUE(panel.shadeCaption()->isVisible());
  // Tab 0 stands for all networks and the others follow in the order given, so Base is tab 2.
  auto* baseTab = panel.picker()->tab(2);
  ASSERT_NE(baseTab, nullptr);
  QTest::mouseClick(baseTab, Qt::LeftButton, {}, baseTab->rect().center());
  QApplication::processEvents();
  ASSERT_TRUE(panel.network());
  EXPECT_EQ(panel.network()->id(), Network::base().id());
  EXPECT_TRUE(panel.emptyText()->isVisible());
  EXPECT_FALSE(panel.chart()->isVisible());
  EXPECT_EQ(panel.lossesKey()->text(), QStringLiteral("Losses 0"));
  // The picker must outlast the empty plot, as it is the way back to the other networks.
  EXPECT_TRUE(panel.picker()->isVisible());

  auto* allTab = panel.picker()->tab(0);
  QTest::mouseClick(allTab, Qt::LeftButton, {}, allTab->rect().center());
  EXPECT_EQ(panel.network(), std::nullopt);
  EXPECT_EQ(panel.current().dots.size(), 2u);

  // One network leaves nothing to choose, so picker() is null and must be checked before use.
  ScatterPanel lone(book, {Network::solana()});
  EXPECT_EQ(lone.picker(), nullptr);
}

}  // namespace scatter_panel_tests
}  // namespace
}  // namespace qx::app
