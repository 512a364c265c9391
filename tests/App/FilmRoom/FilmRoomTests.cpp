// The film room: the day key, playback on its tick, the scrubber, pausing on this window's
// minimising only, the lanes' statuses and the events cut at the playhead.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <unicode/timezone.h>

#include <memory>

#include "App/ModelHarness.h"
#include "FilmRoom/FilmRoomView.h"
#include "Foundation/Fmt.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Records/DayLog.h"
#include "Reports/ReportsTestData.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"

namespace qx::app {
namespace {
namespace film_room_tests {

/// The process's time zone for the length of a scope.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) : before_(icu::TimeZone::createDefault()) {
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
  }
  ~ZoneScope() { icu::TimeZone::adoptDefault(before_); }

 private:
  icu::TimeZone* before_;
};

TEST(FilmRoomDay, AKeyIsReadStrictlyAndItsDayStartsAtItsFirstLocalInstant) {
  const ZoneScope zone("America/Havana");
  const auto utc = [](int y, unsigned m, unsigned d, double hours) {
    return static_cast<double>(daysFromCivil(y, m, d)) * kSecondsPerDay + hours * 3'600;
  };
  EXPECT_EQ(FilmRoomView::day("2026-01-15"), utc(2026, 1, 15, 5));  // UTC−5 in winter
  // Midnight is skipped on the second Sunday of March: the day starts at 01:00, UTC−4.
  EXPECT_EQ(FilmRoomView::day("2026-03-08"), utc(2026, 3, 8, 5));
  EXPECT_EQ(FilmRoomView::day("2026-03-09"), utc(2026, 3, 9, 4));
  for (const char* bad : {"", "2026-02-30", "2026-13-01", "2026-1-05", "2026-01-05x", " 2026-01-05", "2026/01/05",
                          "2026-00-10", "abcd-ef-gh", "+2026-01-5"})
    EXPECT_FALSE(FilmRoomView::day(bad)) << bad;
}

TEST(FilmRoomDay, AFillSitsOnTheNearestPathPointAndTiesKeepTheEarlier) {
  DayReel::Lane lane;
  EXPECT_EQ(FilmRoomView::value(100, lane), 0);
  lane.path = {{100, 0.1}, {200, 0.3}, {300, -0.2}};
  EXPECT_EQ(FilmRoomView::value(150, lane), 0.1);  // exactly between: the earlier
  EXPECT_EQ(FilmRoomView::value(160, lane), 0.3);
  EXPECT_EQ(FilmRoomView::value(1'000, lane), -0.2);
}

TEST(FilmRoomDay, TheRibbonNamesEachStatusAndTheRunningScaleHoldsTheWholeDay) {
  using State = DayReel::Segment::State;
  // A stretch in the loss colour always says what it is: the trader is stopped, or must decide.
  const struct {
    State state;
    const char* word;
    PaletteColor fill;
  } states[] = {{State::clear, "Trade", PaletteColor::gainSoft},
                {State::wait, "Wait", PaletteColor::lossSoft},
                {State::stop, "Stopped", PaletteColor::loss},
                {State::act, "Decision needed", PaletteColor::loss}};
  for (const auto& c : states) {
    EXPECT_EQ(FilmRoomView::stateWord(c.state), c.word);
    EXPECT_EQ(FilmRoomView::stateLook(c.state).fill, c.fill) << c.word;
  }
  // A winning day's scale runs from zero up past its high; a day that dipped holds the dip too.
  EXPECT_EQ(FilmRoomView::runningTicks(0, 234), (std::vector<double>{0, 100, 200, 300}));
  EXPECT_EQ(FilmRoomView::runningTicks(-517, 0), (std::vector<double>{-600, -400, -200, 0}));
  const auto both = FilmRoomView::runningTicks(-80, 45);
  EXPECT_LE(both.front(), -80);
  EXPECT_GE(both.back(), 45);
  EXPECT_EQ(FilmRoomView::runningTicks(0, 0), (std::vector<double>{0, 1}));
  // Fewer lanes, taller lanes.
  EXPECT_GT(FilmRoomView::laneChartHeight(1), FilmRoomView::laneChartHeight(2));
  EXPECT_GT(FilmRoomView::laneChartHeight(2), FilmRoomView::laneChartHeight(9));
  EXPECT_EQ(FilmRoomView::laneChartHeight(9), 54);
}

class FilmHarness : public ModelHarness {
 protected:
  void SetUp() override {
    ModelHarness::SetUp();
    build();
    const Calendar calendar = Calendar::current();
    const Date morning = calendar.startOfDay(kNow) + 9 * 3'600;
    Review review = complete();
    review.trips = {trade("WIF", morning, morning + 1'800, 112), trade("PEPE", morning + 3'600, morning + 4'200, 99.996)};
    publishedOf(*model).review = std::make_shared<const Review>(review);
    key = DayLog::key(morning, calendar);
  }

  static RoundTrip trade(const std::string& token, Date opened, Date closed, double proceeds) {
    RoundTrip trip = reporttest::trade(token, opened, closed, 100, proceeds, 0, Network::base());
    trip.symbol = token;
    return trip;
  }

  std::string key;
};

TEST_F(FilmHarness, ANewWindowShowsTheWholeDayAndPlayingStartsItAgain) {
  FilmRoomView view(publishedOf(*model), rulesOf(*model), key);
  const auto reel = view.reel();
  ASSERT_TRUE(reel);
  EXPECT_EQ(view.now(), reel->span.end);
  EXPECT_EQ(view.shownEvents().size(), 4U);
  EXPECT_EQ(view.shownEvents().front().text, "You sold PEPE: $0.00.");  // newest first
  // A result under half a cent reads as zero.
  EXPECT_EQ(view.laneStatuses(), (std::vector<std::string>{Display::usd(12, true), Display::usd(0, true)}));

  QTest::mouseClick(view.playButton(), Qt::LeftButton);
  EXPECT_TRUE(view.playing());
  EXPECT_TRUE(view.timer()->isActive());
  EXPECT_EQ(view.now(), reel->span.start);
  view.tick();
  EXPECT_EQ(view.now(), reel->span.start + 6);
  // The faster speed takes effect at the next tick.
  QTest::mouseClick(view.speedChoice()->tab(1), Qt::LeftButton);
  EXPECT_EQ(view.speed(), FilmRoomView::fast);
  view.tick();
  EXPECT_EQ(view.now(), reel->span.start + 66);
  // Before the first trade opens its lane is empty.
  EXPECT_EQ(view.laneStatuses(), (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(view.shownEvents().empty());
}

TEST_F(FilmHarness, AScrubPausesAndTheFilmStopsAtTheEnd) {
  FilmRoomView view(publishedOf(*model), rulesOf(*model), key);
  const auto reel = *view.reel();
  view.setPlaying(true);
  view.scrubber()->setValue(1'200);  // the first trade held, the second not yet
  EXPECT_FALSE(view.playing());
  EXPECT_FALSE(view.timer()->isActive());
  EXPECT_EQ(view.now(), reel.span.start + 1'200);
  view.tick();  // a tick after the pause takes no step
  EXPECT_EQ(view.now(), reel.span.start + 1'200);
  EXPECT_EQ(view.laneStatuses(), (std::vector<std::string>{"open", ""}));

  view.scrub(reel.span.duration() - 3);
  view.setPlaying(true);
  view.tick();
  EXPECT_EQ(view.now(), reel.span.end);
  EXPECT_FALSE(view.playing());
  EXPECT_TRUE(view.playButton()->text().endsWith("Play"));
  view.setPlaying(true);
  EXPECT_EQ(view.now(), reel.span.start);
}

TEST_F(FilmHarness, OnlyMinimisingThisWindowPausesIt) {
  FilmRoomView view(publishedOf(*model), rulesOf(*model), key);
  FilmRoomView other(publishedOf(*model), rulesOf(*model), key);
  view.setPlaying(true);
  other.setWindowState(Qt::WindowMinimized);
  EXPECT_TRUE(view.playing());
  view.setWindowState(Qt::WindowMinimized);
  EXPECT_FALSE(view.playing());
}

TEST_F(FilmHarness, ADayWithoutClosedTradesOrABadKeyShowsThePlaceholder) {
  for (const std::string& day : {std::string("2026-02-30"), std::string(), std::string("2001-01-01")}) {
    FilmRoomView view(publishedOf(*model), rulesOf(*model), day);
    EXPECT_TRUE(view.showsPlaceholder()) << day;
    EXPECT_EQ(view.playButton(), nullptr);
  }
  FilmRoomView view(publishedOf(*model), rulesOf(*model), key);
  EXPECT_FALSE(view.showsPlaceholder());
  publishedOf(*model).review = std::make_shared<const Review>(complete());  // the day's trades are gone
  EXPECT_TRUE(view.showsPlaceholder());
}

TEST_F(FilmHarness, TheDateClockAndEventTimesAreWrittenAsEveryOtherSurfaceWritesThem) {
  // The locale's own date and hour cycle, through the one formatter: 12-hour with seconds on
  // the clock in English, 24-hour in German.
  const std::string before = Fmt::currentLocale();
  for (const char* locale : {"en_US", "de_DE"}) {
    SCOPED_TRACE(locale);
    Fmt::setCurrentLocale(locale);
    FilmRoomView view(publishedOf(*model), rulesOf(*model), key);
    const Calendar calendar = Calendar::current();
    const auto reel = view.reel();
    ASSERT_TRUE(reel);
    EXPECT_EQ(view.clockText().toStdString(), Fmt::timeWithSeconds(*view.now(), calendar));
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QString::fromStdString(Fmt::fullDate(*FilmRoomView::day(key), calendar)))) << texts.join(" | ").toStdString();
    ASSERT_FALSE(view.shownEvents().empty());
    for (const auto& event : view.shownEvents())
      EXPECT_TRUE(texts.contains(QString::fromStdString(Fmt::time(event.time, calendar)))) << event.text;
  }
  EXPECT_NE(Fmt::timeWithSeconds(kNow, Calendar::utc(), "en_US").find("M"), std::string::npos) << "AM or PM in English";
  EXPECT_EQ(Fmt::timeWithSeconds(1'772'636'407, Calendar::utc(), "de_DE"), "15:00:07");  // 2026-03-04 15:00:07 UTC
  Fmt::setCurrentLocale(before);
}

TEST_F(FilmHarness, TheTitleNamesTheDayPlayedWhenItsFirstBuyCameJustAfterMidnight) {
  // The film starts ten minutes before the day's first buy: for a buy at 00:05 that is the
  // evening before, and the window must still say which day it plays.
  const Calendar calendar = Calendar::current();
  const Date midnight = calendar.startOfDay(kNow);
  Review review = complete();
  review.trips = {trade("BONK", midnight + 300, midnight + 2'400, 130)};
  publishedOf(*model).review = std::make_shared<const Review>(review);
  const std::string today = DayLog::key(midnight + 300, calendar);
  FilmRoomView view(publishedOf(*model), rulesOf(*model), today);
  const auto reel = view.reel();
  ASSERT_TRUE(reel);
  ASSERT_LT(reel->span.start, midnight);
  QStringList texts;
  for (const QLabel* label : view.findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QString::fromStdString(Fmt::fullDate(midnight, calendar)))) << texts.join(" | ").toStdString();
  EXPECT_FALSE(texts.contains(QString::fromStdString(Fmt::fullDate(reel->span.start, calendar))))
      << texts.join(" | ").toStdString();
}

TEST_F(FilmHarness, ADayHasOneWindowThatOpeningAgainBringsForward) {
  FilmRooms rooms(publishedOf(*model), rulesOf(*model));
  FilmRoomView* first = rooms.open(key);
  EXPECT_EQ(rooms.open(key), first);
  FilmRoomView* other = rooms.open("2001-01-01");
  EXPECT_NE(other, first);
  first->close();
  other->close();
}

}  // namespace film_room_tests
}  // namespace
}  // namespace qx::app
