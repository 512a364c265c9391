/*
 * Shows one month of daily trading results as a grid of day cells and turns clicks, Shift-clicks
 * and drags into a picked span of days. The date, colour and text rules are plain functions in
 * DaysPlan, which know nothing of widgets; DayCell paints one day from a prepared Look, and Weeks
 * creates, places and listens to the cells. DaysGrid::rebuild runs the whole path: it settles the
 * month, sets the title and paging buttons, then has Weeks replace its cells. Weeks reads the
 * grid's inputs by reference, so they must be stored before it rebuilds. A pick leaves through the
 * `pick` callback in those inputs; a change of marks alone goes through refreshRange and keeps the
 * cells.
 */
#include "Overview/DaysGrid.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/CalendarMonths.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

// ---- The plan ---------------------------------------------------------------------------------

namespace DaysPlan {

// Splits a month into rows of seven slots, with empty slots before the first day and after the
// last. A month the calendar can't measure gives no weeks, which the view lays out with height 0.
std::vector<Week> weeks(Date month, const Calendar& calendar, int firstWeekday) {
  const auto length = Months::dayCount(month, calendar);
  const auto weekday = calendar.weekday(month);
  if (!length || !weekday) return {};
  // The empty slots before day 1. The second `+ 7` and `% 7` keep it in 0 to 6 when the difference
  // is negative: weekday 1 with a week that starts on 2 gives -1, then 6.
  const int lead = ((*weekday - firstWeekday) % 7 + 7) % 7;
  std::vector<std::optional<Date>> places(static_cast<std::size_t>(lead));
  for (int i = 0; i < *length; ++i) {
    const auto day = calendar.addingDays(month, i);
    // Cells are looked up by exact date, so each slot holds the start of its day. A day the
    // calendar can't give still takes an empty slot, or the days after it would slip one column to
    // the left.
    places.push_back(day ? std::optional(calendar.startOfDay(*day)) : std::nullopt);
  }
  // Fills the last week up. The copy below takes seven slots at a time and would otherwise read
  // past the end: 6 leading slots and 30 days make 36, which grows to 42, six weeks.
  if (places.size() % 7 != 0) places.resize(places.size() + 7 - places.size() % 7);
  std::vector<Week> out;
  for (std::size_t i = 0; i < places.size(); i += 7) {
    Week week;
    std::copy(places.begin() + static_cast<std::ptrdiff_t>(i), places.begin() + static_cast<std::ptrdiff_t>(i + 7),
              week.begin());
    out.push_back(week);
  }
  return out;
}

// Turns the Sunday-first letters so that the week's first day leads. Weekdays count from 1 for
// Sunday: a first weekday of 2 reads index 1 first and wraps to index 0 for the last column.
std::array<std::string, 7> weekdays(int firstWeekday, std::string_view locale) {
  const auto fromSunday = Months::narrowWeekdays(locale);
  std::array<std::string, 7> out;
  for (int i = 0; i < 7; ++i) out[static_cast<std::size_t>(i)] = fromSunday[static_cast<std::size_t>(((firstWeekday - 1 + i) % 7 + 7) % 7)];
  return out;
}

// Finds the slot under a point without asking the cells, so empty slots and days without data are
// found too. A gap counts with the column to its left and the row above it.
std::optional<Slot> hit(double x, double y, double width, double spacing, double rowHeight, std::size_t weekCount) {
  // Infinite and not-a-number coordinates must stop here, since turning them into an integer below
  // would be undefined.
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  // Seven columns have only six gaps, so one spacing is added before dividing. At width 700 and
  // spacing 7 the pitch is 101, and x = 205 falls in column 2. The floor of 1 keeps the division
  // sound in a very narrow widget.
  const double columnPitch = std::max((width + spacing) / 7, 1.0);
  const double rowPitch = std::max(spacing + rowHeight, 1.0);
  // Rounded down, not toward zero: a point left of or above the first cell lies outside.
  const double column = std::floor(x / columnPitch);
  const double row = std::floor(y / rowPitch);
  if (column < 0 || column > 6 || row < 0 || row >= static_cast<double>(weekCount)) return std::nullopt;
  return Slot{static_cast<std::size_t>(row), static_cast<int>(column)};
}

// The largest result by size, gain or loss, against which tints are scaled. It is never below
// 0.01, so it can serve as a divisor even when all days are flat.
double top(const std::vector<DayPnL::Day>& days) {
  if (days.empty()) return 1;
  double largest = 0;
  for (const auto& day : days) {
    if (std::isfinite(day.pnl)) largest = std::max(largest, std::abs(day.pnl));
  }
  return std::max(largest, 0.01);
}

// The cell's background: stronger for a larger result, from 0.1 up to 0.35 opacity. Days without
// trades, or with a result under half a cent, get the neutral fill.
Tint tint(const DayPnL::Day& day, double top) {
  if (day.trades > 0 && std::abs(day.pnl) >= 0.005) {
    const double share = std::isfinite(day.pnl) && top > 0 ? std::min(std::abs(day.pnl) / top, 1.0) : 1.0;
    // The square root lifts small results so they stay visible beside a large one: 25 against a
    // top of 100 is a share of 0.25, a root of 0.5 and an opacity of 0.225.
    return {day.pnl > 0 ? PaletteColor::gain : PaletteColor::loss, 0.1 + 0.25 * std::sqrt(share)};
  }
  return {PaletteColor::well, 1};
}

// The order of the tests matters: the plain loss colour is reached only at exactly -0.005, since
// anything lower has already returned. A result that is not a number fails every test and ends as
// muted.
PaletteColor resultColor(double pnl) {
  if (pnl < -0.005) return PaletteColor::lossInk;
  if (std::abs(pnl) < 0.005) return PaletteColor::muted;
  if (pnl > 0) return PaletteColor::gain;
  if (pnl < 0) return PaletteColor::loss;
  return PaletteColor::muted;
}

// Joins what the trader logged into one short line. It gives no value, rather than an empty text,
// when there is nothing to show, so that the cell neither reserves nor paints a line for it.
std::optional<std::string> logLine(const std::optional<DayLog>& log) {
  if (!log) return std::nullopt;
  std::vector<std::string> parts;
  if (log->sleep && std::isfinite(*log->sleep)) {
    // Rounds before choosing the decimals, so 7.04 hours reads as 7 and 7.46 as 7.5.
    const double tenths = std::round(*log->sleep * 10) / 10;
    const bool whole = tenths == std::round(tenths);
    // Hours of sleep, short
    parts.push_back(L10n("%@ h sleep", {Fmt::fixed(tenths, whole ? 0 : 1)}));
  }
  // Mood from 1 to 5, short
  if (log->mood) parts.push_back(L10n("mood %lld", {static_cast<long long>(*log->mood)}));
  if (parts.empty()) return std::nullopt;
  std::string line = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) line += " \u00b7 " + parts[i];
  return line;
}

