#include <QString>

#include <algorithm>
#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/Positions/PositionGauges.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
#include "Onboarding/NeedsYou.h"
#include "Positions/PositionCard.h"
#include "Standings/Session.h"
#include "Theme/Display.h"

namespace qx::app {
namespace {

/// A rule without a network covers every position; a scoped one only its own network's.
bool covers(const AdoptedRule& rule, const RoundTrip& trip) {
  return !rule.network || rule.network->id() == trip.asset.network.id();
}

std::string lowered(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

std::string reason(const PositionCall::Break& broken) {
  const auto& spec = broken.rule.spec;
  if (spec.as<RuleSpec::TimeStop>()) return L10n("past your time stop");
  if (spec.as<RuleSpec::PriceStop>()) return L10n("below your price stop");
  if (spec.as<RuleSpec::ReviewOld>()) return L10n("open for %@", {NeedsYou::roughly(broken.gauge.value)});
  if (spec.as<RuleSpec::TakeProfit>()) return L10n("above your profit target");
  return L10n("over your %@", {lowered(broken.rule.name)});
}

/// A whole number of points: the fraction past the line times 100, halves away from zero.
long long points(double past) { return std::llround(past * 100); }

}  // namespace

std::vector<PositionGauge::Line> PositionCard::lines(const PositionCall& call, const RulesModel& rulesModel) {
  return PositionGauges::lines(call, *rulesModel.adopted);
}

GaugeRange PositionCard::scale(const std::vector<PositionCall>& calls, const RulesModel& rulesModel) {
  std::vector<double> returns;
  std::vector<double> values;
  for (const auto& call : calls) {
    if (const auto open = call.trip.openReturn()) returns.push_back(*open);
  }
  for (const auto& call : calls) {
    for (const auto& line : lines(call, rulesModel)) values.push_back(line.value);
  }
  // The arithmetic follows the rule as written, so a figure on a tenth's edge lands where a
  // trader reading the rule would put it.
  double lowest = 0;
  bool any = false;
  for (const double value : returns) {
    lowest = any ? std::min(lowest, value - 0.06) : value - 0.06;
    any = true;
  }
  for (const double value : values) {
    lowest = any ? std::min(lowest, value - 0.06) : value - 0.06;
    any = true;
  }
  double lower = any ? std::floor(std::min(lowest, -0.2) * 10) / 10 : -0.2;
  if (lower < -1.0) lower = -1.0;
  double upper = 0.2;
  if (!returns.empty()) {
    double highest = returns.front() + 0.06;
    for (const double value : returns) highest = std::max(highest, value + 0.06);
    upper = std::ceil(std::max(highest, 0.2) * 10) / 10;
  }
  if (upper >= 3.0) upper = 3.0;
  return {lower, upper};
}

std::optional<double> PositionCard::usualHold(const Network& network, const Published& published) {
  return PositionGauges::usualHold(network, *published.review);
}

bool PositionCard::watched(const PositionCall& call, const RulesModel& rulesModel) {
  return std::any_of(rulesModel.adopted->begin(), rulesModel.adopted->end(), [&](const AdoptedRule& rule) {
    return covers(rule, call.trip) && Standings::watchesPositions(rule.spec);
  });
}

std::string PositionCard::status(const PositionCall& call, const RulesModel& rulesModel, bool naming) {
  if (call.needsDecision()) return verdict(call);
  if (watched(call, rulesModel)) return L10n("Passes the rules you follow");
  const std::string& network = call.trip.asset.network.name();
  if (!call.lead || !call.lead->rule.insight.spec) return L10n("No rule applies to %@ positions", {network});
  if (naming)
    return L10n("No rule you follow applies to %@ · rule from your trades: %@",
                {network, rule(*call.lead->rule.insight.spec)});
  return L10n("No rule you follow applies to %@", {network});
}

std::string PositionCard::verdict(const PositionCall& call) {
  std::vector<std::string> reasons;
  for (const auto& broken : call.breaks) reasons.push_back(reason(broken));
  // Why a position needs a decision: the trader's rules about the token say no to a buy of it now
  if (!call.notAgain.empty()) reasons.push_back(L10n("a token your rules won't let you buy right now"));
  std::string joined;
  if (reasons.size() == 2) {
    // Two ways a position went through a limit
    joined = L10n("%@, and %@", {reasons[0], reasons[1]});
  } else {
    joined = Fmt::conjunction(reasons);
  }
  return Display::capitalized(joined);
}

std::string PositionCard::rule(const RuleSpec& spec) {
  if (const auto* stop = spec.as<RuleSpec::TimeStop>()) return L10n("a time stop at %@", {Fmt::duration(stop->limit)});
  if (const auto* stop = spec.as<RuleSpec::PriceStop>())
    return L10n("a price stop at %@", {Display::pct(-stop->stop, true)});
  if (const auto* age = spec.as<RuleSpec::ReviewOld>())
    return L10n("a max position age of %@", {Fmt::duration(age->limit)});
  if (const auto* target = spec.as<RuleSpec::TakeProfit>())
    return L10n("a profit target at %@", {Display::pct(target->target, true)});
  return L10n("a rule");
}

std::string PositionCard::distance(const PositionCall::Break& broken, std::optional<double> usual) {
  const auto& spec = broken.rule.spec;
  const auto& g = broken.gauge;
  if (const auto* stop = spec.as<RuleSpec::TimeStop>())
    return L10n("Open for %@, over your %@ rule", {NeedsYou::roughly(g.value), Fmt::duration(stop->limit)});
  if (const auto* stop = spec.as<RuleSpec::PriceStop>())
    return Display::inflected("^[%lld point](inflect: true) below the %@ you're following",
                              {points(g.value - stop->stop), Display::pct(-stop->stop, true)});
  if (spec.as<RuleSpec::ReviewOld>()) {
    if (!usual) return L10n("Open for %@", {NeedsYou::roughly(g.value)});
    return L10n("Open for %@ · your median hold time is %@", {NeedsYou::roughly(g.value), Fmt::duration(*usual)});
  }
  if (const auto* target = spec.as<RuleSpec::TakeProfit>())
    return Display::inflected("^[%lld point](inflect: true) above the %@ target you're following",
                              {points(g.value - target->target), Display::pct(target->target, true)});
  return L10n("over the limit you're following");
}

std::string PositionCard::standing(const RuleSpec& spec, const Gauge& gauge, const std::string& symbol) {
  const double v = gauge.value;
  if (spec.as<RuleSpec::TimeStop>() || spec.as<RuleSpec::ReviewOld>())
    return L10n("%@ has been open for %@.", {symbol, NeedsYou::roughly(v)});
  if (spec.as<RuleSpec::PriceStop>()) {
    if (v > 0) return L10n("%@ is down %@.", {symbol, Display::pct(v)});
    return L10n("%@ is up %@.", {symbol, Display::pct(-v)});
  }
  if (spec.as<RuleSpec::TakeProfit>()) {
    if (v >= 0) return L10n("%@ is up %@.", {symbol, Display::pct(v)});
    return L10n("%@ is down %@.", {symbol, Display::pct(-v)});
  }
  return {};
}

}  // namespace qx::app
