/*
 * Draws one cell per day, coloured by profit or loss, and lets mouse, keyboard and assistive
 * technology choose a day or a range. Static functions work out counts, spans, colours, rectangles
 * and texts from their arguments, and the widget feeds its state to them. The shown days and the
 * marked span are rebuilt when the days, the marked dates or the width change, and cell indexes
 * refer to the shown days, not to the full list. A drag, a keyboard span and the marked dates
 * compete for one outline, in that order. Picks leave through a callback as dates.
 */
#include "Trades/DayStrip.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Charts/GapFigures.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Display.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {
namespace day_strip {

// kReadout is a design height that is zoomed where it is used, while kSpacing stays fixed.
// cellsRect, sizeHint and paintEvent each add these up, so a change to the vertical layout has to
// reach all three.
constexpr double kReadout = 16;
constexpr double kSpacing = 8;
constexpr double kLabelGap = 52;

// A dash tells a period without trades from one whose trades add up to zero.
std::string figure(double value, std::int64_t count) { return count == 0 ? "—" : Display::usd(value, true); }

/// The strip to assistive technology: one adjustable element with three named actions.
class Accessible : public QAccessibleWidget {
 public:
  explicit Accessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Slider) {}
  DayStrip* strip() const { return static_cast<DayStrip*>(widget()); }
  QString text(QAccessible::Text t) const override {
    // The name describes the whole strip and stays the same while the keyboard day moves; the
    // value below carries the chosen day or range.
    if (t == QAccessible::Name) return qtext(DayStrip::summary(strip()->shownDays(), Calendar::current()));
    if (t == QAccessible::Value) return strip()->spokenValue();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    return {increaseAction(), decreaseAction(), qtext(L10n("Select This Day")), qtext(L10n("Start a Range Here")),
            qtext(L10n("Select Range to Here"))};
  }
  void doAction(const QString& name) override {
    // Actions arrive by name, so each comparison has to build its string exactly as actionNames
    // does, translation included.
    if (name == increaseAction()) strip()->adjust(1);
    else if (name == decreaseAction()) strip()->adjust(-1);
    else if (name == qtext(L10n("Select This Day"))) strip()->selectThisDay();
    else if (name == qtext(L10n("Start a Range Here"))) strip()->startRangeHere();
    else if (name == qtext(L10n("Select Range to Here"))) strip()->selectRangeToHere();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* accessibleFactory(const QString& key, QObject* object) {
  // Qt asks each installed factory in turn, for other classes too. Null passes the object on to
  // the next one, and the widget check makes the cast below valid.
  if (key == QStringLiteral("qx::app::DayStrip") && object && object->isWidgetType())
    return new Accessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace day_strip
}  // namespace

// ---- Derived values -------------------------------------------------------------------------------

std::size_t DayStrip::shownCount(std::size_t days, double width) {
  // A cell needs at least 5 pixels: 503 pixels between the insets hold 100 cells. A strip too
  // narrow for one still counts one, and the cap at 1e9 keeps the conversion to an integer in
  // range. With no days the result is 0.
  const double fit = std::floor((width - 2 * inset) / 5);
  const std::size_t cells = fit >= 1 ? static_cast<std::size_t>(std::min(fit, 1e9)) : 1;
  return std::min(days, cells);
}

// Finds the first and last cell that the marked dates touch, or none when they lie outside the
// shown days. The second marked date is exclusive: a mark that ends exactly at the start of a day
// leaves that day out.
std::optional<DayStrip::Span> DayStrip::markedSpan(const Days& shown, const std::optional<std::pair<Date, Date>>& marked,
                                                   const Calendar& calendar) {
  if (!marked || shown.empty()) return std::nullopt;
  std::optional<int> first, last;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Date start = shown[i].start;
    // A day lasts until the next shown day starts, so a day with a clock change keeps its true
    // length. The last cell has no successor and asks the calendar, with 86,400 seconds as the
    // fallback.
    const Date end = i + 1 < shown.size() ? shown[i + 1].start : calendar.addingDays(start, 1).value_or(start + 86'400);
    if (end > marked->first && start < marked->second) {
      if (!first) first = static_cast<int>(i);
      last = static_cast<int>(i);
    }
  }
  if (!first) return std::nullopt;
  return Span{*first, *last};
}

std::optional<DayStrip::Span> DayStrip::keyRange(std::optional<int> lead, std::optional<int> anchor, std::size_t count) {
  if (!lead || *lead < 0 || static_cast<std::size_t>(*lead) >= count) return std::nullopt;
  // An anchor past the end is pulled back to the last cell, and a missing one makes a span of one
  // day. With 6 cells, lead 3 and anchor 7 give the span 3 to 5.
  const int a = std::min(static_cast<int>(count) - 1, anchor.value_or(*lead));
  return Span{std::min(*lead, a), std::max(*lead, a)};
}

double DayStrip::top(const Days& shown) {
  if (shown.empty()) return 1;
  double most = 0;
  for (const auto& day : shown) most = std::max(most, std::abs(day.pnl));
  // fill divides by this value, so it stays positive even when no shown day has a profit or loss.
  return std::max(0.01, most);
}

DayStrip::Fill DayStrip::fill(const DayPnL::Day& day, double top) {
  if (day.trades < 1) return {PaletteColor::well, 1};
  // Half a cent is the line between a result and a flat day. The square root lifts small days: a
  // quarter of the largest amount gets 0.3 + 0.7 * 0.5 = 0.65 opacity, where a linear scale would
  // give 0.475.
  if (std::abs(day.pnl) >= 0.005) {
    return {day.pnl > 0 ? PaletteColor::gain : PaletteColor::loss, 0.3 + 0.7 * std::sqrt(std::abs(day.pnl) / top)};
  }
  return {PaletteColor::muted, 0.45};
}

double DayStrip::gap(double cw) { return cw >= 6 ? 2 : (cw >= 3 ? 1 : 0); }

// Gives one rectangle for a day, or two with a notch between them for a losing day when colour
// alone must not carry the sign. The loss threshold matches the one in fill, so a day drawn as
// flat gets no notch.
std::vector<QRectF> DayStrip::cellRects(const DayPnL::Day& day, int index, double cw, bool withoutColor) {
  const double width = std::max(0.5, cw - gap(cw));
  const QRectF cell(index * cw + inset, inset, width, cellHeight);
  const bool losing = day.trades > 0 && day.pnl <= -0.005;
  if (!withoutColor || !losing || cellHeight <= 6) return {cell};
  // At a cell height of 40 the notch is 5.6 rounded to 6, which leaves two halves of 17 each.
  const double notch = std::max(2.0, std::round(cellHeight * 0.14));
  const double half = (cellHeight - notch) / 2;
  return {QRectF(cell.left(), cell.top(), width, half), QRectF(cell.left(), cell.bottom() - half, width, half)};
}

int DayStrip::index(double x, double cw, std::size_t count) {
  const double at = (x - inset) / std::max(0.01, cw);
  // Clamped before the cast because converting a double outside the range of int is undefined. The
  // second clamp sends positions beyond either end to the nearest cell. An empty strip gives 0, so
  // callers check for days before they use the index.
  const int truncated = static_cast<int>(std::clamp(std::trunc(at), -1e6, 1e6));
  return std::clamp(truncated, 0, std::max(static_cast<int>(count) - 1, 0));
}

std::pair<std::optional<int>, std::optional<int>> DayStrip::step(std::optional<int> lead, std::optional<int> anchor,
                                                                 int by, bool widen, std::size_t count) {
  const int last = static_cast<int>(count) - 1;
  // Without a keyboard day the first step lands on the newest day, whichever direction was
  // pressed. Callers return early on an empty strip, where last would be -1.
  const int target = lead ? std::clamp(*lead + by, 0, std::max(last, 0)) : last;
  if (!widen) {
    anchor.reset();
  } else if (!anchor) {
    // The range starts from the day the lead is leaving: lead 4 with Shift and Right gives anchor
    // 4 and lead 5, so both days are in the span.
    anchor = lead ? *lead : target;
  }
  return {target, anchor};
}

DayStrip::Readout DayStrip::readout(const Days& shown, std::size_t hidden, const std::optional<Span>& span,
                                    std::optional<int> day, const Calendar& calendar) {
  // Cuts the figure off the end of the sentence so that it can be drawn in its own colour. When
  // the finished sentence does not end with the figure, as a translation may order it otherwise,
  // the whole text stays in one piece and the figure is left empty.
  const auto split = [](std::string full, const std::string& figure, PaletteColor tint) {
    Readout out;
    if (full.size() >= figure.size() && full.compare(full.size() - figure.size(), figure.size(), figure) == 0) {
      out.text = full.substr(0, full.size() - figure.size());
      out.figure = figure;
      out.tint = tint;
    } else {
      out.text = std::move(full);
    }
    return out;
  };
  // Only a span of two or more days is summed here. A span of one day falls through to the wording
  // for a single day and takes precedence over the hovered day.
  if (span && span->second > span->first) {
    std::int64_t trades = 0;
    double pnl = 0;
    for (int i = span->first; i <= span->second; ++i) {
      trades += shown[static_cast<std::size_t>(i)].trades;
      pnl += shown[static_cast<std::size_t>(i)].pnl;
    }
    const std::string fig = day_strip::figure(pnl, trades);
    const long long count = span->second - span->first + 1;
    return split(Display::inflected("%@ – %@ · ^[%lld day](inflect: true) · ^[%lld trade](inflect: true) · %@",
                                    {Fmt::day(shown[static_cast<std::size_t>(span->first)].start, calendar),
                                     Fmt::day(shown[static_cast<std::size_t>(span->second)].start, calendar), count,
                                     static_cast<long long>(trades), fig}),
                 fig, Gap::signColor(trades == 0 ? 0 : pnl));
  }
  const std::optional<int> at = span ? std::optional(span->first) : day;
  if (!at || *at < 0 || static_cast<std::size_t>(*at) >= shown.size()) {
    // The number of days is named only when older days were left out for lack of room.
    if (hidden == 0) return {L10n("Daily P&L · select a day or range"), {}, PaletteColor::muted};
    return {Display::inflected("Daily P&L over the last ^[%lld day](inflect: true) · select a day or range",
                               {static_cast<long long>(shown.size())}),
            {}, PaletteColor::muted};
  }
  const auto& d = shown[static_cast<std::size_t>(*at)];
  const std::string date = Fmt::shortWeekdayDay(d.start, calendar);
  if (d.trades == 0) return {L10n("%@ · no trades closed", {date}), {}, PaletteColor::muted};
  const std::string fig = day_strip::figure(d.pnl, d.trades);
  return split(Display::inflected("%@ · ^[%lld trade](inflect: true) · %@", {date, static_cast<long long>(d.trades), fig}),
               fig, Gap::signColor(d.pnl));
}

// Places a label on the first cell, on each first of a month that has room, and on the last cell.
// Each entry pairs a cell index with its text, in rising order, which paintLabels relies on to
// tell the ends from the middle.
std::vector<std::pair<int, std::string>> DayStrip::labels(const Days& shown, double cw, const Calendar& calendar,
                                                          Date now) {
  std::vector<std::pair<int, std::string>> out;
  if (shown.empty()) return out;
  // A strip that runs into another year says the years: its ends with theirs, its months as
  // "Jan 2022", where "Jan 1" named no year on a span of several.
  const auto first = calendar.dayParts(shown.front().start);
  const auto final = calendar.dayParts(shown.back().start);
  const bool years = first && final && first->year != final->year;
  const auto end = [&](Date day) { return years ? Fmt::date(day, calendar) : Fmt::day(day, calendar); };
  // Labels with their year are wider, and stand further apart.
  const double gap = years ? 1.6 * day_strip::kLabelGap : day_strip::kLabelGap;
  out.emplace_back(0, end(shown.front().start));
  const int n = static_cast<int>(shown.size());
  for (int i = 1; i <= n - 2; ++i) {
    const Date day = shown[static_cast<std::size_t>(i)].start;
    const auto parts = calendar.dayParts(day);
    if (!parts || parts->day != 1) continue;
    // Distance is measured from the last label kept, not from the last month seen. At 5 pixels a
    // cell, labels stand at least 11 cells apart, or 17 when they carry years (83.2 pixels).
    if ((i - out.back().first) * cw < gap) continue;
    // The last cell gets its label in any case, so a month too close to it gives way.
    if ((n - 1 - i) * cw < gap) continue;
    out.emplace_back(i, years ? Fmt::shortMonthYear(day, calendar) : Fmt::day(day, calendar));
  }
  if (n >= 2) {
    const Date last = shown.back().start;
    const bool today = calendar.startOfDay(last) == calendar.startOfDay(now);
    out.emplace_back(n - 1, today ? L10n("Today") : end(last));
  }
  return out;
}

std::string DayStrip::spoken(const Days& shown, const Span& span, const Calendar& calendar) {
  std::int64_t trades = 0;
  double pnl = 0;
  for (int i = span.first; i <= span.second; ++i) {
    trades += shown[static_cast<std::size_t>(i)].trades;
    pnl += shown[static_cast<std::size_t>(i)].pnl;
  }
  const std::string when =
      span.first == span.second
          ? Fmt::longWeekdayDay(shown[static_cast<std::size_t>(span.first)].start, calendar)
          : Fmt::day(shown[static_cast<std::size_t>(span.first)].start, calendar) + " – " +
                Fmt::day(shown[static_cast<std::size_t>(span.second)].start, calendar);
  if (trades == 0) {
    // A day or a range of days
    return L10n("%@, no trades closed", {when});
  }
  return Display::inflected("%@, ^[%lld trade](inflect: true), %@",
                            {when, static_cast<long long>(trades), Display::usd(pnl, true)});
}

std::string DayStrip::summary(const Days& shown, const Calendar& calendar) {
  if (shown.empty()) return L10n("No days");
  return Display::inflected("Daily P&L across ^[%lld day](inflect: true), %@ to %@",
                            {static_cast<long long>(shown.size()), Fmt::day(shown.front().start, calendar),
                             Fmt::day(shown.back().start, calendar)});
}

// ---- The view -------------------------------------------------------------------------------------

DayStrip::DayStrip(Days days, std::optional<std::pair<Date, Date>> marked, Pick pick, std::function<void()> clear,
                   Calendar calendar, std::function<Date()> now, QWidget* parent)
    : QWidget(parent),
      days_(std::move(days)),
      marked_(std::move(marked)),
      pick_(std::move(pick)),
      clear_(std::move(clear)),
      calendar_(std::move(calendar)),
      now_(std::move(now)) {
  // The factory serves the whole process, so the static makes the first strip install it and later
  // ones skip it.
  static const bool installed = [] {
    QAccessible::installFactory(day_strip::accessibleFactory);
    return true;
  }();
  (void)installed;
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, move events would arrive only while a button is held, and the readout could
  // not follow a hovering pointer.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  TextFit::paintsOwnText(this);
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    // The height hint depends on the text zoom, so the layout has to ask for it again; a repaint
    // alone would keep the old height.
    updateGeometry();
    update();
  });
  derive();
}

