// The desktop widgets' timelines: the standing's entries at its changes and when the timeline
// is made again, the stop button's families, and the record widget's two entries around
// midnight with the first three records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "AppGroup/GroupFolder.h"
#include "WidgetTimelines.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace widget_timelines_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kNow = 1'731'945'600;  // 2024-11-18 16:00 UTC
// Dates here count seconds, so an hour is 3,600.
constexpr Date kHour = 3'600;

// Read one minute before kNow and without records. With no stop given it has nothing to show,
// which the timeline reports as Empty.
Snapshot readSnapshot(std::optional<ManualStop> stop = std::nullopt) {
  Snapshot snapshot;
  snapshot.readAt = kNow - 60;
  snapshot.manualStop = stop;
  return snapshot;
}

TEST(StandingTimeline, AStopEndingInTwoHoursGivesTwoEntries) {
  test::LocaleScope locale;
  const Calendar utc = Calendar::utc();
  // The stop began ten minutes ago and ends at 18:00 UTC, well inside the coming day, so its end
  // is a change to show.
  const ManualStop stop{kNow - 600, kNow + 2 * kHour};
  const auto timeline = widgets::standingTimeline(readSnapshot(stop), kNow, utc);
  ASSERT_EQ(timeline.entries.size(), 2u);
  EXPECT_EQ(timeline.entries[0].date, kNow);
  EXPECT_EQ(timeline.entries[0].standing.kind, WidgetStanding::Kind{WidgetStanding::Stop{stop.until}});
  // The second entry falls one second after the end, at 18:00:01, when the stop no longer holds.
  EXPECT_EQ(timeline.entries[1].date, stop.until + 1);
  // The entry at the change shows what holds from then on: the stop is over.
  EXPECT_EQ(timeline.entries[1].standing.kind, WidgetStanding::Kind{WidgetStanding::Clear{}});
  EXPECT_EQ(timeline.entries[1].standing.headline, "You can trade");
  // Made again once the last entry is reached, with no fixed time, since the timeline already
  // covers the change.
  EXPECT_EQ(timeline.reload, (widgets::Reload{true, std::nullopt}));
}

TEST(StandingTimeline, OneEntryAndAnHourWithoutChanges) {
  test::LocaleScope locale;
  const Calendar utc = Calendar::utc();
  // No snapshot at all and a snapshot with nothing in it must look the same.
  for (const auto& snapshot : std::vector<std::optional<Snapshot>>{std::nullopt, readSnapshot()}) {
    const auto timeline = widgets::standingTimeline(snapshot, kNow, utc);
    ASSERT_EQ(timeline.entries.size(), 1u);
    EXPECT_EQ(timeline.entries[0].standing.kind, WidgetStanding::Kind{WidgetStanding::Empty{}});
    EXPECT_TRUE(timeline.entries[0].standing.lines.empty());
    // Without a change ahead there is no end to wait for, so the timeline names a time, one hour
    // on, to look for new data.
    EXPECT_EQ(timeline.reload, (widgets::Reload{false, kNow + kHour}));
  }
  // A stop beyond the next 24 hours changes nothing within them.
  const auto long_ = widgets::standingTimeline(readSnapshot(ManualStop{kNow, kNow + 30 * kHour}), kNow, utc);
  EXPECT_EQ(long_.entries.size(), 1u);
  EXPECT_EQ(long_.reload, (widgets::Reload{false, kNow + kHour}));

  const auto placeholder = widgets::standingPlaceholder(kNow);
  EXPECT_EQ(placeholder.standing.kind, WidgetStanding::Kind{WidgetStanding::Clear{}});
  EXPECT_EQ(placeholder.standing.headline, "You can trade");
}

