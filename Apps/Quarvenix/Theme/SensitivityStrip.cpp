#include "Theme/SensitivityStrip.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/Display.h"
#include "Theme/Geometry.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

constexpr double kLeastTop = 0.01;
constexpr double kBarRadius = 3;
constexpr double kTriedBorder = 1.5;

std::string amount(double keeps) { return Display::usd(keeps, true); }

QFont labelFont(SensitivityStrip::Look look) {
  // DejaVu Sans draws every digit at one width, so labels of one length line up.
  return Theme::ui(SensitivityStrip::kLabelSize, look == SensitivityStrip::Look::plain ? QFont::Normal : QFont::DemiBold);
}

// A column as a button: the strip draws it, the button gives it its click, help tag and what
// assistive technologies read. Its checked state says whether its value is the one being
// tried; only the owner changes that, so a click never toggles it.
class ColumnButton : public QAbstractButton {
 public:
  explicit ColumnButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  // The strip draws the column; the button adds only the ring of keyboard focus.
  void paintEvent(QPaintEvent*) override {
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::color(PaletteColor::focusRing), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kBarRadius, kBarRadius);
  }
  void nextCheckState() override {}
};

}  // namespace

double SensitivityStrip::scaleTop(const std::vector<Sensitivity::Point>& points) {
  double top = kLeastTop;
  for (const Sensitivity::Point& point : points)
    if (std::isfinite(point.keeps)) top = std::max(top, point.keeps);
  return top;
}

double SensitivityStrip::barLength(double keeps, double top, double barHeight) {
  if (!std::isfinite(keeps) || !(top > 0)) return kMinimumBar;
  return std::max(drawable(barHeight) * keeps / top, kMinimumBar);
}

SensitivityStrip::Look SensitivityStrip::look(const Sensitivity::Point& point, const std::optional<std::string>& picked) {
  if (point.isFitted) return Look::fitted;
  return picked && point.label == *picked ? Look::tried : Look::plain;
}

bool SensitivityStrip::labelShown(std::size_t index, std::size_t count, const Sensitivity::Point& point,
                                  const std::optional<std::string>& picked) {
  return index == 0 || index + 1 == count || point.isFitted || (picked && point.label == *picked);
}

std::string SensitivityStrip::helpText(const Sensitivity::Point& point, bool pickable) {
  if (pickable && !point.isFitted)
    // A value of a rule, then what the replay keeps at that value
    return L10n("At %@: %@. Select to preview the rule at this value.", {point.label, amount(point.keeps)});
  return L10n("At %@: %@", {point.label, amount(point.keeps)});
}

std::string SensitivityStrip::buttonLabel(const Sensitivity::Point& point) {
  return point.label + ": " + amount(point.keeps);
}

std::string SensitivityStrip::buttonHint(const Sensitivity::Point& point) {
  return point.isFitted ? L10n("This rule's value") : L10n("Shows the rule at this value");
}

std::string SensitivityStrip::spoken(const Sensitivity& sensitivity) {
  std::string text;
  for (const Sensitivity::Point& point : sensitivity.points) {
    if (!text.empty()) text += ". ";
    // A value of a rule and what the replay keeps at it, marked as the rule's own value
    text += point.isFitted ? L10n("%@: %@ (this rule's value)", {point.label, amount(point.keeps)}) : buttonLabel(point);
  }
  return text;
}

std::string SensitivityStrip::accessibleSummary(const Sensitivity& sensitivity) {
  // Each value of a rule and what the replay keeps at it
  return L10n("Replay at nearby values. %@.", {spoken(sensitivity)});
}

std::vector<SensitivityStrip::Column> SensitivityStrip::layout(const Sensitivity& sensitivity,
                                                               const std::optional<std::string>& picked, double barWidth,
                                                               double barHeight, double labelHeight, double width) {
  const std::vector<Sensitivity::Point>& points = sensitivity.points;
  const std::size_t count = points.size();
  barWidth = drawable(barWidth);
  barHeight = drawable(barHeight);
  const double top = scaleTop(points);
  // The spaces between columns share what the bars leave of the width, and shrink no further
  // than to nothing.
  const double spare = std::max(0.0, drawable(width) - static_cast<double>(count) * barWidth);
  const double gap = count > 1 ? spare / static_cast<double>(count - 1) : 0;
  std::vector<Column> columns;
  columns.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Sensitivity::Point& point = points[i];
    const double x = static_cast<double>(i) * (barWidth + gap);
    Column column;
    column.look = look(point, picked);
    column.area = QRectF(x, 0, barWidth, barHeight + kLabelGap + labelHeight);
    const double length = std::min(barLength(point.keeps, top, barHeight), std::max(barHeight, kMinimumBar));
    column.bar = QRectF(x, barHeight - length, barWidth, length);
    column.labelBox = QRectF(x, barHeight + kLabelGap, barWidth, labelHeight);
    column.labelAlignment = i == 0 ? Qt::AlignLeft : i + 1 == count ? Qt::AlignRight : Qt::AlignHCenter;
    column.labelShown = labelShown(i, count, point, picked);
    columns.push_back(column);
  }
  return columns;
}