// Builds the cell's accessible name, putting into words what the cell shows by colour and marks.
// The first sentence is there with or without trades, so the list is never empty when it is
// joined. An unknown `kept` adds no sentence, while false says that a rule was broken.
std::string spoken(const DayPnL::Day& day, std::optional<bool> kept, bool stop, const std::optional<DayLog>& log,
                   const Calendar& calendar) {
  const std::string date = Fmt::longWeekdayDay(day.start, calendar);
  std::vector<std::string> sentences;
  if (day.trades != 0) {
    sentences.push_back(Display::inflected("%@, ^[%lld trade](inflect: true), %@",
                                           {date, static_cast<long long>(day.trades), Display::usd(day.pnl, true)}));
  } else {
    sentences.push_back(L10n("%@, no trades closed", {date}));
  }
  if (kept) sentences.push_back(*kept ? L10n("Every trade followed your rules") : L10n("A trade broke a rule"));
  if (stop) sentences.push_back(L10n("Stopped for the day"));
  if (const auto line = logLine(log)) sentences.push_back(*line);
  std::string text = sentences.front();
  for (std::size_t i = 1; i < sentences.size(); ++i) text += ". " + sentences[i];
  return text;
}

std::string toolTip(const DayPnL::Day& day) {
  if (day.trades == 0) return L10n("No trades closed. Select to pick this day.");
  return L10n("Select this day, or Shift-select to pick a range.");
}

// A Shift-click widens the span and never narrows it: with 5 to 8 picked, day 12 gives 5 to 12,
// day 3 gives 3 to 8, and day 6 leaves 5 to 8. Without Shift, or with nothing picked yet, the day
// stands alone.
std::pair<Date, Date> clicked(Date day, bool shift, const std::optional<DayRange>& picked) {
  if (shift && picked) return {std::min(day, picked->first), std::max(day, picked->last)};
  return {day, day};
}

