/*
 * Checks the chip that names the market regime and its family: the text, the pair of colours for
 * each regime, and a size that follows the text zoom. The zoom is shared, so the fixture resets it
 * after each test and the size test sets it before building a chip.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <cmath>

#include "Theme/RegimeChip.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace regime_chip_tests {

class RegimeChipTests : public testing::Test {
 protected:
  void TearDown() override { TextZoom::shared().usual(); }
};

TEST_F(RegimeChipTests, EachRegimeHasItsTextAndColours) {
  struct Case {
    Regime regime;
    MarketFamily family;
    std::string text;
    RegimeChip::Look look;
  };
  // The colours depend on the regime alone; the family only changes the end of the text.
  const std::vector<Case> cases = {
      {Regime::expansion, MarketFamily::solana, "Market: expansion · Solana", {PaletteColor::gain, PaletteColor::gainSoft}},
      {Regime::riskOff, MarketFamily::evm, "Market: risk-off · EVM", {PaletteColor::lossInk, PaletteColor::lossSoft}},
      {Regime::chop, MarketFamily::evm, "Market: chop · EVM", {PaletteColor::body, PaletteColor::well}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RegimeChip::text(c.regime, c.family), c.text);
    EXPECT_EQ(RegimeChip::look(c.regime), c.look);
    const RegimeChip chip(c.regime, c.family);
    EXPECT_EQ(chip.accessibleName().toStdString(), c.text);
    EXPECT_TRUE(chip.toolTip().contains("72h return and volatility vs. its 180-day baseline"));
  }
}

TEST_F(RegimeChipTests, ItGrowsWithTheTextZoom) {
  for (const double scale : {1.0, 1.3}) {
    SCOPED_TRACE(scale);
    TextZoom::shared().setScale(scale);
    const RegimeChip chip(Regime::riskOff, MarketFamily::evm);
    // The height scales with the zoom: 20 at 1.0 and 26 at 1.3.
    EXPECT_EQ(chip.sizeHint().height(), static_cast<int>(std::ceil(20 * scale)));
    // 8 points of padding either side of the text.
    const double text = QFontMetricsF(Theme::ui(11.5, QFont::DemiBold))
                            .horizontalAdvance(QString::fromStdString(RegimeChip::text(Regime::riskOff, MarketFamily::evm)));
    // The 16 points of padding are not zoomed, but the text is measured at the current zoom. The
    // tolerance of 2 leaves room for rounding to whole points.
    EXPECT_NEAR(chip.sizeHint().width(), text + 16, 2);
  }
}

}  // namespace regime_chip_tests
}  // namespace
}  // namespace qx::app
