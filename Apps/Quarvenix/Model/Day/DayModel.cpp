// The day state of the central model: the trader state measured once a minute from the
// pulse log, the drift alerts, the day logs, the stop days, the standing of the followed
// rules at a moment and the trader's Shortcuts.

#include "Model/Day/DayModel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "Foundation/L10n.h"
#include "Foundation/ProblemLog.h"
#include "Model/AppSetup.h"
#include "Model/Notifier.h"
#include "Model/ReadTime.h"
#include "Model/SampleWallets.h"
#include "Model/ShortcutsRunner.h"
#include "Records/StopEvent.h"
#include "SavedState/SavedState.h"
#include "Standings/Alerts.h"
#include "Standings/LifeContext.h"
#include "Theme/Display.h"

namespace qx::app {

// ---- Trader state and pulses ------------------------------------------------------------------

void DayModel::watchPulses() {
  if (*examine && !showsSample()) {
    pulseWatch->start(life_.guard([this](std::function<void()> done) { measureState(std::move(done)); }));
    return;
  }
  pulseWatch->stop();
  // A measurement still under way belongs to the stopped watch: it must not bring the
  // state back.
  ++measurements_;
  stateNow = std::nullopt;
  if (setup_.groupFolder) Seismograph::writeState(std::nullopt, *setup_.groupFolder, &problems_);
}

std::vector<Pulse> DayModel::bodyPulses() const {
  std::vector<Pulse> pulses;
  for (const auto& [key, day] : saved_.bodyDays())
    pulses.insert(pulses.end(), day.pulses.begin(), day.pulses.end());
  return pulses;
}

std::map<std::string, double> DayModel::nights() const {
  std::map<std::string, double> hours;
  for (const auto& [key, log] : *dayLogs) {
    if (log.sleep) hours.emplace(key, *log.sleep);
  }
  return hours;
}

void DayModel::pulseLog(std::function<void(Seismograph::Log)> done) {
  const Date now = setup_.clock->now();
  Task<std::vector<Pulse>>::start(
      [book = pulseWatch->book(), now, body = bodyPulses()](std::stop_token) { return loggedPulses(*book, now, body); },
      life_.guard([this, done = std::move(done)](Task<std::vector<Pulse>>::Outcome outcome) {
        // The book reports its own failures and never throws.
        std::vector<Pulse> pulses;
        if (auto* read = std::get_if<std::vector<Pulse>>(&outcome)) pulses = std::move(*read);
        done(Seismograph::Log(std::move(pulses), nights(), setup_.calendar));
      }));
}

void DayModel::measureState(std::function<void()> done) {
  const auto finish = [done] {
    if (done) done();
  };
  if (!*examine || showsSample() || !*review_) return finish();
  const Date now = setup_.clock->now();
  const std::uint64_t run = measurements_;
  pulseLog(life_.guard([this, now, run, finish](Seismograph::Log log) {
    // The state is scored against the whole history of trades: off the GUI thread.
    Task<std::optional<TraderState>>::start(
        [reviewed = *review_, log = std::move(log), now](std::stop_token) {
          return reviewed ? Seismograph::now(reviewed->trips, log, now) : std::nullopt;
        },
        life_.guard([this, now, run, finish](Task<std::optional<TraderState>>::Outcome outcome) {
          // Measuring was switched off, or the pulses deleted, while this one ran: its state
          // is dropped.
          if (run == measurements_ && *examine && !showsSample()) {
            auto* state = std::get_if<std::optional<TraderState>>(&outcome);
            measured(state ? std::move(*state) : std::nullopt, now);
          }
          finish();
        }));
  }));
}

void DayModel::measured(std::optional<TraderState> state, Date now) {
  std::optional<double> previous;
  if (*stateNow) previous = (*stateNow)->state.drift;
  stateNow = state ? std::optional(StateNow{*state, now}) : std::nullopt;
  if (setup_.groupFolder) {
    std::optional<FactReadings> readings;
    if (*stateNow) readings = (*stateNow)->state.readings((*stateNow)->at);
    Seismograph::writeState(readings, *setup_.groupFolder, &problems_);
  }
  if (!*reads_.notify || !state) return;
  // Drift alerts skip the posted list: the upward crossing alone keeps them from repeating.
  for (const auto& alert : driftAlerts(*reads_.adopted, previous, *state, now)) Notifier::shared().post(alert);
}

std::vector<Alert> DayModel::driftAlerts(const std::vector<AdoptedRule>& rules, std::optional<double> previous,
                                         const TraderState& state, Date now) {
  std::vector<Alert> alerts;
  if (!state.drift || !std::isfinite(*state.drift)) return alerts;
  const double drift = *state.drift;
  for (const auto& rule : rules) {
    const auto* cap = rule.spec.as<RuleSpec::DriftCap>();
    if (!cap || !(drift > cap->above)) continue;
    if (!(cap->above >= previous.value_or(0))) continue;
    // One id per rule and quarter hour.
    const auto period = static_cast<long long>(std::trunc(now / 900));
    alerts.emplace_back(fmt::format("drift|{}|{}", rule.id, period), Alert::Kind::drift,
                        L10n("Your drift is %@", {fmt::format("{:.1f}", drift)}),
                        L10n("Your rule: cap buys at %@ of your usual size until drift drops.", {Display::pct(cap->scale)}));
  }
  return alerts;
}

void DayModel::deletePulses(std::function<void()> done) {
  ++measurements_;
  Task<bool>::start(
      [book = pulseWatch->book()](std::stop_token) {
        book->deleteAll();
        return true;
      },
      life_.guard([this, done = std::move(done)](Task<bool>::Outcome) {
        // A measurement that started while the deletion ran may have read the pulses before
        // they went: its state is dropped too.
        ++measurements_;
        stateNow = std::nullopt;
        if (setup_.groupFolder) Seismograph::writeState(std::nullopt, *setup_.groupFolder, &problems_);
        if (done) done();
      }));
}

// ---- Day logs and stop days ---------------------------------------------------------------------

void DayModel::logToday(std::optional<double> sleep, std::optional<std::int64_t> mood) {
  if (showsSample()) return;
  const auto key = DayLog::key(setup_.clock->now(), setup_.calendar);
  auto logs = *dayLogs;
  const auto was = logs.find(key);
  DayLog log;
  log.sleep = sleep ? sleep : (was != logs.end() ? was->second.sleep : std::nullopt);
  log.mood = mood ? mood : (was != logs.end() ? was->second.mood : std::nullopt);
  logs[key] = log;
  dayLogs = std::move(logs);
}

std::optional<DayLog> DayModel::dayLog(Date on) const {
  const auto found = dayLogs->find(DayLog::key(on, setup_.calendar));
  if (found == dayLogs->end()) return std::nullopt;
  return found->second;
}

bool DayModel::asksForToday() const {
  if (!*logDays || showsSample()) return false;
  return !dayLogs->contains(DayLog::key(*clock_, setup_.calendar));
}

std::set<Date> DayModel::stopDays() const {
  std::set<Date> days;
  for (const Date start : stopStarts()) days.insert(setup_.calendar.startOfDay(start));
  return days;
}

std::vector<Insight> DayModel::extraNotes() const {
  if (!*review_ || showsSample()) return {};
  if (auto report = LifeContext::report((*review_)->trips, *dayLogs, setup_.calendar)) return {report->insight()};
  return {};
}

// ---- The standing at a moment -------------------------------------------------------------------

std::optional<StandingSummary> DayModel::standing(Date at) const {
  const std::optional<ManualStop> manual = showsSample() ? std::nullopt : *manualStop;
  if (!*review_) {
    // Before any review no rule can answer, but the trader's own stop holds the day all the
    // same, as the satellites hold it.
    if (!manual || !manual->holds(at)) return std::nullopt;
    return Standings::now({}, {}, manual->setAt, setup_.calendar, at, manual);
  }
  const Review& current = **review_;
  // With a wallet unread the followed rules cannot answer; only the manual stop can hold.
  static const std::vector<AdoptedRule> noRules;
  const auto& rules = current.unread.empty() ? *reads_.adopted : noRules;
  if (rules.empty() && !(manual && manual->holds(at))) return std::nullopt;
  const Date asOf = readAsOf(current, *reads_.checkedAt);
  std::set<std::string> noted;
  for (const auto& [id, note] : *reads_.notes) {
    if (!note.note.empty()) noted.insert(id);
  }
  const FactReadingsScope readings(liveReadings(*stateNow, *review_));
  return Standings::now(rules, current.trips, asOf, setup_.calendar, at, manual).settling(noted);
}

// ---- The trader's Shortcuts -----------------------------------------------------------------------

bool DayModel::shortcutNameAllowed(std::string_view name) { return Shortcuts::nameAllowed(name); }

void DayModel::logBump(const BumpEvent& event) {
  auto log = saved_.bumpLog();
  log.push_back(event);
  saved_.setBumpLog(log);
}

void DayModel::runShortcut(const std::string& name, BumpEvent::Kind kind, Date at) {
  // No name set: nothing runs and nothing is logged.
  if (showsSample() || name.empty()) return;
  if (!shortcutNameAllowed(name)) {
    logBump(BumpEvent{kind, at, name, false});
    // The name is the trader's text: shown with its control characters replaced.
    std::string shownName = name;
    std::replace_if(
        shownName.begin(), shownName.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; },
        '?');
    problems_.record("shortcuts", L10n("The Shortcut \u201c%@\u201d was not run: its name is not a plain name.", {shownName}),
                    setup_.clock->now());
    return;
  }
  Task<bool>::start(
      [runner = setup_.runShortcut, name](std::stop_token) { return runner ? runner(name) : false; },
      life_.guard([this, name, kind, at](Task<bool>::Outcome outcome) {
        const auto* ok = std::get_if<bool>(&outcome);
        logBump(BumpEvent{kind, at, name, ok && *ok});
      }));
}

