#include "Unwind/Unwind.h"

#include <cmath>
#include <limits>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Rules/BuiltInRuleText.h"
#include "Rules/FactBook.h"
#include "Rules/RuleEvaluation.h"

namespace qx::Unwind {
namespace {

using Kind = UnwindGuard::Kind;

/// The line a price move gives: a target at a gain (0 included), else a stop at the loss.
UnwindGuard priceLine(double move, std::optional<std::string> from) {
  if (move >= 0) return UnwindGuard{Kind::target, move, 0, std::move(from)};
  return UnwindGuard{Kind::stop, -move, 0, std::move(from)};
}

std::optional<UnwindGuard> stampLine(const TradePlan& stamp) {
  const std::optional<std::string> from = "stamp";
  if (stamp.anchor) {
    switch (stamp.anchor->kind) {
      case ThesisAnchor::Case::price: return priceLine(stamp.anchor->value, from);
      case ThesisAnchor::Case::time: return UnwindGuard{Kind::time, stamp.anchor->value, 0, from};
      case ThesisAnchor::Case::roomExit: return std::nullopt;
    }
    return std::nullopt;
  }
  if (!stamp.thesis) return std::nullopt;
  switch (*stamp.thesis) {
    case ThesisClass::scalp: return UnwindGuard{Kind::time, 900, 0, from};
    case ThesisClass::narrative: return UnwindGuard{Kind::stop, 0.3, 0, from};
    case ThesisClass::reversion: return UnwindGuard{Kind::stop, 0.12, 0, from};
    case ThesisClass::curve: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<RuleProgram> writtenForm(const AdoptedRule& rule) {
  if (const auto* program = rule.spec.as<RuleProgram>()) return *program;
  return BuiltInRuleText::program(rule.spec, rule.network);
}

std::optional<UnwindGuard> ruleLine(const RuleProgram::Action& action, const std::string& name) {
  switch (action.kind) {
    case RuleProgram::Action::Kind::sellAfter: return UnwindGuard{Kind::time, action.value, 0, name};
    case RuleProgram::Action::Kind::sellAt: return priceLine(action.value, name);
    case RuleProgram::Action::Kind::trail: return UnwindGuard{Kind::trail, action.value, action.after, name};
    default: return std::nullopt;
  }
}

bool trips(const UnwindGuard& guard, const ArmedPosition& position, const UnwindReading& reading) {
  const double entry = position.entry.price;
  const double price = reading.price;
  const double v = guard.value;
  // Comparisons with NaN are false, so a value that is no number never trips.
  switch (guard.kind) {
    case Kind::stop: return price <= entry * (1 - v);
    // At an entry price of 0 every price is a gain of "any size": no target can mean that.
    case Kind::target: return entry > 0 && price >= entry * (1 + v);
    case Kind::trail: return position.peak >= entry * (1 + guard.arm) && price <= position.peak * (1 - v);
    case Kind::time: return reading.at - position.boughtAt >= v;
    case Kind::poolDrop:
      return position.entry.poolCash > 0 && reading.poolCash <= position.entry.poolCash * (1 - v);
    case Kind::holdersSold: {
      if (!position.entry.holders || !(*position.entry.holders > 0)) return false;
      double now = reading.holders.value_or(std::numeric_limits<double>::infinity());
      return now <= *position.entry.holders * (1 - v);
    }
    case Kind::creatorSold: {
      double before = position.entry.creator.value_or(0);
      double now = reading.creator.value_or(std::numeric_limits<double>::infinity());
      return before > now;
    }
  }
  return false;
}

}  // namespace

const std::vector<UnwindGuard>& always() {
  static const std::vector<UnwindGuard> lines{UnwindGuard{Kind::poolDrop, poolDrop, 0, std::nullopt},
                                              UnwindGuard{Kind::holdersSold, holdersSold, 0, std::nullopt},
                                              UnwindGuard{Kind::creatorSold, 0, 0, std::nullopt}};
  return lines;
}

std::vector<UnwindGuard> guards(const std::vector<AdoptedRule>& rules, const TokenFacts& token,
                                const std::vector<RoundTrip>& trips, const std::optional<ManualStop>& manual,
                                const std::optional<TradePlan>& stamp, const Calendar& calendar, Date now) {
  std::vector<UnwindGuard> lines;
  if (stamp)
    if (auto line = stampLine(*stamp)) lines.push_back(*line);

  std::shared_ptr<const FactBook> facts;
  const FactBook::Probe probe = FactBook::Probe::forToken(now, token);
  for (const AdoptedRule& rule : rules) {
    if (rule.network && rule.network->id() != token.asset.network.id()) continue;
    if (rule.experiment) continue;
    auto program = writtenForm(rule);
    if (!program || program->isInert() || program->event() != RuleProgram::Event::buy) continue;
    if (program->condition()) {
      if (!facts) facts = FactBook::forMoment(trips, now, calendar, manual);
      if (evaluate(*program->condition(), *facts, probe) != RuleProgram::Truth::yes) continue;
    }
    if (auto line = ruleLine(program->action(), rule.name)) lines.push_back(*line);
  }
  lines.insert(lines.end(), always().begin(), always().end());
  return lines;
}

std::optional<UnwindGuard> trip(ArmedPosition& position, const UnwindReading& reading) {
  if (position.peak <= reading.price) position.peak = reading.price;
  if (reading.venue && position.entry.venue && *reading.venue != *position.entry.venue) {
    position.entry.poolCash = reading.poolCash;
    position.entry.venue = reading.venue;
  }
  for (const UnwindGuard& guard : position.guards)
    if (trips(guard, position, reading)) return guard;
  return std::nullopt;
}

std::string text(const UnwindGuard& guard) {
  switch (guard.kind) {
    // An unwind line: sell at this change from the buy
    case Kind::stop: return L10n("Stop at %@", {Fmt::pct(-guard.value, true)});
    // An unwind line: sell at this gain
    case Kind::target: return L10n("Target at %@", {Fmt::pct(guard.value, true)});
    // An unwind line: once up the second value, sell at the first value under the highest price
    case Kind::trail: return L10n("Trail %@ after %@", {Fmt::pct(guard.value, false), Fmt::pct(guard.arm, true)});
    // An unwind line: sell this long after the buy
    case Kind::time: return L10n("Sell after %@", {Fmt::duration(guard.value)});
    // An unwind line: sell when the pool's cash falls this much from the buy
    case Kind::poolDrop: return L10n("Pool cash %@", {Fmt::pct(-guard.value, true)});
    // An unwind line: sell when the 10 largest holders keep this much less
    case Kind::holdersSold: return L10n("Largest holders %@", {Fmt::pct(-guard.value, true)});
    // An unwind line: sell when the token's creator sells
    case Kind::creatorSold: return L10n("Creator sells");
  }
  return {};
}

std::string reason(const UnwindGuard& guard, const ArmedPosition& position, const UnwindReading& reading) {
  const UnwindReading& entry = position.entry;
  switch (guard.kind) {
    case Kind::stop:
    case Kind::target: return L10n("price is %@ from your entry", {Fmt::pct(reading.price / entry.price - 1, true)});
    case Kind::trail: return L10n("price dropped %@ from its high", {Fmt::pct(1 - reading.price / position.peak, false)});
    // Why the vault sells: this long since the buy
    case Kind::time: return L10n("%@ since the buy", {Fmt::duration(reading.at - position.boughtAt)});
    case Kind::poolDrop:
      return L10n("its pool lost %@ of its liquidity",
                  {Fmt::pct(1 - reading.poolCash / std::max(1.0, entry.poolCash), false)});
    case Kind::holdersSold: {
      double held = reading.holders.value_or(0);
      double before = std::max(1.0, entry.holders.value_or(1));
      return L10n("top holders sold %@", {Fmt::pct(1 - held / before, false)});
    }
    case Kind::creatorSold: return L10n("its creator sold");
  }
  return {};
}

}  // namespace qx::Unwind
