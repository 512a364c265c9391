// The tray panel's small rows driven as the trader would: the morning check-in writing the
// day's log, the kept-day row's look and click, and bringing the main window forward.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "App/ModelHarness.h"
#include "Model/Day/DayModel.h"
#include "Shell/KeptDayRow.h"
#include "Shell/MainWindow.h"
#include "Shell/MorningRow.h"
#include "Theme/Tabs.h"

namespace qx::app {
namespace {
namespace day_rows_tests {

// ---- The morning check-in --------------------------------------------------------------------

class MorningRowTest : public ModelHarness {
 protected:
  // Each test starts here with day logging on and today still unanswered, so a later false from
  // asksForToday() can only come from what the test did to the row. The check is EXPECT because
  // ASSERT needs a function that returns void, and this one returns the model.
  AppModel& ready() {
    AppModel& m = build();
    dayOf(m).logDays = true;
    EXPECT_TRUE(dayOf(m).asksForToday());
    return m;
  }
};

TEST_F(MorningRowTest, KeepWithoutHoursStoresTheMoodAlone) {
  AppModel& m = ready();
  MorningRow row(dayOf(m));
  row.show();
  // The row opens with mood 3 already picked. Keep is usable while the hours field is blank, and
  // blank hours are stored as no value, not as 0.
  EXPECT_EQ(row.mood(), 3);
  QTest::mouseClick(row.keepButton(), Qt::LeftButton);
  EXPECT_EQ(dayOf(m).dayLog(kNow), (DayLog{std::nullopt, 3}));
  EXPECT_FALSE(dayOf(m).asksForToday());
}

TEST_F(MorningRowTest, KeepStoresThePickedMood) {
  AppModel& m = ready();
  MorningRow row(dayOf(m));
  row.show();
  // Tabs count from 0 and moods from 1, so tab 4 is the fifth mood and is stored as 5.
  QTest::mouseClick(row.moodPicker()->tab(4), Qt::LeftButton);
  QTest::mouseClick(row.keepButton(), Qt::LeftButton);
  EXPECT_EQ(dayOf(m).dayLog(kNow), (DayLog{std::nullopt, 5}));
}

TEST_F(MorningRowTest, NotTodayWritesAnEmptyLogAndStopsAsking) {
  AppModel& m = ready();
  MorningRow row(dayOf(m));
  row.show();
  // The hours are typed so that there is something to throw away: closing the row must not carry
  // the 6 into the log.
  QTest::keyClicks(row.hoursField(), "6");
  QTest::mouseClick(row.closeButton(), Qt::LeftButton);
  EXPECT_EQ(dayOf(m).dayLog(kNow), DayLog{});
  // An empty log still settles the question for today, which is how the row avoids coming back
  // after it is closed.
  EXPECT_FALSE(dayOf(m).asksForToday());
}

TEST_F(MorningRowTest, HoursAreTypedInTheUsersLocale) {
  struct Case {
    QLocale::Language language;
    QLocale::Territory territory;
    const char* typed;
  };
  AppModel& m = ready();
  for (const Case& c : {Case{QLocale::German, QLocale::Germany, "7,5"}, Case{QLocale::English, QLocale::UnitedStates, "7.5"}}) {
    SCOPED_TRACE(c.typed);
    // Both cases expect the same log. Without emptying the logs here, the second could pass on the
    // 7.5 hours that the first one stored.
    dayOf(m).dayLogs = std::map<std::string, DayLog>{};
    // A QLocale made without arguments copies the current default. That default belongs to the
    // whole program, so it is kept here and put back after each case.
    const QLocale before;
    QLocale::setDefault(QLocale(c.language, c.territory));
    {
      MorningRow row(dayOf(m));
      row.show();
      QTest::keyClicks(row.hoursField(), c.typed);
      // A field that refused the locale's decimal sign would drop it and hold "75". Comparing the
      // text catches that before Keep is clicked.
      EXPECT_EQ(row.hoursField()->text(), QString::fromLatin1(c.typed));
      QTest::mouseClick(row.keepButton(), Qt::LeftButton);
    }
    QLocale::setDefault(before);
    EXPECT_EQ(dayOf(m).dayLog(kNow), (DayLog{7.5, 3}));
  }
}

TEST_F(MorningRowTest, HoursThatAreNoNumberOfHoursHoldKeepBack) {
  AppModel& m = ready();
  const QLocale before;
  // The locale is set only while the row is being made, so that the machine's own settings do not
  // decide how it is set up. The digits typed below mean the same in either locale.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  MorningRow row(dayOf(m));
  QLocale::setDefault(before);
  row.show();
  // "2" can still become "25", which no day holds: Keep waits and says why.
  QTest::keyClicks(row.hoursField(), "25");
  // The field accepts 25 as text although a day ends at 24, so the limit is enforced by disabling
  // Keep, with the reason in its tool tip.
  EXPECT_FALSE(row.keepButton()->isEnabled());
  EXPECT_FALSE(row.keepButton()->toolTip().isEmpty());
  // A click on a disabled button does nothing, so today must still be unanswered afterwards.
  QTest::mouseClick(row.keepButton(), Qt::LeftButton);
  EXPECT_TRUE(dayOf(m).asksForToday()) << "nothing was kept";
  // Backspace leaves "2", which is within the day. Keep comes back at once, its tool tip clears,
  // and 2.0 is stored with the opening mood.
  QTest::keyClick(row.hoursField(), Qt::Key_Backspace);
  EXPECT_TRUE(row.keepButton()->isEnabled());
  EXPECT_TRUE(row.keepButton()->toolTip().isEmpty());
  QTest::mouseClick(row.keepButton(), Qt::LeftButton);
  EXPECT_EQ(dayOf(m).dayLog(kNow), (DayLog{2.0, 3}));
}

// Blanks around a number are ignored, and both 0 and 24 count. Group separators are refused rather
// than skipped: "7.5" in German does not become 75, and "1,000" in English is no number. Text such
// as "inf" or "nan", which a number parser may accept, gives no hours either.
TEST(MorningRowHours, OnlyADecimalOfTheLocaleWithinADayCounts) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const QLocale german(QLocale::German, QLocale::Germany);
  struct Case {
    QString typed;
    // A pointer to one of the two locales above, which are declared first and so outlive the
    // cases.
    const QLocale* locale;
    std::optional<double> hours;
  };
  const std::vector<Case> cases = {
      {"", &english, std::nullopt},        {"  ", &english, std::nullopt},  {"7.5", &english, 7.5},
      {" 8 ", &english, 8.0},               {"7,5", &english, std::nullopt}, {"1,000", &english, std::nullopt},
      {"7,5", &german, 7.5},                {"7.5", &german, std::nullopt},  {"0", &german, 0.0},
      {"24", &english, 24.0},               {"24.5", &english, std::nullopt}, {"-1", &english, std::nullopt},
      {"inf", &english, std::nullopt},      {"nan", &english, std::nullopt}, {"seven", &english, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MorningRow::hours(c.typed, *c.locale), c.hours) << c.typed.toStdString() << " in "
                                                               << c.locale->name().toStdString();
  }
}

// ---- The kept-day row ------------------------------------------------------------------------

DayMark mark(std::set<std::string> broke) {
  // The day is one day of seconds before kNow and always has the two trades "a" and "b". The
  // argument names those that broke a rule, so pass only these two ids, or none for a kept day.
  DayMark made;
  made.day = kNow - 86'400;
  made.tripIDs = {"a", "b"};
  made.trades = 2;
  made.broke = broke;
  // Adds one rule name for each id in broke, so {"b"} gives one "Price stop" and an empty set
  // leaves the rules empty.
  for (std::size_t i = 0; i < broke.size(); ++i) made.rules.push_back("Price stop");
  return made;
}

TEST(KeptDayRowTest, TheLookAndHelpFollowWhetherATradeBrokeARule) {
  struct Case {
    std::set<std::string> broke;
    PaletteColor symbol;
    PaletteColor fill;
    std::optional<QString> glyph;
    QString help;
    QString hint;
  };
  const std::vector<Case> cases = {
      {{"b"}, PaletteColor::muted, PaletteColor::well, symbolGlyph("exclamationmark.circle"),
       "Show trades that broke a rule", "Shows trades that broke a rule"},
      {{}, PaletteColor::gain, PaletteColor::gainSoft, symbolGlyph("checkmark.seal.fill"), "Show yesterday's trades",
       "Shows yesterday's trades"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.help.toStdString());
    KeptDayRow row(mark(c.broke), [] {});
    EXPECT_EQ(row.symbolColor(), c.symbol);
    EXPECT_EQ(row.fill(), c.fill);
    // A glyph may be missing from the lookup. The test stops here rather than read an empty
    // optional on the next line.
    ASSERT_TRUE(c.glyph.has_value());
    EXPECT_EQ(row.symbol(), *c.glyph);
    EXPECT_EQ(row.toolTip(), c.help);
    EXPECT_EQ(row.accessibleDescription(), c.hint);
    // The spoken name is the mark's own line, so the expected text is taken from an equal mark
    // instead of being written out again.
    EXPECT_EQ(row.accessibleName().toStdString(), mark(c.broke).line());
  }
}

TEST(KeptDayRowTest, AClickAnywhereOnTheRowOpensTheDay) {
  int opened = 0;
  KeptDayRow row(mark({"b"}), [&] { ++opened; });
  row.setFixedWidth(300);
  row.show();
  // The row is 300 wide, so this click lands at x = 296, near the right edge, and the next one in
  // the top left corner. Both must count, whatever part of the row lies under them.
  QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(row.width() - 4, row.height() / 2));
  QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(opened, 2);
}

TEST(KeptDayRowTest, AKeptDaysSealBouncesOnceWhenFirstShownUnlessMotionIsReduced) {
  KeptDayRow kept(mark({}), [] {});
  kept.setReduceMotion(false);
  EXPECT_EQ(kept.bounces(), 0);
  kept.show();
  EXPECT_EQ(kept.bounces(), 1);
  EXPECT_TRUE(kept.bouncing());
  // Hiding and showing again must not replay the bounce: the count stays at 1.
  kept.hide();
  kept.show();
  EXPECT_EQ(kept.bounces(), 1);
  // Reduced motion stops it at rest; allowing motion again is a change that bounces once more.
  kept.setReduceMotion(true);
  EXPECT_FALSE(kept.bouncing());
  EXPECT_EQ(kept.symbolScale(), 1);
  kept.setReduceMotion(false);
  EXPECT_EQ(kept.bounces(), 2);

  // Motion is reduced before the first show here, so the bounce never starts, rather than being
  // stopped halfway as above.
  KeptDayRow still(mark({}), [] {});
  still.setReduceMotion(true);
  still.show();
  EXPECT_EQ(still.bounces(), 0);

  // Motion is allowed here, so the broken rule alone keeps this row still.
  KeptDayRow broke(mark({"a"}), [] {});
  broke.setReduceMotion(false);
  broke.show();
  EXPECT_EQ(broke.bounces(), 0);
  EXPECT_FALSE(broke.bouncing());
}

// ---- Bringing the main window forward --------------------------------------------------------

std::unique_ptr<QWidget> window(const char* name) {
  // A widget without a parent is a window of its own. The caller owns it, and it is gone when the
  // test ends, so it cannot be found by a later test.
  auto made = std::make_unique<QWidget>();
  made->setObjectName(QString::fromLatin1(name));
  made->resize(200, 120);
  return made;
}

TEST(MainWindowShow, PicksTheFirstShownOrMinimisedMainWindow) {
  auto settings = window("settings");
  auto closed = window("main");
  auto mainOne = window("main-1");
  auto unnamed = window("");
  settings->show();
  unnamed->show();
  // Minimised still counts as open, so this window is picked although a closed "main" stands
  // before it in the list.
  mainOne->showMinimized();
  // A closed main window is kept hidden and passed over, as is every window not named "main…".
  EXPECT_EQ(MainWindow::pick({settings.get(), unnamed.get(), closed.get(), mainOne.get()}), mainOne.get());
  closed->show();
  // With both open, the order of the list decides: closed now comes first and wins over mainOne.
  EXPECT_EQ(MainWindow::pick({settings.get(), closed.get(), mainOne.get()}), closed.get());
  EXPECT_EQ(MainWindow::pick({settings.get(), unnamed.get()}), nullptr);
  EXPECT_EQ(MainWindow::pick({}), nullptr);
}

TEST(MainWindowShow, AMinimisedMainWindowIsRestoredAndBroughtForwardPastAnotherWindow) {
  auto main = window("main");
  auto settings = window("settings");
  main->show();
  main->showMinimized();
  settings->show();
  // Another window is made active first, so that main has to be brought past it and does not
  // merely stay in front.
  settings->activateWindow();
  int reopened = 0;
  MainWindow::show([&] { ++reopened; });
  EXPECT_EQ(reopened, 0);
  EXPECT_FALSE(main->isMinimized());
  EXPECT_TRUE(main->isVisible());
  // The window system activates a window in its own time, so the test waits for it before reading
  // activeWindow().
  EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
  EXPECT_EQ(QApplication::activeWindow(), main.get());
}

TEST(MainWindowShow, WithNoMainWindowTheGivenActionRunsElseTheStoredOne) {
  auto closed = window("main");  // made, never shown or shown and closed: passed over
  auto settings = window("settings");
  settings->show();
  // reopen is shared by the whole program. It is put back at the end because the action stored
  // below refers to a local of this test.
  const auto before = MainWindow::reopen;
  int stored = 0;
  int given = 0;
  MainWindow::reopen = [&] { ++stored; };
  MainWindow::show([&] { ++given; });
  EXPECT_EQ(given, 1);
  EXPECT_EQ(stored, 0);
  // An empty action counts as none given, so the stored one runs. When an action is given, as
  // above, the stored one is left alone.
  MainWindow::show({});
  EXPECT_EQ(stored, 1);
  // With neither, nothing opens and nothing fails.
  MainWindow::reopen = nullptr;
  MainWindow::show({});
  EXPECT_FALSE(closed->isVisible());
  MainWindow::reopen = before;
}

}  // namespace day_rows_tests
}  // namespace
}  // namespace qx::app
