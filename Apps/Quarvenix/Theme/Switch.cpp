/*
 * Paints a checkable button as a capsule with a round knob, whose side and track colour follow the
 * checked state.
 */
#include "Theme/Switch.h"

#include <QPainter>

#include "Theme/Theme.h"

namespace qx::app {

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

QSize Switch::sizeHint() const { return {static_cast<int>(zoomed(32)), static_cast<int>(zoomed(18))}; }

void Switch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The track takes its size from the hint and is centred, so a larger widget does not stretch it.
  const QSizeF size = sizeHint();
  const QRectF track((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
  const bool on = isChecked();
  painter.setPen(Qt::NoPen);
  // Applies to everything drawn after it, so a disabled switch fades as a whole.
  painter.setOpacity(isEnabled() ? 1.0 : 0.6);
  painter.setBrush(Theme::color(on ? PaletteColor::accent : PaletteColor::well));
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  if (!on) {
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), track.height() / 2, track.height() / 2);
    painter.setPen(Qt::NoPen);
  }
  // Leaves 2 points around the knob: a track 32 by 18 gives a knob of 14, starting 2 from the left
  // when off and 16 when on.
  const double knob = track.height() - 4;
  const double x = on ? track.right() - 2 - knob : track.left() + 2;
  painter.setBrush(Theme::color(PaletteColor::surface));
  painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

}  // namespace qx::app