namespace {

/// The start of the month that holds `date`, or of its day when the calendar gives no month.
Date monthOf(Date date, const Calendar& calendar) {
  return Months::start(date, calendar).value_or(calendar.startOfDay(date));
}

}  // namespace

// Chooses the month by falling back in order: the paged month, the picked span, the last day with
// a trade, the last day, today. `days` must run from oldest to newest, because the search goes
// from the back.
Date shownMonth(std::optional<Date> paged, const std::optional<DayRange>& picked, const std::vector<DayPnL::Day>& days,
                Date now, const Calendar& calendar) {
  if (paged) return *paged;
  // The end of the span decides, so a pick from 28 January to 3 February opens on February.
  if (picked) return monthOf(picked->last, calendar);
  // The days run on to today: a month that began after the last trade opened on a page of
  // empty cells. The grid opens on the month of the last day with a trade.
  const auto traded = std::find_if(days.rbegin(), days.rend(), [](const DayPnL::Day& day) { return day.trades > 0; });
  if (traded != days.rend()) return monthOf(traded->start, calendar);
  if (!days.empty()) return monthOf(days.back().start, calendar);
  return monthOf(now, calendar);
}

// Formats the results of the shown weeks in one call, so only days on this page take part. Days
// without trades are left out, and the cell gets an empty figure for them.
std::map<Date, std::string> figures(const std::vector<Week>& weeks,
                                    const std::map<Date, DayPnL::Day>& days) {
  std::vector<Date> traded;
  std::vector<std::optional<double>> results;
  for (const auto& week : weeks)
    for (const auto& slot : week) {
      if (!slot) continue;
      const auto found = days.find(*slot);
      if (found == days.end() || found->second.trades < 1) continue;
      traded.push_back(*slot);
      results.push_back(found->second.pnl);
    }
  const auto texts = Display::usdColumn(results, true);
  std::map<Date, std::string> out;
  // Pairs each text with its day by position, which is why both lists above are filled together.
  for (std::size_t i = 0; i < traded.size(); ++i) out.emplace(traded[i], texts[i]);
  return out;
}

// Allows paging only between the months of the first and last day. With days from January to
// March, February allows both ways and March only back; with no days both are off.
Paging paging(Date shown, const std::vector<DayPnL::Day>& days, const Calendar& calendar) {
  if (days.empty()) return {};
  return {shown > monthOf(days.front().start, calendar), shown < monthOf(days.back().start, calendar)};
}

}  // namespace DaysPlan

// ---- A day cell -------------------------------------------------------------------------------

namespace {

// Also used by Weeks to place the faded day numbers, so they line up with the numbers inside the
// cells.
constexpr double kCellPadding = 6;
constexpr double kCellRadius = 7;
constexpr double kLineGap = 3;

// The height measurement and the painting both take their fonts from these three functions, so a
// size changed here changes both together.
QFont dayNumberFont() { return Theme::ui(11, QFont::Medium); }
QFont resultFont() { return Theme::ui(11.5, QFont::DemiBold); }
QFont logFont() { return Theme::ui(9.5); }

QString dayNumber(Date start, const Calendar& calendar) {
  const auto parts = calendar.dayParts(start);
  return qtext(L10n("%lld", {static_cast<long long>(parts ? parts->day : 0)}));
}

}  // namespace

// Reads `look_` throughout, since the argument has been moved from. The log itself is needed only
// for the accessible name; the painted line is already in the look.
DayCell::DayCell(Look look, const Calendar& calendar, const std::optional<DayLog>& log, QWidget* parent)
    : OwnedCheck(parent), look_(std::move(look)) {
  setText(dayNumber(look_.day.start, calendar));
  setAccessibleName(qtext(DaysPlan::spoken(look_.day, look_.kept, look_.stop, log, calendar)));
  setToolTip(plainToolTip(DaysPlan::toolTip(look_.day)));
  setCursor(Qt::PointingHandCursor);
  // Reached with the Tab key only, so a mouse click draws no focus ring.
  setFocusPolicy(Qt::TabFocus);
  TextFit::paintsOwnText(this);
}

// The checked state stands for "inside the span" and makes paintEvent draw the accent border.
// Cells whose state stays the same are not repainted, which matters while a drag refreshes them
// all on each move.
void DayCell::setInRange(bool inRange) {
  if (inRange == isChecked()) return;
  showChecked(inRange);
  update();
}

