// The trader's stop for today, and the Shortcuts run when the day enters or leaves a stop.

#include "Model/Day/DayModel.h"
#include "Model/AppSetup.h"
#include "SavedState/SavedState.h"
#include "Records/StopEvent.h"
#include "Standings/StopEdge.h"

namespace qx::app {

namespace {

/// Appends one event to the saved stop log (which keeps its newest 200).
void logStop(SavedState& saved, const StopEvent& event) {
  auto log = saved.stopLog();
  log.push_back(event);
  saved.setStopLog(log);
}

}  // namespace

void DayModel::stopForToday() {
  if (showsSample()) return;
  setStopForToday();
}

void DayModel::setStopForToday() {
  const Date now = setup_.clock->now();
  putStop(StopEvent{StopEvent::Kind::set, now, ManualStop::today(now, setup_.calendar)});
  later([this] { peer_.daySyncFirewall(); });
}

void DayModel::endStop() {
  if (!*manualStop) return;
  const Date now = setup_.clock->now();
  // The stop stays on record for the day; it only no longer holds.
  putStop(StopEvent{StopEvent::Kind::ended, now, **manualStop}, (*manualStop)->ended(now));
}

void DayModel::putStop(const StopEvent& event, std::optional<ManualStop> stop) {
  if (!stop) stop = event.stop;
  // The day's record: the event in the log, then the stop itself, which its observer saves and
  // tells the others of once.
  logStop(saved_, event);
  manualStop = stop;
}

void DayModel::focusStop(bool on, Date at) {
  const Date now = setup_.clock->now();
  const bool holds = *manualStop && (*manualStop)->holds(now);
  if (on) {
    // A Focus that began on an earlier day has no say over today.
    if (setup_.calendar.startOfDay(at) != setup_.calendar.startOfDay(now) || holds) return;
    setStopForToday();
    saved_.setFocusStopSet((*manualStop)->setAt);
    return;
  }
  // Only the stop the Focus set ends with it; a stop the trader set otherwise stands.
  const auto set = saved_.focusStopSet();
  if (!holds || !set || (*manualStop)->setAt != *set) return;
  endStop();
  saved_.setFocusStopSet(std::nullopt);
}

bool DayModel::stopHolds() const { return !showsSample() && *manualStop && (*manualStop)->holds(*clock_); }

void DayModel::bump() {
  // Without a review there is no standing to read yet (the first tick comes at start-up,
  // before the first review): the first reading is the first tick with a review, so a stop
  // already in force at launch runs nothing when that review arrives.
  if (showsSample() || !*review_) return;
  const auto summary = standing(*clock_);
  const StandingSummary::Overall now = summary ? summary->overall : StandingSummary::Clear{};
  // The first tick since launch only remembers: a stop already in force runs nothing.
  if (lastOverall_) {
    if (const auto edge = StopEdge::diff(lastOverall_, now)) {
      const bool started = std::holds_alternative<StopEdge::Started>(edge->value);
      const auto& name = started ? *stopShortcut : *endShortcut;
      if (name) runShortcut(*name, started ? BumpEvent::Kind::started : BumpEvent::Kind::ended, *clock_);
    }
  }
  lastOverall_ = now;
}

}  // namespace qx::app
