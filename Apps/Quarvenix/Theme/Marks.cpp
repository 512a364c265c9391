/*
 * Draws the small result marks and rule chips from the shapes that the geometry functions in
 * `Marks` work out. The widgets keep only their input and ask for the shape again at the current
 * width and zoom whenever they paint or handle the mouse, so a resize leaves nothing stale. In the
 * bar chart, painting and hit testing share one layout, which keeps clicks and tooltips on the
 * drawn slots. A theme change asks for a new size as well as a repaint, because the size hints
 * follow the zoom. The free functions paint with a painter or widget handed in by the caller.
 */
#include "Theme/Marks.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "Theme/Axis.h"
#include "Theme/Theme.h"
#include "Theme/TextFit.h"

namespace qx::app {

// Leaves the painter without a pen and with `colour` as its brush, so a caller that goes on to
// draw text or lines must set a pen first.
void paintCapsule(QPainter& painter, const QRectF& rect, const QColor& colour) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  const double radius = std::min(rect.width(), rect.height()) / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRoundedRect(rect, radius, radius);
}

// Opens its own painter on the widget, so call it from that widget's paintEvent while no other
// painter is active on it.
void fillRounded(QWidget* widget, const QRectF& rect, PaletteColor fill, double radius) {
  QPainter painter(widget);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(fill));
  const double r = radius < 0 ? rect.height() / 2.0 : radius;
  painter.drawRoundedRect(rect, r, r);
}

// `filled` is a length in points, not a fraction. More than the track's width is cut to it, and
// zero or less draws only the track, since paintCapsule skips empty rectangles. A fill shorter
// than the track is high gets a smaller radius: 3 points of a track 6 high are rounded by 1.5.
void paintCapsuleBar(QPainter& painter, const QRectF& rect, const QColor& track, double filled, const QColor& fill) {
  paintCapsule(painter, rect, track);
  paintCapsule(painter, QRectF(rect.left(), rect.top(), std::min(filled, rect.width()), rect.height()), fill);
}
namespace {

/// The gap between the value axis's labels and the first column.
constexpr double kAxisGap = 6;

QRectF qrect(const Rect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// Draws outside text centred on a point, at its full size, as written.
void drawCentred(QPainter& painter, const QString& text, const QPointF& centre) {
  // Measures with the painter's current font, so the caller must set font and pen before calling.
  const QFontMetricsF metrics(painter.font());
  const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
  // A long label under a bar near an edge moves inwards rather than run off the chart.
  double left = centre.x() - size.width() / 2;
  // The window is mapped back through the painter's transform, because `centre` is in the
  // painter's own coordinates, which may be shifted.
  const QRectF room = painter.worldTransform().inverted().mapRect(QRectF(painter.window()));
  // std::clamp needs its lower bound not above its upper, so text wider than the room is left
  // centred. A 60-point label centred at 10 would start at −20 and moves to 0.
  if (room.width() >= size.width()) left = std::clamp(left, room.left(), room.right() - size.width());
  TextFit::draw(painter, QRectF(left, centre.y() - size.height() / 2, size.width(), size.height()),
                Qt::AlignCenter | Qt::TextSingleLine, text, "Marks label");
}

}  // namespace

// Both halves go into one path, so a single fill or clip covers the whole cell.
QPainterPath dayCellPath(const QRectF& rect, bool split, double radius) {
  QPainterPath path;
  for (const Rect& part : Marks::dayCell(Rect{rect.x(), rect.y(), rect.width(), rect.height()}, split))
    path.addRoundedRect(qrect(part), radius, radius);
  return path;
}

// PnLBar

PnLBar::PnLBar(double pnl, double top, QWidget* parent) : QWidget(parent), pnl_(pnl), top_(top) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName({});  // hidden from accessibility: the figure beside it says it
  // Passing `this` as the context ends the connection when the widget is destroyed, so the lambda
  // cannot run on a dead widget.
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

Marks::PnLBarShape PnLBar::shape() const { return Marks::pnlBar(pnl_, top_, width()); }

// The height of zoomed(12) leaves room for the zero mark, which is zoomed(10) tall.
QSize PnLBar::sizeHint() const { return {120, static_cast<int>(zoomed(12))}; }

void PnLBar::paintEvent(QPaintEvent*) {
  const Marks::PnLBarShape bar = shape();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double middle = height() / 2.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::hairline));
  const double mark = zoomed(10);
  // Painted before the bar and taller than it, so the mark still shows above and below where the
  // bar covers it.
  painter.drawRect(QRectF(bar.centre - 0.5, middle - mark / 2, 1, mark));
  painter.setBrush(Theme::color(bar.tint));
  const double thickness = zoomed(6);
  painter.drawRoundedRect(QRectF(bar.barX, middle - thickness / 2, bar.barWidth, thickness), 2, 2);
}

// RuleChip