// Adds up the same lines, under the same conditions, as paintEvent draws. A line added there must
// be counted here too, or it would run out of the cell.
double DayCell::neededHeight() const {
  double height = 2 * kCellPadding + QFontMetricsF(dayNumberFont()).height();
  if (look_.day.trades >= 1) height += kLineGap + QFontMetricsF(resultFont()).height();
  if (look_.logLine) height += kLineGap + QFontMetricsF(logFont()).height();
  return std::ceil(height);
}

// The modifiers are kept before the base class runs, because its handling can emit the click, and
// Weeks::clicked then asks this cell whether Shift was down.
void DayCell::mousePressEvent(QMouseEvent* event) {
  modifiers_ = event->modifiers();
  OwnedCheck::mousePressEvent(event);
}

void DayCell::mouseReleaseEvent(QMouseEvent* event) {
  modifiers_ = event->modifiers();
  OwnedCheck::mouseReleaseEvent(event);
}

// Kept for the keyboard as well, so that Shift extends the span there too.
void DayCell::keyPressEvent(QKeyEvent* event) {
  modifiers_ = event->modifiers();
  OwnedCheck::keyPressEvent(event);
}

// Paints from the back forward: tint, span border, focus ring, then the text lines, with `y`
// moving down past each line drawn.
void DayCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  const auto tint = DaysPlan::tint(look_.day, look_.top);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(tint.color, tint.opacity));
  painter.drawRoundedRect(box, kCellRadius, kCellRadius);
  if (isChecked()) {
    // The border lies inside the cell's outline.
    QPen pen(Theme::color(PaletteColor::accent), 1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The inset is half the pen's width, so the stroke's outer edge meets the cell's edge; the
    // radius shrinks by the same amount to keep the corners parallel.
    painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), kCellRadius - 0.75, kCellRadius - 0.75);
  }
  // Drawn after the span border and wider than it, so the ring stays visible on a picked cell.
  if (hasFocus()) {
    painter.setPen(QPen(Theme::color(PaletteColor::focusRing), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), kCellRadius - 1, kCellRadius - 1);
  }

  const QRectF inner = box.adjusted(kCellPadding, kCellPadding, -kCellPadding, -kCellPadding);
  double y = inner.top();

  // The day of the month, and at the far end the stop and kept marks.
  const QFontMetricsF numberMetrics(dayNumberFont());
  const double numberHeight = numberMetrics.height();
  double right = inner.right();
  // Places a mark at the right end and moves `right` leftward past it, so the order of calls is
  // the order from the right edge. A symbol without a glyph takes no room.
  const auto mark = [&](const char* symbol, double size, PaletteColor colour) {
    const auto glyph = symbolGlyph(symbol);
    if (!glyph) return;
    const QFont font = Theme::ui(size);
    const double width = std::ceil(QFontMetricsF(font).horizontalAdvance(*glyph)) + 1;
    painter.setFont(font);
    painter.setPen(Theme::color(colour));
    TextFit::draw(painter, QRectF(right - width, y, width, numberHeight), Qt::AlignRight | Qt::AlignVCenter, *glyph,
                  "DayCell mark", TextFit::Measure::ink);
    right -= width + kLineGap;
  };
  // Compared with true on purpose: an unknown value and a broken rule both leave the mark out.
  if (look_.kept == true) mark("checkmark.seal.fill", 9.5, PaletteColor::accent);
  if (look_.stop) mark("hand.raised.fill", 9, PaletteColor::muted);
  // The marks change the painter's font and pen, so both are set again here. The number is drawn
  // last because it gets the width the marks left over.
  painter.setFont(dayNumberFont());
  painter.setPen(Theme::color(PaletteColor::body));
  TextFit::drawElided(painter, QRectF(inner.left(), y, std::max(0.0, right - inner.left()), numberHeight),
                      Qt::AlignLeft | Qt::AlignVCenter, text(), "DayCell day");
  y += numberHeight;

  if (look_.day.trades >= 1) {
    y += kLineGap;
    const PaletteColor colour = DaysPlan::resultColor(look_.day.pnl);
    QString arrow;
    // Gives the direction by shape when colour can't be relied on. Results under half a cent get
    // no arrow, just as they get no gain or loss colour.
    if (look_.withoutColor && std::abs(look_.day.pnl) >= 0.005) {
      arrow = symbolGlyph(look_.day.pnl > 0 ? "arrowtriangle.up.fill" : "arrowtriangle.down.fill").value_or(QString());
    }
    const QString figure = qtext(look_.figure.empty() ? Display::usd(look_.day.pnl, true) : look_.figure);
    QFont font = resultFont();
    // Measured before the font may shrink, so the line keeps the height that neededHeight counted.
    const double lineHeight = QFontMetricsF(font).height();
    double left = inner.left();
    painter.setPen(Theme::color(colour));
    if (!arrow.isEmpty()) {
      const QFont arrowFont = Theme::ui(7);
      const double width = std::ceil(QFontMetricsF(arrowFont).horizontalAdvance(arrow)) + 1;
      painter.setFont(arrowFont);
      TextFit::draw(painter, QRectF(left, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, arrow,
                    "DayCell arrow", TextFit::Measure::ink);
      left += width + 2;
    }
    // The figure shrinks down to 0.6 of its size before it is shortened.
    const double room = std::max(0.0, inner.right() - left);
    const double wide = QFontMetricsF(font).horizontalAdvance(figure);
    if (wide > room && wide > 0) {
      const double full = font.pointSizeF();
      // A figure 80 wide in a room of 60 is scaled by 0.75. In a room of 40 it would need 0.5, so
      // it stops at 0.6 and is shortened when drawn.
      font.setPointSizeF(full * std::max(0.6, room / wide));
      // The font's sizes step, so a proportional size may still be a little wide: step down
      // until the figure fits, never below the floor.
      while (font.pointSizeF() > full * 0.6 && QFontMetricsF(font).horizontalAdvance(figure) > room)
        font.setPointSizeF(std::max(full * 0.6, font.pointSizeF() - 0.25));
    }
    painter.setFont(font);
    TextFit::drawElided(painter, QRectF(left, y, room, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, figure,
                        "DayCell result");
    y += lineHeight;
  }

  if (look_.logLine) {
    y += kLineGap;
    painter.setFont(logFont());
    painter.setPen(Theme::color(PaletteColor::muted));
    const double lineHeight = QFontMetricsF(logFont()).height();
    // A long log line is shortened on purpose, like a one-line text that gives way.
    const QString line = qtext(*look_.logLine);
    painter.drawText(QRectF(inner.left(), y, inner.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(logFont()).elidedText(line, Qt::ElideRight, inner.width()));
  }
}

// ---- The weekday row --------------------------------------------------------------------------

class DaysGrid::WeekdayRow : public QWidget {
 public:
  WeekdayRow(std::array<std::string, 7> symbols, double spacing, QWidget* parent)
      : QWidget(parent), symbols_(std::move(symbols)), spacing_(spacing) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    TextFit::paintsOwnText(this);
  }
  QSize sizeHint() const override {
    return {7 * 20, static_cast<int>(std::ceil(QFontMetricsF(Theme::ui(11)).height()))};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }
  const std::array<std::string, 7>& symbols() const { return symbols_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(Theme::ui(11));
    painter.setPen(Theme::color(PaletteColor::muted));
    // The same column width as Weeks::place works out, so with equal width and spacing each letter
    // stands centred over its column.
    const double column = (width() - 6 * spacing_) / 7;
    for (int i = 0; i < 7; ++i) {
      const QRectF box(i * (column + spacing_), 0, column, height());
      TextFit::draw(painter, box, Qt::AlignCenter, qtext(symbols_[static_cast<std::size_t>(i)]), "DaysGrid weekday");
    }
  }

 private:
  std::array<std::string, 7> symbols_;
  double spacing_;
};

// ---- The week rows ----------------------------------------------------------------------------

class DaysGrid::Weeks : public QWidget {
 public:
  // Takes the grid as both parent and data source. The reference stays valid because the grid, as
  // parent, owns this widget.
  explicit Weeks(DaysGrid& grid) : QWidget(&grid), grid_(grid) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    TextFit::paintsOwnText(this);
  }

  // Replaces all cells with those of `month`. The old ones are hidden at once but deleted later,
  // because this can run from inside a cell's own click or release, when the pick callback leads
  // back to the grid.
  void rebuild(Date month) {
    for (auto* cell : cells_) {
      cell->hide();
      cell->deleteLater();
    }
    cells_.clear();
    // A press begun on the old page must not go on as a drag over the new one.
    drag_.reset();
    pressAt_.reset();
    dragging_ = false;
    const auto& in = grid_.in_;
    weeks_ = DaysPlan::weeks(month, in.calendar, in.firstWeekday);
    index_.clear();
    // The first entry of a day wins.
    for (const auto& day : in.days) index_.emplace(day.start, day);
    // Taken over all the days and not just this month, so the same tint means the same size of
    // result on every page.
    const double top = DaysPlan::top(in.days);
    const bool withoutColor = environmentFlag(&grid_, "qxWithoutColor");
    const auto figures = DaysPlan::figures(weeks_, index_);
    for (const auto& week : weeks_) {
      for (const auto& slot : week) {
        if (!slot) continue;
        const auto found = index_.find(*slot);
        // A day outside the data gets no cell; paintEvent draws its number faded instead.
        if (found == index_.end()) continue;
        const auto log = in.log ? in.log(*slot) : std::nullopt;
        const auto kept = in.kept.find(*slot);
        DayCell::Look look{found->second,
                           top,
                           kept == in.kept.end() ? std::nullopt : std::optional(kept->second),
                           in.stops.contains(*slot),
                           DaysPlan::logLine(log),
                           withoutColor,
                           figures.contains(*slot) ? figures.at(*slot) : std::string()};
        auto* cell = new DayCell(std::move(look), in.calendar, log, this);
        // A press on a cell goes to the cell, so the filter is how this widget learns of drags
        // that start there.
        cell->installEventFilter(this);
        connect(cell, &QAbstractButton::clicked, this, [this, cell] { clicked(cell); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        cell->show();
        cells_.push_back(cell);
      }
    }
    // The new cells start unmarked, so the span is applied again. The number of weeks or the row
    // height may have changed, hence the new geometry before the cells are placed.
    refreshRange();
    updateGeometry();
    place();
    update();
  }

  // While a drag has a span it is shown in place of the picked one; without one the picked span
  // shows again. Both ends are included.
  void refreshRange() {
    const auto& picked = grid_.in_.picked;
    for (auto* cell : cells_) {
      const Date start = cell->start();
      bool in = false;
      if (drag_) in = drag_->first <= start && start <= drag_->second;
      else if (picked) in = picked->first <= start && start <= picked->last;
      cell->setInRange(in);
    }
  }

  // One height for all rows, set by the tallest cell, so a single long day never overlaps the row
  // below it. The zoomed input height is the least it can be.
  double rowHeight() const {
    double height = zoomed(grid_.in_.cellHeight);
    for (const auto* cell : cells_) height = std::max(height, cell->neededHeight());
    return height;
  }

  bool hasHeightForWidth() const override { return true; }
  // Counts one gap fewer than rows: five rows of 50 with spacing 4 need 266. No weeks is handled
  // first, as it would count a gap of -1.
  int heightForWidth(int) const override {
    if (weeks_.empty()) return 0;
    const double count = static_cast<double>(weeks_.size());
    return static_cast<int>(std::ceil(count * rowHeight() + (count - 1) * grid_.in_.spacing));
  }
  QSize sizeHint() const override { return {700, heightForWidth(700)}; }
  QSize minimumSizeHint() const override { return {7 * 24, heightForWidth(7 * 24)}; }

  const std::vector<DayCell*>& cells() const { return cells_; }
  std::size_t weekCount() const { return weeks_.size(); }
  const std::optional<std::pair<Date, Date>>& dragged() const { return drag_; }

  // Walks the slots and the cells side by side, which works because rebuild adds cells in slot
  // order. A slot without a cell is passed over and `next` waits for the next matching date.
  void place() {
    const double spacing = grid_.in_.spacing;
    const double column = (width() - 6 * spacing) / 7;
    const double row = rowHeight();
    std::size_t next = 0;
    for (std::size_t w = 0; w < weeks_.size(); ++w) {
      for (int c = 0; c < 7; ++c) {
        const auto& slot = weeks_[w][static_cast<std::size_t>(c)];
        if (!slot || next >= cells_.size() || cells_[next]->start() != *slot) continue;
        const QRectF box(c * (column + spacing), static_cast<double>(w) * (row + spacing), column, row);
        cells_[next++]->setGeometry(box.toAlignedRect());
      }
    }
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place();
  }

  void paintEvent(QPaintEvent*) override {
    // The days of the month outside the data, faded; the cells draw themselves.
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(Theme::ui(11));
    painter.setPen(Theme::color(PaletteColor::muted, 0.5));
    const double spacing = grid_.in_.spacing;
    const double column = (width() - 6 * spacing) / 7;
    const double row = rowHeight();
    const double line = QFontMetricsF(painter.font()).height();
    for (std::size_t w = 0; w < weeks_.size(); ++w) {
      for (int c = 0; c < 7; ++c) {
        const auto& slot = weeks_[w][static_cast<std::size_t>(c)];
        if (!slot || index_.contains(*slot)) continue;
        const QRectF box(c * (column + spacing) + kCellPadding, static_cast<double>(w) * (row + spacing) + kCellPadding,
                         std::max(0.0, column - 2 * kCellPadding), line);
        TextFit::draw(painter, box, Qt::AlignLeft | Qt::AlignTop, dayNumber(*slot, grid_.in_.calendar),
                      "DaysGrid placeholder");
      }
    }
  }

  // These three handlers cover presses that start in a gap or on a faded day; those that start on
  // a cell come through eventFilter.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) pressed(event->position());
    QWidget::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() & Qt::LeftButton) moved(event->position());
    QWidget::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) released();
    QWidget::mouseReleaseEvent(event);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* cell = qobject_cast<DayCell*>(watched);
    if (!cell) return QWidget::eventFilter(watched, event);
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse) return QWidget::eventFilter(watched, event);
    // Qt keeps sending moves to the cell that was pressed, even outside it, so the position is
    // turned into this widget's coordinates before a day is looked up.
    const QPointF at = cell->mapTo(this, mouse->position());
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) pressed(at);
    if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) moved(at);
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
      // The pick inside released() may rebuild the grid, yet `cell` can still be used here because
      // rebuild only schedules its deletion. Returning true keeps the release from the button, so
      // no click follows the drag.
      if (released()) {
        // A drag is not a click, even when it came back to the cell it started on.
        cell->setDown(false);
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  // Gives no day outside the grid and none on an empty slot before or after the month.
  std::optional<Date> dateAt(QPointF at) const {
    const auto slot = DaysPlan::hit(at.x(), at.y(), width(), grid_.in_.spacing, rowHeight(), weeks_.size());
    if (!slot) return std::nullopt;
    return weeks_[slot->week][static_cast<std::size_t>(slot->column)];
  }

  void pressed(QPointF at) {
    pressAt_ = at;
    dragging_ = false;
  }

  // Turns a press into a drag once the pointer is 8 away from where it began, so a slightly shaky
  // click stays a click. After that it remains a drag until the release, even if the pointer comes
  // back.
  void moved(QPointF at) {
    if (!pressAt_) return;
    if (!dragging_ && QLineF(*pressAt_, at).length() < 8) return;
    dragging_ = true;
    const auto s = dateAt(*pressAt_);
    const auto e = dateAt(at);
    // Off the days or back on the first one there is no span, though the drag goes on. The ends
    // are put in order, so dragging from the 12th back to the 9th gives 9 to 12.
    if (!s || !e || *s == *e) drag_.reset();
    else drag_ = std::pair(std::min(*s, *e), std::max(*s, *e));
    refreshRange();
  }

  /// Ends a press; true when it was a drag.
  bool released() {
    const bool wasDrag = dragging_;
    // Copied before the state is cleared, and the callback is called last, so whatever it changes
    // in the grid meets no half-finished drag.
    const auto span = drag_;
    pressAt_.reset();
    dragging_ = false;
    drag_.reset();
    refreshRange();
    if (wasDrag && span && grid_.in_.pick) grid_.in_.pick(span->first, span->second);
    return wasDrag;
  }

  void clicked(DayCell* cell) {
    const auto [first, last] = DaysPlan::clicked(cell->start(), cell->modifiers().testFlag(Qt::ShiftModifier),
                                                  grid_.in_.picked);
    if (grid_.in_.pick) grid_.in_.pick(first, last);
  }

  DaysGrid& grid_;
  std::vector<DaysPlan::Week> weeks_;
  // The data by start of day; a date missing here has no cell.
  std::map<Date, DayPnL::Day> index_;
  // In slot order, which place() relies on. The cells are children of this widget, which deletes
  // those still here with itself.
  std::vector<DayCell*> cells_;
  std::optional<QPointF> pressAt_;
  // Kept apart from `drag_` because a drag can be under way without a span, and must still not
  // count as a click.
  bool dragging_ = false;
  std::optional<std::pair<Date, Date>> drag_;
};