void SensitivityStrip::placeLabels(std::vector<Column>& columns, const std::vector<double>& widths, double width) {
  const std::size_t count = std::min(columns.size(), widths.size());
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < count; ++i)
    if (columns[i].labelShown) order.push_back(i);
  const auto rank = [&](std::size_t i) {
    if (columns[i].look == Look::fitted) return 0;
    if (columns[i].look == Look::tried) return 1;
    return i == 0 ? 2 : 3;
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
  using Span = std::pair<double, double>;
  const auto clear = [](const std::vector<Span>& spans, double left, double right) {
    for (const auto& [from, to] : spans)
      if (left < to + kLabelSpacing && from < right + kLabelSpacing) return false;
    return true;
  };
  // The places a label may take, best first, each kept inside the strip.
  const auto places = [&](std::size_t i) {
    const Column& column = columns[i];
    const double w = drawable(widths[i]);
    const QRectF& slot = column.labelBox;
    double natural = slot.left();
    if (column.labelAlignment & Qt::AlignRight) natural = slot.right() - w;
    else if (column.labelAlignment & Qt::AlignHCenter) natural = slot.center().x() - w / 2;
    std::vector<Span> out;
    for (const double left : {natural, column.bar.left(), column.bar.right() - w}) {
      // The label is drawn a point wider than its text, and that point stays on the strip too.
      const double x = std::clamp(left, 0.0, std::max(0.0, drawable(width) - w - 1));
      out.emplace_back(x, x + w);
    }
    return out;
  };
  std::vector<Span> taken;
  for (std::size_t k = 0; k < order.size(); ++k) {
    // A label moves aside for the labels after it where it can, so that they keep their places.
    std::vector<Span> waiting;
    for (std::size_t j = k + 1; j < order.size(); ++j) waiting.push_back(places(order[j]).front());
    std::optional<Span> chosen;
    const auto candidates = places(order[k]);
    for (const Span& place : candidates) {
      if (clear(taken, place.first, place.second) && clear(waiting, place.first, place.second)) {
        chosen = place;
        break;
      }
    }
    for (const Span& place : candidates) {
      if (chosen) break;
      if (clear(taken, place.first, place.second)) chosen = place;
    }
    Column& column = columns[order[k]];
    column.labelShown = chosen.has_value();
    if (!chosen) continue;
    column.labelLeft = chosen->first;
    taken.push_back(*chosen);
  }
}

QColor SensitivityStrip::barFill(Look look) {
  switch (look) {
    case Look::fitted: return Theme::color(PaletteColor::accent);
    case Look::tried: return Theme::color(PaletteColor::accent, 0.55);
    case Look::plain: return Theme::color(PaletteColor::muted, 0.35);
  }
  return {};
}

void SensitivityStrip::paint(QPainter& painter, const QRectF& box, const Sensitivity& sensitivity,
                             const std::optional<std::string>& picked, double barWidth, double barHeight) {
  const double labelHeight = std::max(QFontMetricsF(labelFont(Look::plain)).height(), QFontMetricsF(labelFont(Look::fitted)).height());
  std::vector<Column> columns = layout(sensitivity, picked, barWidth, barHeight, labelHeight, box.width());
  std::vector<double> widths;
  for (std::size_t i = 0; i < columns.size(); ++i)
    widths.push_back(QFontMetricsF(labelFont(columns[i].look)).horizontalAdvance(qtext(sensitivity.points[i].label)));
  placeLabels(columns, widths, box.width());
  painter.save();
  painter.translate(box.topLeft());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::hairline));
  painter.drawRect(baseLine(drawable(barHeight), box.width()));
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& column = columns[i];
    const double radius = std::min({kBarRadius, column.bar.width() / 2, column.bar.height() / 2});
    painter.setPen(Qt::NoPen);
    painter.setBrush(barFill(column.look));
    painter.drawRoundedRect(column.bar, radius, radius);
    if (column.look == Look::tried) {
      // The border lies inside the bar's edge.
      const double half = kTriedBorder / 2;
      const QRectF inner = column.bar.adjusted(half, half, -half, -half);
      const double innerRadius = std::max(0.0, radius - half);
      painter.setPen(QPen(Theme::color(PaletteColor::accentInk), kTriedBorder));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(inner, innerRadius, innerRadius);
    }
    if (!column.labelShown) continue;
    // Never wrapped or cut: the text may run past its box, where `placeLabels` found room.
    const QString label = qtext(sensitivity.points[i].label);
    const QFont font = labelFont(column.look);
    const QRectF& slot = column.labelBox;
    painter.setFont(font);
    painter.setPen(Theme::color(labelColor(column.look)));
    TextFit::draw(painter, QRectF(column.labelLeft, slot.top(), widths[i] + 1, slot.height()),
                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label, "SensitivityStrip label");
  }
  painter.restore();
}

