/*
 * Builds the replay of one calendar day from the trips opened in it that have since closed. The
 * make function picks those trips, lays out a lane for each, then gathers opening, closing and
 * rule-break events, the running result and the ribbon of standings. Breaks come from RuleChecker;
 * worthShowing drops the ones the trader in effect avoided, and breakTime places the rest on the
 * time axis. The ribbon asks Standings for the state at each boundary inside the span. Several
 * helpers dereference closedAt unchecked, so open trips must be filtered out before they are
 * called.
 */
#include "Reels/DayReel.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "AppGroup/StandingBoundaries.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Rules/RuleChecker.h"
#include "Standings/Standing.h"

namespace qx {

namespace {

/// The margin of the span before the first opening and after the last close.
constexpr double kReelMargin = 600;
/// A rule that would have sold this close to the trader's own sale sold with the trader.
constexpr double kSameExit = 1;
/// How far past its stop a loss may go before the stop counts as broken.
constexpr double kStopOvershoot = 0.03;

// A rule without a network covers trips on any network.
bool applies(const AdoptedRule& rule, const RoundTrip& trip) {
  return !rule.network || rule.network->id() == trip.asset.network.id();
}

bool sellsAt(const RuleSpec& spec) {
  const auto* program = spec.as<RuleProgram>();
  return program && program->action().kind == RuleProgram::Action::Kind::sellAt;
}

/// The stop level of a price-stop rule or of a written rule that sells at a loss.
std::optional<double> stopOf(const RuleSpec& spec) {
  if (const auto* stop = spec.as<RuleSpec::PriceStop>()) return stop->stop;
  if (const auto* program = spec.as<RuleProgram>()) {
    const auto& action = program->action();
    // Only a sale level below zero counts as a stop, returned as a positive fraction: selling at
    // −0.2 gives 0.2, while selling at 0.5 gives none.
    if (action.kind == RuleProgram::Action::Kind::sellAt && action.value < 0) return -action.value;
  }
  return std::nullopt;
}

// Decides whether a reported break reaches the reel; the trip must be closed.
bool worthShowing(const RuleSpec& spec, const RoundTrip& trip, const std::optional<Replay::Effect>& effect) {
  const Date closed = *trip.closedAt;
  if (effect) {
    if (const auto* at = std::get_if<Replay::ExitAt>(&*effect); at && at->time >= closed - kSameExit) {
      // The rule would have sold when the trader did: a sell rule was kept.
      const bool sellRule = spec.kind() == RuleSpec::Case::priceStop || spec.kind() == RuleSpec::Case::takeProfit ||
                            sellsAt(spec);
      // Only a sell rule is kept by selling at that moment; a break of another kind stays on the
      // reel.
      return !sellRule;
    }
  }
  const auto stop = stopOf(spec);
  if (!stop) return true;
  // With a cost of zero no return can be computed, so the test is skipped and the break is shown.
  if (effect && std::holds_alternative<Replay::Floor>(*effect) && trip.costOfSold > 0) {
    const double ret = (trip.proceeds - trip.costOfSold) / trip.costOfSold;
    // A stop of 0.15 puts the limit at −0.18: a cost of 100 sold for 83 returns −0.17 and is
    // hidden, sold for 80 it returns −0.20 and is shown.
    if (ret >= -(*stop + kStopOvershoot)) return false;
  }
  return true;
}

Date breakTime(const RoundTrip& trip, const std::optional<Replay::Effect>& effect) {
  const Date opened = trip.openedAt;
  const Date closed = *trip.closedAt;
  if (!effect) return closed;
  return std::visit(
      [&](const auto& value) -> Date {
        using Case = std::decay_t<decltype(value)>;
        // The fraction is a share of the holding time: opened at 1000 and closed at 1600, 0.5
        // gives 1300. An effect not named in this chain lands on the opening.
        if constexpr (std::is_same_v<Case, Replay::ExitEarly>) return opened + value.fraction * (closed - opened);
        else if constexpr (std::is_same_v<Case, Replay::Floor>) return closed;
        else if constexpr (std::is_same_v<Case, Replay::ExitAt>) return value.time;
        else return opened;
      },
      *effect);
}

// An alternative other than the three tested reads as clear.
DayReel::Segment::State stateOf(const StandingSummary::Overall& overall) {
  using State = DayReel::Segment::State;
  if (std::holds_alternative<StandingSummary::Wait>(overall)) return State::wait;
  if (std::holds_alternative<StandingSummary::Stop>(overall)) return State::stop;
  if (std::holds_alternative<StandingSummary::Act>(overall)) return State::act;
  return State::clear;
}

DayReel::Lane laneOf(const RoundTrip& trip, const std::vector<AdoptedRule>& adopted) {
  DayReel::Lane lane;
  lane.id = trip.id();
  lane.symbol = trip.symbol;
  lane.openedAt = trip.openedAt;
  lane.closedAt = *trip.closedAt;
  if (trip.path) {
    const auto& samples = trip.path->samples;
    const auto& returns = trip.path->returns;
    // Stops at the shorter of the two lists, so a sample without a return is left out rather than
    // read past the end.
    for (std::size_t i = 0; i < samples.size() && i < returns.size(); ++i) lane.path.push_back({samples[i].time, returns[i]});
  }
  for (const Fill& fill : trip.fills) {
    // A lane's fill can only say buy or not, so fills of another side are left out instead of
    // passing for sales.
    if (fill.side == Fill::Side::buy || fill.side == Fill::Side::sell) lane.fills.push_back({fill.time, fill.side == Fill::Side::buy});
  }
  for (const AdoptedRule& rule : adopted) {
    if (!applies(rule, trip)) continue;
    // The first applicable rule in the adopted order sets the level and later ones don't replace
    // it. The sign is flipped to make the stop a return: 0.15 becomes −0.15.
    if (const auto* stop = rule.spec.as<RuleSpec::PriceStop>(); stop && !lane.stop) lane.stop = -stop->stop;
    if (const auto* take = rule.spec.as<RuleSpec::TakeProfit>(); take && !lane.target) lane.target = take->target;
  }
  lane.pnl = trip.realizedPnL();
  return lane;
}

}  // namespace

// Applies the same test as make without building anything, so the two must change together.
bool DayReel::plays(Date day, const std::vector<RoundTrip>& trips, const Calendar& calendar) {
  const Date start = calendar.startOfDay(day);
  const auto next = calendar.addingDays(start, 1);
  if (!next) return false;
  return std::any_of(trips.begin(), trips.end(), [&](const RoundTrip& trip) {
    // The day is half-open: a trade opened exactly at the start of the next day belongs to that
    // next day.
    return trip.closedAt && trip.openedAt >= start && trip.openedAt < *next;
  });
}

std::optional<DayReel> DayReel::make(Date day, const std::vector<RoundTrip>& trips, const std::vector<AdoptedRule>& adopted,
                                     const Calendar& calendar) {
  // 1. The calendar day, however long it is.
  const Date start = calendar.startOfDay(day);
  const auto next = calendar.addingDays(start, 1);
  if (!next) return std::nullopt;
  const Date end = *next;

  // 2. The closed trades opened that day, by opening.
  std::vector<const RoundTrip*> today;
  for (const RoundTrip& trip : trips)
    if (trip.closedAt && trip.openedAt >= start && trip.openedAt < end) today.push_back(&trip);
  if (today.empty()) return std::nullopt;
  // Trades opened at the same time keep their order from the input, which also fixes the order of
  // the lanes.
  std::stable_sort(today.begin(), today.end(), [](const RoundTrip* a, const RoundTrip* b) { return a->openedAt < b->openedAt; });

  DayReel reel;
  Date lastClose = *today.front()->closedAt;
  // The last trade to open may close before an earlier one, so each close is compared.
  for (const RoundTrip* trip : today) lastClose = std::max(lastClose, *trip->closedAt);
  reel.span = {today.front()->openedAt - kReelMargin, lastClose + kReelMargin};

  // 4–5. Lanes, openings and closes.
  std::set<std::string> ids;
  for (const RoundTrip* trip : today) {
    reel.lanes.push_back(laneOf(*trip, adopted));
    const std::string id = trip->id();
    ids.insert(id);
    reel.events.push_back({"open|" + id, trip->openedAt, Event::Kind::open, L10n("You bought %@.", {trip->symbol})});
    reel.events.push_back({"close|" + id, *trip->closedAt, Event::Kind::close,
                           L10n("You sold %@: %@.", {trip->symbol, Fmt::signedUSD(trip->realizedPnL())})});
  }

  // 6. The moments a trade of the day broke an adopted rule.
  for (const AdoptedRule& rule : adopted) {
    for (const auto& [trip, effect] : RuleChecker::violations(rule.spec, trips, calendar, end)) {
      // The checker is handed trips of other days too, so only breaks by the day's own trades
      // pass. The closedAt test has to come before worthShowing and breakTime, which dereference
      // it.
      if (!trip.closedAt || !ids.contains(trip.id())) continue;
      if (!worthShowing(rule.spec, trip, effect)) continue;
      reel.events.push_back({"broke|" + rule.id + "|" + trip.id(), breakTime(trip, effect), Event::Kind::broke,
                             L10n("%@: you broke %@.", {trip.symbol, rule.name})});
    }
  }

  // 7. Time, then id.
  std::stable_sort(reel.events.begin(), reel.events.end(), [](const Event& a, const Event& b) {
    if (a.time != b.time) return a.time < b.time;
    // The id prefixes settle ties alphabetically, so a break timed at the close comes before the
    // closing event.
    return a.id < b.id;
  });

  // 8. The running result, by close.
  std::vector<const RoundTrip*> byClose = today;
  // Sorts a copy of the pointers, leaving the opening order as it was; trades closed at the same
  // time stay in that order.
  std::stable_sort(byClose.begin(), byClose.end(), [](const RoundTrip* a, const RoundTrip* b) { return *a->closedAt < *b->closedAt; });
  double total = 0;
  reel.running.push_back({reel.span.start, 0});
  for (const RoundTrip* trip : byClose) {
    total += trip->realizedPnL();
    // Results of 50 and then −20 give the points 0, 50 and 30.
    reel.running.push_back({*trip->closedAt, total});
  }
  reel.pnl = total;

  // 9. The stretches of the day's standing.
  if (!adopted.empty()) {
    // Rounds up and adds an hour so the search reaches past the span's end: one trade held 50
    // minutes makes a span of 4200 seconds, which gives 2 + 1 = 3 hours. Boundaries beyond the end
    // are dropped below.
    const int hours = static_cast<int>(std::ceil(reel.span.duration() / 3'600)) + 1;
    std::vector<Date> cuts{reel.span.start};
    for (const Date at : Standings::boundaries(adopted, trips, std::nullopt, hours, calendar, reel.span.start))
      if (at < reel.span.end) cuts.push_back(at);
    cuts.push_back(reel.span.end);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
      const Date a = cuts[i];
      const Date b = cuts[i + 1];
      // Repeated cuts, or a boundary right at the span's start, would make an empty stretch.
      if (!(b > a)) continue;
      // The state is read once, at the start of the stretch, and stands for all of it; that relies
      // on the boundaries marking each moment the standing can change.
      const auto state = stateOf(Standings::now(adopted, trips, a, calendar, a, std::nullopt).overall);
      // Extending the previous segment keeps neighbouring segments from sharing a state.
      if (!reel.ribbon.empty() && reel.ribbon.back().state == state) reel.ribbon.back().end = b;
      else reel.ribbon.push_back({a, b, state});
    }
  }
  return reel;
}

}  // namespace qx