// ---- The grid ---------------------------------------------------------------------------------

DaysGrid::DaysGrid(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
  setObjectName("days-grid");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  auto* title = new ThemedLabel({}, 13, QFont::DemiBold, PaletteColor::ink, this);
  title->setTextFormat(Qt::PlainText);
  markAsHeading(title);
  title_ = title;
  header->addWidget(title_);
  header->addStretch(1);
  header->addSpacing(8);
  back_ = new IconButton(symbolGlyph("chevron.backward").value_or(QStringLiteral("<")),
                         qtext(L10n("The Month Before")), 24, 11, this);
  forward_ = new IconButton(symbolGlyph("chevron.forward").value_or(QStringLiteral(">")),
                            qtext(L10n("The Month After")), 24, 11, this);
  connect(back_, &QAbstractButton::clicked, this, [this] { move(-1); });
  connect(forward_, &QAbstractButton::clicked, this, [this] { move(1); });
  header->addWidget(back_);
  header->addWidget(forward_);
  column->addLayout(header);

  weekdays_ = new WeekdayRow(DaysPlan::weekdays(in_.firstWeekday), in_.spacing, this);
  column->addWidget(weekdays_);
  weeks_ = new Weeks(*this);
  column->addWidget(weeks_);
  // A theme change can alter the font heights and with them the row height, so the cells are
  // placed again and not just repainted.
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    weeks_->updateGeometry();
    weeks_->place();
    update();
  });
  // Comes last, since it uses the title, both buttons and the weeks.
  rebuild();
}

