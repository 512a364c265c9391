#include "Habits/SourceCheck.h"

#include <cstddef>
#include <map>

#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Rules/RuleChecker.h"

namespace qx::Sources {

std::optional<std::pair<std::string, double>> worstGroup(const std::vector<std::pair<std::string, double>>& pairs) {
  const auto n = static_cast<double>(pairs.size());
  double sum = 0;
  struct Group {
    double total = 0;
    double count = 0;
  };
  std::map<std::string, Group> groups;  // in text order, so the first of equal totals wins
  for (const auto& [key, amount] : pairs) {
    sum += amount;
    Group& group = groups[key];
    group.total += amount;
    group.count += 1;
  }
  std::optional<std::pair<std::string, double>> worst;
  for (const auto& [key, group] : groups) {
    if (group.count < 8 || !(group.count < n) || !(group.total < 0)) continue;
    if (!((sum - group.total) / (n - group.count) > group.total / group.count)) continue;
    if (!worst || group.total < worst->second) worst = std::pair{key, group.total};
  }
  return worst;
}

std::vector<Insight> insight(const Checks::Context& context) {
  TripRefs kept;
  std::vector<std::pair<std::string, double>> pairs;
  for (const RoundTrip& trip : context.scored) {
    if (!trip.origin || trip.basisFromTransfer) continue;
    kept.push_back(trip);
    pairs.emplace_back(trip.origin->key(), trip.realizedPnL());
  }
  const auto worst = worstGroup(pairs);
  if (!worst) return {};

  TripRefs group;
  TripRefs others;
  // Each kept trip's key as it was built for the pairs, not built again.
  for (std::size_t i = 0; i < kept.size(); ++i) (pairs[i].first == worst->first ? group : others).push_back(kept[i]);
  const std::string title = group.front().origin->title();
  const std::string groupTally = Checks::tally(group);
  const std::string othersTally = Checks::tally(others);
  const RuleSpec spec{RuleSpec::SourceMute{worst->first, title}};

  Insight found;
  found.id = "source";
  found.kind = Insight::Kind::leak;
  found.title = L10n("You lose on tokens from %@", {title});
  found.detail = Inflection::inflected(
      "^[%lld trade](inflect: true) on tokens from %@: %@. ^[%lld trade](inflect: true) on tokens from other sources: %@.",
      {static_cast<std::int64_t>(group.size()), title, groupTally, static_cast<std::int64_t>(others.size()),
       othersTally});
  found.impactUSD = Checks::sumRealized(group);
  found.advice = Advice{
      L10n("Source: don't buy tokens from %@.", {title}),
      L10n("Tokens from %@: %@. Other tokens: %@.", {title, groupTally, othersTally}),
      L10n("No buys of tokens from %@.", {title}),
  };
  found.replay = context.findingReplay(spec);
  found.spec = spec;
  return {found};
}

}  // namespace qx::Sources