TEST(StandingTimeline, TheStopButtonStandsInTheMediumWidgetUnlessStopped) {
  for (const WidgetStanding::Kind& kind : std::vector<WidgetStanding::Kind>{
           WidgetStanding::Wait{kNow}, WidgetStanding::Clear{}, WidgetStanding::Act{}}) {
    // The second argument is true for the medium widget. The same standing shows the button there
    // and not in the other size.
    EXPECT_TRUE(widgets::showsStopButton({kind, "", {}, {}}, true));
    EXPECT_FALSE(widgets::showsStopButton({kind, "", {}, {}}, false));
  }
  // Even the medium widget leaves the button out while a stop already runs or there is nothing to
  // show.
  EXPECT_FALSE(widgets::showsStopButton({WidgetStanding::Stop{kNow}, "", {}, {}}, true));
  EXPECT_FALSE(widgets::showsStopButton({WidgetStanding::Empty{}, "", {}, {}}, true));
}

TEST(RecordTimeline, MidnightAndTheFirstThreeRecords) {
  test::LocaleScope locale;
  const Calendar utc = Calendar::utc();
  // 16:00 plus 7 hours and 59 minutes, the last minute of the UTC day, so that the next midnight
  // is 60 seconds away.
  const Date lateEvening = kNow + 7 * kHour + 59 * 60;  // 23:59
  // A missing snapshot still gives both entries, each date with an empty list.
  const auto none = widgets::recordTimeline(std::nullopt, lateEvening, utc);
  ASSERT_EQ(none.entries.size(), 2u);
  EXPECT_EQ(none.entries[1].date - none.entries[0].date, 60);  // the next 00:00, a minute on
  EXPECT_TRUE(none.entries[0].records.empty());
  EXPECT_TRUE(none.reload.atEnd);

  Snapshot snapshot = readSnapshot();
  const auto record = [](std::string id, Date since) {
    return RuleRecord(std::move(id), "Rule", since, {RuleRecord::Mark::kept}, since, 1, std::nullopt);
  };
  // Given out of order on purpose. The oldest start comes first and equal starts go by id: a and b
  // at 9 seconds before now, then d at 5. That makes three, so c at 2 and e at 1 are cut.
  snapshot.records = std::vector<RuleRecord>{record("e", kNow - 1), record("d", kNow - 5), record("b", kNow - 9),
                                             record("a", kNow - 9), record("c", kNow - 2)};
  const auto three = widgets::recordTimeline(snapshot, kNow, utc);
  std::vector<std::string> ids;
  for (const auto& shown : three.entries[0].records) ids.push_back(shown.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "d"}));
  // Passing midnight changes the date of the entry but not which records it shows.
  EXPECT_EQ(three.entries[1].records, three.entries[0].records);

  const auto placeholder = widgets::recordPlaceholder(kNow);
  ASSERT_EQ(placeholder.records.size(), 1u);
  EXPECT_EQ(placeholder.records[0].name, "Price stop");
  EXPECT_EQ(placeholder.records[0].days.size(), 14u);
  EXPECT_EQ(placeholder.records[0].trades, 14);
}

TEST(WidgetSnapshot, ReadFromTheGroupFolderTheApplicationWrites) {
  test::TempDir home;
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied at once, because the pointer from getenv may no longer be valid after setenv changes
  // the variable.
  const std::string before = saved ? saved : "";
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  // The new home is empty, so reading must report no snapshot rather than fail.
  EXPECT_FALSE(widgets::readSnapshot().has_value());
  // Asked for after the variable is set, so the path lies inside the temporary home. The folder
  // itself does not exist yet and is created next.
  const auto folder = GroupFolder::url(QX_APP_GROUP_ID);
  ASSERT_TRUE(folder.has_value());
  std::filesystem::create_directories(*folder);
  // The stream is a temporary, destroyed at the end of this statement, so the file is written out
  // and closed before it is read back.
  std::ofstream(*folder / std::string(Snapshot::fileName)) << readSnapshot().encoded();
  const auto read = widgets::readSnapshot();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->readAt, kNow - 60);
  // A variable that was unset is removed again rather than left as an empty text.
  if (saved) setenv("XDG_DATA_HOME", before.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

}  // namespace widget_timelines_tests
}  // namespace
}  // namespace qx
