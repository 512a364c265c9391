#include "Charts/EvalStrip.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/Display.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

EvalStrip::Glyph EvalStrip::mark(Verdict verdict, bool large) {
  switch (verdict) {
    case Verdict::notEnough:
      return {Glyph::Shape::ring, PaletteColor::muted, 5};
    case Verdict::even:
      return {Glyph::Shape::dot, PaletteColor::muted, 5};
    case Verdict::sell:
      return {Glyph::Shape::down, PaletteColor::loss, large ? 12.0 : 8.0};
    case Verdict::hold:
      return {Glyph::Shape::up, PaletteColor::gain, large ? 12.0 : 8.0};
  }
  return {};
}

void EvalStrip::paintMark(QPainter& painter, const QPointF& centre, Verdict verdict, bool large) {
  const Glyph glyph = mark(verdict, large);
  const double size = zoomed(glyph.size);
  const QColor color = Theme::color(glyph.color);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  switch (glyph.shape) {
    case Glyph::Shape::ring:
      painter.setPen(QPen(color, 1.2));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(centre, size / 2 - 0.6, size / 2 - 0.6);
      break;
    case Glyph::Shape::dot:
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawEllipse(centre, size / 2, size / 2);
      break;
    case Glyph::Shape::down:
    case Glyph::Shape::up: {
      // A triangle the symbol's size across, pointing down for a sale, up for a hold.
      const double half = size / 2;
      const double h = size * 0.8;
      const double tip = glyph.shape == Glyph::Shape::up ? -h / 2 : h / 2;
      QPainterPath path;
      path.moveTo(centre.x(), centre.y() + tip);
      path.lineTo(centre.x() - half, centre.y() - tip);
      path.lineTo(centre.x() + half, centre.y() - tip);
      path.closeSubpath();
      painter.fillPath(path, color);
      break;
    }
  }
  painter.restore();
}

std::string EvalStrip::describe(const HoldReport::Tick& tick, Date openedAt) {
  const std::string held = Display::hold(tick.at - openedAt);
  const std::string ret = Display::pct(tick.ret, true);
  std::string phrase;
  switch (tick.verdict.kind) {
    case Verdict::notEnough:
      // A moment of a trade with too few earlier trades like it
      phrase = L10n("too few earlier trades");
      break;
    case Verdict::even:
      // A moment of a trade: the earlier trades split
      phrase = L10n("no clear answer");
      break;
    case Verdict::sell:
      // A moment of a trade: the earlier trades did better by selling then
      phrase = L10n("a sale did better");
      break;
    case Verdict::hold:
      // A moment of a trade: the earlier trades did better by holding
      phrase = L10n("holding did better");
      break;
  }
  // The return of a moment is the price's move from the average buy, before fees: said as
  // such, beside the trade's own return after fees.
  if (tick.sale) {
    // A sale's moment on the timeline of a trade: time held, the price's move, and the verdict
    return L10n("Your sale after %@, with the price %@: %@", {held, ret, phrase});
  }
  // A moment on the timeline of a trade: time held, the price's move, how far below the high, and the verdict
  return L10n("After %@, with the price %@, %@ below the high: %@", {held, ret, Display::pct(-tick.fall, false), phrase});
}

std::string EvalStrip::summary(const std::vector<HoldReport::Tick>& ticks) {
  long long sell = 0;
  long long hold = 0;
  for (const auto& tick : ticks) {
    if (tick.verdict.kind == Verdict::sell) ++sell;
    if (tick.verdict.kind == Verdict::hold) ++hold;
  }
  // The timeline of one trade, for screen readers
  return L10n("Moments: %lld. Selling did better: %lld. Holding did better: %lld.",
              {static_cast<long long>(ticks.size()), sell, hold});
}

double EvalStrip::fraction(Date at, Date openedAt, double hold) {
  const double f = (at - openedAt) / hold;
  if (!(f > 0)) return 0;  // also a result that is not a number
  return std::min(f, 1.0);
}

std::optional<int> EvalStrip::nearest(const std::vector<HoldReport::Tick>& ticks, Date openedAt, double hold,
                                      double x, double width) {
  if (ticks.empty()) return std::nullopt;
  if (ticks.size() == 1) return 0;
  int best = 0;
  double bestDistance = std::abs(fraction(ticks[0].at, openedAt, hold) * width - x);
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    const double distance = std::abs(fraction(ticks[i].at, openedAt, hold) * width - x);
    if (distance < bestDistance) {  // strictly closer: a tie keeps the lower index
      best = static_cast<int>(i);
      bestDistance = distance;
    }
  }
  return best;
}

int EvalStrip::stepped(std::optional<int> selected, int step, int count) {
  if (!selected) return step > 0 ? 0 : count - 1;
  return std::clamp(*selected + step, 0, count - 1);
}

