#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include "App/LayoutProblems.h"
#include "Charts/PricePathChart.h"
#include "Theme/TextZoom.h"

namespace qx::app {
namespace {
namespace price_path_chart_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kOpened = 1'700'000'000;

PricePath pathOf(double peak, double trough) {
  PricePath path;
  path.samples = {{kOpened, 1}, {kOpened + 600, 1 + peak}, {kOpened + 1200, 1 + trough}};
  path.returns = {0, peak, trough};
  path.peak = peak;
  path.peakAt = kOpened + 600;
  path.trough = trough;
  path.troughAt = kOpened + 1200;
  return path;
}

RoundTrip tripOf(bool closed) {
  RoundTrip trip;
  trip.openedAt = kOpened;
  if (closed) trip.closedAt = kOpened + 1200;
  return trip;
}

/// A strip of `count` ticks, `every` seconds apart from the buy.
PathChart::Strip stripOf(int count, double every) {
  PathChart::Strip strip;
  for (int i = 0; i < count; ++i) {
    HoldReport::Tick tick;
    tick.at = kOpened + every * i;
    strip.ticks.push_back(tick);
  }
  return strip;
}

std::vector<std::string> labels(const std::vector<double>& ticks) {
  std::vector<std::string> out;
  for (const double tick : ticks) out.push_back(PathChart::tickLabel(tick));
  return out;
}

TEST(PricePathChartTests, TheDomainAndTicksOfTheListedPaths) {
  struct Row {
    const char* name;
    double peak;
    double trough;
    std::optional<double> stop;
    bool drawn;
    double lo;
    double hi;
    double step;
    std::vector<std::string> ticks;
  };
  const Row rows[] = {
      {"flat: the margin floor", 0, 0, std::nullopt, false, -0.01, 0.01, 0.01, {"−1%", "0%", "+1%"}},
      {"+50% and −20%", 0.5, -0.2, std::nullopt, false, -0.34, 0.64, 0.5, {"0%", "+50%"}},
      {"4000%: no step fits", 40, 0, std::nullopt, false, -8, 48, 20, {"0%", "+2000%", "+4000%"}},
      {"a stop the path never came half-way to", 0.1, -0.1, 0.3, false, -0.14, 0.14, 0.1, {"−10%", "0%", "+10%"}},
      {"a stop the path came half-way to", 0.1, -0.2, 0.3, true, -0.38, 0.18, 0.2, {"−20%", "0%"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const PricePath path = pathOf(row.peak, row.trough);
    const auto stop = row.stop ? std::optional(PathChart::Stop{*row.stop, "Stop"}) : std::nullopt;
    EXPECT_EQ(PathChart::drawsStop(path, stop), row.drawn);
    const auto scale = PathChart::scale(PathChart::points(tripOf(true), path), path,
                                        row.drawn ? std::optional(stop->fall) : std::nullopt);
    EXPECT_NEAR(scale.lo, row.lo, 1e-12);
    EXPECT_NEAR(scale.hi, row.hi, 1e-12);
    EXPECT_EQ(scale.step, row.step);
    EXPECT_EQ(labels(scale.ticks), row.ticks);
  }
}

TEST(PricePathChartTests, TheDomainHoldsTheWholeLineFromBuyToSale) {
  // Paths whose recorded high and low leave part of the drawn line out: a sale far under the
  // low (a drift cap's −19 %), a line that starts under the entry and climbs (a buy the line
  // enters from below), and one that starts before the buy.
  struct Row {
    const char* name;
    std::vector<std::pair<double, double>> line;  // seconds since the buy, return
    double peak;
    double trough;
    double lowest;   // what the domain must reach down to
    double highest;  // and up to
  };
  const Row rows[] = {
      {"a sale under the low", {{0, 0}, {600, -0.04}, {1200, -0.06}, {1800, -0.19}}, 0, -0.06, -0.19, 0},
      {"a line that starts under the entry", {{0, -0.3}, {600, -0.1}, {1200, 0.02}, {1800, 0.08}}, 0.08, -0.02, -0.3, 0.08},
      {"a line that starts before the buy", {{-600, -0.5}, {600, -0.1}, {1200, 0.05}}, 0.05, -0.1, -0.3, 0.05},
      {"points before the buy alone stay out", {{-600, -0.9}, {-300, 0.9}, {0, 0}, {600, 0.05}}, 0.05, 0, 0, 0.05},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PricePath path;
    for (const auto& [elapsed, ret] : row.line) {
      path.samples.push_back({kOpened + elapsed, 1 + ret});
      path.returns.push_back(ret);
    }
    path.peak = row.peak;
    path.trough = row.trough;
    const auto points = PathChart::points(tripOf(true), path);
    const auto span = PathChart::drawnSpan(points);
    ASSERT_TRUE(span.has_value());
    EXPECT_NEAR(span->first, row.lowest, 1e-12);
    EXPECT_NEAR(span->second, row.highest, 1e-12);
    const auto scale = PathChart::scale(points, path, std::nullopt);
    // Every drawn point from the buy on lies inside the domain, with room to spare.
    for (const auto& point : points) {
      if (point.elapsed < 0) continue;
      EXPECT_GT(point.ret, scale.lo);
      EXPECT_LT(point.ret, scale.hi);
    }
    EXPECT_LT(scale.lo, row.lowest);
    EXPECT_GT(scale.hi, row.highest);
  }
  EXPECT_FALSE(PathChart::drawnSpan({}).has_value());
}

TEST(PricePathChartTests, ATickThatRoundsToZeroReadsZeroWithoutASign) {
  EXPECT_EQ(PathChart::tickLabel(-0.0), "0%");
  EXPECT_EQ(PathChart::tickLabel(1e-17), "0%");
  EXPECT_EQ(PathChart::tickLabel(-1e-17), "0%");
  EXPECT_EQ(PathChart::tickLabel(0.004), "0%");
  EXPECT_EQ(PathChart::tickLabel(0.25), "+25%");
  EXPECT_EQ(PathChart::tickLabel(-0.125), "−13%");  // halves away from zero
  EXPECT_EQ(PathChart::tickLabel(0.005), "+1%");
}

TEST(PricePathChartTests, TheTimeSpanFollowsThePairedSamples) {
  PricePath none;
  EXPECT_EQ(PathChart::hold(PathChart::points(tripOf(true), none)), 60);

  PricePath instant;
  instant.samples = {{kOpened, 1}};
  instant.returns = {0};
  EXPECT_EQ(PathChart::hold(PathChart::points(tripOf(true), instant)), 1);

  // Returns shorter than samples: only the paired samples count, also for the span.
  PricePath uneven;
  uneven.samples = {{kOpened - 30, 1}, {kOpened + 300, 1}, {kOpened + 900, 1}};
  uneven.returns = {0, 0.1};
  const auto points = PathChart::points(tripOf(true), uneven);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0], (PathChart::Point{0, -30, 0}));  // before the buy: left of the domain
  EXPECT_EQ(PathChart::hold(points), 300);
}

TEST(PricePathChartTests, TheEndsAndTheSpokenSentence) {
  EXPECT_EQ(PathChart::endLabel(tripOf(true), 7200), "sold, 2.0h");
  EXPECT_EQ(PathChart::endLabel(tripOf(false), 7200), "today, 2.0h");
  struct Row {
    double peak;
    double trough;
    std::string sentence;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Row rows[] = {
      {0.2, -0.1, "High +20% after 10 minutes, low −10% after 20 minutes"},
      {0.2, 0, "High +20% after 10 minutes, never went below entry"},
      {0, -0.1, "Not above your entry, low −10% after 20 minutes"},
      {0, 0, "Not above your entry, not below your entry"},
      {nan, nan, "Not above your entry, not below your entry"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sentence);
    EXPECT_EQ(PathChart::summary(tripOf(true), pathOf(row.peak, row.trough)), row.sentence);
  }
  EXPECT_EQ(PathChart::spokenLabel(tripOf(false), pathOf(0, 0)),
            "Price from buy to today: Not above your entry, not below your entry");
}

TEST(PricePathChartTests, TheMomentLineFollowsTheSelectionReadAtEachDrawing) {
  const PathChart::Strip strip = stripOf(3, 100);
  std::optional<int> value;
  PricePathChart chart(tripOf(true), pathOf(0.2, -0.1), PathChart::Stop{0.3, "Stop"}, strip,
                       TickBinding{[&] { return value; }, [&](std::optional<int> v) { value = v; }});
  chart.resize(400, chart.sizeHint().height());
  chart.show();
  ASSERT_NE(chart.strip(), nullptr);
  ASSERT_TRUE(chart.plot().has_value());
  // The strip spans the plot area exactly, so a tick and the moment line share one x.
  EXPECT_EQ(chart.strip()->x() + chart.strip()->overhang(), std::round(chart.plot()->first));
  EXPECT_EQ(chart.strip()->scaleWidth(), std::round(chart.plot()->second - chart.plot()->first));
  EXPECT_GT(chart.strip()->overhang(), 0);  // the end glyphs have room to be drawn whole
  EXPECT_FALSE(chart.stopDrawn());  // −10% never came half-way to −30%

  EXPECT_EQ(chart.pickedTick(), std::nullopt);  // a strip without a selection draws no line
  value = 2;
  ASSERT_TRUE(chart.pickedTick().has_value());
  EXPECT_EQ(chart.pickedTick()->at, kOpened + 200);
  value = 3;  // outside the ticks
  EXPECT_EQ(chart.pickedTick(), std::nullopt);

  // Without a binding there is no strip and no line.
  PricePathChart bare(tripOf(true), pathOf(0.2, -0.1), std::nullopt, strip, std::nullopt);
  EXPECT_EQ(bare.strip(), nullptr);
  EXPECT_EQ(bare.pickedTick(), std::nullopt);
}

TEST(PricePathChartTests, FramedLowerThanItsOwnHeightItKeepsItsLabelsInside) {
  // The rule inspector frames its example at 120 points: the axis, the stop and the low must
  // all be drawn inside that frame, not below it. A path that ended near its stop puts its
  // low's label where the stop's label goes; neither may cover the other, at the chart's
  // narrowest too.
  // Without a stop the low lies at the foot of the plot, over the axis's end label.
  for (const auto& stop : {std::optional(PathChart::Stop{0.3, "Price stop −30%"}), std::optional<PathChart::Stop>()}) {
    for (const bool framed : {false, true}) {
      for (const double width : {360.0, 160.0}) {
        PricePathChart chart(tripOf(true), pathOf(0.2, -0.25), stop, std::nullopt, std::nullopt);
        if (framed) chart.setFixedHeight(120);
        const auto problems = layoutProblems(chart, QSizeF(width, framed ? 120 : chart.sizeHint().height()));
        EXPECT_TRUE(problems.empty()) << (stop ? "stop, " : "no stop, ") << (framed ? "framed " : "own height ") << width
                                      << ": " << problems.front();
      }
    }
  }
}

TEST(PricePathChartTests, TheStripUnderThePlotLiesWithinTheChart) {
  // The strip reaches past the plot so that its end glyphs are whole; the chart keeps room for it.
  const PathChart::Strip strip = stripOf(5, 300);
  std::optional<int> picked = 4;
  for (const double zoom : {1.0, 1.3}) {
    ASSERT_TRUE(TextZoom::shared().setScale(zoom));
    PricePathChart chart(tripOf(true), pathOf(0.2, -0.1), std::nullopt, strip,
                         TickBinding{[&] { return picked; }, [&](std::optional<int> v) { picked = v; }});
    const auto problems = layoutProblems(chart, QSizeF(360, chart.sizeHint().height()));
    EXPECT_TRUE(problems.empty()) << zoom << ": " << problems.front();
    ASSERT_NE(chart.strip(), nullptr);
    EXPECT_LE(chart.strip()->geometry().right(), chart.width() - 1);
    EXPECT_GE(chart.strip()->x(), 0);
  }
  TextZoom::shared().usual();
}

TEST(PricePathChartTests, AfterTheTextSizeChangesTheStripStaysDrawnUnderThePlot) {
  const PathChart::Strip strip = stripOf(5, 300);
  std::optional<int> picked = 2;
  TextZoom::shared().usual();
  // The chart in a column, as the trip pane holds it, drawn at the usual size first.
  QWidget column;
  column.setAttribute(Qt::WA_DontShowOnScreen);
  auto* layout = new QVBoxLayout(&column);
  auto* chart = new PricePathChart(tripOf(true), pathOf(0.2, -0.1), std::nullopt, strip,
                                   TickBinding{[&] { return picked; }, [&](std::optional<int> v) { picked = v; }});
  layout->addWidget(chart);
  layout->addStretch(1);
  column.resize(380, 400);
  column.show();
  QApplication::processEvents();
  for (const double zoom : {1.15, 1.3, 1.0}) {
    SCOPED_TRACE(zoom);
    ASSERT_TRUE(TextZoom::shared().setScale(zoom));
    // Laid out again at the new size.
    EXPECT_TRUE(QTest::qWaitFor([chart] { return chart->height() == chart->sizeHint().height(); }, 2000));
    ASSERT_NE(chart->strip(), nullptr);
    // The chart takes the height of the new size, and the strip lies under the chart's own
    // part, whole, and spans the plot.
    EXPECT_EQ(chart->height(), chart->sizeHint().height());
    EXPECT_TRUE(chart->strip()->isVisible());
    EXPECT_GE(chart->strip()->y(), static_cast<int>(chart->chartHeight()));
    EXPECT_TRUE(chart->rect().contains(chart->strip()->geometry()));
    EXPECT_EQ(chart->strip()->scaleWidth(), std::round(chart->plot()->second - chart->plot()->first));
  }
  TextZoom::shared().usual();
}

}  // namespace price_path_chart_tests
}  // namespace
}  // namespace qx::app
