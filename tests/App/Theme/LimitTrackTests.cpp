#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

#include "App/Shots.h"
#include "Theme/Display.h"
#include "Theme/LimitTrack.h"
#include "Theme/RangeBar.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace limit_track_tests {

using Line = PositionGauge::Line;

class LimitTrackTests : public testing::Test {
 protected:
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
  }
};

TEST_F(LimitTrackTests, TheScaleTakesInTheRangeTheValueTheLinesAndZeroAtTheTop) {
  struct Case {
    const char* name;
    double value;
    std::vector<Line> lines;
    GaugeRange range;
    GaugeRange span;
  };
  const std::vector<Case> cases = {
      {"inside the range", 0.1, {}, {-0.2, 0.2}, {-0.2, 0.2}},
      {"a return beyond the top", 0.5, {}, {-0.2, 0.2}, {-0.2, 0.5}},
      {"lines beyond both ends", 0, {Line{-0.4, "stop", true}, Line{0.6, "target", false}}, {-0.2, 0.2}, {-0.4, 0.6}},
      // Zero is not forced into the low end, but the high end never lies below it.
      {"a range wholly below zero", -0.3, {}, {-0.5, -0.1}, {-0.5, 0}},
      // Without lines the lowest line counts as 0, so the low end reaches down to zero; a
      // line above zero leaves it where the range starts.
      {"a range above zero without lines", 0.3, {}, {0.1, 0.5}, {0, 0.5}},
      {"a range above zero with a line in it", 0.3, {Line{0.2, "target", true}}, {0.1, 0.5}, {0.1, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LimitTrack::span(c.value, c.lines, c.range), c.span);
  }
  // -0.2…0.2 on 200 points: zero at half the width, 0.1 at three quarters.
  const GaugeRange drawn{-0.2, 0.2};
  EXPECT_DOUBLE_EQ(LimitTrack::place(0, drawn, 200), 100);
  EXPECT_DOUBLE_EQ(LimitTrack::place(0.1, drawn, 200), 150);
  // 0.5 widens the top: the dot sits on the right edge and its label 34 inside it.
  const GaugeRange widened = LimitTrack::span(0.5, {}, drawn);
  EXPECT_DOUBLE_EQ(LimitTrack::place(0.5, widened, 200), 200);
  EXPECT_DOUBLE_EQ(LimitTrack::labelX(200, 200), 166);
  EXPECT_DOUBLE_EQ(LimitTrack::labelX(-5, 200), 34);
  // Narrower than 68, every label sits at width − 34.
  EXPECT_DOUBLE_EQ(LimitTrack::labelX(10, 60), 26);
  EXPECT_DOUBLE_EQ(LimitTrack::labelX(50, 60), 26);
  // A label wider than 68 (a larger text size) keeps its own half inside the edge, so it is
  // never cut off by it.
  EXPECT_DOUBLE_EQ(LimitTrack::labelX(200, 200, 30), 166);
  EXPECT_DOUBLE_EQ(LimitTrack::labelX(200, 200, 45), 155);
  EXPECT_DOUBLE_EQ(LimitTrack::labelX(0, 200, 45), 45);
}

TEST_F(LimitTrackTests, ASpanOfOnePointPlacesEverythingInTheMiddle) {
  // A range of one point at 0 with the value on it: no scale to divide by.
  const GaugeRange drawn = LimitTrack::span(0, {}, GaugeRange{0, 0});
  EXPECT_EQ(drawn, (GaugeRange{0, 0}));
  EXPECT_DOUBLE_EQ(LimitTrack::place(0, drawn, 120), 60);
  EXPECT_DOUBLE_EQ(LimitTrack::place(0, GaugeRange{0.2, 0.2}, 120), 60);

  // Drawn, the dot lies in the middle in the gain colour, and nothing lands elsewhere.
  LimitTrack track(0, {}, GaugeRange{0, 0}, false);
  track.setFixedSize(120, static_cast<int>(LimitTrack::height(false)));
  const QImage image = shots::draw(track, "limit-track-one-point");
  const QColor gain = Theme::color(PaletteColor::gain);
  EXPECT_GT(shots::count(image, gain, QRect(56, 0, 9, image.height())), 0);
  EXPECT_EQ(shots::count(image, gain, QRect(0, 0, 40, image.height())), 0);
  EXPECT_EQ(shots::count(image, gain, QRect(80, 0, 40, image.height())), 0);
}

TEST_F(LimitTrackTests, TheTintTurnsToLossBelowZeroOrOnceAFollowedLineIsReached) {
  struct Case {
    const char* name;
    double value;
    std::vector<Line> lines;
    PaletteColor tint;
  };
  const std::vector<Case> cases = {
      {"a gain without lines", 0.1, {}, PaletteColor::gain},
      {"exactly zero", 0, {}, PaletteColor::gain},
      {"a loss without lines", -0.01, {}, PaletteColor::loss},
      {"on a followed stop", -0.1, {Line{-0.1, "stop", true}}, PaletteColor::loss},
      {"on a stop not followed, still a loss", -0.1, {Line{-0.1, "stop", false}}, PaletteColor::loss},
      {"above a followed stop", 0.05, {Line{-0.1, "stop", true}}, PaletteColor::gain},
      {"on a followed target", 0.3, {Line{0.3, "target", true}}, PaletteColor::loss},
      {"on a target not followed", 0.3, {Line{0.3, "target", false}}, PaletteColor::gain},
      {"below a followed target", 0.29, {Line{0.3, "target", true}}, PaletteColor::gain},
      {"zero on a followed line at zero", 0, {Line{0, "even", true}}, PaletteColor::loss},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LimitTrack::markerTint(c.value, c.lines), c.tint);
  }
}