void DayStrip::setDays(Days days) {
  days_ = std::move(days);
  derive();
}

void DayStrip::setMarked(std::optional<std::pair<Date, Date>> marked) {
  marked_ = std::move(marked);
  derive();
}

void DayStrip::setWithoutColor(bool on) {
  withoutColor_ = on;
  update();
}

void DayStrip::derive() {
  const std::size_t count = shownCount(days_.size(), width_);
  if (count != shown_.size()) {
    // A new number of cells: the keyboard day and span no longer point where they did.
    lead_.reset();
    anchor_.reset();
  }
  // Takes the days from the end of the list, so the oldest drop out when room is short. The marked
  // span is computed after this because its indexes count within the shown days.
  shown_.assign(days_.end() - static_cast<std::ptrdiff_t>(count), days_.end());
  hidden_ = days_.size() - shown_.size();
  markedSpan_ = markedSpan(shown_, marked_, calendar_);
  update();
}

// Chooses the span that is outlined. The marked dates show through again as soon as a drag ends or
// the keyboard day is dropped.
std::optional<DayStrip::Span> DayStrip::active() const {
  if (drag_) return drag_;
  if (auto keyed = keyRange(lead_, anchor_, shown_.size())) return keyed;
  return markedSpan_;
}

// Shares the usable width evenly, so a few days make wide cells. The floor of 1 avoids a division
// by zero on an empty strip.
double DayStrip::pitch() const { return (width_ - 2 * inset) / static_cast<double>(std::max<std::size_t>(shown_.size(), 1)); }