// ---- The standing watch ------------------------------------------------------------------------

void DayModel::watchStanding(const std::shared_ptr<const Review>& replaced) {
  const Date now = setup_.clock->now();
  const auto summary = standing(now);
  peer_.dayAnnounce(watch_.reviewed(review_->get(), replaced.get(), *reads_.reviewedWallets, summary, *reads_.adopted,
                                   *reads_.askTags, stopStarts(), setup_.calendar, now));
}

void DayModel::clockMoved() {
  peer_.dayAnnounce(watch_.clockMoved(standing(*clock_), review_->get(), *reads_.adopted, setup_.calendar, *clock_));
}

bool DayModel::standingOffered() const {
  // A stop that has lapsed or was ended stays stored, but no longer asks for the item. It is
  // held to the system time: the model's clock stands still while no refresh loop runs.
  const bool stopHolds = manualStop->has_value() && (*manualStop)->holds(setup_.clock->now());
  return *reads_.menuBar && (!reads_.adopted->empty() || stopHolds) && !showsSample();
}

std::vector<Date> DayModel::stopStarts() const {
  std::vector<Date> starts;
  for (const auto& event : saved_.stopLog()) {
    if (event.kind == StopEvent::Kind::set) starts.push_back(event.stop.setAt);
  }
  return starts;
}

