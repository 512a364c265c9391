// The replays behind a range figure: the histogram's bars and zero rule, the chart's texts,
// and the wrapper that opens them from the figure.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "Charts/RangeDraws.h"
#include "App/Shots.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace range_draws_tests {  // the file's own names, apart from its folder's in the unity build

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const Tint kAccent{PaletteColor::accent, 1};
const Tint kLoss{PaletteColor::loss, 0.7};

Estimate::Draws drawsOf(double low, double high, std::vector<std::int64_t> counts, std::int64_t aboveZero = 0) {
  Estimate::Draws draws;
  draws.low = low;
  draws.high = high;
  draws.counts = std::move(counts);
  for (const auto c : draws.counts) draws.count += c;
  draws.aboveZero = aboveZero;
  return draws;
}

std::vector<std::int64_t> evenCounts(std::int64_t each = 50) { return std::vector<std::int64_t>(20, each); }

TEST(RangeDraws, BinsWhoseMiddleIsNotAboveZeroTakeTheLossColour) {
  const std::pair<double, Tint> cases[] = {
      {0, kLoss}, {1e-9, kAccent}, {-1e-9, kLoss}, {-0.0, kLoss}, {250, kAccent}, {-250, kLoss}, {kNaN, kLoss},
  };
  for (const auto& [middle, fill] : cases) {
    SCOPED_TRACE(middle);
    EXPECT_EQ(Draws::binFill(middle), fill);
  }
}

TEST(RangeDraws, ZeroStandsAQuarterAcrossFromMinus100ToPlus300) {
  const Draws::Histogram h = Draws::histogram(drawsOf(-100, 300, evenCounts()), 300, 90);
  ASSERT_TRUE(h.zero.has_value());
  EXPECT_EQ(h.zero->rule, (Rect{75, -3, 1.2, 96}));
  EXPECT_DOUBLE_EQ(h.zero->labelX, 79);
  EXPECT_DOUBLE_EQ(h.zero->labelBottom, 14);
  // Bins of $20: middles −$90 … −$10 lose, +$10 … +$290 save.
  ASSERT_EQ(h.bars.size(), 20U);
  for (const Draws::Bar& bar : h.bars) {
    SCOPED_TRACE(bar.bin);
    EXPECT_EQ(bar.fill, bar.bin < 5 ? kLoss : kAccent);
    EXPECT_DOUBLE_EQ(bar.rect.x, 15.0 * bar.bin);
    EXPECT_DOUBLE_EQ(bar.rect.width, 13.5);
  }
  // A bin whose middle lies exactly at $0 takes the loss colour.
  const Draws::Histogram atZero = Draws::histogram(drawsOf(-110, 290, evenCounts()), 300, 90);
  EXPECT_EQ(atZero.bars[5].fill, kLoss);
  EXPECT_EQ(atZero.bars[6].fill, kAccent);
}

TEST(RangeDraws, RangesOnOneSideOfZeroHaveOneColourAndNoMarker) {
  struct Case {
    double low, high;
    Tint fill;
  };
  const Case cases[] = {
      {5, 400, kAccent}, {-400, -5, kLoss}, {0, 400, kAccent}, {-400, 0, kLoss},
      // Every replay the same: one bin holds them all, coloured by that one result.
      {12, 12, kAccent}, {-12, -12, kLoss}, {0, 0, kLoss},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << " to " << c.high);
    std::vector<std::int64_t> counts = evenCounts();
    if (c.low == c.high) counts = {1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Draws::Histogram h = Draws::histogram(drawsOf(c.low, c.high, counts), 300, 90);
    EXPECT_FALSE(h.zero.has_value());
    ASSERT_EQ(h.bars.size(), 20U);
    for (const Draws::Bar& bar : h.bars) EXPECT_EQ(bar.fill, c.fill) << bar.bin;
    if (c.low == c.high) {
      EXPECT_DOUBLE_EQ(h.bars[0].rect.height, 90);
      EXPECT_DOUBLE_EQ(h.bars[1].rect.height, 0);
    }
  }
}

TEST(RangeDraws, BarHeightsFollowThePeakWithAVisibleFloor) {
  std::vector<std::int64_t> counts(20, 0);
  counts[3] = 300;
  counts[4] = 1;
  counts[5] = 150;
  const Draws::Histogram h = Draws::histogram(drawsOf(-50, 50, counts), 300, 90);
  EXPECT_EQ(h.bars[3].rect, (Rect{45, 0, 13.5, 90}));
  EXPECT_EQ(h.bars[4].rect, (Rect{60, 88.5, 13.5, 1.5}));  // one replay beside 300 still shows
  EXPECT_EQ(h.bars[5].rect, (Rect{75, 45, 13.5, 45}));
  EXPECT_DOUBLE_EQ(h.bars[0].rect.height, 0);  // no replays, no height
  EXPECT_DOUBLE_EQ(h.bars[0].rect.y, 90);

  // Narrow slots keep bars a point wide.
  EXPECT_DOUBLE_EQ(Draws::histogram(drawsOf(-50, 50, counts), 20, 90).bars[3].rect.width, 1);
}