double DayStrip::stripWidth() const { return width_; }

QString DayStrip::readoutText() const {
  const auto keyed = keyRange(lead_, anchor_, shown_.size());
  // The marked span is left out on purpose of the readout's inputs: without a drag or a keyboard
  // span the text follows the hovered day. paintEvent makes the same call, and the two have to
  // stay alike for this text to match the drawn one.
  const auto r = readout(shown_, hidden_, drag_ ? drag_ : keyed, hover_, calendar_);
  return qtext(r.text + r.figure);
}

QRect DayStrip::cellsRect() const {
  const int top = static_cast<int>(std::ceil(zoomed(day_strip::kReadout) + day_strip::kSpacing));
  return QRect(0, top, width(), static_cast<int>(2 * inset + cellHeight));
}

QSize DayStrip::sizeHint() const {
  const double height = zoomed(day_strip::kReadout) + day_strip::kSpacing + 2 * inset + cellHeight +
                        day_strip::kSpacing + zoomed(14);
  return QSize(800, static_cast<int>(std::ceil(height)));
}

// The width leaves room for the insets and one cell of 5 pixels, the least that shownCount works
// with.
QSize DayStrip::minimumSizeHint() const { return QSize(2 * static_cast<int>(inset) + 5, sizeHint().height()); }

void DayStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Has to be set before derive, which counts the cells and places the marks from it.
  width_ = width();
  derive();
}

void DayStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // The readout: the text in muted, the figure in its own colour and weight.
  const auto keyed = keyRange(lead_, anchor_, shown_.size());
  const auto r = readout(shown_, hidden_, drag_ ? drag_ : keyed, hover_, calendar_);
  QFont font = Theme::ui(12);
  font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
  const double line = zoomed(day_strip::kReadout);
  const QFontMetricsF metrics(font);
  // Measured with the font the text is drawn in, because the figure starts exactly where this
  // width ends.
  const double textWidth = metrics.horizontalAdvance(qtext(r.text));
  painter.setFont(font);
  painter.setPen(Theme::color(PaletteColor::muted));
  TextFit::drawElided(painter, QRectF(0, 0, std::min(textWidth + 1, double(width())), line),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, qtext(r.text), "DayStrip readout");
  if (!r.figure.empty()) {
    QFont bold = Theme::ui(12, QFont::DemiBold);
    painter.setFont(bold);
    painter.setPen(Theme::color(r.tint));
    TextFit::drawElided(painter, QRectF(textWidth, 0, std::max(0.0, width() - textWidth), line),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, qtext(r.figure), "DayStrip figure");
  }
  const QRectF strip = cellsRect();
  paintCells(painter, strip);
  // The focus ring while focused in the key window with no keyboard day.
  if (hasFocus() && isActiveWindow() && !lead_) {
    painter.setPen(QPen(Theme::color(PaletteColor::focusRing), 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(strip.adjusted(-0.75, -0.75, 0.75, 0.75), 6, 6);
  }
  paintLabels(painter, QRectF(0, strip.bottom() + day_strip::kSpacing, width(), zoomed(14)));
}

void DayStrip::paintCells(QPainter& painter, const QRectF& strip) {
  painter.save();
  // From here on the coordinates start at the strip's top left corner, as cellRects expects; the
  // restore at the end undoes the shift.
  painter.translate(strip.topLeft());
  const double cw = pitch();
  const double g = gap(cw);
  const double radius = std::min(cw / 3, 3.0);
  const double t = top(shown_);
  const auto span = active();
  painter.setPen(Qt::NoPen);
  // Marks beyond colour, asked for by the trader's setting over the window or by this strip.
  const bool withoutColor = withoutColor_ || environmentFlag(this, "qxWithoutColor");
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    const auto f = fill(shown_[i], t);
    double opacity = f.opacity;
    // Days outside the span are dimmed, not hidden: a cell at 0.65 opacity drops to about 0.18.
    if (span && (static_cast<int>(i) < span->first || static_cast<int>(i) > span->second)) opacity *= 0.28;
    painter.setBrush(Theme::color(f.colour, opacity));
    for (const auto& rect : cellRects(shown_[i], static_cast<int>(i), cw, withoutColor))
      painter.drawRoundedRect(rect, radius, radius);
  }
  if (span) {
    // The thicker outline marks a keyboard span, and a drag in progress takes it back to the thin
    // one.
    const bool thick = keyRange(lead_, anchor_, shown_.size()) && !drag_;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::color(PaletteColor::accent), thick ? 2.5 : 1.5));
    const double left = span->first * cw + inset - 1.5;
    // The gap after the last cell is taken off, then 1.5 pixels are added on each side. With a
    // pitch of 10 and a gap of 2, three days cover 28 pixels and the outline is 31 wide.
    const double widthOf = (span->second - span->first + 1) * cw - g + 3;
    painter.drawRoundedRect(QRectF(left, 0.75, widthOf, cellHeight + 2.5), 4, 4);
  }
  painter.restore();
}

