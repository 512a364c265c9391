// The days grid: the month's page by first weekday, the tints and result colours, the hit test
// at its edges and gaps, and the picks a click, a Shift-click and a drag report, with paging
// held between the first and last month of the data.
#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <limits>

#include "Foundation/CalendarMonths.h"
#include "Overview/DaysGrid.h"
#include "Theme/Components.h"
#include "Workspace/ChartPage.h"
#include "Model/Workspace.h"

namespace qx::app {
namespace {
namespace days_grid_tests {  // the file's own names, apart from its folder's in the unity build

constexpr double kDaySeconds = 86'400;

Date day(int year, unsigned month, unsigned dayOfMonth) {
  return static_cast<Date>(daysFromCivil(year, month, dayOfMonth)) * kDaySeconds;
}

/// The days of a span with a result of `pnl(i)` and one trade wherever it is not 0.
std::vector<DayPnL::Day> daysFrom(Date first, int count, const std::function<double(int)>& pnl = [](int) { return 0.0; }) {
  std::vector<DayPnL::Day> days;
  for (int i = 0; i < count; ++i) {
    const double value = pnl(i);
    days.push_back({first + i * kDaySeconds, value, value == 0 ? 0 : 1});
  }
  return days;
}

TEST(DaysPlan, AMonthsResultsShareOneMoneyStyle) {
  const auto utc = Calendar::utc();
  const auto month = DaysPlan::weeks(day(2026, 12, 1), utc, 1);
  std::map<Date, DayPnL::Day> days;
  days[day(2026, 12, 1)] = {day(2026, 12, 1), -42.91, 2};
  days[day(2026, 12, 3)] = {day(2026, 12, 3), -199.4, 3};
  days[day(2026, 12, 4)] = {day(2026, 12, 4), 0, 0};  // no trades: no figure
  auto figures = DaysPlan::figures(month, days);
  ASSERT_EQ(figures.size(), 2u);
  // One day of $100 or more writes the month in whole dollars: "−$43" beside "−$199".
  EXPECT_EQ(figures.at(day(2026, 12, 1)), "\u2212\u2060$43");
  EXPECT_EQ(figures.at(day(2026, 12, 3)), "\u2212\u2060$199");
  days.erase(day(2026, 12, 3));
  EXPECT_EQ(DaysPlan::figures(month, days).at(day(2026, 12, 1)), "\u2212\u2060$42.91");
  // Days outside the month's page stay out of its style.
  days[day(2027, 1, 5)] = {day(2027, 1, 5), 5'000, 1};
  EXPECT_EQ(DaysPlan::figures(month, days).at(day(2026, 12, 1)), "\u2212\u2060$42.91");
}

TEST(DaysPlan, WeeksFollowTheFirstWeekday) {
  const auto utc = Calendar::utc();
  struct Case {
    Date month;
    int firstWeekday;
    std::size_t weeks;
    int lead;  // empty slots before the 1st
  };
  // February 2026 starts on a Sunday and has 28 days; March 2026 starts on a Sunday with 31.
  for (const auto& c : std::vector<Case>{{day(2026, 2, 1), 1, 4, 0},
                                         {day(2026, 2, 1), 2, 5, 6},
                                         {day(2026, 3, 1), 2, 6, 6},
                                         {day(2026, 3, 1), 1, 5, 0},
                                         {day(2024, 2, 1), 2, 5, 3}}) {  // a Thursday, 29 days
    const auto weeks = DaysPlan::weeks(c.month, utc, c.firstWeekday);
    ASSERT_EQ(weeks.size(), c.weeks) << c.month << " " << c.firstWeekday;
    int lead = 0;
    while (!weeks[0][static_cast<std::size_t>(lead)]) ++lead;
    EXPECT_EQ(lead, c.lead);
    EXPECT_EQ(*weeks[0][static_cast<std::size_t>(lead)], c.month);
    // Every slot after the first day is the next day, up to the month's end, then empty.
    std::vector<Date> dates;
    for (const auto& week : weeks) {
      for (const auto& slot : week) {
        if (slot) dates.push_back(*slot);
      }
    }
    for (std::size_t i = 1; i < dates.size(); ++i) EXPECT_EQ(dates[i] - dates[i - 1], kDaySeconds);
  }
  // Days start at local midnight in the calendar's zone, across a change of clocks (Berlin moves
  // to summer time on 29 March 2026).
  const Calendar berlin("Europe/Berlin");
  const auto weeks = DaysPlan::weeks(*Months::start(day(2026, 3, 15), berlin), berlin, 2);
  ASSERT_EQ(weeks.size(), 6u);
  EXPECT_EQ(*weeks[0][6], day(2026, 2, 28) + 23 * 3600);
  EXPECT_EQ(*weeks[5][1], day(2026, 3, 30) + 22 * 3600);  // 31 March
}

TEST(DaysPlan, WeekdaysStartOnTheFirstWeekday) {
  EXPECT_EQ(DaysPlan::weekdays(1, "en_US"), (std::array<std::string, 7>{"S", "M", "T", "W", "T", "F", "S"}));
  EXPECT_EQ(DaysPlan::weekdays(2, "en_US"), (std::array<std::string, 7>{"M", "T", "W", "T", "F", "S", "S"}));
  EXPECT_EQ(DaysPlan::weekdays(2, "de_DE")[0], "M");
}

TEST(DaysPlan, TintsAndResultColours) {
  const double top = 400;
  const auto opacity = [&](double pnl) { return DaysPlan::tint({0, pnl, 2}, top).opacity; };
  EXPECT_DOUBLE_EQ(opacity(400), 0.35);
  EXPECT_DOUBLE_EQ(opacity(-100), 0.225);
  EXPECT_EQ(DaysPlan::tint({0, 400, 2}, top).color, PaletteColor::gain);
  EXPECT_EQ(DaysPlan::tint({0, -100, 2}, top).color, PaletteColor::loss);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Within half a cent, without trades, or no number: the well, at full strength.
  for (const auto& quiet : std::vector<DayPnL::Day>{{0, 0.004, 1}, {0, -0.004, 1}, {0, 50, 0}, {0, nan, 1}}) {
    EXPECT_EQ(DaysPlan::tint(quiet, top), (DaysPlan::Tint{PaletteColor::well, 1})) << quiet.pnl;
  }
  EXPECT_EQ(DaysPlan::tint({0, -0.005, 1}, top).color, PaletteColor::loss);

  struct Case {
    double pnl;
    PaletteColor colour;
  };
  for (const auto& c : std::vector<Case>{{-0.006, PaletteColor::lossInk},
                                         {-0.005, PaletteColor::loss},
                                         {-0.004, PaletteColor::muted},
                                         {0, PaletteColor::muted},
                                         {0.004, PaletteColor::muted},
                                         {0.005, PaletteColor::gain},
                                         {nan, PaletteColor::muted}}) {
    EXPECT_EQ(DaysPlan::resultColor(c.pnl), c.colour) << c.pnl;
  }

  // The scale spans every day given, not one month; no days give 1, a quiet span 0.01.
  EXPECT_DOUBLE_EQ(DaysPlan::top(daysFrom(day(2026, 1, 1), 60, [](int i) { return i == 3 ? -900.0 : 10.0; })), 900);
  EXPECT_DOUBLE_EQ(DaysPlan::top({}), 1);
  EXPECT_DOUBLE_EQ(DaysPlan::top(daysFrom(day(2026, 1, 1), 3, [](int) { return 0.001; })), 0.01);
  EXPECT_DOUBLE_EQ(DaysPlan::top({{0, nan, 1}, {0, -3, 1}}), 3);
}

TEST(DaysPlan, HitTestEdgesAndGaps) {
  // 7 columns of 96 with gaps of 4 (width 696: pitch 100), rows of 62 and 4 (pitch 66), 5 weeks.
  const auto hit = [](double x, double y) { return DaysPlan::hit(x, y, 696, 4, 62, 5); };
  using Slot = DaysPlan::Slot;
  EXPECT_EQ(hit(0, 0), (Slot{0, 0}));
  EXPECT_EQ(hit(99.9, 65.9), (Slot{0, 0}));  // the gap right of and below a cell is that cell's
  EXPECT_EQ(hit(100, 66), (Slot{1, 1}));
  EXPECT_EQ(hit(695, 329), (Slot{4, 6}));
  // Beyond the last column or week, and left of or above the first: nothing, not column 0.
  EXPECT_FALSE(hit(700, 10).has_value());
  EXPECT_FALSE(hit(10, 330).has_value());
  EXPECT_FALSE(hit(-0.5, 10).has_value());
  EXPECT_FALSE(hit(-99, 10).has_value());
  EXPECT_FALSE(hit(10, -1).has_value());
  EXPECT_FALSE(hit(std::numeric_limits<double>::quiet_NaN(), 10).has_value());
  // A width too small to divide still gives columns of at least a point.
  EXPECT_EQ(DaysPlan::hit(3.5, 0, 0, 0, 62, 1), (Slot{0, 3}));
}

TEST(DaysPlan, LogLineSpokenLabelAndTooltip) {
  const auto utc = Calendar::utc();
  EXPECT_EQ(DaysPlan::logLine(DayLog{7.5, 4}), "7.5 h sleep \u00b7 mood 4");
  EXPECT_EQ(DaysPlan::logLine(DayLog{7, std::nullopt}), "7 h sleep");
  EXPECT_EQ(DaysPlan::logLine(DayLog{std::nullopt, 2}), "mood 2");
  EXPECT_FALSE(DaysPlan::logLine(DayLog{}).has_value());
  EXPECT_FALSE(DaysPlan::logLine(std::nullopt).has_value());

  const DayPnL::Day one{day(2026, 3, 4), -42.5, 1};
  EXPECT_EQ(DaysPlan::spoken(one, true, true, DayLog{std::nullopt, 3}, utc),
            "Wednesday, March 4, 1 trade, \u2212\u2060$42.50. Every trade followed your rules. Stopped for the day. "
            "mood 3");
  const DayPnL::Day two{day(2026, 3, 5), 12, 2};
  EXPECT_EQ(DaysPlan::spoken(two, false, false, DayLog{}, utc),
            "Thursday, March 5, 2 trades, +\u2060$12.00. A trade broke a rule");
  const DayPnL::Day none{day(2026, 3, 6), 0, 0};
  EXPECT_EQ(DaysPlan::spoken(none, std::nullopt, false, std::nullopt, utc), "Friday, March 6, no trades closed");
  EXPECT_EQ(DaysPlan::toolTip(none), "No trades closed. Select to pick this day.");
  EXPECT_EQ(DaysPlan::toolTip(two), "Select this day, or Shift-select to pick a range.");
}

TEST(DaysPlan, ShownMonthAndPaging) {
  const auto utc = Calendar::utc();
  const auto days = daysFrom(day(2026, 1, 20), 50);  // 20 January to 10 March
  const Date now = day(2026, 6, 1);
  EXPECT_EQ(DaysPlan::shownMonth(std::nullopt, std::nullopt, days, now, utc), day(2026, 3, 1));
  EXPECT_EQ(DaysPlan::shownMonth(std::nullopt, DayRange{day(2026, 1, 30), day(2026, 2, 2)}, days, now, utc),
            day(2026, 2, 1));
  EXPECT_EQ(DaysPlan::shownMonth(day(2026, 1, 1), DayRange{day(2026, 2, 2), day(2026, 2, 2)}, days, now, utc),
            day(2026, 1, 1));
  EXPECT_EQ(DaysPlan::shownMonth(std::nullopt, std::nullopt, {}, now, utc), day(2026, 6, 1));
  // The days run on to today, but the grid opens on the last month with a trade, not on an
  // empty page: every trade in February, the days into March.
  const auto february = daysFrom(day(2026, 1, 20), 50, [](int i) { return i < 30 ? 10.0 : 0.0; });
  EXPECT_EQ(DaysPlan::shownMonth(std::nullopt, std::nullopt, february, now, utc), day(2026, 2, 1));
  EXPECT_EQ(DaysPlan::paging(day(2026, 2, 1), february, utc), (DaysPlan::Paging{true, true})) << "March is a page away";

  EXPECT_EQ(DaysPlan::paging(day(2026, 1, 1), days, utc), (DaysPlan::Paging{false, true}));
  EXPECT_EQ(DaysPlan::paging(day(2026, 2, 1), days, utc), (DaysPlan::Paging{true, true}));
  EXPECT_EQ(DaysPlan::paging(day(2026, 3, 1), days, utc), (DaysPlan::Paging{true, false}));
  EXPECT_EQ(DaysPlan::paging(day(2026, 3, 1), {}, utc), (DaysPlan::Paging{false, false}));

  // Shift widens a picked span both ways; inside it, the span comes back unchanged.
  const DayRange picked{day(2026, 2, 10), day(2026, 2, 12)};
  EXPECT_EQ(DaysPlan::clicked(day(2026, 2, 5), true, picked), std::pair(day(2026, 2, 5), day(2026, 2, 12)));
  EXPECT_EQ(DaysPlan::clicked(day(2026, 2, 20), true, picked), std::pair(day(2026, 2, 10), day(2026, 2, 20)));
  EXPECT_EQ(DaysPlan::clicked(day(2026, 2, 11), true, picked), std::pair(day(2026, 2, 10), day(2026, 2, 12)));
  EXPECT_EQ(DaysPlan::clicked(day(2026, 2, 5), true, std::nullopt), std::pair(day(2026, 2, 5), day(2026, 2, 5)));
  EXPECT_EQ(DaysPlan::clicked(day(2026, 2, 5), false, picked), std::pair(day(2026, 2, 5), day(2026, 2, 5)));
}

// ---- The grid on screen -----------------------------------------------------------------------

/// A grid over 20 January to 10 March 2026 in UTC, Monday first, that records every pick and
/// answers it as the chart page does.
struct GridFixture {
  GridFixture() {
    DaysGrid::Inputs in;
    in.calendar = Calendar::utc();
    in.firstWeekday = 2;
    in.days = daysFrom(day(2026, 1, 20), 50, [](int i) { return i % 4 == 0 ? 0.0 : (i % 2 ? 30.0 : -12.0); });
    in.days.insert(in.days.begin() + 2, {day(2026, 1, 21), 999, 9});  // a second entry of a day: the first wins
    in.now = day(2026, 3, 10);
    in.pick = [this](Date a, Date b) {
      picks.emplace_back(a, b);
      const auto range = DayRange::make(a, b, Calendar::utc());
      picked = picked == range ? std::nullopt : std::optional(range);
      grid->setPicked(picked);
    };
    grid = std::make_unique<DaysGrid>(std::move(in));
    grid->resize(720, 600);
    grid->show();
  }

  /// The centre of a day's cell in the week rows' coordinates.
  QPoint centre(Date start) const {
    auto* cell = grid->cell(start);
    EXPECT_NE(cell, nullptr) << start;
    return cell ? cell->geometry().center() : QPoint();
  }
  void click(Date start, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(grid->cell(start), Qt::LeftButton, modifiers);
  }
  /// A press on the first day's cell, the pointer through the centres of the others in turn
  /// (in steps, as a pointer moves), and the release on the last.
  void drag(const std::vector<Date>& through) {
    auto* start = grid->cell(through.front());
    QWidget* weeks = grid->weeksView();
    QTest::mousePress(start, Qt::LeftButton, {}, start->rect().center());
    QPoint at = centre(through.front());
    for (std::size_t i = 1; i < through.size(); ++i) {
      const QPoint next = centre(through[i]);
      for (int step = 1; step <= 4; ++step) move(start, at + (next - at) * step / 4);
      at = next;
    }
    QTest::mouseRelease(start, Qt::LeftButton, {}, start->mapFrom(weeks, at));
  }
  /// The pointer at `at` of the week rows with the button held, told to the cell that holds it.
  void move(QWidget* start, QPoint at) {
    const QPointF local(start->mapFrom(grid->weeksView(), at));
    QMouseEvent event(QEvent::MouseMove, local, start->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(start, &event);
  }

  std::unique_ptr<DaysGrid> grid;
  std::vector<std::pair<Date, Date>> picks;
  std::optional<DayRange> picked;
};

TEST(DaysGridView, ClicksAndShiftClicksReportSpans) {
  GridFixture f;
  EXPECT_EQ(f.grid->shownMonth(), day(2026, 3, 1));
  EXPECT_EQ(f.grid->monthTitle(), "March 2026");
  EXPECT_EQ(f.grid->weekCount(), 6u);  // March 2026 begins on a Sunday, the last day of the week

  f.click(day(2026, 3, 4));
  ASSERT_EQ(f.picks.size(), 1u);
  EXPECT_EQ(f.picks.back(), std::pair(day(2026, 3, 4), day(2026, 3, 4)));
  EXPECT_TRUE(f.grid->cell(day(2026, 3, 4))->inRange());

  f.click(day(2026, 3, 1), Qt::ShiftModifier);
  EXPECT_EQ(f.picks.back(), std::pair(day(2026, 3, 1), day(2026, 3, 4)));
  for (int d = 1; d <= 4; ++d) EXPECT_TRUE(f.grid->cell(day(2026, 3, static_cast<unsigned>(d)))->inRange()) << d;
  EXPECT_FALSE(f.grid->cell(day(2026, 3, 5))->inRange());

  // A Shift-click inside the span reports it unchanged, which the page takes as a clear.
  f.click(day(2026, 3, 2), Qt::ShiftModifier);
  EXPECT_EQ(f.picks.back(), std::pair(day(2026, 3, 1), day(2026, 3, 4)));
  EXPECT_FALSE(f.grid->cell(day(2026, 3, 2))->inRange());
  // Clearing leaves the month where it is.
  EXPECT_EQ(f.grid->shownMonth(), day(2026, 3, 1));
}

TEST(DaysGridView, DragsPickSpansAndADragBackPicksNothing) {
  GridFixture f;
  // Backwards, the span is the same way round.
  f.drag({day(2026, 3, 10), day(2026, 3, 3)});
  ASSERT_EQ(f.picks.size(), 1u);
  EXPECT_EQ(f.picks.back(), std::pair(day(2026, 3, 3), day(2026, 3, 10)));
  EXPECT_FALSE(f.grid->dragged().has_value());

  // Out and back to the cell it started on: no pick, and no click either.
  f.picks.clear();
  f.drag({day(2026, 3, 3), day(2026, 3, 5), day(2026, 3, 3)});
  EXPECT_TRUE(f.picks.empty());
  // While it is over another day, the span is shown as picked.
  auto* start = f.grid->cell(day(2026, 3, 3));
  QTest::mousePress(start, Qt::LeftButton, {}, start->rect().center());
  f.move(start, f.centre(day(2026, 3, 6)));
  ASSERT_TRUE(f.grid->dragged().has_value());
  EXPECT_EQ(*f.grid->dragged(), std::pair(day(2026, 3, 3), day(2026, 3, 6)));
  EXPECT_TRUE(f.grid->cell(day(2026, 3, 5))->inRange());
  QTest::mouseRelease(start, Qt::LeftButton, {}, start->mapFrom(f.grid->weeksView(), f.centre(day(2026, 3, 6))));
  EXPECT_EQ(f.picks.back(), std::pair(day(2026, 3, 3), day(2026, 3, 6)));

  // To a day three weeks later: the whole span, every day between included.
  QTest::mouseClick(f.grid->backButton(), Qt::LeftButton);
  f.drag({day(2026, 2, 2), day(2026, 2, 23)});
  EXPECT_EQ(f.picks.back(), std::pair(day(2026, 2, 2), day(2026, 2, 23)));
  EXPECT_EQ(f.grid->shownMonth(), day(2026, 2, 1));

  // In January, up to a faded day before the data begins: the span takes it in.
  QTest::mouseClick(f.grid->backButton(), Qt::LeftButton);
  ASSERT_EQ(f.grid->shownMonth(), day(2026, 1, 1));
  auto* late = f.grid->cell(day(2026, 1, 22));
  const int pitch = late->height() + 4;
  const QPoint faded = f.centre(day(2026, 1, 20)) - QPoint(0, 2 * pitch);  // 6 January
  QTest::mousePress(late, Qt::LeftButton, {}, late->rect().center());
  f.move(late, faded + QPoint(0, pitch));
  f.move(late, faded);
  QTest::mouseRelease(late, Qt::LeftButton, {}, late->mapFrom(f.grid->weeksView(), faded));
  EXPECT_EQ(f.picks.back(), std::pair(day(2026, 1, 6), day(2026, 1, 22)));
}

TEST(DaysGridView, ADragEndingOnAnEmptySlotOrOutsidePicksNothing) {
  GridFixture f;
  auto* start = f.grid->cell(day(2026, 3, 2));
  QWidget* weeks = f.grid->weeksView();
  for (const QPoint end : {QPoint(5, 5) /* the empty slot before the 1st */, QPoint(-40, 80), QPoint(80, 2000)}) {
    QTest::mousePress(start, Qt::LeftButton, {}, start->rect().center());
    f.move(start, end);
    EXPECT_FALSE(f.grid->dragged().has_value());
    QTest::mouseRelease(start, Qt::LeftButton, {}, start->mapFrom(weeks, end));
  }
  EXPECT_TRUE(f.picks.empty());
}

TEST(DaysGridView, PagingStaysWithinTheDataAndAPickBringsItsMonth) {
  GridFixture f;
  EXPECT_FALSE(f.grid->forwardButton()->isEnabled());
  EXPECT_TRUE(f.grid->backButton()->isEnabled());
  QTest::mouseClick(f.grid->backButton(), Qt::LeftButton);
  EXPECT_EQ(f.grid->shownMonth(), day(2026, 2, 1));
  EXPECT_EQ(f.grid->weekCount(), 5u);  // 28 days from a Sunday, Monday first: the 1st ends the first week
  QTest::mouseClick(f.grid->backButton(), Qt::LeftButton);
  EXPECT_EQ(f.grid->shownMonth(), day(2026, 1, 1));
  EXPECT_FALSE(f.grid->backButton()->isEnabled());
  QTest::mouseClick(f.grid->backButton(), Qt::LeftButton);  // disabled: nothing happens
  EXPECT_EQ(f.grid->shownMonth(), day(2026, 1, 1));
  // January's days before the 20th are faded placeholders, not cells; a doubled day is drawn once.
  EXPECT_EQ(f.grid->cell(day(2026, 1, 19)), nullptr);
  ASSERT_NE(f.grid->cell(day(2026, 1, 21)), nullptr);
  EXPECT_EQ(f.grid->cell(day(2026, 1, 21))->look().day.trades, 1);

  // A span picked elsewhere brings its last day's month, even after paging.
  f.grid->setPicked(DayRange{day(2026, 2, 27), day(2026, 3, 2)});
  EXPECT_EQ(f.grid->shownMonth(), day(2026, 3, 1));
  QTest::mouseClick(f.grid->forwardButton(), Qt::LeftButton);
  EXPECT_EQ(f.grid->shownMonth(), day(2026, 3, 1));
}

TEST(DaysGridView, WithoutDaysBothButtonsAreOffAndEveryDayIsFaded) {
  DaysGrid::Inputs in;
  in.calendar = Calendar::utc();
  in.now = day(2026, 5, 17);
  DaysGrid grid(std::move(in));
  EXPECT_EQ(grid.shownMonth(), day(2026, 5, 1));
  EXPECT_FALSE(grid.backButton()->isEnabled());
  EXPECT_FALSE(grid.forwardButton()->isEnabled());
  EXPECT_TRUE(grid.cells().empty());
  EXPECT_EQ(grid.weekCount(), 6u);  // May 2026 begins on a Friday
}

TEST(ChartPagePick, APickTogglesTheWorkspacesDays) {
  Workspace workspace;
  const auto utc = Calendar::utc();
  ChartPage::pick(workspace, day(2026, 3, 4) + 3600, day(2026, 3, 2) + 60, utc);
  EXPECT_EQ(*workspace.days, (DayRange{day(2026, 3, 2), day(2026, 3, 4)}));
  ChartPage::pick(workspace, day(2026, 3, 2), day(2026, 3, 4), utc);
  EXPECT_FALSE(workspace.days->has_value());
  ChartPage::pick(workspace, day(2026, 3, 2), day(2026, 3, 2), utc);
  ChartPage::pick(workspace, day(2026, 3, 3), day(2026, 3, 3), utc);
  EXPECT_EQ(*workspace.days, (DayRange{day(2026, 3, 3), day(2026, 3, 3)}));
}

}  // namespace days_grid_tests
}  // namespace
}  // namespace qx::app
