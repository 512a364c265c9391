/*
 * Lays out a column of rows, each with a title and amount on one line, its detail below and a bar
 * under that. The constructor works out one scale for the whole list and hands it to each bar, so
 * the lengths can be compared by eye. The bar keeps only numbers and a colour name and asks the
 * static helpers for its length and tint when it paints, so the figure and its bar take their
 * colour from the same rule.
 */
#include "Theme/ComparisonBars.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/HalfCent.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Marks.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// The track with the value's bar over its leading end.
class ComparisonBar : public QWidget {
 public:
  ComparisonBar(double value, double scale, PaletteColor track, QWidget* parent)
      : QWidget(parent), value_(value), scale_(scale), track_(track) {
    setFixedHeight(static_cast<int>(std::lround(zoomed(4))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCapsuleBar(painter, QRectF(rect()), Theme::color(track_), ComparisonBars::barWidth(width(), value_, scale_),
                    Theme::color(ComparisonBars::tint(value_)));
  }

 private:
  double value_;
  double scale_;
  PaletteColor track_;
};

}  // namespace

ComparisonBars::ComparisonBars(std::vector<Row> rows, PaletteColor track, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  const double top = scale(rows_);
  for (const auto& row : rows_) {
    auto* block = new QWidget(this);
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(3);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* title = new ThemedLabel(qtext(row.title), 12.5, QFont::Normal, PaletteColor::ink, block);
    // With a minimum of 1 a long title can be squeezed instead of widening the whole column.
    title->setMinimumWidth(1);
    const auto amount = Display::usd(row.value, true);
    auto* figure = new ThemedLabel(qtext(amount), 12.5, QFont::DemiBold, tint(row.value), block);
    head->addWidget(title, 1);
    head->addWidget(figure);
    lines->addLayout(head);
    lines->addWidget(new ThemedLabel(qtext(row.detail), 11, QFont::Normal, PaletteColor::muted, block));
    lines->addSpacing(2);
    lines->addWidget(new ComparisonBar(row.value, top, track, block));
    block->setAccessibleName(qtext(row.title + ", " + amount + ", " + row.detail));
    column->addWidget(block);
  }
}

double ComparisonBars::scale(const std::vector<Row>& rows) {
  if (rows.empty()) return 1;
  double top = 0;
  for (const auto& row : rows) {
    // NaN and infinity are skipped, since an infinite top would shrink the finite bars to the
    // least width. A list of zeros gives 0, which barWidth raises to 0.01 before dividing.
    if (std::isfinite(row.value)) top = std::max(top, std::abs(row.value));
  }
  return top;
}

PaletteColor ComparisonBars::tint(double value) {
  if (!HalfCent::away(value)) return PaletteColor::muted;  // also a figure that is not a number
  return value > 0 ? PaletteColor::gain : PaletteColor::loss;
}

double ComparisonBars::barWidth(double width, double value, double scale) {
  if (!std::isfinite(value)) return 2;
  // The sign is dropped here and told by the tint alone. In a width of 200 with a scale of 200,
  // -50 gives 50, while 1 gives 1 and is raised to 2.
  return std::max(2.0, width * std::abs(value) / std::max(0.01, scale));
}

}  // namespace qx::app