void DayStrip::paintLabels(QPainter& painter, const QRectF& area) {
  const double cw = pitch();
  const double box = zoomed(120);
  painter.setFont(Theme::ui(11));
  painter.setPen(Theme::color(PaletteColor::muted));
  const auto list = labels(shown_, cw, calendar_, now_ ? now_() : 0);
  const int n = static_cast<int>(shown_.size());
  for (std::size_t k = 0; k < list.size(); ++k) {
    const auto& [i, text] = list[k];
    QRectF rect(0, area.top(), box, area.height());
    Qt::Alignment align = Qt::AlignHCenter;
    // The end labels align with the edges of the strip so that they do not run out of the widget;
    // the others are centred on their cells. On a strip of one day the single label takes this
    // first branch.
    if (k == 0) {
      rect.moveLeft(inset);
      align = Qt::AlignLeft;
    } else if (i == n - 1) {
      rect.moveRight(n * cw + inset);
      align = Qt::AlignRight;
    } else {
      rect.moveLeft((i + 0.5) * cw + inset - box / 2);
    }
    painter.drawText(rect, static_cast<int>(align | Qt::AlignTop | Qt::TextSingleLine), qtext(text));
  }
}

void DayStrip::pickSpan(const Span& span) {
  if (shown_.empty() || !pick_) return;
  // Passes the starts of the first and last day. The second date is the start of the last day,
  // while markedSpan reads its second date as exclusive, so a receiver that marks the pick has to
  // extend it by a day.
  pick_(shown_[static_cast<std::size_t>(span.first)].start, shown_[static_cast<std::size_t>(span.second)].start);
}