std::optional<int> EvalStrip::adjusted(std::optional<int> selected, int step, int count) {
  const int next = selected.value_or(-1) + step;
  if (next < 0 || next >= count) return selected;
  return next;
}

EvalStrip::EvalStrip(std::vector<HoldReport::Tick> ticks, std::set<int> moments, Date openedAt, double hold,
                     TickBinding selected, QWidget* parent)
    : QWidget(parent),
      ticks_(std::move(ticks)),
      moments_(std::move(moments)),
      openedAt_(openedAt),
      hold_(hold),
      selected_(std::move(selected)) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The name screen readers give the timeline of one trade
  setAccessibleName(qtext(L10n("Trade timeline vs. exiting at each point")));
  refreshSpoken();
}

std::optional<int> EvalStrip::shownSelection() const {
  const auto value = selected_.get ? selected_.get() : std::nullopt;
  if (!value || *value < 0 || *value >= static_cast<int>(ticks_.size())) return std::nullopt;
  return value;
}

std::string EvalStrip::spokenValue() const {
  if (const auto index = shownSelection()) return describe(ticks_[static_cast<std::size_t>(*index)], openedAt_);
  return summary(ticks_);
}

bool EvalStrip::ringShown() const { return hasFocus() && window() && window()->isActiveWindow(); }

void EvalStrip::adjust(int step) {
  const auto current = selected_.get ? selected_.get() : std::nullopt;
  const auto next = adjusted(current, step, static_cast<int>(ticks_.size()));
  if (next != current) select(next);
}

void EvalStrip::select(std::optional<int> index) {
  if (selected_.set) selected_.set(index);
  refreshSpoken();
  update();
}

void EvalStrip::refreshSpoken() { setAccessibleDescription(qtext(spokenValue())); }

void EvalStrip::setOverhang(double overhang) {
  overhang_ = std::max(0.0, overhang);
  update();
}

double EvalStrip::scaleWidth() const { return std::max(0.0, width() - 2 * overhang_); }

QSize EvalStrip::sizeHint() const { return {static_cast<int>(zoomed(200)), static_cast<int>(std::ceil(zoomed(18)))}; }
QSize EvalStrip::minimumSizeHint() const { return {0, static_cast<int>(std::ceil(zoomed(18)))}; }

void EvalStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double width = scaleWidth();
  const double height = this->height();
  painter.translate(overhang_, 0);
  const double middle = height / 2;
  // The track.
  const double track = zoomed(3);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::well));
  painter.drawRoundedRect(QRectF(0, middle - track / 2, width, track), track / 2, track / 2);

  const auto selected = shownSelection();
  for (std::size_t i = 0; i < ticks_.size(); ++i) {
    const auto& tick = ticks_[i];
    const double x = fraction(tick.at, openedAt_, hold_) * width;
    if (tick.sale) painter.fillRect(QRectF(x - 0.5, 0, 1, height), Theme::color(PaletteColor::ink, 0.3));
    if (selected && *selected == static_cast<int>(i)) {
      const double box = zoomed(14);
      painter.setPen(QPen(Theme::color(PaletteColor::ink), 1.25));
      painter.setBrush(Qt::NoBrush);
      // Kept inside the widget, so a tick at either end still shows its whole box.
      const double left = std::clamp(x - box / 2, 0.625 - overhang_, std::max(0.625 - overhang_, width + overhang_ - box - 0.625));
      painter.drawRoundedRect(QRectF(left, 0.625, box, height - 1.25), 3, 3);
    }
    paintMark(painter, QPointF(x, middle), tick.verdict.kind, moments_.contains(static_cast<int>(i)));
  }
  if (ringShown()) {
    // The ring reaches 2 points beyond the strip, which leaves room for it in its parent.
    painter.setPen(QPen(Theme::color(PaletteColor::focusRing), 2));
    painter.setBrush(Qt::NoBrush);
    painter.resetTransform();
    const double reach = std::min(overhang_, 2.0);  // the ring stands 2 points beyond the scale where there is room
    painter.drawRoundedRect(QRectF(overhang_ - reach, 0, width + 2 * reach, height).adjusted(1, 1, -1, -1), 4, 4);
  }
}

void EvalStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  select(nearest(ticks_, openedAt_, hold_, event->position().x() - overhang_, scaleWidth()));
  event->accept();
}

void EvalStrip::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right;
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (!arrow || modifiers != Qt::NoModifier || ticks_.empty()) {
    event->ignore();
    return;
  }
  const auto current = selected_.get ? selected_.get() : std::nullopt;
  const int count = static_cast<int>(ticks_.size());
  // An index outside the ticks counts as none.
  const auto inside = current && *current >= 0 && *current < count ? current : std::nullopt;
  select(stepped(inside, key == Qt::Key_Right ? 1 : -1, count));
  event->accept();
}

void EvalStrip::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void EvalStrip::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void EvalStrip::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) update();
  QWidget::changeEvent(event);
}

}  // namespace qx::app
