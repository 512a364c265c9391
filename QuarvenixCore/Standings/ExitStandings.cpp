/*
 * Judges the open positions against the rules on when to leave them: time held, loss, gain and the
 * share sold by a position's room. `exitKinds` picks the function for the rule's kind, `overLimit`
 * measures the positions, and `watching` turns the measurement into a clear standing or a call to
 * act. The functions in between differ mainly in their wording, which they hand to `watching` as
 * callbacks. The gauge of the leading position goes along with either outcome.
 */
#include "Standings/ExitStandings.h"

#include <functional>
#include <utility>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Records/RuleSpec.h"
#include "Standings/Session.h"

namespace qx {

namespace {

/// A watching kind's standing from what it measured: `clear` with the clear line while no
/// position is past the setting, else `act` on the positions past it, with the line for one
/// position or for several (named by `Standings::positionsText`). Only the line needed is
/// made.
KindStanding watching(Standings::OverLimit measured, const std::function<std::string()>& clear,
                      const std::function<std::string(const RoundTrip&)>& one,
                      const std::function<std::string(const std::string&)>& several) {
  auto& past = measured.past;
  if (past.empty()) return {Standing::Clear{}, clear(), {}, measured.lead};
  // Both wordings read `past`, so the line is made before the positions are moved into the
  // standing.
  std::string line = past.size() == 1 ? one(past.front()) : several(Standings::positionsText(past));
  return {Standing::Act{}, std::move(line), std::move(past), measured.lead};
}

// The measurement takes its setting from the rule's spec. The number passed to each function below
// only fills its text, so it has to come from the same rule or the line would disagree with the
// result.
Standings::OverLimit measuredFor(const StandingContext& context) {
  return Standings::overLimit(context.openByNow, context.rule.spec, context.now);
}

KindStanding heldTooLong(const StandingContext& context, double limit) {
  const std::string setting = Fmt::duration(limit);
  // The callbacks hold references to locals of this function; that works because `watching` calls
  // them before it returns and keeps none of them.
  return watching(
      measuredFor(context), [&] { return L10n("No position open longer than %@.", {setting}); },
      [&](const RoundTrip& trip) {
        return L10n("%@ has been open for %@. Your limit is %@.",
                    {trip.symbol, Fmt::duration(context.now - trip.openedAt), setting});
      },
      [&](const std::string& names) { return L10n("%@ have been open past your %@ limit.", {names, setting}); });
}

// The clear line also counts the positions without a price: they were not measured, and the
// sentence alone would seem to speak for them too.
KindStanding downTooFar(const StandingContext& context, double stop) {
  const std::string setting = Fmt::pct(stop);
  return watching(
      measuredFor(context),
      [&] { return L10n("No open position is down %@.", {setting}) + Standings::unpricedNote(context.openByNow); },
      [&](const RoundTrip& trip) {
        // A loss is a negative return, so its sign is turned for the text: -0.25 is shown as a
        // fall of 0.25, in percent.
        return L10n("%@ is down %@. Your stop is %@.", {trip.symbol, Fmt::pct(-trip.openReturn().value_or(0)), setting});
      },
      [&](const std::string& names) { return L10n("%@ are below your %@ stop.", {names, setting}); });
}

KindStanding upToTarget(const StandingContext& context, double target) {
  const std::string setting = Fmt::pct(target);
  return watching(
      measuredFor(context),
      [&] { return L10n("No open position is up %@.", {setting}) + Standings::unpricedNote(context.openByNow); },
      [&](const RoundTrip& trip) {
        return L10n("%@ is up %@. Your target is %@.", {trip.symbol, Fmt::pct(trip.openReturn().value_or(0)), setting});
      },
      [&](const std::string& names) { return L10n("%@ are above your %@ target.", {names, setting}); });
}

KindStanding roomSoldOff(const StandingContext& context, double share) {
  // Measured before the call to `watching`, so that a missing lead can be caught first; otherwise
  // an empty `past` would give the clear line.
  auto measured = measuredFor(context);
  // No open position has room data: the rule has nothing to measure now.
  if (!measured.lead) return Standings::reminderOf(context.rule);
  const std::string setting = Fmt::pct(share);
  return watching(
      std::move(measured), [&] { return L10n("No room of an open position sold %@ of its tokens.", {setting}); },
      [&](const RoundTrip& trip) {
        return L10n("Wallets that bought %@ near your entry sold %@ of their tokens. Your limit is %@.",
                    {trip.symbol, Fmt::pct(trip.room ? trip.room->now() : 0), setting});
      },
      [&](const std::string& names) { return L10n("The rooms of %@ sold more than your limit of %@.", {names, setting}); });
}

}  // namespace

namespace Standings {

OverLimit overLimit(const std::vector<RoundTrip>& positions, const RuleSpec& spec, Date now) {
  OverLimit result;
  for (const RoundTrip& position : positions) {
    const auto reading = gauge(spec, position, now);
    if (!reading) continue;
    if (reading->applies) result.past.push_back(position);
    // The first of equal shares leads.
    if (!result.lead || reading->share() > result.lead->share()) result.lead = reading;
  }
  return result;
}

std::string positionsText(const std::vector<RoundTrip>& positions) {
  if (positions.size() >= 4) return Inflection::inflected("^[%lld position](inflect: true)", {positions.size()});
  std::vector<std::string> symbols;
  symbols.reserve(positions.size());
  for (const RoundTrip& position : positions) symbols.push_back(position.symbol);
  return names(symbols);
}

// The text begins with a space because it is appended to a finished sentence; when it is empty,
// nothing trails that sentence.
std::string unpricedNote(const std::vector<RoundTrip>& positions) {
  long long unpriced = 0;
  for (const RoundTrip& position : positions)
    if (!position.openReturn()) ++unpriced;
  if (unpriced == 0) return {};
  return " " + Inflection::inflected("^[%lld open position](inflect: true) ^[have](agreeWithArgument: 1) no price.",
                                     {unpriced});
}

// Time stops and reviews of old positions share one function, so a change to `heldTooLong` alters
// both kinds.
std::optional<KindStanding> exitKinds(const StandingContext& context) {
  const RuleSpec& spec = context.rule.spec;
  if (const auto* kind = spec.as<RuleSpec::TimeStop>()) return heldTooLong(context, kind->limit);
  if (const auto* kind = spec.as<RuleSpec::ReviewOld>()) return heldTooLong(context, kind->limit);
  if (const auto* kind = spec.as<RuleSpec::PriceStop>()) return downTooFar(context, kind->stop);
  if (const auto* kind = spec.as<RuleSpec::TakeProfit>()) return upToTarget(context, kind->target);
  if (const auto* kind = spec.as<RuleSpec::RoomLeft>()) return roomSoldOff(context, kind->share);
  // The three kinds listed get the rule's reminder without a look at the open positions; for any
  // other kind the empty result tells the caller that it was not handled here.
  switch (spec.kind()) {
    case RuleSpec::Case::holdRule:
    case RuleSpec::Case::trailingStop:
    case RuleSpec::Case::buyAgain:
      return reminderOf(context.rule);
    default:
      return std::nullopt;
  }
}

}  // namespace Standings

}  // namespace qx