void DayStrip::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Left || key == Qt::Key_Right) {
    // An ignored key event goes on to the parent widget, which can then use the key itself.
    if (shown_.empty()) return event->ignore();
    const auto [lead, anchor] = step(lead_, anchor_, key == Qt::Key_Left ? -1 : 1,
                                     event->modifiers().testFlag(Qt::ShiftModifier), shown_.size());
    lead_ = lead;
    anchor_ = anchor;
    update();
    return event->accept();
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    const auto keyed = keyRange(lead_, anchor_, shown_.size());
    if (!keyed) return event->ignore();
    pickSpan(*keyed);
    // Dropping the keyboard day after the pick lets the outline fall back to the marked dates.
    lead_.reset();
    anchor_.reset();
    update();
    return event->accept();
  }
  if (key == Qt::Key_Escape) {
    // Escape works in steps: it first drops the keyboard day, on the next press calls the clear
    // callback, and without a callback leaves the key to the parent.
    if (lead_) {
      lead_.reset();
      anchor_.reset();
      update();
      return event->accept();
    }
    if (clear_) {
      clear_();
      return event->accept();
    }
    return event->ignore();
  }
  QWidget::keyPressEvent(event);
}

void DayStrip::adjust(int by) {
  if (shown_.empty()) return;
  // An open anchor makes each step widen the range, as Shift does on the keyboard. Starting a
  // range at day 4 and increasing twice gives the span 4 to 6.
  const auto [lead, anchor] = step(lead_, anchor_, by, anchor_.has_value(), shown_.size());
  lead_ = lead;
  anchor_ = anchor;
  update();
}

