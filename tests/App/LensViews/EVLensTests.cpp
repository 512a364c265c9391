// The result-against-EV lens: the empty series, the hover that ties to the earliest point,
// the lists beside or under each other, and a click on a row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Foundation/Fmt.h"
#include "LensViews/EVLens.h"
#include "Theme/Components.h"
#include "Theme/LensHeader.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace ev_lens_tests {

// Checks the lens that sets the trader's result against EV, using reports built by hand with no
// calculation behind them. The point helper makes one entry of the chart's series and report fills
// the two id lists along with the map from id to compared trade, which is where a row finds its
// figures. The tests go from the empty report through hovering and clicking to the arrangement of
// the lists. Widget tests resize, show and process events first, since hovering, clicking and
// stacking depend on real geometry.
EVReport::Point point(Date at, double realized) {
  return {at, realized, realized / 2, -10, 10, -20, 20};
}

/// A report with `above` ids of which every one is a compared trade.
EVReport report(std::size_t above, std::size_t below) {
  EVReport r;
  // The covered and total counts are fixed and independent of the lists, so a report with no
  // compared trades still has the caption "3 of 5 trades".
  r.covered = 3;
  r.of = 5;
  for (std::size_t i = 0; i < above; ++i) {
    const std::string id = "a" + std::to_string(i);
    r.above.push_back(id);
    r.trades[id] = {id, 0, 10.0 + static_cast<double>(i), 2};
  }
  for (std::size_t i = 0; i < below; ++i) {
    const std::string id = "b" + std::to_string(i);
    r.below.push_back(id);
    r.trades[id] = {id, 0, -10, 2};
  }
  return r;
}

class EVLensTest : public ::testing::Test {
 protected:
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
};

TEST_F(EVLensTest, AReportWithoutComparedTradesShowsTheEmptyTextAndNoLists) {
  EVLens lens(report(0, 0), {}, {});
  EXPECT_EQ(lens.evChart(), nullptr);
  ASSERT_NE(lens.emptyText(), nullptr);
  // emptyText() is not typed as a label, so the cast is needed to read its text.
  EXPECT_EQ(static_cast<ThemedLabel*>(lens.emptyText())->text(),
            QStringLiteral("No trade has enough similar tokens yet."));
  EXPECT_EQ(lens.lists(), nullptr);
  EXPECT_EQ(lens.header()->captionLabel()->text(), QStringLiteral("3 of 5 trades · result $0.00 · EV $0.00 · +0.0σ"));
}

TEST_F(EVLensTest, HoverPicksTheNearestPointTiesToTheEarliest) {
  const std::vector<EVReport::Point> series{point(1'000, 1), point(2'000, 2), point(4'000, 3)};
  const struct {
    Date at;
    std::size_t index;
  } cases[] = {{0, 0}, {1'500, 0}, {1'501, 1}, {3'000, 1}, {3'001, 2}, {9'000, 2}};
  // 1,500 lies 500 from both the first and second points and goes to the first; 1,501 is nearer
  // the second. Times before the first or after the last point take that end point.
  for (const auto& c : cases) EXPECT_EQ(EVLens::nearest(series, c.at), c.index) << c.at;
  EXPECT_EQ(EVLens::nearest({}, 5), std::nullopt);

  EVReport r = report(0, 0);
  r.series = series;
  EVLens lens(r, {}, {});
  lens.resize(800, 500);
  lens.show();
  QApplication::processEvents();
  auto* chart = lens.evChart();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->shown(), std::nullopt);
  const QRectF area = chart->plotArea();
  chart->hoverAt(area.right());
  // The right edge of the plot corresponds to the end of the series, so the third point is picked.
  EXPECT_EQ(chart->shown(), 2u);
  chart->clearHover();
  EXPECT_EQ(chart->shown(), std::nullopt);

  // One point: hovering anywhere picks it.
  EVReport one = report(0, 0);
  // A single point spans no time, so a position cannot be placed between two ends.
  one.series = {point(1'000, 4)};
  EVLens single(one, {}, {});
  single.resize(800, 500);
  single.show();
  QApplication::processEvents();
  single.evChart()->hoverAt(5);
  EXPECT_EQ(single.evChart()->shown(), 0u);
  const std::string plus = "+\u2060";
  EXPECT_EQ(EVLens::readout(one.series[0])[1], "Your result " + plus + "$4.00");
  EXPECT_EQ(EVLens::readout(one.series[0])[3], "68% of random buyers: \u2212\u2060$10.00 to " + plus + "$10.00");
}

TEST_F(EVLensTest, ListsShowFiveRowsDropUnknownIdsAndOpenTheWholeList) {
  EVReport r = report(8, 0);
  // The list becomes a0, unknown, a1, a2, a3 and on. Its first five entries hold four known
  // trades, so a4 does not move up to fill the gap.
  r.above.insert(r.above.begin() + 1, "unknown");
  std::vector<TradeFocus> shown;
  EVLens lens(r, {}, [&](const TradeFocus& f) { shown.push_back(f); });
  ASSERT_NE(lens.lists(), nullptr);
  EXPECT_EQ(lens.aboveRows().size(), 4u) << "the unknown id among the first five drops its row";
  EXPECT_TRUE(lens.belowRows().empty());
  lens.resize(1'000, 600);
  lens.show();
  QApplication::processEvents();
  QTest::mouseClick(lens.aboveRows()[2], Qt::LeftButton, {}, lens.aboveRows()[2]->rect().center());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Most above EV");
  // The focus carries the whole list of 9, including the id that has no row.
  EXPECT_EQ(shown[0].trips.size(), 9u);
  EXPECT_EQ(shown[0].selected, "a2");

  // The tone follows the raw difference, so even a loss too small to show in cents gets the loss
  // colour.
  EXPECT_EQ(EVLens::differenceTone(-0.004), PaletteColor::lossInk);
  EXPECT_EQ(EVLens::differenceTone(0), PaletteColor::ink);
}

TEST_F(EVLensTest, ListsStandSideBySideWhenTheyFitElseStacked) {
  EVLens lens(report(3, 3), {}, {});
  lens.resize(1'000, 600);
  lens.show();
  QApplication::processEvents();
  EXPECT_TRUE(lens.sideBySide());
  const auto* above = lens.aboveRows().front()->parentWidget();
  const auto* below = lens.belowRows().front()->parentWidget();
  EXPECT_EQ(above->y(), below->y());
  lens.resize(300, 900);
  // The new width takes effect once the layout has run, so the events are processed before the
  // positions are read again.
  QApplication::processEvents();
  EXPECT_FALSE(lens.sideBySide());
  EXPECT_GT(below->y(), above->y());
}

}  // namespace ev_lens_tests
}  // namespace
}  // namespace qx::app
