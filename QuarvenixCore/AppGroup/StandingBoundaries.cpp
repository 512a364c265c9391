/*
 * Predicts when the day's standing will change, by gathering moments at which a verdict could turn
 * and evaluating the standing again at each. Rule windows and limits become delays that are added
 * to the trades' opens and closes; hour marks and times tied to the manual stop join them in one
 * ordered set. The standing just after each moment is reduced to a text key, and a moment is
 * reported where its key differs from the previous one. Gathering a moment too many therefore
 * costs one evaluation, while leaving one out can delay or lose a change.
 */
#include "AppGroup/StandingBoundaries.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

namespace qx::Standings {

namespace {

/// An instant to the whole second, as a boundary compares ends of waits and stops.
long long wholeSecond(Date at) { return std::isfinite(at) ? static_cast<long long>(std::floor(at)) : 0; }

/// The seconds after a trade's open or close at which a rule of this kind may change its mind.
void addDelays(const RuleSpec& spec, std::set<double>& delays) {
  if (const auto* kind = spec.as<RuleSpec::TimeStop>()) delays.insert(kind->limit);
  if (const auto* kind = spec.as<RuleSpec::Cooldown>()) delays.insert(kind->window);
  if (const auto* kind = spec.as<RuleSpec::SizeAfterLoss>()) delays.insert(kind->window);
  if (const auto* kind = spec.as<RuleSpec::ReviewOld>()) delays.insert(kind->limit);
  if (const auto* kind = spec.as<RuleSpec::SessionTrades>()) delays.insert(kind->gap);
  if (const auto* kind = spec.as<RuleSpec::SessionLength>()) {
    delays.insert(kind->limit);
    delays.insert(kind->gap);
  }
  if (const auto* kind = spec.as<RuleSpec::TokenWait>()) delays.insert(kind->window);
  if (const auto* kind = spec.as<RuleSpec::ReloadWait>()) delays.insert(kind->window);
  if (const auto* program = spec.as<RuleProgram>()) {
    for (const auto& comparison : RuleProgram::Expr::comparisons(program->condition())) {
      if (comparison.literal && comparison.literal->unit == RuleProgram::Literal::Unit::seconds) {
        // The size is taken because a delay counts forward from a trade: a literal of -3600 gives
        // 3600.
        delays.insert(std::abs(comparison.literal->value));
      }
      if (comparison.fact.isSession()) delays.insert(comparison.fact.gap);
    }
    if (program->action().kind == RuleProgram::Action::Kind::sellAfter) delays.insert(program->action().value);
  }
}

/// The window a rule counts from the start of the manual stop; none for other rules.
std::optional<double> windowFromStop(const RuleSpec& spec) {
  if (const auto* kind = spec.as<RuleSpec::ReloadWait>()) return kind->window;
  if (const auto* program = spec.as<RuleProgram>()) {
    const auto& condition = program->condition();
    // A compound condition gives no window, since it has no single literal to count from the stop.
    if (program->problem() || program->event() != RuleProgram::Event::deposit || !condition ||
        condition->kind() != RuleProgram::Expr::Kind::test || !condition->comparison().literal) {
      return std::nullopt;
    }
    return condition->comparison().literal->value;
  }
  return std::nullopt;
}

// States without an end time are told apart by their variant index alone, so a change inside such
// a state does not alter the key.
std::string stateKey(const Standing::State& state) {
  if (const auto* wait = std::get_if<Standing::Wait>(&state)) return fmt::format("wait {}", wholeSecond(wait->until));
  if (const auto* stop = std::get_if<Standing::Stop>(&state)) return fmt::format("stop {}", wholeSecond(stop->until));
  return fmt::format("case {}", state.index());
}

}  // namespace

std::set<double> boundaryDelays(const std::vector<AdoptedRule>& rules) {
  std::set<double> delays{0};
  for (const auto& rule : rules) addDelays(rule.spec, delays);
  return delays;
}

std::string standingKey(const StandingSummary& summary) {
  std::string key;
  if (const auto* wait = std::get_if<StandingSummary::Wait>(&summary.overall)) {
    key = fmt::format("wait {}", wholeSecond(wait->until));
  } else if (const auto* stop = std::get_if<StandingSummary::Stop>(&summary.overall)) {
    key = fmt::format("stop {}", wholeSecond(stop->until));
  } else if (const auto* act = std::get_if<StandingSummary::Act>(&summary.overall)) {
    key = fmt::format("act {}", act->trips);
  } else {
    key = "clear";
  }
  // An id "ab" is written as "2:ab". The order of standings and trips is part of the key, so the
  // same content in another order counts as a change.
  for (const auto& standing : summary.each) {
    // Lengths first, so no rule id or trip id can run into the next part.
    key += fmt::format("\n{}:{}|{}|{}", standing.id().size(), standing.id(), stateKey(standing.state),
                       standing.trips.size());
    for (const auto& trip : standing.trips) {
      const std::string id = trip.id();
      key += fmt::format("|{}:{}", id.size(), id);
    }
  }
  return key;
}

std::vector<Date> boundaries(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips,
                             const std::optional<ManualStop>& manual, int hours, const Calendar& calendar, Date now) {
  if (hours <= 0 || !std::isfinite(now)) return {};
  const Date end = now + static_cast<double>(hours) * 3'600;
  const std::set<double> delays = boundaryDelays(rules);

  std::set<Date> candidates;
  // With `now` at 1000 and a horizon of 1 hour, `end` is 4600. A close at 900 with a delay of 600
  // gives 1500, which is kept; with a delay of 0 it gives 900, which is dropped as past.
  const auto consider = [&](Date at) {
    if (std::isfinite(at) && now < at && at <= end) candidates.insert(at);
  };
  for (const auto& trip : trips) {
    for (const double delay : delays) {
      consider(trip.openedAt + delay);
      if (trip.closedAt) consider(*trip.closedAt + delay);
    }
  }
  // If the first mark is 2400 s after `now` and the horizon is 2 hours, the marks fall at 2400 and
  // 6000; 9600 is beyond 7200.
  if (auto mark = calendar.endOfHour(now)) {
    for (Date hour = *mark; hour <= end; hour += 3'600) candidates.insert(hour);
  }
  if (manual) {
    consider(manual->until);
    for (const auto& rule : rules) {
      if (const auto window = windowFromStop(rule.spec)) consider(manual->setAt + *window);
    }
  }

  // The parameter `now` hides the function of that name, hence the qualified call. Between calls
  // `at` alone varies.
  const auto keyAt = [&](Date at) { return standingKey(Standings::now(rules, trips, now, calendar, at, manual)); };
  std::vector<Date> changes;
  std::string previous = keyAt(now);
  for (const Date candidate : candidates) {
    // Probing a second late gives the same answer whether a rule counts the exact end of its
    // window as inside or outside.
    const Date at = candidate + 1;
    if (at > end) continue;
    std::string key = keyAt(at);
    // Comparison is with the last probe, not with the start, so a standing that turns and later
    // turns back yields two instants.
    if (key != previous) changes.push_back(at);
    previous = std::move(key);
  }
  return changes;
}

}  // namespace qx::Standings
