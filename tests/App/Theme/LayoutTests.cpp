/*
 * Checks the layout and style rules that need no window: how Flow wraps children into rows, when
 * SummaryText shortens a text, and which measures and colours a button gets. Sizes, texts and
 * states go in as plain values, and the results are mostly compared whole. Flow::measure and
 * Flow::place have to break rows alike, or children would be placed outside the size reported for
 * them, so both are tried on the same kinds of input.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Theme/ButtonMetrics.h"
#include "Theme/Flow.h"

namespace qx::app {
namespace {

// The width reported is that of the widest row, not the width offered: 96 of 100. Each row is as
// high as its tallest child, and the gap of 6 stands between children and between rows, not after
// the last.
TEST(FlowTests, MeasureWrapsWhenTheNextChildWouldPassTheEdge) {
  const std::vector<Size> chips = {{40, 20}, {50, 24}, {30, 20}, {60, 18}};
  // 40 + 6 + 50 = 96 fits in 100; the third (at x 102) does not, and starts a row the fourth
  // shares (30 + 6 + 60 = 96).
  EXPECT_EQ(Flow::measure(chips, 100, 6), (Size{96, 24 + 6 + 20}));
  // At 95 the second chip wraps: rows of 40 | 50 30 | 60.
  EXPECT_EQ(Flow::measure(chips, 95, 6), (Size{86, 20 + 6 + 24 + 6 + 18}));
  // Wide enough for all: one row.
  EXPECT_EQ(Flow::measure(chips, 1000, 6), (Size{198, 24}));
  // No width offered: one row, whatever its length.
  EXPECT_EQ(Flow::measure(chips, std::nullopt, 6), (Size{198, 24}));
  // Without children there is no row and no gap, so the size is zero with or without an offer.
  EXPECT_EQ(Flow::measure({}, 100, 6), (Size{0, 0}));
  EXPECT_EQ(Flow::measure({}, std::nullopt, 6), (Size{0, 0}));
}

TEST(FlowTests, AChildWiderThanTheOfferIsAloneOnItsRow) {
  const std::vector<Size> children = {{30, 10}, {150, 12}, {30, 10}};
  // The child is 150 wide but the size reported stops at the 100 offered.
  EXPECT_EQ(Flow::measure(children, 100, 4), (Size{100, 10 + 4 + 12 + 4 + 10}));
  // Corners are in the coordinates of the rectangle's parent, starting at its own corner: 20, then
  // 20 + 10 + 4 = 34, then 34 + 12 + 4 = 50.
  const auto corners = Flow::place(children, Rect{10, 20, 100, 100}, 4);
  ASSERT_EQ(corners.size(), 3u);
  EXPECT_EQ(corners[0], (Point{10, 20}));
  EXPECT_EQ(corners[1], (Point{10, 34}));
  EXPECT_EQ(corners[2], (Point{10, 50}));
}

TEST(FlowTests, PlaceLinesRowsUpLeftAndTop) {
  const std::vector<Size> chips = {{40, 20}, {50, 24}, {30, 20}};
  const auto corners = Flow::place(chips, Rect{0, 0, 100, 50}, 6);
  // ASSERT, because the lines below index the list and would read past its end if it were short.
  ASSERT_EQ(corners.size(), 3u);
  EXPECT_EQ(corners[0], (Point{0, 0}));
  EXPECT_EQ(corners[1], (Point{46, 0}));
  EXPECT_EQ(corners[2], (Point{0, 30}));  // below the taller chip of the first row
}

// Only finite results are asked for, not particular ones. A single NaN or infinity let into the
// running sums would spread to every corner after it.
TEST(FlowTests, SizesThatAreNotNumbersCountAsNothing) {
  const std::vector<Size> children = {{NAN, 20}, {30, INFINITY}, {-5, 10}};
  const Size size = Flow::measure(children, NAN, 4);
  EXPECT_TRUE(std::isfinite(size.width));
  EXPECT_TRUE(std::isfinite(size.height));
  for (const Point& corner : Flow::place(children, Rect{NAN, 0, NAN, 10}, 4)) {
    EXPECT_TRUE(std::isfinite(corner.x));
    EXPECT_TRUE(std::isfinite(corner.y));
  }
}

// The limit is 140 characters: at 140 the text stays whole, at 141 it is cut to its first
// sentence.
TEST(SummaryTests, LongTextsShowTheirFirstSentence) {
  const std::string exactly140(140, 'a');
  EXPECT_EQ(SummaryText::of(exactly140).shown, exactly140);
  EXPECT_FALSE(SummaryText::of(exactly140).shortened);

  const std::string first = "You sell winners early.";
  const std::string long141 = first + " " + std::string(141 - first.size() - 1, 'b');
  // Guards the test's own text: 23 characters, a space and 117 more. At another length the edge of
  // the limit would go untested.
  ASSERT_EQ(characterCount(long141), 141);
  EXPECT_EQ(SummaryText::of(long141).shown, first);
  EXPECT_TRUE(SummaryText::of(long141).shortened);

  // Too long, but with no sentence end to cut at: it is shown whole and not marked as shortened.
  const std::string noEnd(200, 'c');
  EXPECT_EQ(SummaryText::of(noEnd).shown, noEnd);
  EXPECT_FALSE(SummaryText::of(noEnd).shortened);

  // Characters as a reader counts them: 140 accented letters are 280 bytes but fit.
  std::string accented;
  for (int i = 0; i < 140; ++i) accented += "\u00e9";
  EXPECT_EQ(characterCount(accented), 140);
  EXPECT_FALSE(SummaryText::of(accented).shortened);
  EXPECT_EQ(characterCount("e\u0301"), 1);  // a letter and its combining accent
}

TEST(ButtonTests, MetricsPerSizeClassAndKind) {
  struct Row {
    ButtonKind kind;
    ButtonSizeClass size;
    ButtonMetrics expected;
  };
  using enum ButtonKind;
  using enum ButtonSizeClass;
  // In these rows the first two values go by size class alone: 24 and 12, 26 and 12.5, 34 and
  // 13.5. The kind shows in the other two; quiet has 6 and false at all three sizes.
  const Row rows[] = {
      {ink, small, {24, 12, 9, true}},        {rule, regular, {26, 12.5, 11, true}},
      {edged, large, {34, 13.5, 16, false}},  {quiet, small, {24, 12, 6, false}},
      {quiet, regular, {26, 12.5, 6, false}}, {quiet, large, {34, 13.5, 6, false}},
  };
  for (const Row& row : rows) EXPECT_EQ(buttonMetrics(row.kind, row.size), row.expected);
}

TEST(ButtonTests, TheZoomShiftIsUndoneBeforeTheSizeClass) {
  using enum ControlSize;
  // The bare names are ControlSize's. Both enums have small and regular, so the expected classes
  // are written with their type.
  EXPECT_EQ(buttonSizeClass(extraLarge, 0), ButtonSizeClass::large);
  EXPECT_EQ(buttonSizeClass(mini, 0), ButtonSizeClass::small);
  EXPECT_EQ(buttonSizeClass(regular, 0), ButtonSizeClass::regular);
  // One step up, a view asking for small sets small shifted by +1 (regular): still small.
  EXPECT_EQ(buttonSizeClass(shifted(small, 1), 1), ButtonSizeClass::small);
  EXPECT_EQ(buttonSizeClass(shifted(regular, 1), 1), ButtonSizeClass::regular);
  EXPECT_EQ(buttonSizeClass(shifted(regular, -1), -1), ButtonSizeClass::regular);
  EXPECT_EQ(buttonSizeClass(shifted(extraLarge, 1), 1), ButtonSizeClass::large);
}

TEST(ButtonTests, FacesFollowKindAndState) {
  using enum ButtonKind;
  using P = PaletteColor;
  // Two states at once, to show which one wins: being disabled or in an inactive window outranks
  // the hover. For ink that means 0.12 or 0.72, not the 0.88 of a plain hover.
  const ButtonState disabledHovered{.enabled = false, .hovered = true};
  const ButtonState inactiveHovered{.hovered = true, .windowActive = false};

  const ButtonFace disabledInk = buttonFace(ink, disabledHovered);
  EXPECT_EQ(disabledInk.fill, (Tint{P::inkFill, 0.12}));
  EXPECT_EQ(disabledInk.label, P::muted);
  EXPECT_EQ(buttonFace(ink, inactiveHovered).fill, (Tint{P::inkFill, 0.72}));
  EXPECT_EQ(buttonFace(ink, {.hovered = true}).fill, (Tint{P::inkFill, 0.88}));
  EXPECT_EQ(buttonFace(ink, {}).fill, (Tint{P::inkFill, 1}));
  EXPECT_EQ(buttonFace(ink, {}).label, P::onInkFill);
  EXPECT_EQ(buttonFace(rule, {.hovered = true}).fill, (Tint{P::accent, 0.9}));
  EXPECT_EQ(buttonFace(rule, {.enabled = false}).fill, (Tint{P::accent, 0.16}));
  EXPECT_EQ(buttonFace(rule, {}).label, P::onAccent);

  // Edged looks the same in a window in the background; its hover is a wash over the fill.
  EXPECT_EQ(buttonFace(edged, inactiveHovered), buttonFace(edged, {.hovered = true}));
  EXPECT_EQ(buttonFace(edged, {.hovered = true}).wash, (Tint{P::selectedRow, 1}));
  EXPECT_EQ(buttonFace(edged, disabledHovered).wash, std::nullopt);
  EXPECT_TRUE(buttonFace(edged, {}).edge);
  EXPECT_FALSE(buttonFace(ink, {}).edge);

  // No fill means nothing is painted behind the label. Quiet puts its hover into the fill itself,
  // where edged keeps its fill and adds a wash.
  EXPECT_EQ(buttonFace(quiet, disabledHovered).fill, std::nullopt);
  EXPECT_EQ(buttonFace(quiet, {}).fill, std::nullopt);
  EXPECT_EQ(buttonFace(quiet, {.hovered = true}).fill, (Tint{P::selectedRow, 1}));
  EXPECT_EQ(buttonFace(quiet, {}).label, P::body);

  // Pressed: the whole button, border and shadow included, at 0.78.
  EXPECT_EQ(buttonFace(edged, {.pressed = true}).opacity, 0.78);
  EXPECT_EQ(buttonFace(edged, {}).opacity, 1);
}

}  // namespace
}  // namespace qx::app
