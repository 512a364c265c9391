#pragma once

#include <optional>
#include <vector>

#include "AppGroup/Snapshot.h"
#include "AppGroup/WidgetStanding.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "RuleBooks/RuleRecord.h"

/// What the two desktop widgets show over time: timelines of entries, each shown from its
/// date on, with the moment the timeline is to be made again. Both read the snapshot the
/// application published in the group folder and nothing else; they keep no state.
namespace qx::widgets {

/// When a timeline is made again: after its last entry's date, or at a given moment.
struct Reload {
  bool atEnd{};
  std::optional<Date> after{};
  bool operator==(const Reload&) const = default;
};

/// The snapshot of this build's group folder, found by the core's one lookup (as the
/// application and the intents find it); none without a folder or a readable snapshot, and
/// none in a folder that cannot be trusted (GroupFolder::refusal).
std::optional<Snapshot> readSnapshot();

// ---- The standing widget ------------------------------------------------------------------

struct StandingEntry {
  Date date{};
  WidgetStanding standing{};
  bool operator==(const StandingEntry&) const = default;
};
struct StandingTimeline {
  std::vector<StandingEntry> entries{};
  Reload reload{};
};

/// While the widget loads: "You can trade", no lines, no read time; reads nothing.
StandingEntry standingPlaceholder(Date now);
/// One entry at `now`, the standing of the snapshot then.
StandingEntry standingNow(const std::optional<Snapshot>& snapshot, Date now, const Calendar& calendar);
/// An entry at `now` and one at each moment of the next 24 hours at which the standing
/// changes (only for a snapshot that is not empty), each showing the standing from then on;
/// made again after the last entry, or an hour on when there is only the one.
StandingTimeline standingTimeline(const std::optional<Snapshot>& snapshot, Date now, const Calendar& calendar);
/// The stop button stands in the medium widget while trading is not stopped already.
bool showsStopButton(const WidgetStanding& standing, bool medium);

// ---- The record widget --------------------------------------------------------------------

struct RecordEntry {
  Date date{};
  std::vector<RuleRecord> records{};
  bool operator==(const RecordEntry&) const = default;
};
struct RecordTimeline {
  std::vector<RecordEntry> entries{};
  Reload reload{};
};

/// At most this many records.
inline constexpr std::size_t recordLimit = 3;

/// While the widget loads: one "Price stop" record of 14 kept days and 14 trades.
RecordEntry recordPlaceholder(Date now);
/// The first three records, by when following began and then by id.
RecordEntry recordNow(const std::optional<Snapshot>& snapshot, Date now);
/// The same records at `now` and at the start of the next day, made again after that.
RecordTimeline recordTimeline(const std::optional<Snapshot>& snapshot, Date now, const Calendar& calendar);

}  // namespace qx::widgets
