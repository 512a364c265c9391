#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Model/Lifetime.h"
#include "Model/LiveReadings.h"
#include "Model/PulseWatch.h"
#include "Records/AdoptedRule.h"
#include "Records/Alert.h"
#include "Records/BumpEvent.h"
#include "Records/DayLog.h"
#include "Records/FactReadings.h"
#include "Records/Insight.h"
#include "Records/ManualStop.h"
#include "Records/Pulse.h"
#include "Records/Review.h"
#include "Records/StopEvent.h"
#include "Records/TraderState.h"
#include "Standings/PulseBook.h"
#include "Standings/Seismograph.h"
#include "Standings/Standing.h"
#include "Standings/StandingWatch.h"
#include "Trades/TripNotes.h"

namespace qx {
class ProblemLog;
class SavedState;
}  // namespace qx

namespace qx::app {

class AppModel;
struct AppSetup;

/// What the day reads of the other capabilities, handed in read-only when it is made: the adopted
/// rules and the trip notes; the settings it follows (notifications, the tray item, the tag
/// questions); when the trades were last checked, and the wallets the review covers.
struct DayReads {
  const Observed<std::vector<AdoptedRule>>& adopted;
  const Observed<TripNotes>& notes;
  const Observed<bool>& notify;
  const Observed<bool>& menuBar;
  const Observed<bool>& askTags;
  const Observed<std::optional<Date>>& checkedAt;
  const Observed<std::vector<Wallet>>& reviewedWallets;
};

/// What the day asks of the other capabilities.
class DayPeer {
 public:
  /// Hands a batch of alerts to the trader.
  virtual void dayAnnounce(const std::vector<Alert>& batch) = 0;
  /// Brings the vaults' limits in line with a stop just set, at once.
  virtual void daySyncFirewall() = 0;
  /// The trader's stop changed and is saved, whoever wrote it: told once for each write.
  virtual void dayStopChanged() = 0;
  /// The satellites' snapshot carries a change of the day other than the stop (examine): write it.
  virtual void daySnapshot() = 0;

 protected:
  ~DayPeer() = default;
};

/// The trading day: the day logs, the stop for today and its edges, the trader's Shortcuts at them,
/// the standing of the followed rules and the trader's measured state from the pulse log. It reads
/// its settings from the settings store when made and saves each write there itself, as it keeps
/// the stop log, the bump log and the Focus's stop. The model owns one, over the ground's settings
/// store, its wallet list, review, clock and problem log, the setup, what the day reads of the
/// others and what it asks of them.
class DayModel {
 public:
  DayModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
           const Observed<std::shared_ptr<const Review>>& review, const Observed<Date>& clock,
           const ProblemLog& problems, const AppSetup& setup, DayReads reads, DayPeer& peer);
  ~DayModel();
  DayModel(const DayModel&) = delete;
  DayModel& operator=(const DayModel&) = delete;

