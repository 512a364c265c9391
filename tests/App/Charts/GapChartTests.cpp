// The chart of the running result as traded against the replay: the 98th-percentile cap of
// chart axes, the nearest trade under the pointer, the readout and the hover state.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>

#include "Charts/GapChart.h"
#include "Foundation/Fmt.h"

namespace qx::app {
namespace {


std::vector<double> oneTo(int n) {
  std::vector<double> values(static_cast<std::size_t>(n));
  std::iota(values.begin(), values.end(), 1.0);
  return values;
}

RuleBook::Point point(std::int64_t id, Date date, double actual = 0, double replayed = 0) {
  return {id, date, actual, replayed};
}

TEST(GapChart, Percentile98PicksTheValueBelowTheTopTwoPercent) {
  struct Case {
    std::vector<double> values;
    double expected;
  };
  std::vector<double> reversed = oneTo(52);
  std::reverse(reversed.begin(), reversed.end());
  const std::vector<Case> cases{
      {{}, 0.1},            {{5}, 5},         {{1, 9}, 1},  {oneTo(51), 50}, {oneTo(52), 50},
      {reversed, 50},  // the function sorts a copy
      {oneTo(101), 99},  // 52 to 101 values: the third largest
      {oneTo(1001), 981},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values.size());
    EXPECT_EQ(percentile98(c.values), c.expected);
  }
}

TEST(GapChart, TheNearestTradeTiesToTheEarlierOne) {
  const std::vector<RuleBook::Point> points{point(0, 100), point(1, 200), point(2, 200), point(3, 400)};
  const std::pair<Date, std::size_t> cases[] = {
      {0, 0},    // before the first
      {150, 0},  // exactly between the first two: the earlier
      {170, 1},
      {200, 1},  // two trades at the same moment: always the first of them
      {300, 1},  // between the second pair and the last: the earlier
      {301, 3},
      {9'999, 3},
  };
  for (const auto& [at, index] : cases) {
    SCOPED_TRACE(at);
    EXPECT_EQ(GapPlot::nearest(points, at), index);
  }
  EXPECT_FALSE(GapPlot::nearest({}, 100));
  // A stored index past the end (the series shrank) shows no readout.
  EXPECT_EQ(GapPlot::shown(3, 4), 3U);
  EXPECT_FALSE(GapPlot::shown(4, 4));
  EXPECT_FALSE(GapPlot::shown(std::nullopt, 4));
}

TEST(GapChart, TheReadoutNumbersTradesFromOneAndSignsItsTotals) {
  Fmt::setCurrentLocale("en_US");
  const auto lines = GapPlot::readout(point(0, 1'780'000'000, -0.004, 12));
  EXPECT_TRUE(lines[0].starts_with("Trade 1 \u00b7 ")) << lines[0];
  EXPECT_EQ(lines[1], "With the rules +\u2060$12.00");
  EXPECT_EQ(lines[2], "Your trades $0.00");  // under half a cent: zero, without a sign
  EXPECT_EQ(GapPlot::spoken({point(0, 1, 5, 7), point(1, 2, -3, 9)}),
            "Cumulative total after 2 closed trades. Your result: \u2212\u2060$3.00. Replay with rules: +\u2060$9.00. "
            "The area between the lines shows the difference.");
}

TEST(GapChart, HoverFollowsThePointerAndFallsBackWhenTheSeriesShrinks) {
  GapChart chart({point(0, 1000, -5, 0), point(1, 2000, -8, 3), point(2, 3000, 2, 10)});
  chart.resize(600, 230);
  const QRectF area = chart.plotArea();
  ASSERT_FALSE(area.isEmpty());
  EXPECT_NEAR(*chart.dateAt(area.left()), 1000, 1e-6);
  EXPECT_NEAR(*chart.dateAt(area.right()), 3000, 1e-6);

  chart.hoverAt(area.left() + area.width() * 0.5);  // exactly the middle trade's date
  EXPECT_EQ(chart.hover(), 1U);
  chart.hoverAt(area.left() + area.width() * 0.25);  // halfway between the first two: the first
  EXPECT_EQ(chart.hover(), 0U);
  chart.clearHover();
  EXPECT_FALSE(chart.hover());

  chart.hoverAt(area.right());
  EXPECT_EQ(chart.hover(), 2U);
  chart.setPoints({point(0, 1000)});
  EXPECT_FALSE(GapPlot::shown(chart.hover(), chart.points().size()));  // end labels drawn instead
  chart.hoverAt(area.right());
  EXPECT_EQ(chart.hover(), 0U);

  // No points: the empty text, no plot area and no hover.
  GapChart empty({});
  empty.resize(400, 200);
  EXPECT_TRUE(empty.plotArea().isEmpty());
  empty.hoverAt(200);
  EXPECT_FALSE(empty.hover());
  EXPECT_EQ(empty.accessibleName(), QStringLiteral("No closed trades."));
}


// The exact stepped line: a horizontal then a vertical stroke to each corner.
std::vector<QPointF> exactSteps(const std::vector<QPointF>& corners) {
  std::vector<QPointF> out{corners.front()};
  for (std::size_t i = 1; i < corners.size(); ++i) {
    out.emplace_back(corners[i].x(), corners[i - 1].y());
    out.push_back(corners[i]);
  }
  return out;
}

// The lowest and highest y each device pixel column's strokes reach.
std::map<long, std::pair<double, double>> reachByColumn(const std::vector<QPointF>& line, double ratio) {
  std::map<long, std::pair<double, double>> reach;
  const auto mark = [&](long column, double y) {
    auto [it, fresh] = reach.try_emplace(column, y, y);
    if (!fresh) it->second = {std::min(it->second.first, y), std::max(it->second.second, y)};
  };
  for (std::size_t i = 1; i < line.size(); ++i) {
    const QPointF a = line[i - 1];
    const QPointF b = line[i];
    const auto first = static_cast<long>(std::floor(std::min(a.x(), b.x()) * ratio));
    const auto last = static_cast<long>(std::floor(std::max(a.x(), b.x()) * ratio));
    // Strokes are horizontal, vertical or inside one column: their ends bound what they reach.
    for (long column = first; column <= last; ++column) {
      mark(column, a.y());
      mark(column, b.y());
    }
  }
  return reach;
}

TEST(GapChart, ASteppedLineOfThousandsOfTradesLightsWhatTheExactLineLightsWithFewVertices) {
  struct Case {
    const char* name;
    int count;
    double spread;  // units of x over the whole series
    double ratio;
  };
  for (const Case& c : {Case{"sparse", 40, 600, 1}, Case{"dense", 10'000, 600, 1}, Case{"dense, high dpi", 10'000, 600, 2},
                        Case{"one column", 500, 0.5, 1}}) {
    SCOPED_TRACE(c.name);
    std::vector<QPointF> corners;
    double y = 100;
    for (int i = 0; i < c.count; ++i) {
      y += std::sin(i * 0.37) * 7 + std::cos(i * 1.3) * 3;  // a walk that turns back often
      corners.emplace_back(10 + c.spread * i / c.count, y);
    }
    const auto exact = exactSteps(corners);
    const auto thin = GapPlot::steppedLine(corners, c.ratio);
    EXPECT_EQ(thin.front(), corners.front());
    EXPECT_EQ(thin.back(), corners.back());
    EXPECT_EQ(reachByColumn(thin, c.ratio), reachByColumn(exact, c.ratio));
    if (c.count == 40) {
      EXPECT_EQ(thin, exact);  // one corner to a column: drawn as it is
    }
    const double columns = std::ceil(c.spread * c.ratio) + 1;
    if (c.count > 400) {
      EXPECT_LE(static_cast<double>(thin.size()), 4 * columns + 1);
    }
  }
  EXPECT_TRUE(GapPlot::steppedLine({}, 1).empty());
}

}  // namespace
}  // namespace qx::app
