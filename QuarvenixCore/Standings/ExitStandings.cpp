#include "Standings/ExitStandings.h"

#include <utility>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Records/RuleSpec.h"

namespace qx {

namespace {

/// How far one open position has come toward a watching rule's setting; none for a kind
/// that watches no positions and for a position the kind cannot measure.
std::optional<Gauge> exitPositionGauge(const RuleSpec& spec, const RoundTrip& trip, Date now) {
  const auto held = [&](double limit) {
    const double seconds = now - trip.openedAt;
    return Gauge{seconds, limit, Gauge::Unit::seconds, seconds > limit};
  };
  if (const auto* kind = spec.as<RuleSpec::TimeStop>()) return held(kind->limit);
  if (const auto* kind = spec.as<RuleSpec::ReviewOld>()) return held(kind->limit);
  if (const auto* kind = spec.as<RuleSpec::PriceStop>()) {
    const auto change = trip.openReturn();
    if (!change) return std::nullopt;
    return Gauge{-*change, kind->stop, Gauge::Unit::fraction, -*change >= kind->stop};
  }
  if (const auto* kind = spec.as<RuleSpec::TakeProfit>()) {
    const auto change = trip.openReturn();
    if (!change) return std::nullopt;
    return Gauge{*change, kind->target, Gauge::Unit::fraction, *change >= kind->target};
  }
  if (const auto* kind = spec.as<RuleSpec::RoomLeft>()) {
    if (!trip.room) return std::nullopt;
    const double share = trip.room->now();
    return Gauge{share, kind->share, Gauge::Unit::fraction, share >= kind->share};
  }
  return std::nullopt;
}

KindStanding clearOf(std::string line, Standings::OverLimit measured) {
  return {Standing::Clear{}, std::move(line), {}, measured.lead};
}

KindStanding actOn(std::string line, Standings::OverLimit measured) {
  return {Standing::Act{}, std::move(line), std::move(measured.past), measured.lead};
}

KindStanding heldTooLong(const StandingContext& context, double limit) {
  auto measured = Standings::overLimit(context.openByNow, context.rule, context.now);
  const auto& past = measured.past;
  const std::string setting = Fmt::duration(limit);
  if (past.empty()) return clearOf(L10n("No position open longer than %@.", {setting}), std::move(measured));
  std::string line = past.size() == 1 ? L10n("%@ has been open for %@. Your limit is %@.",
                                             {past.front().symbol, Fmt::duration(context.now - past.front().openedAt), setting})
                                      : L10n("%@ have been open past your %@ limit.", {Standings::positionsText(past), setting});
  return actOn(std::move(line), std::move(measured));
}

KindStanding downTooFar(const StandingContext& context, double stop) {
  auto measured = Standings::overLimit(context.openByNow, context.rule, context.now);
  const auto& past = measured.past;
  const std::string setting = Fmt::pct(stop);
  if (past.empty())
    return clearOf(L10n("No open position is down %@.", {setting}) + Standings::unpricedNote(context.openByNow),
                   std::move(measured));
  std::string line = past.size() == 1 ? L10n("%@ is down %@. Your stop is %@.",
                                             {past.front().symbol, Fmt::pct(-past.front().openReturn().value_or(0)), setting})
                                      : L10n("%@ are below your %@ stop.", {Standings::positionsText(past), setting});
  return actOn(std::move(line), std::move(measured));
}

KindStanding upToTarget(const StandingContext& context, double target) {
  auto measured = Standings::overLimit(context.openByNow, context.rule, context.now);
  const auto& past = measured.past;
  const std::string setting = Fmt::pct(target);
  if (past.empty())
    return clearOf(L10n("No open position is up %@.", {setting}) + Standings::unpricedNote(context.openByNow),
                   std::move(measured));
  std::string line = past.size() == 1 ? L10n("%@ is up %@. Your target is %@.",
                                             {past.front().symbol, Fmt::pct(past.front().openReturn().value_or(0)), setting})
                                      : L10n("%@ are above your %@ target.", {Standings::positionsText(past), setting});
  return actOn(std::move(line), std::move(measured));
}

KindStanding roomSoldOff(const StandingContext& context, double share) {
  auto measured = Standings::overLimit(context.openByNow, context.rule, context.now);
  // No open position has room data: the rule has nothing to measure now.
  if (!measured.lead) return Standings::reminderOf(context.rule);
  const auto& past = measured.past;
  const std::string setting = Fmt::pct(share);
  if (past.empty())
    return clearOf(L10n("No room of an open position sold %@ of its tokens.", {setting}), std::move(measured));
  const RoundTrip& first = past.front();
  std::string line =
      past.size() == 1
          ? L10n("Wallets that bought %@ near your entry sold %@ of their tokens. Your limit is %@.",
                 {first.symbol, Fmt::pct(first.room ? first.room->now() : 0), setting})
          : L10n("The rooms of %@ sold more than your limit of %@.", {Standings::positionsText(past), setting});
  return actOn(std::move(line), std::move(measured));
}

}  // namespace

namespace Standings {

OverLimit overLimit(const std::vector<RoundTrip>& positions, const AdoptedRule& rule, Date now) {
  OverLimit result;
  for (const RoundTrip& position : positions) {
    const auto gauge = exitPositionGauge(rule.spec, position, now);
    if (!gauge) continue;
    if (gauge->applies) result.past.push_back(position);
    if (!result.lead || gauge->share() > result.lead->share()) result.lead = gauge;
  }
  return result;
}

std::string positionsText(const std::vector<RoundTrip>& positions) {
  if (positions.size() >= 4) return L10n("%lld positions", {positions.size()});
  std::vector<std::string> symbols;
  symbols.reserve(positions.size());
  for (const RoundTrip& position : positions) symbols.push_back(position.symbol);
  return names(symbols);
}

std::string unpricedNote(const std::vector<RoundTrip>& positions) {
  long long unpriced = 0;
  for (const RoundTrip& position : positions)
    if (!position.openReturn()) ++unpriced;
  if (unpriced == 0) return {};
  return " " + L10n("%lld open positions have no price.", {unpriced});
}

std::optional<KindStanding> exitKinds(const StandingContext& context) {
  const RuleSpec& spec = context.rule.spec;
  if (const auto* kind = spec.as<RuleSpec::TimeStop>()) return heldTooLong(context, kind->limit);
  if (const auto* kind = spec.as<RuleSpec::ReviewOld>()) return heldTooLong(context, kind->limit);
  if (const auto* kind = spec.as<RuleSpec::PriceStop>()) return downTooFar(context, kind->stop);
  if (const auto* kind = spec.as<RuleSpec::TakeProfit>()) return upToTarget(context, kind->target);
  if (const auto* kind = spec.as<RuleSpec::RoomLeft>()) return roomSoldOff(context, kind->share);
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