RuleChip::RuleChip(const std::string& name, RuleState state, bool saysState, QWidget* parent)
    : QWidget(parent), name_(name), state_(state), saysState_(saysState) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Set once: the help text depends on name and state, which stay as constructed, and not on
  // whether the window is active.
  setToolTip(plainToolTip(look().help));
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

Marks::RuleChipLook RuleChip::look() const { return Marks::ruleChip(name_, state_, saysState_, isActiveWindow()); }

void RuleChip::changeEvent(QEvent* event) {
  // The fill of a followed rule depends on the window being active. Its size does not, so a
  // repaint is enough.
  if (event->type() == QEvent::ActivationChange) update();
  QWidget::changeEvent(event);
}

namespace {

// Shared by sizeHint and paintEvent, so the room reserved for the pin matches the pin drawn.
double pinWidth() { return zoomed(9) * 0.8; }

}  // namespace

// Must measure with the same font, pin width and 4-point gap as paintEvent, or the label would not
// fit. Where zoomed(9) is 9, a 40-point label with a pin needs 40 + 7.2 + 4 + 16 = 67.2, rounded
// to 67.
QSize RuleChip::sizeHint() const {
  const Marks::RuleChipLook chip = look();
  const QFontMetricsF metrics(Theme::ui(12, QFont::DemiBold));
  double width = std::ceil(metrics.horizontalAdvance(qtext(chip.label)));
  if (chip.pin) width += pinWidth() + 4;
  return QSizeF(width + 16, std::ceil(metrics.height()) + 4).toSize();
}

void RuleChip::paintEvent(QPaintEvent*) {
  const Marks::RuleChipLook chip = look();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(chip.fill));
  painter.drawRoundedRect(box, 7, 7);
  const QColor text = Theme::color(chip.text);
  const QFont font = Theme::ui(12, QFont::DemiBold);
  const QFontMetricsF metrics(font);
  const QString label = qtext(chip.label);
  double contentWidth = metrics.horizontalAdvance(label) + (chip.pin ? pinWidth() + 4 : 0);
  // Pin and label are centred as one group, which splits the 16 points of padding into about 8 on
  // each side.
  double x = box.center().x() - contentWidth / 2;
  if (chip.pin) {
    // A pin: a round head on a short needle.
    const double w = pinWidth();
    const double head = w * 0.75;
    const double cy = box.center().y();
    painter.setBrush(text);
    // With a pin width of 7.2 the head is 5.4 across and reaches from 4.32 above the middle to
    // 1.08 below it, so it overlaps the top of the needle, which starts at the middle.
    painter.drawEllipse(QRectF(x + (w - head) / 2, cy - w * 0.6, head, head));
    painter.setPen(QPen(text, std::max(1.0, w / 6), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(x + w / 2, cy), QPointF(x + w / 2, cy + w * 0.6));
    x += w + 4;
  }
  // Needed for chips without a pin too: the pen was switched off for the background, and text is
  // drawn with the pen.
  painter.setPen(text);
  painter.setFont(font);
  TextFit::draw(painter, QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                label, "RuleChip");
}

// DivergingBars

