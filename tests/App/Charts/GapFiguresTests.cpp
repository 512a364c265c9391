// The figures that set the result as traded against the result with the rules: the gap
// bar's scale and marks, the split bar, and the strip above the trade list.
#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "App/LayoutProblems.h"
#include "App/ModelHarness.h"
#include "Charts/GapFigures.h"
#include "Foundation/Fmt.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "App/Shots.h"
#include "Theme/Theme.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace gap_figures_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(GapFigures, AmountsUnderHalfACentAreMutedWhateverTheirSign) {
  const std::pair<double, PaletteColor> cases[] = {
      {12, PaletteColor::gain},       {0.005, PaletteColor::gain},  {0.0049, PaletteColor::muted},
      {-0.0049, PaletteColor::muted}, {0, PaletteColor::muted},     {-0.01, PaletteColor::loss},
      {kNaN, PaletteColor::muted},    {-1987, PaletteColor::loss},
  };
  for (const auto& [amount, colour] : cases) {
    SCOPED_TRACE(amount);
    EXPECT_EQ(Gap::signColor(amount), colour);
  }
  EXPECT_EQ(Gap::keptColor(-0.006), PaletteColor::loss);
  EXPECT_EQ(Gap::keptColor(-0.004), PaletteColor::accent);
  EXPECT_EQ(Gap::keptColor(40), PaletteColor::accent);
}

TEST(GapFigures, TheScaleTakesInZeroAndPadsBothEnds) {
  // Both amounts 0: from −0.01 to 0.01, both dots in the middle.
  EXPECT_EQ(Gap::scale(0, 0), (Gap::Scale{-0.01, 0.01}));
  const Gap::BarShape zero = Gap::bar(0, 0, 200, false);
  EXPECT_DOUBLE_EQ(zero.traded.x, 100);
  EXPECT_DOUBLE_EQ(zero.ruled.x, 100);

  // A loss and a gain: 6% of the span at each end, zero marked with its "0".
  const Gap::Scale s = Gap::scale(-1987, 1652);
  EXPECT_NEAR(s.from, -1987 - 218.34, 1e-9);
  EXPECT_NEAR(s.to, 1652 + 218.34, 1e-9);
  const Gap::BarShape across = Gap::bar(-1987, 1652, 400, false);
  ASSERT_TRUE(across.zero.has_value());
  const double x0 = 400 * 2205.34 / 4075.68;
  EXPECT_NEAR(across.zero->x + across.zero->width / 2, x0, 1e-9);
  EXPECT_DOUBLE_EQ(across.zero->width, 1.2);
  EXPECT_DOUBLE_EQ(across.zero->height, 11);
  ASSERT_TRUE(across.zeroLabel.has_value());
  EXPECT_NEAR(across.zeroLabel->x, x0, 1e-9);
  EXPECT_DOUBLE_EQ(across.zeroLabel->y, 17 - 12);
  EXPECT_TRUE(across.tradedLeft);
  EXPECT_NEAR(across.band.width, across.ruled.x - across.traded.x, 1e-9);

  // Both on one side of zero: no zero mark; the lower amount's end goes left.
  EXPECT_FALSE(Gap::bar(30, 120, 400, false).zero.has_value());
  const Gap::BarShape losses = Gap::bar(-30, -120, 400, false);
  EXPECT_FALSE(losses.zero.has_value());
  EXPECT_FALSE(losses.tradedLeft);
  // Positive amounts: zero is the scale's low end (after the pad).
  EXPECT_NEAR(Gap::scale(30, 120).from, -7.2, 1e-9);
}

TEST(GapFigures, BarMarksTakeTheirSizesAndEqualAmountsMeet) {
  struct Case {
    bool big;
    double height, y0, track, band, traded, border, ruled;
  };
  for (const Case& c : {Case{false, 24, 17, 2, 6, 10, 2, 11}, Case{true, 30, 22, 3, 8, 13, 2.4, 14}}) {
    SCOPED_TRACE(c.big);
    const Gap::BarShape shape = Gap::bar(50, 50, 300, c.big);
    EXPECT_EQ(shape.height, c.height);
    EXPECT_EQ(shape.y0, c.y0);
    EXPECT_EQ(shape.track, (Rect{0, c.y0 - c.track / 2, 300, c.track}));
    EXPECT_EQ(shape.band.height, c.band);
    EXPECT_EQ(shape.tradedDiameter, c.traded);
    EXPECT_EQ(shape.tradedBorder, c.border);
    EXPECT_EQ(shape.ruledDiameter, c.ruled);
    // Equal amounts: a band 2 wide, both dots on one spot, the traded end on the left.
    EXPECT_EQ(shape.band.width, 2);
    EXPECT_EQ(shape.traded, shape.ruled);
    EXPECT_TRUE(shape.tradedLeft);
  }
  // Amounts that are not numbers, and a width that is not a length, still give a drawable bar.
  const Gap::BarShape broken = Gap::bar(kNaN, std::numeric_limits<double>::infinity(), kNaN, false);
  for (const double v : {broken.traded.x, broken.ruled.x, broken.band.x, broken.band.width, broken.track.width})
    EXPECT_TRUE(std::isfinite(v));
}

