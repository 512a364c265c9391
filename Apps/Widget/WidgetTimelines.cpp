/*
 * Turns a snapshot and an instant into the dated entries the two widgets show. The timeline
 * functions take the snapshot as an argument, so a caller can read it once and give both the same
 * one. Each timeline opens with an entry at `now`, so it is never empty, and its reload tells the
 * caller when to build it again.
 */
#include "WidgetTimelines.h"

#include "AppGroup/GroupFolder.h"
#include "AppGroup/StandingBoundaries.h"
#include "Foundation/L10n.h"

#ifndef QX_APP_GROUP
#error "QX_APP_GROUP names the application's group; the build sets it"
#endif

namespace qx::widgets {

std::optional<Snapshot> readSnapshot() {
  const auto folder = GroupFolder::url(QX_APP_GROUP);
  // The refusal is checked before the read, so nothing is taken from a refused folder.
  if (!folder || GroupFolder::refusal(*folder)) return std::nullopt;
  return Snapshot::read(*folder);
}

StandingEntry standingPlaceholder(Date now) {
  WidgetStanding standing;
  standing.kind = WidgetStanding::Clear{};
  // The widget's status while it loads
  standing.headline = L10n("You can trade");
  return {now, standing};
}

StandingEntry standingNow(const std::optional<Snapshot>& snapshot, Date now, const Calendar& calendar) {
  return {now, WidgetStanding::make(snapshot, now, calendar)};
}

StandingTimeline standingTimeline(const std::optional<Snapshot>& snapshot, Date now, const Calendar& calendar) {
  std::vector<Date> dates{now};
  if (snapshot && !snapshot->isEmpty()) {
    const auto changes =
        Standings::boundaries(snapshot->adopted, snapshot->roundTrips(), snapshot->manualStop, 24, calendar, now);
    dates.insert(dates.end(), changes.begin(), changes.end());
  }
  StandingTimeline timeline;
  // The same snapshot is judged anew at each date, so later entries need no further read.
  for (const Date date : dates) timeline.entries.push_back({date, WidgetStanding::make(snapshot, date, calendar)});
  // With a change at 16:00 seen from 15:00 there are two dates, and the last entry ends the
  // timeline; with no change ahead, the reload is 3,600 s on, at 16:00.
  timeline.reload = dates.size() > 1 ? Reload{true, std::nullopt} : Reload{false, now + 3'600};
  return timeline;
}

bool showsStopButton(const WidgetStanding& standing, bool medium) {
  if (!medium) return false;
  // The kinds that get a button are listed by name, so a new kind has none until it is added here.
  return std::holds_alternative<WidgetStanding::Wait>(standing.kind) ||
         std::holds_alternative<WidgetStanding::Clear>(standing.kind) ||
         std::holds_alternative<WidgetStanding::Act>(standing.kind);
}

RecordEntry recordPlaceholder(Date now) {
  RuleRecord record("", L10n("Price stop"), now, std::vector<RuleRecord::Mark>(14, RuleRecord::Mark::kept), now, 14,
                    std::nullopt);
  return {now, {record}};
}

RecordEntry recordNow(const std::optional<Snapshot>& snapshot, Date now) {
  return {now, RuleRecord::make(snapshot ? snapshot->records : std::nullopt, recordLimit)};
}

RecordTimeline recordTimeline(const std::optional<Snapshot>& snapshot, Date now, const Calendar& calendar) {
  const auto entry = recordNow(snapshot, now);
  RecordTimeline timeline;
  timeline.entries.push_back(entry);
  // Steps by a calendar day, not 86,400 s, so a day of 23 or 25 hours still leads to the next
  // midnight. If the calendar gives no date, the entry at `now` stands alone.
  if (const auto tomorrow = calendar.addingDays(calendar.startOfDay(now), 1)) {
    timeline.entries.push_back({calendar.startOfDay(*tomorrow), entry.records});
  }
  timeline.reload = Reload{true, std::nullopt};
  return timeline;
}

}  // namespace qx::widgets
