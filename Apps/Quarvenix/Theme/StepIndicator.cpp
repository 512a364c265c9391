/*
 * Builds a row of numbered steps joined by lines, with the look of each part derived from its
 * index and the current index. The constructor works out each step's phase once and hands it to a
 * dot, the label fonts and colours, and the connector after it. The dots and connectors keep their
 * own copies and paint from those alone. Nothing here changes a step afterwards, so showing other
 * progress takes a new indicator.
 */
#include "Theme/StepIndicator.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Theme/TextFit.h"

namespace qx::app {

namespace {

/// The numbered disc of one step.
class StepDot : public QWidget {
 public:
  StepDot(int number, StepIndicator::Phase phase, std::optional<double> progress, QWidget* parent)
      : QWidget(parent), number_(number), phase_(phase), progress_(progress) {
    const int side = static_cast<int>(std::lround(zoomed(34)));
    setFixedSize(side, side);
    // Mouse events pass through to the step's item, as if the dot were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    using Phase = StepIndicator::Phase;
    // Callers pass half the line width as the inset, 1.5 for a 3-point line, so the stroke's outer
    // edge meets the edge of the disc and is not clipped by the widget.
    const auto ring = [&](double inset, PaletteColor color, double width) {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(Theme::color(color), width));
      painter.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
    };
    // The disc goes down first, then the ring, then the label, since each is painted over the one
    // before. The number and bold font set below are the defaults that the phases override; the
    // current step keeps them.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(phase_ == Phase::done ? PaletteColor::inkFill : PaletteColor::surface));
    painter.drawEllipse(box);
    QString label = QString::number(number_);
    PaletteColor tint = PaletteColor::ink;
    QFont font = Theme::ui(12.5, QFont::Bold);
    switch (phase_) {
      case Phase::done:
        label = QStringLiteral("\u2713");
        tint = PaletteColor::onInkFill;
        font = Theme::ui(12, QFont::Bold);
        break;
      case Phase::current:
        if (progress_) {
          // A full pale ring serves as the track, and the arc is drawn over it with the same inset
          // and width so that the two coincide.
          ring(1.5, PaletteColor::hairline, 3);
          QPen arc(Theme::color(PaletteColor::ink), 3);
          arc.setCapStyle(Qt::RoundCap);
          painter.setPen(arc);
          // Starts at twelve o'clock and runs clockwise.
          const int span = static_cast<int>(std::lround(-StepIndicator::arcShare(*progress_) * 360 * 16));
          // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
          // So 90 * 16 is the top, and the negative span runs clockwise: a share of 0.25 gives
          // -1440, a quarter turn.
          painter.drawArc(box.adjusted(1.5, 1.5, -1.5, -1.5), 90 * 16, span);
        } else {
          ring(1, PaletteColor::ink, 2);
        }
        break;
      case Phase::toCome:
        ring(0.75, PaletteColor::hairline, 1.5);
        tint = PaletteColor::muted;
        font = Theme::ui(12.5, QFont::DemiBold);
        break;
    }
    painter.setFont(font);
    painter.setPen(Theme::color(tint));
    TextFit::draw(painter, box, Qt::AlignCenter, label, "StepIndicator step");
  }

 private:
  int number_;
  StepIndicator::Phase phase_;
  std::optional<double> progress_;
};

/// The 2-point line between two steps, 12 points clear of each.
class StepConnector : public QWidget {
 public:
  StepConnector(bool filled, QWidget* parent) : QWidget(parent), filled_(filled) {
    // Room for the 12 points kept clear at either end plus at least 8 points of visible line.
    setMinimumWidth(24 + 8);
    setFixedHeight(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(filled_ ? PaletteColor::inkFill : PaletteColor::hairline));
    const QRectF line(12, 0, std::max(0, width() - 24), 2);
    painter.drawRoundedRect(line, 1, 1);
  }

 private:
  bool filled_;
};

}  // namespace

StepIndicator::StepIndicator(std::vector<Step> steps, int current, std::optional<double> progress, QWidget* parent)
    : QWidget(parent), steps_(std::move(steps)), current_(current), progress_(progress) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Counted from steps_, because the parameter has already been moved from. With no steps the row
  // stays empty.
  const int count = static_cast<int>(steps_.size());
  for (int i = 0; i < count; ++i) {
    // With three steps and current 1, the phases are done, current and toCome; the first connector
    // is filled and the second is not.
    const auto state = phase(i, current_);
    auto* item = new QWidget(this);
    item->setAccessibleName(qtext(spoken(i, count, steps_[static_cast<std::size_t>(i)])));
    item->setProperty("qxSelected", state == Phase::current);
    auto* line = new QHBoxLayout(item);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // Only the current step's dot receives the progress. Without one it draws a plain 2-point ring
    // instead of an arc.
    line->addWidget(new StepDot(i + 1, state, state == Phase::current ? progress_ : std::nullopt, item));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    const bool now = state == Phase::current;
    auto* title = new ThemedLabel(qtext(steps_[static_cast<std::size_t>(i)].title), 13,
                                  now ? QFont::DemiBold : QFont::Medium, now ? PaletteColor::ink : PaletteColor::muted,
                                  item);
    auto* detail =
        new ThemedLabel(qtext(steps_[static_cast<std::size_t>(i)].detail), 11.5, QFont::Normal, PaletteColor::muted, item);
    texts->addWidget(title);
    texts->addWidget(detail);
    line->addLayout(texts);
    item->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(item, 0, Qt::AlignVCenter);
    // Items have a fixed width and connectors a stretch of 1, so the connectors share the spare
    // width. The last step gets none.
    if (i + 1 < count) row->addWidget(new StepConnector(connectorFilled(i, current_), this), 1, Qt::AlignVCenter);
  }
}

StepIndicator::Phase StepIndicator::phase(int index, int current) {
  if (index < current) return Phase::done;
  if (index == current) return Phase::current;
  return Phase::toCome;
}

double StepIndicator::arcShare(double progress) {
  // A share that is not a number shows the least arc rather than none.
  if (std::isnan(progress)) return 0.04;
  // Limits the share to 0.04 through 1: 0 gives 0.04, an arc of 14.4 degrees, 0.5 stays as it is,
  // and 1.7 gives a full circle.
  return std::min(1.0, std::max(0.04, progress));
}

std::string StepIndicator::spoken(int index, int count, const Step& step) {
  return L10n("Step %lld of %lld: %@, %@", {index + 1, count, step.title, step.detail});
}

}  // namespace qx::app
