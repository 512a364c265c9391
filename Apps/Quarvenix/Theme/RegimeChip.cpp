/*
 * Turns a regime and a network family into a caption and a pair of colours, then measures and
 * paints them as one capsule. The tooltip and accessible name are set at construction, while size
 * and colours are worked out on each request, so a theme change needs just a new layout and a
 * repaint. Measuring and painting share one font, one padding and text(), and must go on sharing
 * them for the caption to fit.
 */
#include "Theme/RegimeChip.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

constexpr double kRegimeChipPadding = 8;

QFont regimeChipFont() { return Theme::ui(11.5, QFont::DemiBold); }

}  // namespace

std::string RegimeChip::text(Regime regime, MarketFamily family) {
  // The family names are brand names of chains and stay as written in every language.
  const std::string name = family == MarketFamily::solana ? "Solana" : "EVM";
  // The market regime now, then the network family
  return L10n("Market: %@ · %@", {qtext(title(regime)).toLower().toStdString(), name});
}

RegimeChip::Look RegimeChip::look(Regime regime) {
  switch (regime) {
    case Regime::expansion:
      return {PaletteColor::gain, PaletteColor::gainSoft};
    case Regime::riskOff:
      return {PaletteColor::lossInk, PaletteColor::lossSoft};
    // Chop leaves the switch for the neutral pair below, which also covers a value outside the
    // enumerators.
    case Regime::chop:
      break;
  }
  return {PaletteColor::body, PaletteColor::well};
}

std::string RegimeChip::help() {
  return L10n(
      "Based on the coin's 72h return and volatility vs. its 180-day baseline, new token launches in the last 24h, and "
      "your last 20 trades.");
}

RegimeChip::RegimeChip(Regime regime, MarketFamily family, QWidget* parent)
    : QWidget(parent), regime_(regime), family_(family) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setToolTip(plainToolTip(help()));
  setAccessibleName(qtext(text(regime, family)));
  TextFit::paintsOwnText(this);
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    // The font comes from the theme, so the width may change too; update() alone would repaint at
    // the old size.
    updateGeometry();
    update();
  });
}

QSize RegimeChip::sizeHint() const {
  const double textWidth = std::ceil(QFontMetricsF(regimeChipFont()).horizontalAdvance(qtext(text(regime_, family_))));
  // A caption 120.3 wide rounds up to 121, and 121 + 2 * 8 + 1 gives 138.
  return {static_cast<int>(textWidth + 2 * kRegimeChipPadding + 1), static_cast<int>(std::ceil(zoomed(20)))};
}

void RegimeChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Look colours = look(regime_);
  const QRectF box(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(colours.fill));
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  painter.setFont(regimeChipFont());
  painter.setPen(Theme::color(colours.ink));
  TextFit::draw(painter, box.adjusted(kRegimeChipPadding, 0, -kRegimeChipPadding, 0), Qt::AlignCenter,
                qtext(text(regime_, family_)), "RegimeChip");
}

}  // namespace qx::app
