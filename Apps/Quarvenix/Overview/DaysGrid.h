#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Calendar.h"
#include "Records/DayLog.h"
#include "Theme/OwnedCheck.h"
#include "Theme/Palette.h"
#include "Trades/TradePeriod.h"

class QLabel;

namespace qx::app {

class IconButton;

/// The arithmetic of the days grid, apart from any window.
namespace DaysPlan {

/// One week of a month's page: a day start per weekday column, none for a slot outside the
/// month.
using Week = std::array<std::optional<Date>, 7>;

/// The page of the month that starts at `month`: empty slots up to the month's first weekday
/// (counted from `firstWeekday`, 1 for Sunday to 7 for Saturday), a slot per day, and empty
/// slots to the end of the last week; 4 to 6 weeks. Empty when the calendar gives no length
/// for the month.
std::vector<Week> weeks(Date month, const Calendar& calendar, int firstWeekday);

/// The weekday row's symbols, the `firstWeekday` first.
std::array<std::string, 7> weekdays(int firstWeekday, std::string_view locale = {});

/// The slot a point of the week rows hits (origin at the first week's top-left corner): its
/// week and its column. Columns are `width` plus one gap wide over seven, rows a gap plus
/// `rowHeight` tall, so a point in a gap belongs to the cell on its left or above it. None
/// outside the weeks, to the left of or above them included.
struct Slot {
  std::size_t week{};
  int column{};
  bool operator==(const Slot&) const = default;
};
std::optional<Slot> hit(double x, double y, double width, double spacing, double rowHeight, std::size_t weekCount);

/// The scale of the tints: the largest absolute result of `days`, at least 0.01; 1 without
/// days. Results that are not numbers are left out.
double top(const std::vector<DayPnL::Day>& days);

/// A colour at an opacity.
struct Tint {
  PaletteColor color{PaletteColor::well};
  double opacity{1};
  bool operator==(const Tint&) const = default;
};
/// A day with trades and a result of at least half a cent either way: gain or loss at 0.1 +
/// 0.25 × √(|result| ÷ top); any other day the well colour.
Tint tint(const DayPnL::Day& day, double top);
/// The colour of the result line: lossInk below −0.005, muted within half a cent of 0 or for
/// a result that is not a number, gain above, loss at exactly −0.005.
PaletteColor resultColor(double pnl);

/// "7.5 h sleep · mood 4", the parts the log has; none without a log or without either part.
std::optional<std::string> logLine(const std::optional<DayLog>& log);
/// What assistive technologies read for a day cell.
std::string spoken(const DayPnL::Day& day, std::optional<bool> kept, bool stop, const std::optional<DayLog>& log,
                   const Calendar& calendar);
/// The cell's tooltip: how to pick it, or that nothing closed that day.
std::string toolTip(const DayPnL::Day& day);

/// The span a click on `day` reports: with Shift while a span is picked, that span widened to
/// the day; otherwise the day alone.
std::pair<Date, Date> clicked(Date day, bool shift, const std::optional<DayRange>& picked);

/// The month shown: the one the trader paged to, else the picked span's last, else the last
/// day's with a trade, else the last day's, else today's (`now`).
Date shownMonth(std::optional<Date> paged, const std::optional<DayRange>& picked, const std::vector<DayPnL::Day>& days,
                Date now, const Calendar& calendar);

/// The results of a month's days with trades, as its cells show them: all in one money style
/// (whole dollars once one day reaches $100), keyed by the day's start.
std::map<Date, std::string> figures(const std::vector<Week>& weeks,
                                    const std::map<Date, DayPnL::Day>& days);

/// Whether the back and forward buttons work: only with days, and only between the first and
/// the last month that has one.
struct Paging {
  bool back{};
  bool forward{};
  bool operator==(const Paging&) const = default;
};
Paging paging(Date shown, const std::vector<DayPnL::Day>& days, const Calendar& calendar);

}  // namespace DaysPlan

/// One day of the grid: its result, marks and log line on its tint; a button that picks the
/// day (checked while it lies in the picked or dragged span).
class DayCell : public OwnedCheck {
  Q_OBJECT
 public:
  struct Look {
    DayPnL::Day day{};
    double top{1};
    std::optional<bool> kept{};
    bool stop{};
    std::optional<std::string> logLine{};
    bool withoutColor{};
    /// The result as the month's cells write theirs; empty: as the day alone reads.
    std::string figure{};
  };
  DayCell(Look look, const Calendar& calendar, const std::optional<DayLog>& log, QWidget* parent = nullptr);

  const Look& look() const { return look_; }
  Date start() const { return look_.day.start; }
  void setInRange(bool inRange);
  bool inRange() const { return isChecked(); }
  /// The keys held at the last press, release or key press that reached the cell.
  Qt::KeyboardModifiers modifiers() const { return modifiers_; }
  /// The height the cell's lines need at the current text size.
  double neededHeight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The grid decides what is picked: a click never checks or unchecks the cell by itself.
  void nextCheckState() override {}

 private:
  Look look_;
  Qt::KeyboardModifiers modifiers_{};
};

/// The month calendar of the trader's daily results: a cell per day tinted by its result,
/// with marks for days that kept the rules and days a stop began and the day log's line. A
/// click picks a day, a Shift-click widens the pick, a drag across cells picks the span; the
/// grid reports every pick through `pick` and shows what comes back through `setPicked`.
class DaysGrid : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    std::vector<DayPnL::Day> days{};
    std::optional<DayRange> picked{};
    std::map<Date, bool> kept{};
    std::set<Date> stops{};
    std::function<std::optional<DayLog>(Date)> log{};
    std::function<void(Date, Date)> pick{};
    Calendar calendar = Calendar::utc();
    /// 1 for Sunday to 7 for Saturday.
    int firstWeekday{1};
    /// Today, for the month shown without data.
    Date now{};
    double cellHeight{62};
    double spacing{4};
  };

  explicit DaysGrid(Inputs inputs, QWidget* parent = nullptr);

  /// New data, keeping the month paged to; a changed pick is handled as `setPicked`.
  void setInputs(Inputs inputs);
  /// The span the page picked now. A new span shows its last day's month.
  void setPicked(std::optional<DayRange> picked);

  Date shownMonth() const;
  QString monthTitle() const;
  IconButton* backButton() const { return back_; }
  IconButton* forwardButton() const { return forward_; }
  /// The week rows, whose coordinates the hit test reads.
  QWidget* weeksView() const;
  const std::vector<DayCell*>& cells() const;
  DayCell* cell(Date start) const;
  std::size_t weekCount() const;
  /// The span being dragged over; none between drags.
  std::optional<std::pair<Date, Date>> dragged() const;

 protected:
  bool event(QEvent* event) override;

 private:
  class Weeks;
  class WeekdayRow;
  void move(int months);
  void rebuild();

  Inputs in_;
  std::optional<Date> month_{};
  QLabel* title_{};
  IconButton* back_{};
  IconButton* forward_{};
  WeekdayRow* weekdays_{};
  Weeks* weeks_{};
};

}  // namespace qx::app