// Compares the old and new picks before the inputs are replaced. Only a different span turns the
// page; fresh data with the same pick leaves a month the user paged to in place.
void DaysGrid::setInputs(Inputs inputs) {
  const bool newSpan = inputs.picked && inputs.picked != in_.picked;
  in_ = std::move(inputs);
  // Passing no paged month lets the new span decide, where the old page would otherwise win.
  if (newSpan) month_ = DaysPlan::shownMonth(std::nullopt, in_.picked, in_.days, in_.now, in_.calendar);
  rebuild();
}

void DaysGrid::setPicked(std::optional<DayRange> picked) {
  if (picked == in_.picked) return;
  in_.picked = picked;
  // A new span brings its month into view; clearing the pick leaves the month where it is.
  if (picked) {
    const Date month = DaysPlan::shownMonth(std::nullopt, picked, in_.days, in_.now, in_.calendar);
    const bool moves = month != shownMonth();
    month_ = month;
    if (moves) {
      rebuild();
      return;
    }
  }
  weeks_->refreshRange();
}

Date DaysGrid::shownMonth() const { return DaysPlan::shownMonth(month_, in_.picked, in_.days, in_.now, in_.calendar); }

QString DaysGrid::monthTitle() const { return title_->text(); }

QWidget* DaysGrid::weeksView() const { return weeks_; }
const std::vector<DayCell*>& DaysGrid::cells() const { return weeks_->cells(); }
std::size_t DaysGrid::weekCount() const { return weeks_->weekCount(); }
std::optional<std::pair<Date, Date>> DaysGrid::dragged() const { return weeks_->dragged(); }

