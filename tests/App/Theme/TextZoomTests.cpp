/*
 * Checks how text zoom turns lengths into whole pixels, which factors it accepts, and when it
 * writes to its store or tells its observers. Each test builds its own store and zoom, so nothing
 * leaks between them. Control sizes and the stored appearance are checked for the same habit of
 * staying within known values.
 */
#include <gtest/gtest.h>

#include "Foundation/Defaults.h"
#include "Theme/TextZoom.h"

namespace qx::app {
namespace {

// For example 13 × 1.5 = 19.5 becomes 20, and -10 × 1.15 = -11.5 becomes -12, not -11. At 1.0 the
// length passes through unrounded, so 12.5 stays 12.5.
TEST(TextZoomTests, ZoomedLengthsRoundHalvesAwayFromZero) {
  struct Row {
    double length;
    std::array<double, 5> expected;  // at 0.85, 1.0, 1.15, 1.3, 1.5
  };
  const Row rows[] = {
      {10, {9, 10, 12, 13, 15}},      {12, {10, 12, 14, 16, 18}},          {12.5, {11, 12.5, 14, 16, 19}},
      {13, {11, 13, 15, 17, 20}},     {15, {13, 15, 17, 20, 23}},          {960, {816, 960, 1104, 1248, 1440}},
      {-10, {-9, -10, -12, -13, -15}},
  };
  Defaults store;
  TextZoom zoom(store);
  for (std::size_t step = 0; step < TextZoom::steps.size(); ++step) {
    ASSERT_TRUE(zoom.setScale(TextZoom::steps[step]));
    for (const Row& row : rows) EXPECT_EQ(zoom.zoomed(row.length), row.expected[step]) << row.length << " at " << zoom.scale();
  }
  // Nothing that is not a number reaches a frame.
  EXPECT_EQ(zoom.zoomed(std::nan("")), 0);
}

TEST(TextZoomTests, OnlyAStoredStepIsTaken) {
  struct Row {
    std::optional<double> stored;
    double expected;
  };
  // 1.2 and 2 are numbers but not steps, so they count as nothing stored. The -1 in the message
  // stands for the empty case.
  for (const Row& row : {Row{1.2, 1.0}, Row{2, 1.0}, Row{std::nullopt, 1.0}, Row{0, 1.0}, Row{1.3, 1.3}, Row{0.85, 0.85}}) {
    Defaults store;
    if (row.stored) store.set(TextZoom::kKey, *row.stored);
    EXPECT_EQ(TextZoom(store).scale(), row.expected) << (row.stored ? *row.stored : -1);
  }
  Defaults store;
  store.set(TextZoom::kKey, std::string("1.3"));  // another kind of value
  EXPECT_EQ(TextZoom(store).scale(), 1.0);
}

TEST(TextZoomTests, StepsStopAtBothEndsAndEveryAssignmentIsStored) {
  Defaults store;
  TextZoom zoom(store);
  int told = 0;
  zoom.observe([&](double) { ++told; });

  zoom.larger();
  EXPECT_EQ(zoom.scale(), 1.15);
  EXPECT_EQ(store.real(TextZoom::kKey), 1.15);
  zoom.larger();
  zoom.larger();
  zoom.larger();
  EXPECT_EQ(zoom.scale(), 1.5);
  // Three changes, 1.15, 1.3 and 1.5; the fourth call had no step left and told no one.
  EXPECT_EQ(told, 3);

  // At the largest step nothing changes and nothing is written.
  store.remove(TextZoom::kKey);
  // The key was removed just before, so its return would reveal a write that leaves the value
  // unchanged.
  zoom.larger();
  EXPECT_EQ(zoom.scale(), 1.5);
  EXPECT_FALSE(store.contains(TextZoom::kKey));

  // Setting the same factor is stored but tells no one.
  zoom.setScale(1.5);
  EXPECT_EQ(store.real(TextZoom::kKey), 1.5);
  EXPECT_EQ(told, 3);

  // Four calls reach 0.85 from 1.5; the other two show that the lower end holds.
  for (int i = 0; i < 6; ++i) zoom.smaller();
  EXPECT_EQ(zoom.scale(), 0.85);
  store.remove(TextZoom::kKey);
  zoom.smaller();
  EXPECT_FALSE(store.contains(TextZoom::kKey));

  zoom.usual();
  EXPECT_EQ(zoom.scale(), 1.0);
  // A factor off the steps is refused.
  EXPECT_FALSE(zoom.setScale(1.2));
  EXPECT_FALSE(zoom.setScale(std::nan("")));
  EXPECT_EQ(zoom.scale(), 1.0);
}

TEST(TextZoomTests, ZoomStepAndPause) {
  Defaults store;
  TextZoom zoom(store);
  const std::pair<double, int> steps[] = {{0.85, -1}, {1.0, 0}, {1.15, 0}, {1.3, 1}, {1.5, 1}};
  for (auto [factor, step] : steps) {
    zoom.setScale(factor);
    EXPECT_EQ(zoom.zoomStep(), step) << factor;
  }
  // Paused at 1.5: everything acts as at 1.0, and the flag tells no observer.
  int told = 0;
  zoom.observe([&](double) { ++told; });
  zoom.setPaused(true);
  // Pausing keeps the factor: once it ends, 13 is again 19.5, rounded to 20.
  EXPECT_EQ(zoom.zoomed(13), 13);
  EXPECT_EQ(zoom.zoomed(12.5), 12.5);
  EXPECT_EQ(zoom.zoomStep(), 0);
  zoom.setPaused(false);
  EXPECT_EQ(zoom.zoomed(13), 20);
  EXPECT_EQ(zoom.zoomStep(), 1);
  EXPECT_EQ(told, 0);
}

TEST(TextZoomTests, ControlSizesShiftWithinTheirRange) {
  using enum ControlSize;
  EXPECT_EQ(shifted(regular, 0), regular);
  EXPECT_EQ(shifted(small, -1), mini);
  EXPECT_EQ(shifted(mini, -1), mini);
  EXPECT_EQ(shifted(large, 1), extraLarge);
  EXPECT_EQ(shifted(extraLarge, 1), extraLarge);
  // A shift past either end stops at the last size, however large it is.
  EXPECT_EQ(shifted(mini, 9), extraLarge);
  EXPECT_EQ(shifted(regular, -2), mini);
}

TEST(TextZoomTests, AppearanceReadsOnlyItsRawValues) {
  EXPECT_EQ(appearanceFromRaw("dark"), Appearance::dark);
  // Matching is exact, including case. Text that does not match counts as absent, so a stored
  // "sepia" falls back to system.
  EXPECT_EQ(appearanceFromRaw("Dark"), std::nullopt);
  EXPECT_EQ(appearanceFromRaw(""), std::nullopt);
  EXPECT_EQ(title(Appearance::system), "System");
  Defaults store;
  EXPECT_EQ(storedAppearance(store), Appearance::system);
  store.set("appearance", std::string("sepia"));
  EXPECT_EQ(storedAppearance(store), Appearance::system);
  store.set("appearance", std::string("light"));
  EXPECT_EQ(storedAppearance(store), Appearance::light);
}

}  // namespace
}  // namespace qx::app