TEST(RangeDraws, EmptyCountsAndAreasDrawNothingBroken) {
  // No counts: no slots to divide the width into, the zero marker still placed.
  const Draws::Histogram none = Draws::histogram(drawsOf(-100, 300, {}), 300, 90);
  EXPECT_TRUE(none.bars.empty());
  ASSERT_TRUE(none.zero.has_value());
  EXPECT_DOUBLE_EQ(none.zero->rule.x, 75);
  // All-zero counts: the peak is 1, every bar flat.
  for (const Draws::Bar& bar : Draws::histogram(drawsOf(-1, 1, std::vector<std::int64_t>(20, 0)), 300, 90).bars)
    EXPECT_DOUBLE_EQ(bar.rect.height, 0);
  // No room, or a width that is not a number: nothing.
  for (const double width : {0.0, -5.0, kNaN}) {
    const Draws::Histogram h = Draws::histogram(drawsOf(-100, 300, evenCounts()), width, 90);
    EXPECT_TRUE(h.bars.empty());
    EXPECT_FALSE(h.zero.has_value());
  }
  // Replays further apart than the largest double: zero in the middle, both sides coloured.
  const Draws::Histogram wide = Draws::histogram(drawsOf(-1e308, 1e308, evenCounts()), 300, 90);
  ASSERT_TRUE(wide.zero.has_value());
  EXPECT_DOUBLE_EQ(wide.zero->rule.x, 150);
  EXPECT_EQ(wide.bars[9].fill, kLoss);
  EXPECT_EQ(wide.bars[10].fill, kAccent);
}

TEST(RangeDraws, TextsNameWhoseRulesSaveMoneyAndTheRange) {
  const Estimate::Draws draws = drawsOf(-100, 300, evenCounts(), 812);
  EXPECT_EQ(Draws::summary(draws, true), "In 812 of 1000 resamples, this rule saves money.");
  EXPECT_EQ(Draws::summary(draws, false), "In 812 of 1000 resamples, your rules save money.");
  EXPECT_EQ(Draws::spokenChart(draws), "Replay chart from \u2212\u2060$100 to +\u2060$300");

  Estimate estimate(40, -12.5, 80, 30, false);
  const std::string alone = Draws::explanation(estimate);
  EXPECT_EQ(alone, Display::prose(estimate.rangeSentence()));
  EXPECT_NE(alone.back(), ' ');
  estimate.known = Known::by(800'000'000);
  const std::string both = Draws::explanation(estimate);
  EXPECT_EQ(both.rfind(alone + " On ", 0), 0U) << both;
  EXPECT_NE(both.find("the entire range sits above $0."), std::string::npos) << both;
}