TEST_F(LimitTrackTests, TheSpokenTextListsTheLinesThenTodaysReturn) {
  const std::vector<Line> lines = {Line{-0.15, "Stop −15%", true}, Line{0.3, "Target +30%", false}};
  EXPECT_EQ(LimitTrack::spoken(0.12, lines), "Stop −15%. Target +30%. Today " + Display::pct(0.12, true) + ".");
  EXPECT_EQ(LimitTrack::spoken(-0.05, {}), "Today " + Display::pct(-0.05, true) + ".");
  // Without labels the figure is 16 high, and still says every line.
  const LimitTrack quiet(0.12, lines, GaugeRange{-0.8, 0.25}, false);
  EXPECT_EQ(quiet.sizeHint().height(), 16);
  EXPECT_EQ(quiet.accessibleName(), QString::fromStdString(LimitTrack::spoken(0.12, lines)));
  TextZoom::shared().setScale(1.3);
  EXPECT_EQ(LimitTrack(0, {}, GaugeRange{-0.2, 0.2}, true).sizeHint().height(), static_cast<int>(std::ceil(zoomed(48))));
  EXPECT_GT(zoomed(48), 60);
}

class RangeBarTests : public LimitTrackTests {};

TEST_F(LimitTrackTests, BoughtAndTodayPartRatherThanRunTogether) {
  const QRectF box(0, 0, 300, 48);
  struct Case {
    QRectF bought, today;
    QRectF boughtAfter, todayAfter;
  };
  const std::vector<Case> cases = {
      // Apart already: left as they are.
      {{20, 30, 40, 14}, {200, 30, 60, 14}, {20, 30, 40, 14}, {200, 30, 60, 14}},
      // Today a little right of bought: half the way each, 6 apart.
      {{100, 30, 40, 14}, {120, 30, 60, 14}, {87, 30, 40, 14}, {133, 30, 60, 14}},
      // Today left of bought (a loss): today goes left, bought right.
      {{130, 30, 40, 14}, {100, 30, 60, 14}, {148, 30, 40, 14}, {82, 30, 60, 14}},
      // Bought against the left edge: today takes the whole way.
      {{0, 30, 40, 14}, {20, 30, 60, 14}, {0, 30, 40, 14}, {46, 30, 60, 14}},
  };
  for (const auto& c : cases) {
    const auto [bought, today] = LimitTrack::partedLabels(c.bought, c.today, box, 6);
    EXPECT_EQ(bought, c.boughtAfter) << c.today.x();
    EXPECT_EQ(today, c.todayAfter) << c.today.x();
  }
  // Drawn: a return close to zero no longer lays "today" over "bought".
  QImage image(300, 48, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  TextFit::startRecording();
  LimitTrack::paint(painter, QRectF(image.rect()), 0.01, {}, GaugeRange{-0.5, 0.5}, true);
  painter.end();
  for (const auto& miss : TextFit::stopRecording())
    ADD_FAILURE() << miss.painter.toStdString() << ": " << miss.text.toStdString() << " / " << miss.over.toStdString();
}

TEST_F(RangeBarTests, ThePadIsTheLargestOfTheRangeTheValueAndOneDollar) {
  struct Case {
    const char* name;
    double value, low, high;
    RangeBar::Scale scale;
  };
  const std::vector<Case> cases = {
      {"all at zero", 0, 0, 0, {-1, 1}},
      {"40% of the range", 300, 100, 500, {100 - 160, 500 + 160}},
      {"10% of the value", 10'000, 0, 100, {-1'000, 11'000}},
      {"a value below the range", -50, 0, 10, {-50 - 5, 10 + 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scale = RangeBar::scale(c.value, c.low, c.high);
    EXPECT_DOUBLE_EQ(scale.lo, c.scale.lo);
    EXPECT_DOUBLE_EQ(scale.hi, c.scale.hi);
  }
}

TEST_F(RangeBarTests, TheBandIsAtLeastTwoWideAndTheDotStaysInside) {
  // Everything at zero: the scale −1…1, a band 2 wide at the centre, the dot at the centre.
  const auto flat = RangeBar::scale(0, 0, 0);
  EXPECT_EQ(RangeBar::band(flat, 0, 0, 200), (std::pair<double, double>{99, 2}));
  EXPECT_DOUBLE_EQ(flat.x(0, 200), 100);
  // A value above the range: the dot right of the band, inside the figure.
  const auto above = RangeBar::scale(900, 100, 400);
  const auto [left, length] = RangeBar::band(above, 100, 400, 200);
  EXPECT_GT(above.x(900, 200), left + length);
  EXPECT_LT(above.x(900, 200), 200);
  // High below low: 2 wide at their midpoint.
  const auto crossed = RangeBar::scale(0, 50, -50);
  const auto [crossedLeft, crossedLength] = RangeBar::band(crossed, 50, -50, 200);
  EXPECT_DOUBLE_EQ(crossedLength, 2);
  EXPECT_DOUBLE_EQ(crossedLeft + 1, (crossed.x(50, 200) + crossed.x(-50, 200)) / 2);
}

TEST_F(RangeBarTests, ItSaysTheValueAndItsRangeAndWritesTheLegend) {
  const RangeBar bar(3'897, 2'390, 5'443, "range of the change");
  EXPECT_EQ(bar.accessibleName().toStdString(), Display::usd(3'897, true) + ", ranging from " + Display::usd(2'390, true) +
                                                    " to " + Display::usd(5'443, true));
  // The legend needs room for both ends and the caption.
  RangeBar narrow(10, 0, 20, "range of the change");
  const int least = narrow.minimumSizeHint().width();
  RangeBar bare(10, 0, 20, "");
  EXPECT_GT(least, bare.minimumSizeHint().width());
  narrow.resize(least + 40, narrow.sizeHint().height());
  const QImage image = shots::draw(narrow, "range-bar");
  // The dot in the accent colour on the bar, under it the muted legend.
  EXPECT_GT(shots::count(image, Theme::color(PaletteColor::accent), QRect(0, 0, image.width(), 12)), 0);
  EXPECT_GT(shots::count(image, Theme::color(PaletteColor::muted), QRect(0, 18, image.width(), image.height() - 18)), 0);
}

}  // namespace limit_track_tests
}  // namespace
}  // namespace qx::app