// ---- Its settings and its life -------------------------------------------------------------------

DayModel::DayModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
                   const Observed<std::shared_ptr<const Review>>& review, const Observed<Date>& clock,
                   const ProblemLog& problems, const AppSetup& setup, DayReads reads, DayPeer& peer)
    : saved_(saved),
      wallets_(wallets),
      review_(review),
      clock_(clock),
      problems_(problems),
      setup_(setup),
      reads_(reads),
      peer_(peer) {
  // Reads of the pulse log run on workers that may outlive the model: the book reports to a
  // problem log of its own (the same file), kept alive as long as the book.
  struct PulseStore {
    ProblemLog problems;
    PulseBook book;
    PulseStore(const ProblemLog& log, const std::optional<std::filesystem::path>& file)
        : problems(log), book(file, &problems) {}
  };
  auto store = std::make_shared<PulseStore>(problems_, setup_.pulseFile);
  // The watch dates its readings by the model's clock and times its heartbeat across sleep.
  pulseWatch = std::make_unique<PulseWatch>(std::shared_ptr<PulseBook>(store, &store->book),
                                            PulseWatch::standardInterval, nullptr, *setup_.continuous, *setup_.clock);
  readSettings();
}

DayModel::~DayModel() { life_.end(); }

void DayModel::readSettings() {
  logDays.initialise(saved_.logDays());
  dayLogs.initialise(saved_.dayLogs());
  stopShortcut.initialise(saved_.stopShortcut());
  endShortcut.initialise(saved_.endShortcut());
  examine.initialise(saved_.examine());
  manualStop.initialise(saved_.manualStop());

  // Every write is saved, the sample trader's included, as the stop is the trader's own.
  manualStop.didSet([this](const auto&) {
    saved_.setManualStop(*manualStop);
    peer_.dayStopChanged();
  });
  examine.didSet([this](const auto&) {
    saved_.setExamine(*examine);
    peer_.daySnapshot();
    watchPulses();
  });
  logDays.didSet([this](const auto&) { saved_.setLogDays(*logDays); });
  dayLogs.didSet([this](const auto&) { saved_.setDayLogs(*dayLogs); });
  stopShortcut.didSet([this](const auto&) { saved_.setStopShortcut(*stopShortcut); });
  endShortcut.didSet([this](const auto&) { saved_.setEndShortcut(*endShortcut); });
}

void DayModel::readBack() {
  manualStop = saved_.manualStop();
  dayLogs = saved_.dayLogs();
}

bool DayModel::showsSample() const { return areSampleWallets(*wallets_); }

void DayModel::later(std::function<void()> work) { MainQueue::post(life_.guard(std::move(work))); }

}  // namespace qx::app
