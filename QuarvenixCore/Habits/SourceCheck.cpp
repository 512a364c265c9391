#include "Habits/SourceCheck.h"

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Records/Origin.h"
#include "Records/OriginNumbers.h"
#include "Records/RoundTrip.h"
#include "Rules/RuleChecker.h"

namespace qx::Sources {

namespace {

/// The kept trips' origins as `worstGroup` reads their keys: each distinct key text once, in
/// text order, and for each trip the place of its key among them. A trader's trades come
/// from a handful of origins, so a key is made once per origin, not once per trade (equal
/// origins have equal keys; origins apart may still share one).
struct KeyGroups {
  std::vector<std::string> keys{};     ///< text order
  std::vector<std::size_t> groupOf{};  ///< per kept trip, its key's place in `keys`
};

KeyGroups keyGroups(std::span<const Origin* const> origins) {
  OriginNumbers numbers;
  std::vector<std::size_t> numberOf;
  numberOf.reserve(origins.size());
  for (const Origin* origin : origins) numberOf.push_back(numbers.number(*origin));
  std::map<std::string, std::size_t> places;  // text order
  std::vector<std::map<std::string, std::size_t>::iterator> placeOfNumber;
  placeOfNumber.reserve(numbers.distinct().size());
  for (const Origin* origin : numbers.distinct()) placeOfNumber.push_back(places.try_emplace(origin->key(), 0).first);
  KeyGroups out;
  out.keys.reserve(places.size());
  for (auto& [key, place] : places) {
    place = out.keys.size();
    out.keys.push_back(key);
  }
  out.groupOf.reserve(numberOf.size());
  for (const std::size_t number : numberOf) out.groupOf.push_back(placeOfNumber[number]->second);
  return out;
}

/// `worstGroup` over the pairs (`keys[groupOf[i]]`, `amounts[i]`): the same sums in the same
/// order, the groups taken in text order; the place of the worst key and its total.
std::optional<std::pair<std::size_t, double>> worstOf(const KeyGroups& groups, std::span<const double> amounts) {
  const auto n = static_cast<double>(amounts.size());
  double sum = 0;
  struct Group {
    double total = 0;
    double count = 0;
  };
  std::vector<Group> totals(groups.keys.size());
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    sum += amounts[i];
    Group& group = totals[groups.groupOf[i]];
    group.total += amounts[i];
    group.count += 1;
  }
  std::optional<std::pair<std::size_t, double>> worst;
  for (std::size_t g = 0; g < totals.size(); ++g) {
    const Group& group = totals[g];
    if (group.count < 8 || !(group.count < n) || !(group.total < 0)) continue;
    if (!((sum - group.total) / (n - group.count) > group.total / group.count)) continue;
    if (!worst || group.total < worst->second) worst = std::pair{g, group.total};
  }
  return worst;
}

}  // namespace

std::optional<std::pair<std::string, double>> worstGroup(const std::vector<std::pair<std::string, double>>& pairs) {
  std::map<std::string, std::size_t> places;  // text order
  for (const auto& pair : pairs) places.try_emplace(pair.first, 0);
  KeyGroups groups;
  for (auto& [key, place] : places) {
    place = groups.keys.size();
    groups.keys.push_back(key);
  }
  std::vector<double> amounts;
  amounts.reserve(pairs.size());
  for (const auto& [key, amount] : pairs) {
    groups.groupOf.push_back(places.find(key)->second);
    amounts.push_back(amount);
  }
  const auto worst = worstOf(groups, amounts);
  if (!worst) return std::nullopt;
  return std::pair{groups.keys[worst->first], worst->second};
}

std::vector<Insight> insight(const Checks::Context& context) {
  TripRefs kept;
  std::vector<const Origin*> origins;
  std::vector<double> amounts;
  for (const RoundTrip& trip : context.scored) {
    if (!trip.origin || trip.basisFromTransfer) continue;
    kept.push_back(trip);
    origins.push_back(&*trip.origin);
    amounts.push_back(trip.realizedPnL());
  }
  const KeyGroups groups = keyGroups(origins);
  const auto worstAt = worstOf(groups, amounts);
  if (!worstAt) return {};
  const std::string& worstKey = groups.keys[worstAt->first];

  TripRefs group;
  TripRefs others;
  for (std::size_t i = 0; i < kept.size(); ++i) (groups.groupOf[i] == worstAt->first ? group : others).push_back(kept[i]);
  const std::string title = group.front().origin->title();
  const std::string groupTally = Checks::tally(group);
  const std::string othersTally = Checks::tally(others);
  const RuleSpec spec{RuleSpec::SourceMute{worstKey, title}};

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
  return Checks::only(std::move(found));
}

}  // namespace qx::Sources
