#include "OwnRules/DayCells.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Marks.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// A length the strip can compute with: not finite or below 0 gives 0.
double usable(double length) { return std::isfinite(length) && length > 0 ? length : 0; }

}  // namespace

DayCells::Fit DayCells::fit(double width, std::int64_t count) const {
  width = usable(width);
  const double step = usable(narrowest) + usable(gap);
  const std::int64_t cells = std::max<std::int64_t>(count, 0);
  // The most narrowest cells a row holds, counting a gap after each. It is held to the cells
  // there are before it becomes an integer: more would change nothing, and a wide strip of
  // zero-width cells would otherwise pass any integer's range.
  double most = step > 0 ? std::floor((width + usable(gap)) / step) : std::numeric_limits<double>::infinity();
  if (!(most >= 1)) most = 1;
  most = std::min(most, static_cast<double>(std::max<std::int64_t>(cells, 1)));
  const auto perRowMost = static_cast<std::int64_t>(most);
  Fit out;
  out.rows = std::max<std::int64_t>(1, (cells + perRowMost - 1) / perRowMost);
  out.perRow = std::max<std::int64_t>(1, (cells + out.rows - 1) / out.rows);
  const double perRow = static_cast<double>(out.perRow);
  out.cell = std::max(0.0, std::min((width - usable(gap) * (perRow - 1)) / perRow, usable(widest)));
  return out;
}

Size DayCells::size(std::optional<double> width, std::int64_t count) const {
  const double offered = width ? usable(*width) : static_cast<double>(std::max<std::int64_t>(count, 0)) * (usable(widest) + usable(gap));
  const Fit f = fit(offered, count);
  const double tall = static_cast<double>(f.rows) * (usable(height) + usable(gap)) - usable(gap);
  return {offered, std::max(0.0, tall)};
}

std::vector<Rect> DayCells::place(const Rect& bounds, std::int64_t count) const {
  const Fit f = fit(bounds.width, count);
  std::vector<Rect> out;
  out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
  for (std::int64_t i = 0; i < count; ++i) {
    const double column = static_cast<double>(i % f.perRow);
    const double row = static_cast<double>(i / f.perRow);
    out.push_back({bounds.x + column * (f.cell + usable(gap)), bounds.y + row * (usable(height) + usable(gap)), f.cell,
                   usable(height)});
  }
  return out;
}

QWidget* cardUnlessInLens(QWidget* content, bool inLens, QWidget* parent) {
  if (inLens) {
    if (parent) content->setParent(parent);
    return content;
  }
  return new Card(content, 16, 0, parent);
}

// DayCellStrip

DayCellStrip::DayCellStrip(std::vector<CheckIn::Day> days, Date adoptedAt, Calendar calendar, QWidget* parent)
    : QWidget(parent), days_(std::move(days)), calendar_(std::move(calendar)) {
  setObjectName("dayCells");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // One element for assistive technologies: the counts, not every cell.
  setAccessibleName(qtext(label(days_, adoptedAt, calendar_)));
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

std::string DayCellStrip::tip(const CheckIn::Day& day, const Calendar& calendar) {
  const std::string date = Fmt::shortWeekdayDay(day.start, calendar);
  if (day.broke < 1) {
    // A day cell's tip: a day without trades
    if (day.trades < 1) return L10n("%@: no trades", {date});
    // A day cell's tip: the day's one trade kept the rule
    if (day.trades == 1) return L10n("%@: 1 trade, followed", {date});
    // A day cell's tip: every trade of the day kept the rule
    return Display::inflected("%@: ^[%lld trade](inflect: true), all followed", {date, static_cast<long long>(day.trades)});
  }
  // A day cell's tip: the day's one trade broke the rule
  if (day.trades == 1) return L10n("%@: 1 trade, not followed", {date});
  // A day cell's tip: how many of the day's trades broke the rule
  return Display::inflected("%@: %lld of ^[%lld trade](inflect: true) not followed",
                            {date, static_cast<long long>(day.broke), static_cast<long long>(day.trades)});
}

std::string DayCellStrip::label(const std::vector<CheckIn::Day>& days, Date adoptedAt, const Calendar& calendar) {
  long long followed = 0;
  long long broken = 0;
  for (const auto& day : days) {
    if (day.broke >= 1) {
      ++broken;
    } else if (day.trades >= 1) {
      ++followed;
    }
  }
  // The day cells of a followed rule, for assistive technologies
  return L10n("Days since %@: %lld followed, %lld not followed", {Fmt::day(adoptedAt, calendar), followed, broken});
}

std::vector<QRectF> DayCellStrip::cells() const {
  std::vector<QRectF> out;
  for (const Rect& r : DayCells::record().place(Rect{0, 0, static_cast<double>(width()), static_cast<double>(height())},
                                                static_cast<std::int64_t>(days_.size())))
    out.emplace_back(r.x, r.y, r.width, r.height);
  return out;
}

std::optional<std::size_t> DayCellStrip::dayAt(const QPointF& point) const {
  const auto rects = cells();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (rects[i].contains(point)) return i;
  }
  return std::nullopt;
}

QSize DayCellStrip::sizeHint() const {
  const double wide = zoomed(200);
  const Size s = DayCells::record().size(wide, static_cast<std::int64_t>(days_.size()));
  return {static_cast<int>(std::ceil(s.width)), static_cast<int>(std::ceil(s.height))};
}

bool DayCellStrip::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (const auto index = dayAt(help->pos())) {
      QToolTip::showText(help->globalPos(), plainToolTip(tip(days_[*index], calendar_)), this,
                         cells()[*index].toAlignedRect());
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

void DayCellStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const bool withoutColor = environmentFlag(this, "qxWithoutColor");
  const auto rects = cells();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const auto& day = days_[i];
    const PaletteColor fill = day.broke >= 1 ? PaletteColor::loss : day.trades >= 1 ? PaletteColor::accent : PaletteColor::well;
    painter.setBrush(Theme::color(fill));
    // A broken day differs by its shape as well when the trader asked for marks beyond colour.
    painter.drawPath(dayCellPath(rects[i], withoutColor && day.broke >= 1, 2));
  }
}

}  // namespace qx::app