void DayStrip::selectThisDay() {
  // Unlike Return, this keeps the keyboard day, so assistive technology can go on from the same
  // place. Only an open range is closed.
  if (lead_ && *lead_ >= 0 && static_cast<std::size_t>(*lead_) < shown_.size()) pickSpan({*lead_, *lead_});
  anchor_.reset();
  update();
}

void DayStrip::startRangeHere() {
  anchor_ = lead_;
  update();
}

void DayStrip::selectRangeToHere() {
  // Without an anchor this picks the single keyboard day, and without a keyboard day it picks
  // nothing.
  if (const auto keyed = keyRange(lead_, anchor_, shown_.size())) pickSpan(*keyed);
  anchor_.reset();
  update();
}

QString DayStrip::spokenValue() const {
  const auto keyed = keyRange(lead_, anchor_, shown_.size());
  return keyed ? qtext(spoken(shown_, *keyed, calendar_)) : QString();
}

void DayStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const int at = index(event->position().x(), pitch(), shown_.size());
  // Stays fixed for the whole drag while the other end follows the pointer. A press without a move
  // is a span of one cell, so a click picks one day.
  dragStart_ = at;
  drag_ = Span{at, at};
  update();
}

void DayStrip::mouseMoveEvent(QMouseEvent* event) {
  const int at = index(event->position().x(), pitch(), shown_.size());
  // Ordered so that the first index is never above the second: a press on cell 7 dragged to cell 3
  // gives the span 3 to 7.
  if (dragStart_) drag_ = Span{std::min(*dragStart_, at), std::max(*dragStart_, at)};
  hover_ = at;
  update();
}

void DayStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // The pick is made on release, so moving back and forth during a drag calls nothing.
  if (drag_ && !shown_.empty()) pickSpan(*drag_);
  drag_.reset();
  dragStart_.reset();
  update();
}

void DayStrip::leaveEvent(QEvent* event) {
  hover_.reset();
  update();
  QWidget::leaveEvent(event);
}

void DayStrip::focusOutEvent(QFocusEvent* event) {
  // The keyboard day lives only as long as the focus, so coming back starts again from the newest
  // day.
  lead_.reset();
  anchor_.reset();
  update();
  QWidget::focusOutEvent(event);
}

void DayStrip::focusInEvent(QFocusEvent* event) {
  // The focus ring is drawn only while the strip has focus, so it needs a repaint to appear.
  update();
  QWidget::focusInEvent(event);
}

}  // namespace qx::app