DivergingBars::DivergingBars(std::vector<Marks::DivergingBar> bars, std::optional<Marks::DivergingBand> band, double plotHeight,
                             double labelSpace, double axisSpace, QWidget* parent)
    : QWidget(parent),
      bars_(std::move(bars)),
      band_(std::move(band)),
      plotHeight_(plotHeight),
      labelSpace_(labelSpace),
      axisSpace_(axisSpace) {
  // Without tracking, Qt sends move events only while a button is held, and the cursor would not
  // change on hover.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

// Lays the chart out twice. The first pass, without leading room, yields the tick values, which
// depend on the results and not on the width; the second repeats them beside columns moved right
// by the widest label. A widest label of 33.4 points gives 34 + 6 = 40 points of leading room.
Marks::DivergingLayout DivergingBars::layout() const {
  // The labels under the bars grow with the text size, and the room for them with them; so
  // do the value axis's labels, which take the room they need on the leading side.
  const auto plain = Marks::diverging(bars_, band_, width(), plotHeight_, labelSpace_, zoomed(axisSpace_), zoomed(144));
  if (plain.ticks.empty()) return plain;
  const QFontMetricsF metrics(Theme::ui(11));
  std::vector<double> values;
  for (const auto& tick : plain.ticks) values.push_back(tick.value);
  double labels = 0;
  for (const auto& label : Axis::usdLabels(values, true)) labels = std::max(labels, metrics.horizontalAdvance(qtext(label)));
  return Marks::diverging(bars_, band_, width(), plotHeight_, labelSpace_, zoomed(axisSpace_), zoomed(144),
                          std::ceil(labels) + kAxisGap);
}

// The same sum as the layout's height. The vertical policy is Fixed, so the two must stay equal or
// the labels under the bars would be cut off.
QSize DivergingBars::sizeHint() const {
  return {320, static_cast<int>(std::ceil(drawable(labelSpace_) + drawable(plotHeight_) + drawable(zoomed(axisSpace_))))};
}

// Tests the whole slot, so the empty space above or below a short bar counts as that bar, while
// the axis labels do not. On the border between two slots the left one wins. The index also fits
// `bars_`, as the layout makes one column per bar in the same order.
std::optional<std::size_t> DivergingBars::barAt(const QPointF& point) const {
  const auto frame = layout();
  for (std::size_t i = 0; i < frame.columns.size(); ++i)
    if (qrect(frame.columns[i].slot).contains(point)) return i;
  return std::nullopt;
}

// The order sets what lies on top: the band first, then the value axis, the zero line and the
// bars, and the labels last.
void DivergingBars::paintEvent(QPaintEvent*) {
  const Marks::DivergingLayout frame = layout();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  if (frame.band) {
    painter.setBrush(Theme::color(PaletteColor::lossSoft));
    painter.drawRect(qrect(*frame.band));
  }
  // The value axis: a round value's label on the leading side and its faint line across.
  {
    std::vector<double> values;
    for (const auto& tick : frame.ticks) values.push_back(tick.value);
    const auto labels = Axis::usdLabels(values, true);
    painter.setFont(Theme::ui(11));
    const double lineHeight = QFontMetricsF(painter.font()).height();
    for (std::size_t i = 0; i < frame.ticks.size(); ++i) {
      const double y = frame.ticks[i].y;
      // The zero tick gets a label but no dotted line, since the solid zero line runs at the same
      // height.
      if (frame.ticks[i].value != 0) {
        painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1, Qt::DotLine));
        painter.drawLine(QPointF(frame.leading, y), QPointF(width(), y));
      }
      painter.setPen(Theme::color(PaletteColor::muted));
      TextFit::draw(painter, QRectF(0, y - lineHeight / 2, std::max(0.0, frame.leading - kAxisGap), lineHeight),
                    Qt::AlignRight | Qt::AlignVCenter, qtext(labels[i]), "DivergingBars axis");
    }
    // Cleared again so that the zero line's rectangle is filled without an outline.
    painter.setPen(Qt::NoPen);
  }
  painter.setBrush(Theme::color(PaletteColor::hairline));
  painter.drawRect(qrect(frame.zeroLine));
  for (const auto& column : frame.columns) {
    if (!column.bar) continue;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(column.tint));
    painter.drawRoundedRect(qrect(*column.bar), 2, 2);
  }
  if (frame.band && band_) {
    painter.setPen(Theme::color(PaletteColor::lossInk));
    painter.setFont(Theme::ui(12, QFont::DemiBold));
    // A label wider than the columns it names stays whole inside the chart instead of running
    // off its edge (a band over the first column only).
    const QString label = qtext(band_->label);
    const double half = QFontMetricsF(painter.font()).horizontalAdvance(label) / 2;
    const double middle = (frame.leading + width()) / 2.0;
    // The midpoint keeps the bounds in order when the label is wider than the plot. With leading
    // 40 and width 320 the midpoint is 180: a label of half width 50 wanted at 60 is held at 90,
    // while for one of half width 200 both bounds become 180 and it is centred.
    const double x = std::clamp(frame.bandLabelCentre.x, std::min(frame.leading + half, middle), std::max(width() - half, middle));
    drawCentred(painter, label, {x, frame.bandLabelCentre.y});
  }
  for (std::size_t i = 0; i < frame.columns.size(); ++i) {
    const auto& column = frame.columns[i];
    if (!column.labelCentre || !bars_[i].label) continue;
    painter.setPen(Theme::color(column.inBand ? PaletteColor::lossInk : PaletteColor::muted));
    painter.setFont(Theme::ui(11, column.inBand ? QFont::DemiBold : QFont::Normal));
    drawCentred(painter, qtext(*bars_[i].label), {column.labelCentre->x, column.labelCentre->y});
  }
}

// Tooltips are handled here because the text differs from bar to bar. Hiding the old one matters
// when the pointer rests on a bar without help, where the previous bar's text would otherwise
// linger.
bool DivergingBars::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const auto bar = barAt(help->pos());
    if (bar && !bars_[*bar].help.empty())
      QToolTip::showText(help->globalPos(), plainToolTip(bars_[*bar].help), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}

void DivergingBars::mouseMoveEvent(QMouseEvent* event) {
  const auto bar = barAt(event->position());
  setCursor(bar && bars_[*bar].linked ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The bar under the pointer at release decides, so dragging off the slots before letting go emits
// nothing. The signal carries the bar's own id, not its position in the row.
void DivergingBars::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const auto bar = barAt(event->position());
  if (bar && bars_[*bar].linked) emit showFocus(bars_[*bar].id);
}

}  // namespace qx::app