// Gives null for a day that is not on the shown page or has no data.
DayCell* DaysGrid::cell(Date start) const {
  for (auto* cell : weeks_->cells()) {
    if (cell->start() == start) return cell;
  }
  return nullptr;
}

// Starts from the month on show, so the first step also works when no page was chosen yet. It
// checks no limits itself: rebuild disables the button that would leave the data.
void DaysGrid::move(int months) {
  month_ = Months::adding(shownMonth(), months, in_.calendar);
  rebuild();
}

void DaysGrid::rebuild() {
  const Date month = shownMonth();
  title_->setText(qtext(Fmt::monthYear(month, in_.calendar)));
  const auto paging = DaysPlan::paging(month, in_.days, in_.calendar);
  back_->setEnabled(paging.back);
  forward_->setEnabled(paging.forward);
  weeks_->rebuild(month);
}

bool DaysGrid::event(QEvent* event) {
  // The setting to tell results apart without colour is read from the window around the grid.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
    const bool withoutColor = environmentFlag(this, "qxWithoutColor");
    // All cells were built with the same setting, so the first one tells which value is on show.
    // Without cells nothing depends on it.
    if (!weeks_->cells().empty() && weeks_->cells().front()->look().withoutColor != withoutColor) rebuild();
  }
  return QWidget::event(event);
}

}  // namespace qx::app
