// The daily P&L strip and the tag panel: colours, the notch, keyboard and mouse spans,
// Escape, the readout, the labels and what assistive technology reads and does; the tag
// panel's caption, bar and links.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "Charts/GapFigures.h"
#include "Theme/Theme.h"
#include "Foundation/Fmt.h"
#include "Trades/DayStrip.h"
#include "Trades/FilterBar.h"
#include "Trades/TagPanel.h"

namespace qx::app {
namespace {
namespace day_strip_tests {  // the file's own names, apart from its folder's in the unity build

const Calendar kUTC = Calendar::utc();
constexpr Date kToday = 1'779'926'400;  // a UTC midnight (Thursday, May 28, 2026)

DayStrip::Days days(const std::vector<std::pair<double, std::int64_t>>& values) {
  DayStrip::Days out;
  const Date first = kToday - static_cast<double>(values.size() - 1) * 86'400;
  for (std::size_t i = 0; i < values.size(); ++i) out.push_back({first + static_cast<double>(i) * 86'400, values[i].first, values[i].second});
  return out;
}

TEST(DayStripValues, ColoursByRootStrengthMutedUnderHalfACentAndTheNotch) {
  const auto shown = days({{100, 2}, {-25, 1}, {0.004, 1}, {0, 0}});
  const double top = DayStrip::top(shown);
  EXPECT_EQ(top, 100);
  EXPECT_EQ(DayStrip::fill(shown[0], top), (DayStrip::Fill{PaletteColor::gain, 1.0}));
  EXPECT_EQ(DayStrip::fill(shown[1], top), (DayStrip::Fill{PaletteColor::loss, 0.3 + 0.7 * 0.5}));  // √(25/100)
  EXPECT_EQ(DayStrip::fill(shown[2], top), (DayStrip::Fill{PaletteColor::muted, 0.45}));
  EXPECT_EQ(DayStrip::fill(shown[3], top), (DayStrip::Fill{PaletteColor::well, 1.0}));
  EXPECT_EQ(DayStrip::top({}), 1);
  EXPECT_EQ(DayStrip::top(days({{0.001, 1}})), 0.01);

  // Marks beyond colour: a losing day splits around a gap of round(26 × 0.14) = 4 points.
  const auto notched = DayStrip::cellRects(shown[1], 1, 20, true);
  ASSERT_EQ(notched.size(), 2U);
  EXPECT_DOUBLE_EQ(notched[0].height(), 11);
  EXPECT_DOUBLE_EQ(notched[1].top() - notched[0].bottom(), 4);
  EXPECT_EQ(DayStrip::cellRects(shown[0], 0, 20, true).size(), 1U);
  EXPECT_EQ(DayStrip::cellRects(shown[1], 1, 20, false).size(), 1U);
  EXPECT_DOUBLE_EQ(DayStrip::cellRects(shown[0], 2, 20, false)[0].left(), 42);  // i·cw + inset
  EXPECT_DOUBLE_EQ(DayStrip::cellRects(shown[0], 0, 20, false)[0].width(), 18);  // less the 2-point gap

  // Fit: a cell never narrower than 5 points; a strip too narrow still shows the latest day.
  EXPECT_EQ(DayStrip::shownCount(300, 804), 160U);
  EXPECT_EQ(DayStrip::shownCount(3, 804), 3U);
  EXPECT_EQ(DayStrip::shownCount(3, 6), 1U);
  // A click in the inset or a gap picks the day to its left, clamped.
  EXPECT_EQ(DayStrip::index(0, 20, 4), 0);
  EXPECT_EQ(DayStrip::index(41.5, 20, 4), 1);
  EXPECT_EQ(DayStrip::index(500, 20, 4), 3);
}

TEST(DayStripValues, ReadoutsLabelsAndSpokenSpans) {
  const auto shown = days({{10, 1}, {-4, 2}, {0, 0}, {0, 0}});
  EXPECT_EQ(DayStrip::readout(shown, 0, std::nullopt, std::nullopt, kUTC).text, "Daily P&L · select a day or range");
  EXPECT_EQ(DayStrip::readout(shown, 5, std::nullopt, std::nullopt, kUTC).text,
            "Daily P&L over the last 4 days · select a day or range");
  const auto span = DayStrip::readout(shown, 0, DayStrip::Span{0, 1}, std::nullopt, kUTC);
  EXPECT_EQ(span.text + span.figure, "May 25 – May 26 · 2 days · 3 trades · +\u2060$6.00");
  EXPECT_EQ(span.tint, PaletteColor::gain);
  const auto empty = DayStrip::readout(shown, 0, DayStrip::Span{2, 3}, std::nullopt, kUTC);
  EXPECT_EQ(empty.text + empty.figure, "May 27 – May 28 · 2 days · 0 trades · —");
  EXPECT_EQ(empty.tint, PaletteColor::muted);
  EXPECT_EQ(DayStrip::readout(shown, 0, std::nullopt, 2, kUTC).text, "Wed, May 27 · no trades closed");
  const auto one = DayStrip::readout(shown, 0, std::nullopt, 1, kUTC);
  EXPECT_EQ(one.text + one.figure, "Tue, May 26 · 2 trades · \u2212\u2060$4.00");
  EXPECT_EQ(one.tint, PaletteColor::loss);

  // Labels: the first day, the last ("Today" on today), nothing for one shown day but the first.
  const auto labels = DayStrip::labels(shown, 100, kUTC, kToday + 3600);
  ASSERT_EQ(labels.size(), 2U);
  EXPECT_EQ(labels[0], (std::pair<int, std::string>{0, "May 25"}));
  EXPECT_EQ(labels[1], (std::pair<int, std::string>{3, "Today"}));
  EXPECT_EQ(DayStrip::labels(shown, 100, kUTC, kToday + 2 * 86'400).back().second, "May 28");
  EXPECT_EQ(DayStrip::labels(days({{0, 0}}), 100, kUTC, kToday).size(), 1U);
  // A strip over more than a year says the years, never "Jan 1" of no year in particular.
  const auto long_ = days(std::vector<std::pair<double, std::int64_t>>(900, {0, 0}));
  const auto dated = DayStrip::labels(long_, 2, kUTC, kToday);
  ASSERT_GE(dated.size(), 3U);
  EXPECT_EQ(dated.front().second, Fmt::date(long_.front().start, kUTC));
  EXPECT_EQ(dated[1].second.substr(dated[1].second.size() - 4), "2024") << dated[1].second;
  EXPECT_EQ(dated.back().second, "Today");

  EXPECT_EQ(DayStrip::summary(shown, kUTC), "Daily P&L across 4 days, May 25 to May 28");
  EXPECT_EQ(DayStrip::summary({}, kUTC), "No days");
  EXPECT_EQ(DayStrip::spoken(shown, {1, 1}, kUTC), "Tuesday, May 26, 2 trades, \u2212\u2060$4.00");
  EXPECT_EQ(DayStrip::spoken(shown, {2, 3}, kUTC), "May 27 – May 28, no trades closed");
}

TEST(DayStripValues, ArrowStepsStartAtTheLatestDayAndShiftHoldsTheAnchor) {
  using Step = std::pair<std::optional<int>, std::optional<int>>;
  EXPECT_EQ(DayStrip::step(std::nullopt, std::nullopt, -1, false, 5), (Step{4, std::nullopt}));
  EXPECT_EQ(DayStrip::step(std::nullopt, std::nullopt, 1, false, 5), (Step{4, std::nullopt}));
  EXPECT_EQ(DayStrip::step(4, std::nullopt, 1, false, 5), (Step{4, std::nullopt}));
  EXPECT_EQ(DayStrip::step(4, std::nullopt, -1, true, 5), (Step{3, 4}));
  EXPECT_EQ(DayStrip::step(3, 4, -1, true, 5), (Step{2, 4}));
  EXPECT_EQ(DayStrip::step(2, 4, 1, false, 5), (Step{3, std::nullopt}));
  EXPECT_EQ(DayStrip::keyRange(2, 4, 5), (std::optional<DayStrip::Span>{{2, 4}}));
  EXPECT_EQ(DayStrip::keyRange(5, std::nullopt, 5), std::nullopt);  // past the shown days
  EXPECT_EQ(DayStrip::keyRange(1, 9, 5), (std::optional<DayStrip::Span>{{1, 4}}));
}

class DayStripView : public ::testing::Test {
 protected:
  void make(std::function<void()> clear = {}) {
    strip = std::make_unique<DayStrip>(
        days({{10, 1}, {-4, 2}, {0, 0}, {3, 1}, {8, 1}}), std::nullopt,
        [this](Date first, Date last) { picks.emplace_back(first, last); }, std::move(clear), kUTC,
        [] { return kToday; });
    strip->resize(404, strip->sizeHint().height());
    strip->show();
    strip->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(strip.get()));
    strip->setFocus();
  }
  std::vector<std::pair<Date, Date>> picks;
  std::unique_ptr<DayStrip> strip;
};

TEST_F(DayStripView, KeysPickASpanEscapeResetsOrClearsAndAClickPicksADay) {
  int cleared = 0;
  make([&cleared] { ++cleared; });
  const auto& shown = strip->shownDays();
  QTest::keyClick(strip.get(), Qt::Key_Left);  // lands on the latest day
  EXPECT_EQ(strip->lead(), 4);
  QTest::keyClick(strip.get(), Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(strip.get(), Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(strip->active(), (std::optional<DayStrip::Span>{{2, 4}}));
  EXPECT_EQ(strip->spokenValue(), QStringLiteral("May 26 – May 28, 2 trades, +\u2060$11.00"));
  QTest::keyClick(strip.get(), Qt::Key_Return);
  ASSERT_EQ(picks.size(), 1U);
  EXPECT_EQ(picks[0], (std::pair{shown[2].start, shown[4].start}));
  EXPECT_EQ(strip->lead(), std::nullopt);

  // Escape with a keyboard day drops it; without one it asks the owner to clear.
  QTest::keyClick(strip.get(), Qt::Key_Right);
  QTest::keyClick(strip.get(), Qt::Key_Escape);
  EXPECT_EQ(strip->lead(), std::nullopt);
  EXPECT_EQ(cleared, 0);
  QTest::keyClick(strip.get(), Qt::Key_Escape);
  EXPECT_EQ(cleared, 1);

  // A click is a one-day drag.
  const QRect cells = strip->cellsRect();
  QTest::mouseClick(strip.get(), Qt::LeftButton, {}, QPoint(static_cast<int>(2 + 1.5 * strip->pitch()), cells.center().y()));
  ASSERT_EQ(picks.size(), 2U);
  EXPECT_EQ(picks[1], (std::pair{shown[1].start, shown[1].start}));

  // A drag from day 3 back to day 0.
  QTest::mousePress(strip.get(), Qt::LeftButton, {}, QPoint(static_cast<int>(2 + 3.5 * strip->pitch()), cells.center().y()));
  QMouseEvent move(QEvent::MouseMove, QPointF(2 + 0.2 * strip->pitch(), cells.center().y()),
                   strip->mapToGlobal(QPointF(2 + 0.2 * strip->pitch(), cells.center().y())), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(strip.get(), &move);
  EXPECT_EQ(strip->drag(), (std::optional<DayStrip::Span>{{0, 3}}));
  QTest::mouseRelease(strip.get(), Qt::LeftButton, {}, QPoint(static_cast<int>(2 + 0.2 * strip->pitch()), cells.center().y()));
  ASSERT_EQ(picks.size(), 3U);
  EXPECT_EQ(picks[2], (std::pair{shown[0].start, shown[3].start}));
  EXPECT_EQ(strip->drag(), std::nullopt);

  // A new number of shown days forgets the keyboard day.
  QTest::keyClick(strip.get(), Qt::Key_Left);
  strip->resize(10, strip->height());
  EXPECT_EQ(strip->lead(), std::nullopt);
}

TEST_F(DayStripView, AWindowWithoutColourNotchesTheLosingDayOfItsStrip) {
  make();
  const QImage coloured = strip->grab().toImage();
  // The trader's setting lies over the window the strip sits in, not on the strip itself.
  QWidget window;
  strip->setParent(&window);
  window.setProperty("qxWithoutColor", true);
  window.resize(404, strip->height());
  window.show();
  QApplication::processEvents();
  const QImage marked = strip->grab().toImage();
  EXPECT_NE(coloured, marked) << "a losing day is told apart by colour alone";
  strip->setParent(nullptr);
}

TEST_F(DayStripView, WithoutDaysArrowsAndReturnPassOnAndEscapeWithoutClearToo) {
  strip = std::make_unique<DayStrip>(DayStrip::Days{}, std::nullopt, [](Date, Date) {}, nullptr, kUTC,
                                     [] { return kToday; });
  for (int key : {Qt::Key_Left, Qt::Key_Return, Qt::Key_Escape}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(strip.get(), &press);
    EXPECT_FALSE(press.isAccepted()) << key;
  }
  EXPECT_EQ(strip->readoutText(), QStringLiteral("Daily P&L · select a day or range"));
}

TEST_F(DayStripView, AssistiveTechnologyReadsTheSummaryAndRunsTheNamedActions) {
  make();
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(strip.get());
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Daily P&L across 5 days, May 24 to May 28"));
  QAccessibleActionInterface* actions = element->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_TRUE(actions->actionNames().contains(QStringLiteral("Select Range to Here")));
  actions->doAction(QAccessibleActionInterface::decreaseAction());  // the latest day
  actions->doAction(QStringLiteral("Start a Range Here"));
  actions->doAction(QAccessibleActionInterface::decreaseAction());  // widens: an anchor is set
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("May 27 – May 28, 2 trades, +\u2060$11.00"));
  actions->doAction(QStringLiteral("Select Range to Here"));
  ASSERT_EQ(picks.size(), 1U);
  EXPECT_EQ(picks[0], (std::pair{strip->shownDays()[3].start, strip->shownDays()[4].start}));
  EXPECT_EQ(strip->anchor(), std::nullopt);
  EXPECT_EQ(strip->lead(), 3);  // the keyboard day stays
  actions->doAction(QStringLiteral("Select This Day"));
  ASSERT_EQ(picks.size(), 2U);
  EXPECT_EQ(picks[1], (std::pair{strip->shownDays()[3].start, strip->shownDays()[3].start}));
}

// ---- The tag panel ----------------------------------------------------------------------------

TEST(TagPanelValues, CaptionCountsATradeOnceAndTheLargestResultFillsHalfTheBar) {
  const std::vector<TagRecord> records = {{"fomo", {"a", "b", "c"}, 1, -120}, {"Late", {"b"}, 1, 30}, {"zero", {"d"}, 0, 0}};
  EXPECT_EQ(TagPanel::tagged(records), 4);
  EXPECT_EQ(TagPanel::caption(records, 12), "4 of 12 trades tagged · a trade with 2 tags counts in each");
  EXPECT_EQ(TagPanel::caption({}, 1), "0 of 1 trade tagged · a trade with 2 tags counts in each");
  EXPECT_EQ(TagPanel::top({}), 1);
  EXPECT_EQ(TagPanel::top(records), 120);
  using Bar = std::pair<double, double>;
  EXPECT_EQ(TagPanel::bar(-120, 120, 200), (Bar{0, 100}));   // ends at the centre, half the width
  EXPECT_EQ(TagPanel::bar(30, 120, 200), (Bar{100, 25}));    // grows right from the centre
  EXPECT_EQ(TagPanel::bar(0, 120, 200), (Bar{100, 2}));      // at least 2 points, from the centre
  EXPECT_EQ(TagPanel::barTint(0.003), PaletteColor::gain);   // the bar keeps its sign
  EXPECT_EQ(Gap::signColor(0.003), PaletteColor::muted);        // the figure does not
  EXPECT_EQ(TagPanel::help(records[0]), "Show these 3 trades, tagged fomo: \u2212\u2060$120");
  EXPECT_EQ(TagPanel::focus(records[1]).title, "Tagged Late");
}

TEST(TagPanelValues, ARowOpensTheTradesOfItsTag) {
  std::vector<TradeFocus> shown;
  TagPanel panel({{"fomo", {"a", "b"}, 1, -12}}, 5, [&shown](const TradeFocus& focus) { shown.push_back(focus); });
  panel.resize(700, 200);
  panel.show();
  ASSERT_EQ(panel.rows().size(), 1U);
  QTest::mouseClick(panel.rows()[0], Qt::LeftButton);
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown[0].trips, (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(panel.rows()[0]->height(), static_cast<int>(zoomed(38)));
}

}  // namespace day_strip_tests
}  // namespace
}  // namespace qx::app