  Observed<std::optional<ManualStop>> manualStop;
  Observed<bool> examine;
  Observed<bool> logDays;
  Observed<std::map<std::string, DayLog>> dayLogs;
  Observed<std::optional<std::string>> stopShortcut;
  Observed<std::optional<std::string>> endShortcut;
  using StateNow = ::qx::app::StateNow;
  /// The latest measured state; none before the first measurement of this launch, and
  /// after measuring was switched off or the pulses were deleted.
  Observed<std::optional<StateNow>> stateNow;
  /// The minute loop over the pulse log, running while the examine setting is on for the
  /// trader's own wallets.
  std::unique_ptr<PulseWatch> pulseWatch;
  /// Measures the state from the pulse log and the review's trades at the wall-clock time,
  /// stores and writes it and posts the drift alerts; nothing while examine is off, for the
  /// sample trader or without a review. `done` runs on the GUI thread when it has ended.
  void measureState(std::function<void()> done = {});
  /// Stores a state measured at `now` (none: no state), writes "state.json" in the group
  /// folder and, with notifications on, posts the drift alerts of the adopted rules against
  /// the drift measured before.
  void measured(std::optional<TraderState> state, Date now);
  /// The log of the last 90 days, handed to `done` on the GUI thread: the book's pulses
  /// (read off the GUI thread) and the saved body days' pulses, the day logs' sleep hours.
  void pulseLog(std::function<void(Seismograph::Log)> done);
  /// Deletes every pulse of the book, then clears the state and removes "state.json".
  void deletePulses(std::function<void()> done = {});
  /// The drift alerts of the adopted drift caps that `state` crossed upward: rule by rule,
  /// one for each cap whose threshold the drift now exceeds and the drift before (0 when
  /// none was measured) did not.
  static std::vector<Alert> driftAlerts(const std::vector<AdoptedRule>& rules, std::optional<double> previous,
                                        const TraderState& state, Date now);
  /// Records today's (wall clock) sleep and mood; an absent value keeps the one logged.
  /// Nothing for the sample trader.
  void logToday(std::optional<double> sleep, std::optional<std::int64_t> mood);
  /// The log of the day of `on`; none when there is none.
  std::optional<DayLog> dayLog(Date on) const;
  /// Whether the morning row asks for today's log (the model's clock).
  bool asksForToday() const;
  /// The start of the day of every stop start.
  std::set<Date> stopDays() const;
  /// The insight the day logs give over the review's trades; empty without one or for the
  /// sample trader.
  std::vector<Insight> extraNotes() const;
  /// The summary of the followed rules at `at`, trips with a note taken as dealt with; none
  /// before the first review, and none when no rule can answer (a wallet unread, nothing
  /// adopted) and no manual stop holds.
  std::optional<StandingSummary> standing(Date at) const;
  /// Runs the trader's Shortcut `name` off the GUI thread and logs the bump event of `kind`
  /// at `at` back on it. A name that could reach outside the Shortcuts (see
  /// `shortcutNameAllowed`) runs nothing: its event is logged as failed and the problem
  /// recorded. Nothing for the sample trader or an empty name (no Shortcut set).
  void runShortcut(const std::string& name, BumpEvent::Kind kind, Date at);
  /// A Shortcut name is a plain name: not empty, no "/", no control character (NUL
  /// included), no "..", not starting with ".".
  static bool shortcutNameAllowed(std::string_view name);
  /// Stops trading until the next start of day; nothing for the sample trader.
  void stopForToday();
  /// Ends the trader's stop early (it stays on record for the day); nothing without a stop.
  void endStop();
  /// The trader's own stop holds at the model's clock; false for the sample trader.
  bool stopHolds() const;
  /// A Focus of the desktop began (`on`) or ended at `at`. A start on today's date sets the
  /// stop for today, unless the trader's own stop holds already, and remembers the stop as the
  /// Focus's; an end, on any day, ends the stop only while the Focus's own stop still holds.
  /// Applied also while the sample trader is shown: the stop is the trader's own.
  void focusStop(bool on, Date at);
  /// Whether the day's standing is offered (the tray item, or the window's control where
  /// the desktop has no tray): the setting is on, a rule is followed or the trader's own
  /// stop holds, and the wallets are not the sample's.
  bool standingOffered() const;

  // What the model calls as it reacts to the inbox, a review, a tick and the phone's merge.
  /// The stop for today, whoever asks (the sample trader shown or not).
  void setStopForToday();
  /// Starts the pulse watch while examine is on for the trader's own wallets; otherwise
  /// stops it, clears the state and removes "state.json".
  void watchPulses();
  /// The saved body days' pulses, and the day logs' sleep hours by day key.
  std::vector<Pulse> bodyPulses() const;
  std::map<std::string, double> nights() const;
  /// Appends one event to the saved bump log.
  void logBump(const BumpEvent& event);
  /// The start times of the trader's stops, from the saved stop log.
  std::vector<Date> stopStarts() const;
  /// Takes the stop and the day logs back from the settings store (after the phone's merge).
  void readBack();
  /// Hands the change of the standing since the replaced review to the standing watch and
  /// announces its alerts.
  void watchStanding(const std::shared_ptr<const Review>& replaced);
  /// Hands the standing at the new clock time to the standing watch and announces its
  /// alerts.
  void clockMoved();
  /// On every tick and after each change of the stop: runs the stop or end Shortcut when the
  /// day's overall standing entered or left a stop since the last look.
  void bump();

 private:
  /// Puts a change of the stop on record: `event` in the stop log and the stop it leaves in
  /// force (`event`'s own stop unless given), each saved once.
  void putStop(const StopEvent& event, std::optional<ManualStop> stop = std::nullopt);
  /// Reads the settings and gives each its observer, which saves every write.
  void readSettings();
  bool showsSample() const;
  /// Runs `work` later on the GUI thread, unless this object is gone by then.
  void later(std::function<void()> work);
  /// The day's overall standing at the previous tick; none until the first tick.
  std::optional<StandingSummary::Overall> lastOverall_{};
  /// The standing seen at the last look, between reviews and clock ticks.
  StandingWatch watch_{};
  /// Counts the stops of the pulse watch and the deletions of the pulses: a measurement
  /// that started before one of them drops its state.
  std::uint64_t measurements_{};
  SavedState& saved_;
  const Observed<std::vector<Wallet>>& wallets_;
  const Observed<std::shared_ptr<const Review>>& review_;
  const Observed<Date>& clock_;
  const ProblemLog& problems_;
  const AppSetup& setup_;
  DayReads reads_;
  DayPeer& peer_;
  /// Work that comes back later does nothing once this object is gone.
  Lifetime life_;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
DayModel& dayOf(AppModel& model);
const DayModel& dayOf(const AppModel& model);

}  // namespace qx::app
