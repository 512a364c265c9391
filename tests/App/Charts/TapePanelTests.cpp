// The trade tape: the running high and drawdown, the bar scale that clips an outlier, and
// what the panel shows with and without trades.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>

#include "Charts/TapePanel.h"
#include "Foundation/Fmt.h"
#include "Theme/Components.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace tape_panel_tests {

std::vector<RoundTrip> closedWith(const std::vector<double>& results) {
  std::vector<RoundTrip> trips;
  for (std::size_t i = 0; i < results.size(); ++i) {
    RoundTrip trip;
    trip.openedAt = 1'760'000'000 + 3'600.0 * static_cast<double>(i);
    trip.closedAt = trip.openedAt + 60;
    trip.costOfSold = 100;
    trip.proceeds = 100 + results[i];
    trips.push_back(trip);
  }
  return trips;
}

class TapePanelTest : public ::testing::Test {
 protected:
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
};

TEST_F(TapePanelTest, HighAndDrawdownCountFromTheStartingLevel) {
  const struct {
    std::vector<double> results;
    double high, drawdown;
  } cases[] = {
      {{50}, 50, 0},
      {{-30, 100}, 70, -30},            // the first loss falls from the start
      {{10, 20, 5}, 35, 0},             // gains only
      {{100, -40, 10}, 100, -40},       // a fall from a new high while still above 0
      {{100, -40, 60, -90}, 120, -90},  // the deepest fall is from the later high
      {{0, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    const auto tape = TapePanel::tape(closedWith(c.results));
    EXPECT_DOUBLE_EQ(tape.high, c.high);
    EXPECT_DOUBLE_EQ(tape.drawdown, c.drawdown);
  }
  const auto one = TapePanel::tape(closedWith({50}));
  EXPECT_DOUBLE_EQ(one.cap, 55);
  EXPECT_DOUBLE_EQ(one.xEnd, 0.5);
  EXPECT_DOUBLE_EQ(TapePanel::tape(closedWith({0, 0, 0})).cap, 0.01);
  EXPECT_DOUBLE_EQ(TapePanel::tape({}).xEnd, 0.5);
}

TEST_F(TapePanelTest, AnOutlierIsClippedAtTheScaleEdgeAndTheOthersKeepTheirHeight) {
  std::vector<double> results(60, 10);
  results[30] = -5'000;
  const auto tape = TapePanel::tape(closedWith(results));
  EXPECT_DOUBLE_EQ(tape.cap, 11);
  TapeChart chart(tape);
  chart.resize(600, 150);
  const QRectF outlier = chart.barRect(30);
  EXPECT_DOUBLE_EQ(outlier.top(), 75);
  EXPECT_DOUBLE_EQ(outlier.bottom(), 150) << "ends at the lower edge, not beyond";
  EXPECT_NEAR(chart.barRect(0).height(), 10.0 / 11 * 75, 1e-9);
  // Bars stand over their trade: 0.35 either side on a scale of −0.5 … count − 0.5, across
  // the width the two scales' labels leave.
  const QRectF plot = chart.plotArea();
  EXPECT_NEAR(chart.barRect(0).width(), 0.7 * plot.width() / 60, 1e-9);
  EXPECT_GT(plot.left(), 0) << "the bars' values stand before them";
  EXPECT_LT(plot.right(), 600) << "the total's values after them";
  const auto axes = chart.axes();
  EXPECT_EQ(axes.bars, (std::vector<double>{-10, 0, 10}));
  EXPECT_EQ(axes.barLabels.front(), "\u2212$10");
  // The line's own scale, far from the bars': round totals between its lowest and highest.
  ASSERT_FALSE(axes.totals.empty());
  const auto [lowest, highest] = std::minmax_element(tape.totals.begin(), tape.totals.end());
  EXPECT_LE(axes.totals.front(), -1'000);
  for (const double total : axes.totals) {
    EXPECT_GE(total, *lowest);
    EXPECT_LE(total, *highest);
  }

}

TEST_F(TapePanelTest, FiguresAndDatesWithTradesTheEmptyTextWithout) {
  TapePanel empty({});
  EXPECT_EQ(empty.header()->captionLabel()->text(),
            QStringLiteral("0 closed trades in sequence · bars: P&L · line: total"));
  EXPECT_EQ(empty.highValue(), nullptr);
  EXPECT_EQ(empty.chart(), nullptr);
  ASSERT_NE(empty.emptyText(), nullptr);
  EXPECT_EQ(empty.emptyText()->text(), QStringLiteral("No closed trades."));

  const std::string plus = "+\u2060";
  TapePanel one(closedWith({50}));
  EXPECT_EQ(one.highValue()->text().toStdString(), plus + "$50.00");
  EXPECT_EQ(one.drawdownValue()->text(), QStringLiteral("$0.00"));
  EXPECT_EQ(one.drawdownValue()->palette().color(QPalette::WindowText), Theme::color(PaletteColor::ink));
  EXPECT_EQ(one.firstDate()->text(), one.lastDate()->text());

  TapePanel fall(closedWith({-30, 100}));
  EXPECT_EQ(fall.drawdownValue()->palette().color(QPalette::WindowText), Theme::color(PaletteColor::loss));
}

}  // namespace tape_panel_tests
}  // namespace
}  // namespace qx::app
