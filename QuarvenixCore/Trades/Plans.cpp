#include "Trades/Plans.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "Rules/RuleChecker.h"
#include "RuleBooks/ReplayResults.h"

namespace qx::Plans {

namespace {

/// A price level first reached in the trip's last second, or after it was sold: the path runs
/// on past the sale, and such a touch is no break of a stop or a target.
bool touchedAtSell(const RuleSpec& rule, const Replay::Effect& effect, const RoundTrip& trip) {
  if (rule.kind() != RuleSpec::Case::priceStop && rule.kind() != RuleSpec::Case::takeProfit) return false;
  const auto* exit = std::get_if<Replay::ExitAt>(&effect);
  return exit && trip.closedAt && exit->time >= *trip.closedAt - 1;
}

/// A sale at most 3 percentage points past the stop, where no path showed the crossing, honours
/// the stop.
bool soldNearStop(const RuleSpec& rule, const Replay::Effect& effect, const RoundTrip& trip) {
  const auto* stop = rule.as<RuleSpec::PriceStop>();
  if (!stop || !std::holds_alternative<Replay::Floor>(effect) || !(trip.costOfSold > 0)) return false;
  return (trip.proceeds - trip.costOfSold) / trip.costOfSold >= -(stop->stop + 0.03);
}

std::string keptText(const RuleSpec& rule, const TradePlan& plan) {
  switch (rule.kind()) {
    case RuleSpec::Case::priceStop:
      return L10n("Your stop was \u2212%@, and you honored it.", {Fmt::pct(plan.stop.value_or(0))});
    case RuleSpec::Case::takeProfit:
      return L10n("Your target was +%@, and you stuck to it.", {Fmt::pct(plan.target.value_or(0))});
    case RuleSpec::Case::timeStop:
      return L10n("You planned to hold for %@ or less, and stuck to it.", {Fmt::duration(plan.maxHold.value_or(0))});
    case RuleSpec::Case::sizeCap:
      return L10n("You planned to size %@ or less, and stuck to it.", {Fmt::usd(plan.size.value_or(0))});
    default:
      return {};
  }
}

std::string brokenText(const RuleSpec& rule, const TradePlan& plan, const RoundTrip& trip) {
  switch (rule.kind()) {
    case RuleSpec::Case::priceStop: {
      const std::string sold =
          trip.costOfSold > 0 ? Fmt::pct(trip.realizedPnL() / trip.costOfSold, true) : std::string("\u2014");
      return L10n("You sold at %@. Your plan was \u2212%@.", {sold, Fmt::pct(plan.stop.value_or(0))});
    }
    case RuleSpec::Case::takeProfit:
      return L10n("Price went above your +%@ target and you didn't sell.", {Fmt::pct(plan.target.value_or(0))});
    case RuleSpec::Case::timeStop: {
      const double held = trip.closedAt ? *trip.closedAt - trip.openedAt : 0;
      return L10n("You held for %@. Your plan was %@.", {Fmt::duration(held), Fmt::duration(plan.maxHold.value_or(0))});
    }
    case RuleSpec::Case::sizeCap:
      return L10n("You put in %@. Your plan was %@.", {Fmt::usd(trip.invested), Fmt::usd(plan.size.value_or(0))});
    default:
      return {};
  }
}

}  // namespace

std::map<std::string, TradePlan> attach(const std::vector<TradePlan>& plans, const std::vector<RoundTrip>& trips) {
  // 1.–2.
  std::map<std::string, TradePlan> out;
  if (plans.empty()) return out;
  std::vector<const TradePlan*> order;
  order.reserve(plans.size());
  for (const auto& plan : plans) order.push_back(&plan);
  std::stable_sort(order.begin(), order.end(),
                   [](const TradePlan* a, const TradePlan* b) { return a->madeAt < b->madeAt; });
  // Each planned token's trips in list order: a plan reads only its own token's trips, so
  // attaching costs one pass over the history, not one per plan (the window's pages ask for
  // it); a trip's id is made only once it is a candidate.
  using Token = std::pair<std::string_view, std::string_view>;
  std::map<Token, std::vector<std::size_t>> byToken;
  for (const auto& plan : plans) byToken.try_emplace(Token{plan.asset.network.id(), plan.asset.address});
  for (std::size_t i = 0; i < trips.size(); ++i) {
    const auto token = byToken.find(Token{trips[i].asset.network.id(), trips[i].asset.address});
    if (token != byToken.end()) token->second.push_back(i);
  }
  std::vector<std::optional<std::string>> ids(trips.size());
  const auto idOf = [&](std::size_t i) -> const std::string& {
    if (!ids[i]) ids[i] = trips[i].id();
    return *ids[i];
  };
  // 3.–4. The earliest opened candidate, the first of the list among equals.
  for (const TradePlan* plan : order) {
    const auto token = byToken.find(Token{plan->asset.network.id(), plan->asset.address});
    if (token == byToken.end()) continue;
    std::optional<std::size_t> best;
    for (const std::size_t i : token->second) {
      const RoundTrip& trip = trips[i];
      if (!(trip.openedAt >= plan->madeAt) || !(trip.openedAt < plan->madeAt + window)) continue;
      if (out.contains(idOf(i))) continue;
      if (!best || trip.openedAt < trips[*best].openedAt) best = i;
    }
    if (best) out.emplace(idOf(*best), *plan);
  }
  return out;
}

std::vector<PlanLine> report(const TradePlan& plan, const RoundTrip& trip, const Calendar& calendar, Date now) {
  std::vector<PlanLine> lines;
  if (!trip.closedAt) return lines;
  for (const auto& rule : plan.rules()) lines.push_back(line(rule, plan, trip, calendar, now));
  return lines;
}

PlanLine line(const RuleSpec& rule, const TradePlan& plan, const RoundTrip& trip, const Calendar& calendar, Date now) {
  // 1. The checker lists the trip only when it counts in the scored statistics and breaks the rule.
  std::optional<Replay::Effect> effect;
  bool listed = false;
  for (const auto& [listedTrip, listedEffect] : RuleChecker::violations(rule, std::vector<RoundTrip>{trip}, calendar, now)) {
    if (listedTrip.id() != trip.id()) continue;
    listed = true;
    effect = listedEffect;
    break;
  }
  // 2. Forgiven touches and near-stop sales.
  const bool forgiven = listed && effect && (touchedAtSell(rule, *effect, trip) || soldNearStop(rule, *effect, trip));
  // 3. Kept.
  if (!listed || forgiven) return PlanLine{true, keptText(rule, plan), std::nullopt};
  // 4. Broken; a flag without an effect changes nothing the trip made.
  const double cost = effect ? ReplayResults::outcome(trip, {*effect}) - trip.realizedPnL() : 0;
  return PlanLine{false, brokenText(rule, plan, trip) + costText(cost), cost};
}

std::string costText(double cost) {
  // The space stands outside the localised text.
  if (cost > HalfCent::kAmount) return " " + L10n("That cost %@.", {Fmt::usd(cost)});
  if (cost < -HalfCent::kAmount) return " " + L10n("It gave %@ more.", {Fmt::usd(-cost)});
  return {};
}

}  // namespace qx::Plans