// A bar without captions keeps its zero label whole at the largest text size: the label grows
// with the text while the bar keeps its height.
TEST(GapFigures, TheZeroLabelStaysWholeAtTheLargestTextSize) {
  ASSERT_TRUE(TextZoom::shared().setScale(1.5));
  GapBar bar(-2'482, 1'652);
  bar.setFixedWidth(300);
  const auto problems = layoutProblems(bar);
  TextZoom::shared().usual();
  EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
}

TEST(GapFigures, ASplitBarDividesItsWidthInProportion) {
  using S = Gap::SplitShape;
  struct Case {
    const char* name;
    double first, second;
    S expected;
  };
  const Case cases[] = {
      {"first 0", 0, 5, S{std::nullopt, Rect{0, 0, 102, 6}}},
      {"second 0", 5, 0, S{Rect{0, 0, 102, 6}, std::nullopt}},
      {"both 0", 0, 0, S{}},
      {"3 to 1", 3, 1, S{Rect{0, 0, 75, 6}, Rect{77, 0, 25, 6}}},
      {"tiny first", 1e-9, 100, S{Rect{0, 0, 2, 6}, Rect{4, 0, 98, 6}}},
      // A negative amount counts as nothing; the other part never reaches beyond the bar.
      {"negative second", 5, -3, S{Rect{0, 0, 102, 6}, std::nullopt}},
      {"negative first", -5, 3, S{std::nullopt, Rect{0, 0, 102, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Gap::split(c.first, c.second, 102, 6), c.expected);
  }
}

TEST(GapFigures, TheCountSaysAllOrHowManyOfAll) {
  EXPECT_EQ(Gap::countText(12, 12), "All 12 trades");
  EXPECT_EQ(Gap::countText(5, 12), "5 of 12 trades");
  EXPECT_EQ(Gap::countText(1, 1), "All 1 trade");
  EXPECT_EQ(Gap::fittingVariant({300, 200, 150}, 250), 1U);
  EXPECT_EQ(Gap::fittingVariant({300, 200, 150}, 300), 0U);
  EXPECT_EQ(Gap::fittingVariant({300, 200, 150}, 100), 2U);  // nothing fits: the shortest
}

class GapStripTests : public ModelHarness {
 protected:
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
    ModelHarness::TearDown();
  }

  /// Three closed trips: two losses the rule floors at 0 and a gain; the model's book holds
  /// the rule with a replayed amount unless `replayed` is false.
  AppModel& withRule(bool replayed = true) {
    AppModel& m = build();
    trips = {trip("WIF", kNow - 9'000, kNow - 8'000, -40), trip("PEPE", kNow - 7'000, kNow - 6'000, -10),
             trip("BONK", kNow - 5'000, kNow - 4'000, 25)};
    RuleBook::Rule rule = floorRule("stop", {trips[0].id(), trips[1].id()});
    if (replayed) rule.keeps = 50;
    publishedOf(m).review = std::make_shared<const Review>(complete());
    book = std::make_shared<const RuleBook>(bookOf(trips, {rule}));
    publishedOf(m).book = book;
    return m;
  }

  std::vector<RoundTrip> trips;
  std::shared_ptr<const RuleBook> book;

 private:
};

TEST_F(GapStripTests, TheStripSumsTheRowsAndWhatTheRulesThatAreOnKeep) {
  AppModel& m = withRule();
  ASSERT_TRUE(rulesOf(m).rulesOn().contains("stop"));
  const auto figures = Gap::stripFigures(*book, trips, rulesOf(m).rulesOn());
  EXPECT_DOUBLE_EQ(figures.traded, -25);
  EXPECT_DOUBLE_EQ(figures.ruled, 25);
  EXPECT_DOUBLE_EQ(figures.kept, 50);
  EXPECT_TRUE(figures.replaying);
  // No rule on: nothing replayed, the same result both ways.
  const auto off = Gap::stripFigures(*book, trips, {});
  EXPECT_FALSE(off.replaying);
  EXPECT_DOUBLE_EQ(off.ruled, -25);

  GapStrip strip(publishedOf(m), rulesOf(m), book, {trips[0], trips[2]}, 3);
  strip.resize(strip.sizeHint());
  EXPECT_EQ(strip.variant(), (Gap::StripVariant{true, true}));
  EXPECT_EQ(strip.texts(), (std::vector<std::string>{"2 of 3 trades", "\u2212\u2060$15.00", "+\u2060$25.00", "Your rules keep",
                                                     "+\u2060$40.00"}));

  // Turning the rule off reaches the strip at once.
  rulesOf(m).set(book->rules[0], RuleState::off);
  EXPECT_FALSE(strip.figures().replaying);
  EXPECT_EQ(strip.texts(), (std::vector<std::string>{"2 of 3 trades", "\u2212\u2060$15.00", "No rules in the replay"}));
}

TEST_F(GapStripTests, AStripWithoutAReplayedRuleSaysSo) {
  AppModel& m = withRule(false);
  GapStrip strip(publishedOf(m), rulesOf(m), book, trips, 3);
  EXPECT_EQ(strip.texts(), (std::vector<std::string>{"All 3 trades", "\u2212\u2060$25.00", "No rules in the replay"}));
}

TEST_F(GapStripTests, ANarrowStripDropsTheCountThenShortensItsWords) {
  AppModel& m = withRule();
  GapStrip strip(publishedOf(m), rulesOf(m), book, trips, 3);
  const int full = strip.sizeHint().width();
  strip.resize(full, strip.sizeHint().height());
  EXPECT_EQ(strip.variant(), (Gap::StripVariant{true, true}));
  strip.resize(full - 10, strip.height());
  EXPECT_EQ(strip.variant(), (Gap::StripVariant{false, true}));
  EXPECT_EQ(strip.texts().front(), "\u2212\u2060$25.00");
  strip.resize(full - 150, strip.height());
  EXPECT_EQ(strip.variant(), (Gap::StripVariant{false, false}));
  EXPECT_EQ(strip.texts()[2], "Keeps");
  EXPECT_EQ(strip.height(), 42);
}

TEST_F(GapStripTests, Shots) {
  AppModel& m = withRule();
  for (const bool dark : {false, true})
    for (const double zoom : {1.0, 1.3}) {
      Theme::shared().apply(dark ? Appearance::dark : Appearance::light);
      TextZoom::shared().setScale(zoom);
      const QString suffix = QStringLiteral("-%1-%2").arg(dark ? "dark" : "light").arg(zoom);

      QWidget bars;
      bars.setAutoFillBackground(true);
      auto* column = new QVBoxLayout(&bars);
      column->setSpacing(18);
      auto* across = new GapBar(-1987, 1652, GapBar::Labels{"As you traded", "With your rules"});
      column->addWidget(across);
      column->addWidget(new GapBar(320, 1180.5, GapBar::Labels{"As you traded", "With this rule"}, true));
      column->addWidget(new GapBar(-40, -40, GapBar::Labels{"As you traded", "With your rules"}));
      column->addWidget(new GapBar(0.004, -12));
      column->addWidget(new SplitBar(3, 1, PaletteColor::accent, PaletteColor::well, 6));
      column->addWidget(new SplitBar(1e-9, 100, PaletteColor::gain, PaletteColor::loss, 8));
      bars.setMinimumWidth(420);
      const QImage image = shots::draw(bars, QStringLiteral("gapbars") + suffix);
      // The ruled dots and the accent split are drawn.
      EXPECT_GT(shots::count(image, Theme::color(PaletteColor::accent)), 300);

      QWidget strips;
      strips.setAutoFillBackground(true);
      auto* list = new QVBoxLayout(&strips);
      auto* wide = new GapStrip(publishedOf(m), rulesOf(m), book, {trips[0], trips[2]}, 3);
      list->addWidget(wide);
      const int full = wide->sizeHint().width();
      for (const int less : {10, 150}) {
        auto* narrow = new GapStrip(publishedOf(m), rulesOf(m), book, trips, 3);
        narrow->setFixedWidth(full - less);
        list->addWidget(narrow, 0, Qt::AlignLeft);
      }
      strips.setMinimumWidth(full + 40);
      EXPECT_FALSE(shots::draw(strips, QStringLiteral("gapstrip") + suffix).isNull());
      EXPECT_TRUE(wide->variant().counted);
    }
}

}  // namespace gap_figures_tests
}  // namespace
}  // namespace qx::app
