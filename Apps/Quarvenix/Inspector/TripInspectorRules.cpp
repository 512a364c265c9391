// What the rules of the replay do to one trip, as the trip pane lists them: the broken rules
// with an effect on it, the short text of each effect, the row help and the estimate.
#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "Inspector/TripInspector.h"
#include "RuleBooks/ReplayResults.h"
#include "Theme/Display.h"

namespace qx::app::TripView {

std::vector<RulePair> pairs(const RoundTrip& trip, const RuleBook& book, const std::set<std::string>& leading) {
  const std::string id = trip.id();
  std::vector<RulePair> first;
  std::vector<RulePair> rest;
  for (const auto& broken : book.broken(id)) {
    // The pairs point at the book's own rules, which live as long as it.
    const RuleBook::Rule* rule = &broken;
    if (!rule->insight.replay) continue;
    const auto effect = rule->insight.replay->effects.find(id);
    if (effect == rule->insight.replay->effects.end()) continue;
    (leading.contains(rule->id()) ? first : rest).push_back({rule, effect->second});
  }
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

std::vector<RulePair> onPairs(const std::vector<RulePair>& pairs, const RuleBook::RuleIDs& on) {
  std::vector<RulePair> out;
  for (const auto& pair : pairs) {
    if (on.contains(pair.rule->id())) out.push_back(pair);
  }
  return out;
}

std::string shortText(const Replay::Effect& effect, const RoundTrip& trip) {
  return std::visit(
      [&trip](const auto& value) -> std::string {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, Replay::ExitEarly>) {
          const double hold = trip.closedAt ? *trip.closedAt - trip.openedAt : 0;
          // What a rule does to a trade
          return L10n("Sold after %@", {Fmt::duration(value.fraction * hold)});
        } else if constexpr (std::is_same_v<Case, Replay::Floor>) {
          const double p = trip.costOfSold > 0 ? (value.usd + trip.feeUSD) / trip.costOfSold : 0;
          // What a rule does to a trade
          return L10n("Sold at %@", {Fmt::pct(p, true)});
        } else if constexpr (std::is_same_v<Case, Replay::Scale>) {
          // What a rule does to a trade: a smaller position
          return L10n("Size %@", {Display::usd(value.factor * trip.invested)});
        } else if constexpr (std::is_same_v<Case, Replay::ExitAt>) {
          // What a rule does to a trade
          return L10n("Sold at %@", {Fmt::pct(value.ret, true)});
        } else if constexpr (std::is_same_v<Case, Replay::Trimmed>) {
          // What a rule does to a trade: without the buys below the average price
          return L10n("Fewer buys");
        } else {
          // What a rule does to a trade: it would not open it
          return L10n("Not bought");
        }
      },
      effect);
}

std::string ruleHelp(const RuleBook::Rule& rule) {
  std::string help = Display::prose(rule.advice.rule);
  if (rule.keeps && rule.trips.size() >= 2) {
    help += "\n" + Display::inflected("Across the ^[%lld trade](inflect: true) it affects: %@ in the replay.",
                                      {static_cast<long long>(rule.trips.size()), Display::usd(*rule.keeps, true)});
  }
  return help;
}

std::string rowHelp(const RulePair& pair, const RoundTrip& trip) {
  return pair.rule->fullName() + ": " + Display::prose(ReplayResults::sentence(pair.effect, trip)) + "\n" +
         ruleHelp(*pair.rule);
}

std::string changeSymbol(Replay::Change change) {
  switch (change) {
    case Replay::Change::soldSooner:
      return "timer";
    case Replay::Change::fewerBuys:
      return "minus.circle";
    case Replay::Change::smaller:
      return "arrow.down.right.and.arrow.up.left";
    case Replay::Change::none:
      return "equal";
    case Replay::Change::notBought:
      return "nosign";
  }
  return "equal";
}

PaletteColor keepTint(double keep) {
  if (!HalfCent::away(keep)) return PaletteColor::muted;  // also a figure that is not a number
  return keep < 0 ? PaletteColor::loss : PaletteColor::accent;
}

std::string estimateText(const std::vector<RulePair>& pairs, const std::vector<RulePair>& on, const RoundTrip& trip) {
  std::string text;
  for (const auto& pair : pairs) {
    std::string sentence = ReplayResults::sentence(pair.effect, trip);
    if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] = static_cast<char>(sentence[0] - 32);
    if (!text.empty()) text += "\n";
    text += pair.rule->fullName() + ": " + Display::prose(sentence);
  }
  if (on.size() >= 2) {
    std::vector<Replay::Effect> effects;
    for (const auto& pair : on) effects.push_back(pair.effect);
    text += "\n" + Display::prose(ReplayResults::together(effects, trip));
  }
  return text;
}

}  // namespace qx::app::TripView