SensitivityStrip::SensitivityStrip(Sensitivity sensitivity, std::optional<std::string> picked, Pick pick, double barWidth,
                                   double barHeight, QWidget* parent)
    : QWidget(parent),
      sensitivity_(std::move(sensitivity)),
      picked_(std::move(picked)),
      pick_(std::move(pick)),
      barWidth_(drawable(barWidth)),
      barHeight_(drawable(barHeight)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (pick_) {
    for (std::size_t i = 0; i < sensitivity_.points.size(); ++i) {
      auto* button = new ColumnButton(this);
      connect(button, &QAbstractButton::clicked, this, [this, i] {
        // The pick may replace this strip; hold the point, not a reference into it.
        const Sensitivity::Point point = sensitivity_.points[i];
        pick_(point);
      });
      buttons_.push_back(button);
    }
  }
  describe();
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    placeButtons();
    update();
  });
}

void SensitivityStrip::setPicked(std::optional<std::string> picked) {
  if (picked == picked_) return;
  picked_ = std::move(picked);
  describe();
  update();
}

void SensitivityStrip::describe() {
  if (pick_) {
    // A container of the column buttons, each read on its own.
    setAccessibleName(qtext(L10n("Replay at nearby values")));
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      const Sensitivity::Point& point = sensitivity_.points[i];
      QAbstractButton* button = buttons_[i];
      button->setToolTip(plainToolTip(helpText(point, true)));
      button->setAccessibleName(qtext(buttonLabel(point)));
      button->setAccessibleDescription(qtext(buttonHint(point)));
      button->setChecked(picked_ && point.label == *picked_);
    }
  } else {
    // One element that reads every value and amount at once.
    setAccessibleName(qtext(accessibleSummary(sensitivity_)));
  }
}

double SensitivityStrip::labelHeight() const {
  return std::max(QFontMetricsF(labelFont(Look::plain)).height(), QFontMetricsF(labelFont(Look::fitted)).height());
}

std::vector<SensitivityStrip::Column> SensitivityStrip::columns() const {
  return layout(sensitivity_, picked_, barWidth_, barHeight_, labelHeight(), width());
}

std::optional<std::size_t> SensitivityStrip::columnAt(const QPointF& position) const {
  const std::vector<Column> all = columns();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].area.contains(position)) return i;
  return std::nullopt;
}

QSize SensitivityStrip::sizeHint() const {
  const double width = static_cast<double>(sensitivity_.points.size()) * barWidth_;
  return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(barHeight_ + kLabelGap + labelHeight()))};
}

void SensitivityStrip::placeButtons() {
  const std::vector<Column> all = columns();
  // Rounded outward, a column at the trailing edge would reach a point past the strip.
  for (std::size_t i = 0; i < buttons_.size() && i < all.size(); ++i)
    buttons_[i]->setGeometry(all[i].area.toAlignedRect().intersected(rect()));
}

void SensitivityStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeButtons();
}

bool SensitivityStrip::event(QEvent* event) {
  // The read-only strip has no buttons to carry help tags: it shows the column's own.
  if (event->type() == QEvent::ToolTip && !pick_) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (const auto index = columnAt(help->pos())) {
      QToolTip::showText(help->globalPos(), plainToolTip(helpText(sensitivity_.points[*index], false)), this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

void SensitivityStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QRectF(rect()), sensitivity_, picked_, barWidth_, barHeight_);
}

}  // namespace qx::app