void click(QWidget& widget) {
  const QPointF at(widget.width() - 1, widget.height() - 1);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(&widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(&widget, &release);
}

Estimate estimateWith(std::optional<Estimate::Draws> draws) {
  Estimate estimate(120, -100, 300, 40, false);
  estimate.draws = std::move(draws);
  return estimate;
}

TEST(RangeDraws, WithoutReplaysTheFigureIsOnlyItsLabel) {
  for (const auto& draws : {std::optional<Estimate::Draws>{}, std::optional(Estimate::Draws{})}) {
    auto* label = new QLabel(QStringLiteral("+$120"));
    RangeDraws figure(estimateWith(draws), true, label);
    figure.show();
    QApplication::processEvents();
    EXPECT_FALSE(figure.clickable());
    EXPECT_EQ(figure.label(), label);
    EXPECT_TRUE(figure.accessibleDescription().isEmpty());
    EXPECT_FALSE(figure.testAttribute(Qt::WA_SetCursor));
    click(figure);
    figure.open();
    EXPECT_FALSE(figure.isOpen());
    EXPECT_EQ(figure.chart(), nullptr);
  }
}

TEST(RangeDraws, AClickAnywhereOnTheLabelOpensTheReplaysUntilThePopoverCloses) {
  auto* label = new QLabel(QStringLiteral("+$120"));
  RangeDraws figure(estimateWith(drawsOf(-100, 300, evenCounts(), 700)), false, label);
  figure.show();
  QApplication::processEvents();
  EXPECT_TRUE(figure.clickable());
  EXPECT_EQ(figure.accessibleDescription(), QStringLiteral("Shows the 1,000 trading-day replays"));
  EXPECT_EQ(figure.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_FALSE(figure.isOpen());

  click(figure);
  ASSERT_TRUE(figure.isOpen());
  ASSERT_NE(figure.chart(), nullptr);
  EXPECT_EQ(figure.chart()->summaryLabel()->text(), QStringLiteral("In 700 of 1000 resamples, your rules save money."));
  // The pop-over holds the whole chart, its last line included.
  QWidget* popover = figure.chart()->window();
  shots::draw(*popover, "draws-popover");
  EXPECT_GE(figure.chart()->height(), figure.chart()->heightForWidth(figure.chart()->width()));
  EXPECT_LE(figure.chart()->footnote()->geometry().bottom(), figure.chart()->height() - 16);
  DrawsChart* first = figure.chart();
  click(figure);  // while open, no second pop-over
  EXPECT_EQ(figure.chart(), first);

  // The platform closes it (a click outside): the figure opens afresh next time.
  figure.chart()->window()->close();
  EXPECT_FALSE(figure.isOpen());
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(figure.chart(), nullptr);
  click(figure);
  EXPECT_TRUE(figure.isOpen());
  figure.chart()->window()->close();
}

struct Look {
  AppearanceName appearance;
  double zoom;
  const char* name;
};

TEST(RangeDraws, TheChartDrawsItsBarsZeroRuleAndTexts) {
  Estimate estimate = estimateWith(drawsOf(-100, 300, {3, 8, 20, 41, 66, 90, 118, 131, 127, 110, 84, 62, 45, 30, 24, 18,
                                                       13, 8, 5, 1}, 812));
  estimate.known = Known::by(800'000'000);
  for (const Look& look : {Look{AppearanceName::light, 1.0, "chart-light"}, Look{AppearanceName::dark, 1.0, "chart-dark"},
                           Look{AppearanceName::light, 1.3, "chart-zoom13"}}) {
    SCOPED_TRACE(look.name);
    Theme::shared().setAppearance(look.appearance);
    TextZoom::shared().setScale(look.zoom);
    QWidget frame;
    frame.setAutoFillBackground(true);
    QPalette colours = frame.palette();
    colours.setColor(QPalette::Window, Theme::color(PaletteColor::surface));
    frame.setPalette(colours);
    auto* box = new QVBoxLayout(&frame);
    box->setContentsMargins(0, 0, 0, 0);
    auto* chart = new DrawsChart(estimate, *estimate.draws, true, &frame);
    box->addWidget(chart);
    const QImage image = shots::draw(frame, QString("draws-") + look.name);

    EXPECT_EQ(chart->width(), static_cast<int>(zoomed(300) + 32));
    EXPECT_EQ(chart->plot()->width(), static_cast<int>(zoomed(300)));
    EXPECT_TRUE(chart->footnote()->isVisible());
    EXPECT_EQ(chart->footnote()->geometry().right(), chart->width() - 16 - 1);
    const QRect plot = chart->plot()->area().toRect().translated(chart->plot()->mapTo(&frame, QPoint(0, 0)));
    // Losing bins left of the zero rule, saving bins right of it, the rule a quarter across.
    const int quarter = plot.left() + plot.width() / 4;
    const QRect left(plot.left(), plot.top(), quarter - plot.left() - 2, plot.height());
    const QRect right(quarter + 3, plot.top(), plot.right() - quarter - 3, plot.height());
    const QColor accent = Theme::color(PaletteColor::accent);
    EXPECT_GT(shots::count(image, accent, right), 500);
    EXPECT_EQ(shots::count(image, accent, left), 0);
    // The zero rule (a point wide, so it may straddle two pixels): a column beside the
    // quarter mark is at least half way from the surface to ink, all the way down.
    const int ink = qGray(Theme::color(PaletteColor::ink).rgb());
    const int ground = qGray(Theme::color(PaletteColor::surface).rgb());
    for (const int y : {plot.top() + 2, plot.top() + 30, plot.bottom() - 2}) {
      int nearest = 255;
      for (int x = quarter - 1; x <= quarter + 1; ++x) nearest = std::min(nearest, std::abs(qGray(image.pixel(x, y)) - ink));
      EXPECT_LT(nearest, std::abs(ground - ink) * 0.6) << y;
    }
  }
  Theme::shared().setAppearance(AppearanceName::light);
  TextZoom::shared().setScale(1.0);
}

}  // namespace range_draws_tests
}  // namespace
}  // namespace qx::app
