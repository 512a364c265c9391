/*
 * Builds a legend entry as a small widget with a painted swatch and a muted label in a row; the
 * entry is fixed in size and owns both of them.
 */
#include "Charts/LegendKey.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

#include "Theme/Components.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

class KeySwatch : public QWidget {
 public:
  // At zoom 1 a circle gets a box of 8, while the other two shapes get 12, from 8 × 1.42 = 11.36
  // rounded up, which holds the 9.9 diagonal of a turned square of 7.
  KeySwatch(PaletteColor colour, KeyShape shape, QWidget* parent) : QWidget(parent), colour_(colour), shape_(shape) {
    // Room for the diamond whenever it may be drawn, so the key does not move when it is.
    const int side = static_cast<int>(std::ceil(zoomed(8) * (shape == KeyShape::circle ? 1 : 1.42)));
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(colour_));
    const QPointF centre = QRectF(rect()).center();
    // The flag is looked up at each paint rather than kept, so a change shows at the next repaint
    // without rebuilding the key.
    const bool diamond = shape_ == KeyShape::diamond ||
                         (shape_ == KeyShape::diamondWithoutColor && environmentFlag(this, "qxWithoutColor"));
    if (!diamond) {
      const double radius = zoomed(8) / 2;
      painter.drawEllipse(centre, radius, radius);
      return;
    }
    painter.translate(centre);
    painter.rotate(45);
    const double side = zoomed(7);
    painter.drawRect(QRectF(-side / 2, -side / 2, side, side));
  }

 private:
  PaletteColor colour_;
  KeyShape shape_;
};

}  // namespace

QWidget* legendKey(const QString& text, PaletteColor colour, KeyShape shape, QWidget* parent, ThemedLabel** label) {
  auto* item = new QWidget(parent);
  auto* row = new QHBoxLayout(item);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  row->addWidget(new KeySwatch(colour, shape, item), 0, Qt::AlignVCenter);
  auto* shown = new ThemedLabel(text, 12, QFont::Normal, PaletteColor::muted, item);
  row->addWidget(shown, 0, Qt::AlignVCenter);
  item->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (label) *label = shown;
  return item;
}

}  // namespace qx::app
