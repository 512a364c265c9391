/*
 * Checks how a palette colour and an optional appearance resolve to red, green, blue and alpha,
 * and that the colours have distinct names. The result is itself optional, since the focus ring
 * has no value here. The loops turn each index below the colour count into a colour, so the enum's
 * values have to run from 0 without gaps.
 */
#include <gtest/gtest.h>

#include <set>

#include "Theme/Palette.h"

namespace qx::app {
namespace {

using enum AppearanceName;

TEST(PaletteTests, HighContrastUsesTheColoursOwnPair) {
  EXPECT_EQ(resolve(PaletteColor::ink, highContrastLight), (Rgba{0, 0, 0, 1}));
  EXPECT_EQ(resolve(PaletteColor::ink, highContrastDark), (Rgba{0xFF, 0xFF, 0xFF, 1}));
  EXPECT_EQ(resolve(PaletteColor::ink, light), (Rgba{0x10, 0x12, 0x17, 1}));
  EXPECT_EQ(resolve(PaletteColor::ink, dark), (Rgba{0xEE, 0xF1, 0xF6, 1}));
  // Without a pair, high contrast keeps the ordinary values.
  EXPECT_EQ(resolve(PaletteColor::ground, highContrastLight), resolve(PaletteColor::ground, light));
  EXPECT_EQ(resolve(PaletteColor::ground, highContrastDark), (Rgba{0x0B, 0x0C, 0x10, 1}));
  // A translucent colour keeps its alpha of 0.2 in high contrast.
  EXPECT_EQ(resolve(PaletteColor::accentSoft, highContrastDark), (Rgba{0xA4, 0x93, 0xFF, 0.2}));
}

TEST(PaletteTests, AnUnknownAppearanceDrawsLight) {
  // The missing appearance is compared with light for each colour, so no list of values has to be
  // kept here.
  for (int i = 0; i < kPaletteColorCount; ++i) {
    const auto color = static_cast<PaletteColor>(i);
    EXPECT_EQ(resolve(color, std::nullopt), resolve(color, light)) << name(color);
  }
}

TEST(PaletteTests, DarkShadowsVanishAndButtonFillIsTranslucent) {
  // Only the alpha matters for a shadow that must not be seen.
  EXPECT_EQ(resolve(PaletteColor::panelShadow, dark)->alpha, 0);
  EXPECT_EQ(resolve(PaletteColor::panelContact, dark)->alpha, 0);
  EXPECT_EQ(resolve(PaletteColor::panelShadow, light), (Rgba{0x10, 0x12, 0x17, 0.05}));
  EXPECT_EQ(resolve(PaletteColor::buttonFill, dark), (Rgba{0xFF, 0xFF, 0xFF, 0.08}));
  // The focus ring is the platform's own colour.
  EXPECT_EQ(resolve(PaletteColor::focusRing, light), std::nullopt);
}

TEST(PaletteTests, TwentySevenDistinctNames) {
  std::set<std::string_view> names;
  // The set swallows repeats, so two colours sharing a name would leave 26 entries.
  for (int i = 0; i < kPaletteColorCount; ++i) names.insert(name(static_cast<PaletteColor>(i)));
  EXPECT_EQ(names.size(), 27u);
  EXPECT_EQ(name(PaletteColor::lossInk), "lossInk");
}

}  // namespace
}  // namespace qx::app
