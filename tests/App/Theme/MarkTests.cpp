#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Theme/MarkGeometry.h"

namespace qx::app {
namespace {

bool finite(const Rect& r) { return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height); }

TEST(MarkTests, DayCellSplitsOnlyWhenTallEnough) {
  EXPECT_EQ(Marks::dayCell({0, 0, 10, 6}, true), (std::vector<Rect>{{0, 0, 10, 6}}));
  EXPECT_EQ(Marks::dayCell({0, 0, 10, 20}, false), (std::vector<Rect>{{0, 0, 10, 20}}));
  // 20 tall: a gap of 2.8 rounded to 3, halves of 8.5.
  EXPECT_EQ(Marks::dayCell({5, 10, 10, 20}, true), (std::vector<Rect>{{5, 10, 10, 8.5}, {5, 21.5, 10, 8.5}}));
  // The gap is at least 2: 7 tall gives 0.98 → 2.
  EXPECT_EQ(Marks::dayCell({0, 0, 4, 7}, true), (std::vector<Rect>{{0, 0, 4, 2.5}, {0, 4.5, 4, 2.5}}));
  for (const Rect& part : Marks::dayCell({NAN, 0, 10, NAN}, true)) EXPECT_TRUE(finite(part));
}

TEST(MarkTests, PnLBarLengths) {
  // With no scale, 0.005 is half of the 0.01 floor: a bar of half × 0.5.
  EXPECT_EQ(Marks::pnlBar(0.005, 0, 200), (Marks::PnLBarShape{100, 100, 50, PaletteColor::gain}));
  // Zero: a muted bar 1.5 wide from the centre.
  EXPECT_EQ(Marks::pnlBar(0, 50, 200), (Marks::PnLBarShape{100, 100, 1.5, PaletteColor::muted}));
  // Larger than the top: exactly half the width; losses grow left.
  EXPECT_EQ(Marks::pnlBar(-80, 50, 200), (Marks::PnLBarShape{100, 0, 100, PaletteColor::loss}));
  EXPECT_EQ(Marks::pnlBar(25, 50, 200), (Marks::PnLBarShape{100, 100, 50, PaletteColor::gain}));
  EXPECT_EQ(Marks::pnlBar(-0.1, 50, 200).barWidth, 1.5);
  // Results and scales that are not numbers never make a bar that is not one.
  for (const auto& shape : {Marks::pnlBar(NAN, 50, 200), Marks::pnlBar(10, NAN, 200), Marks::pnlBar(10, 50, NAN),
                            Marks::pnlBar(-INFINITY, 50, 200), Marks::pnlBar(10, INFINITY, 200)}) {
    EXPECT_TRUE(std::isfinite(shape.barX) && std::isfinite(shape.barWidth) && std::isfinite(shape.centre));
    EXPECT_GE(shape.barX, 0);
  }
  EXPECT_EQ(Marks::pnlBar(NAN, 50, 200).tint, PaletteColor::muted);
}

TEST(MarkTests, DivergingBarsFrameAndLengths) {
  const std::vector<Marks::DivergingBar> bars = {
      {1, "Mon", 40, true, "Show these 3 trades"}, {2, "Tue", -20, false, ""}, {3, "Wed", 0, true, ""},
      {4, std::nullopt, 0.001, false, ""},         {5, "Fri", -10, false, ""},
  };
  const auto layout = Marks::diverging(bars, Marks::DivergingBand{2, 4, "Late week"}, 500, 80, 20, 16, 144);
  EXPECT_EQ(layout.top, 40);
  EXPECT_EQ(layout.slot, 100);
  EXPECT_EQ(layout.half, 40);
  EXPECT_EQ(layout.height, 116);
  EXPECT_EQ(layout.zeroLine, (Rect{0, 60, 500, 1}));
  // A band over 2 to 4: three slots from x = 200, its label centred on 3.5 slots.
  EXPECT_EQ(layout.band, (Rect{200, 0, 300, 100}));
  EXPECT_EQ(layout.bandLabelCentre, (Point{350, 10}));
  ASSERT_EQ(layout.columns.size(), 5u);
  // Padding is the smaller of 8 and 0.18 × slot: 8 here; the column is 84 wide.
  EXPECT_EQ(layout.columns[0].column, (Rect{8, 20, 84, 80}));
  EXPECT_EQ(layout.columns[0].bar, (Rect{8, 20, 84, 40}));  // the full half, up
  EXPECT_EQ(layout.columns[1].bar, (Rect{108, 60, 84, 20}));  // down
  EXPECT_EQ(layout.columns[1].tint, PaletteColor::loss);
  EXPECT_EQ(layout.columns[2].bar, std::nullopt);  // zero: no bar, still a label and a slot
  EXPECT_EQ(layout.columns[2].labelCentre, (Point{250, 20 + 80 + 2 + 8}));
  EXPECT_TRUE(layout.columns[2].inBand);
  EXPECT_FALSE(layout.columns[1].inBand);
  EXPECT_EQ(layout.columns[3].bar->height, 1.5);  // a tiny result stays visible
  EXPECT_EQ(layout.columns[3].labelCentre, std::nullopt);
}

TEST(MarkTests, DivergingBarsValueAxisTakesTheLeadingRoom) {
  const std::vector<Marks::DivergingBar> bars = {{1, "Mon", 546, true, ""}, {2, "Tue", -300, false, ""}};
  const auto layout = Marks::diverging(bars, Marks::DivergingBand{1, 1, "Tue"}, 540, 100, 20, 16, 144, 40);
  // The columns share what the axis leaves: 500 points from x = 40.
  EXPECT_EQ(layout.leading, 40);
  EXPECT_EQ(layout.slot, 250);
  EXPECT_EQ(layout.columns[0].slot.x, 40);
  EXPECT_EQ(layout.zeroLine, (Rect{40, 70, 500, 1}));
  EXPECT_EQ(layout.band->x, 290);
  // Round values either side of zero, each where a bar of that result would end.
  std::vector<double> values;
  for (const auto& tick : layout.ticks) values.push_back(tick.value);
  EXPECT_EQ(values, (std::vector<double>{-500, 0, 500}));
  EXPECT_DOUBLE_EQ(layout.ticks[2].y, 70 - 500 * 50 / 546.0);
  // A top that gives no round value but zero at the first count gets a finer step.
  const auto fine = Marks::diverging({{1, {}, 462, false, ""}, {2, {}, -150, false, ""}}, std::nullopt, 300, 100, 20, 16, 144);
  ASSERT_GE(fine.ticks.size(), 3u);
  EXPECT_LT(fine.ticks.front().value, 0);
  EXPECT_GT(fine.ticks.back().value, 0);
  // No bars: no axis.
  EXPECT_TRUE(Marks::diverging({}, std::nullopt, 300, 60, 10, 10, 144).ticks.empty());
}

TEST(MarkTests, DivergingBarsWithNoneOrOneBar) {
  const auto empty = Marks::diverging({}, std::nullopt, 300, 60, 10, 10, 144);
  EXPECT_EQ(empty.top, 1);
  EXPECT_EQ(empty.slot, 300);
  EXPECT_TRUE(empty.columns.empty());
  EXPECT_EQ(empty.zeroLine, (Rect{0, 40, 300, 1}));
  // One bar: the slot is the whole width, the column at most 144 wide in its middle.
  const auto one = Marks::diverging({{7, std::nullopt, 5, false, ""}}, std::nullopt, 600, 60, 10, 10, 144);
  EXPECT_EQ(one.columns[0].column, (Rect{228, 10, 144, 60}));
  // Narrow slots: padding of 0.18 × slot.
  const auto narrow = Marks::diverging({{1, {}, 1, false, ""}, {2, {}, 1, false, ""}}, std::nullopt, 40, 60, 10, 10, 144);
  EXPECT_DOUBLE_EQ(narrow.columns[1].column.x, 20 + 3.6);
  EXPECT_DOUBLE_EQ(narrow.columns[1].column.width, 20 - 7.2);
}

TEST(MarkTests, DivergingBarsStayFiniteWithResultsThatAreNotNumbers) {
  const std::vector<Marks::DivergingBar> bars = {{1, {}, NAN, false, ""}, {2, {}, INFINITY, false, ""}, {3, {}, -5, false, ""}};
  const auto layout = Marks::diverging(bars, std::nullopt, 300, NAN, 10, 10, 144);
  EXPECT_EQ(layout.top, 5);
  for (const auto& column : layout.columns) {
    EXPECT_TRUE(finite(column.column));
    if (column.bar) {
      EXPECT_TRUE(finite(*column.bar));
    }
  }
  const auto tall = Marks::diverging(bars, std::nullopt, 300, 60, 10, 10, 144);
  EXPECT_EQ(tall.columns[0].bar, std::nullopt);
  EXPECT_EQ(tall.columns[1].bar->height, 30);  // an infinite gain fills its half
}

TEST(MarkTests, RuleChipLooks) {
  const auto following = Marks::ruleChip("Wait 10 min", RuleState::following, false, false);
  EXPECT_EQ(following.label, "Wait 10 min");
  EXPECT_EQ(following.help, "Wait 10 min \u00b7 Follow");  // the help names the state anyway
  EXPECT_EQ(following.fill, (Tint{PaletteColor::accent, 0.72}));
  EXPECT_EQ(following.text, PaletteColor::onAccent);
  EXPECT_TRUE(following.pin);
  EXPECT_EQ(Marks::ruleChip("A", RuleState::following, true, true).fill, (Tint{PaletteColor::accent, 1}));
  const auto trying = Marks::ruleChip("A", RuleState::trying, true, true);
  EXPECT_EQ(trying.label, "A \u00b7 Test");
  EXPECT_EQ(trying.fill, (Tint{PaletteColor::accentSoft, 1}));
  EXPECT_EQ(trying.text, PaletteColor::accentInk);
  EXPECT_FALSE(trying.pin);
  const auto off = Marks::ruleChip("A", RuleState::off, true, true);
  EXPECT_EQ(off.label, "A \u00b7 Off");
  EXPECT_EQ(off.fill, (Tint{PaletteColor::well, 1}));
  EXPECT_EQ(off.text, PaletteColor::muted);
}

}  // namespace
}  // namespace qx::app
