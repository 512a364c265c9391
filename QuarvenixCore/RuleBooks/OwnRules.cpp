#include "RuleBooks/OwnRules.h"

#include <map>
#include <set>
#include <utility>

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/SplitMix64.h"
#include "RuleBooks/ReplayResults.h"
#include "Rules/ShuffleText.h"
#include "Rules/TripSets.h"

namespace qx {
namespace {

// Trades since writing before a rule can be tested on them, and how many it must touch.
constexpr std::int64_t kForwardTrades = 15;
constexpr std::int64_t kForwardTouched = 3;
// The seven bytes of "Written" as one big-endian number: one seed for every rule, so the
// same trades and effects always give the same answer.
constexpr std::uint64_t kSampleSeed = 0x5772697474656EULL;
constexpr int kSamples = 1000;

}  // namespace

Review adding(const Review& review, const OwnRules* own) {
  if (!own || own->insights.empty()) return review;
  Review added = review;
  for (const Insight& insight : own->insights) added.insights.push_back(insight);
  // The review's own entries stay where a written rule's id is already taken.
  std::map<std::string, Sensitivity> sensitivity = review.sensitivity ? *review.sensitivity : std::map<std::string, Sensitivity>{};
  for (const auto& [key, value] : own->sensitivity) sensitivity.try_emplace(key, value);
  added.sensitivity = std::move(sensitivity);
  for (const auto& [key, value] : own->trust) added.trust.try_emplace(key, value);
  for (const auto& [key, value] : own->ranges) added.ranges.try_emplace(key, value);
  return added;
}

std::string OwnRules::id(const RuleProgram& rule) {
  const std::string key = "own." + rule.slug();
  return rule.network() ? rule.network()->id() + "." + key : key;
}

Trust::Check OwnRules::forwardCheck(const Replay& replay, TripView counted, Date written,
                                    const Calendar& calendar) {
  // 1, 2. The trades opened since the rule was written, and which of them it touched.
  std::vector<RoundTrip> after;
  std::set<std::string> keys;
  for (const RoundTrip& trip : counted) {
    if (trip.openedAt >= written) {
      after.push_back(trip);
      keys.insert(trip.id());
    }
  }
  Replay touched = replay;
  std::erase_if(touched.effects, [&keys](const auto& entry) { return !keys.contains(entry.first); });
  const auto n = static_cast<std::int64_t>(after.size());
  const auto d = static_cast<std::int64_t>(touched.effects.size());
  const std::string day = Fmt::day(written, calendar);

  if (n < kForwardTrades) {
    std::string text = Inflection::inflected(
        "No test yet: you wrote this rule on %@ after seeing these trades. Needs ^[%lld new trade](inflect: true).",
        {day, kForwardTrades});
    // Translator: new trades so far
    if (n > 0) text += " " + L10n("It has %lld.", {n});
    return {Trust::Mark::shaky, std::move(text)};
  }
  if (d < kForwardTouched) {
    return {Trust::Mark::shaky,
            Inflection::inflected(
                "No test yet: it only affected %lld of the ^[%lld trade](inflect: true) since you wrote it on %@.",
                {d, n, day})};
  }
  const double delta = ReplayResults::deltaOf(touched, after);
  if (HalfCent::atLeast(delta)) {
    return {Trust::Mark::pass,
            Inflection::inflected("Test on the ^[%lld trade](inflect: true) after you wrote it: +%@.",
                                  {n, Fmt::usd(delta)})};
  }
  if (HalfCent::atMostMinus(delta)) {
    return {Trust::Mark::luck, Inflection::inflected("Test on the ^[%lld trade](inflect: true) after you wrote it: %@.",
                                                     {n, Fmt::usd(delta)})};
  }
  return {Trust::Mark::luck,
          Inflection::inflected("Test on the ^[%lld trade](inflect: true) after you wrote it: no change.", {n})};
}

std::optional<Trust::Chance> OwnRules::sampleCheck(const std::map<std::string, Replay::Effect>& effects,
                                                   TripView counted) {
  // 1. Only a rule that skips trades, skips nothing else, and leaves some trades.
  std::set<std::string> skipped;
  for (const auto& [key, effect] : effects) {
    if (std::holds_alternative<Replay::Skip>(effect)) skipped.insert(key);
  }
  if (skipped.empty() || skipped.size() != effects.size() || skipped.size() >= counted.size()) return std::nullopt;

  // 2-4. The skipped trades' total, and per network (catalogue order) the list of results
  // with the number of skipped trades to draw from it.
  double skippedTotal = 0;
  struct Group {
    std::vector<double> results;
    std::size_t draws = 0;
  };
  std::map<Network, Group> groups;
  for (const RoundTrip& trip : counted) {
    const double result = trip.realizedPnL();
    Group& group = groups[trip.asset.network];
    group.results.push_back(result);
    if (skipped.contains(trip.id())) {
      skippedTotal += result;
      ++group.draws;
    }
  }
  std::erase_if(groups, [](const auto& entry) { return entry.second.draws == 0; });

  // 5-7. Partial shuffles in place, never reset between samples.
  const double threshold = skippedTotal + 1e-9;
  SplitMix64 generator(kSampleSeed);
  std::int64_t hits = 0;
  for (int sample = 0; sample < kSamples; ++sample) {
    double total = 0;
    for (auto& [network, group] : groups) {
      std::vector<double>& list = group.results;
      for (std::size_t k = 0; k < group.draws; ++k) {
        const auto j = k + static_cast<std::size_t>(generator.nextBelow(list.size() - k));
        if (j != k) std::swap(list[k], list[j]);
        total += list[k];
      }
    }
    if (threshold >= total) ++hits;
  }

  // 8-10. The chance, its sentence and its mark.
  const double p = static_cast<double>(hits + 1) / (kSamples + 1);
  const auto n = static_cast<std::int64_t>(skipped.size());
  const std::string amount = Fmt::usd(skippedTotal);
  const std::string phrase = shuffleText(p);
  Trust::Chance chance;
  chance.share = p;
  if (p < 0.05) {
    chance.check = {Trust::Mark::neutral,
                    L10n("A random sample of %lld of your trades lands at %@ or less only %@. You wrote this rule after "
                         "seeing these trades, so this isn't a real test.",
                         {n, amount, phrase})};
  } else {
    chance.check = {p < 0.2 ? Trust::Mark::shaky : Trust::Mark::luck,
                    L10n("A random sample of %lld of your trades lands at %@ or less %@.", {n, amount, phrase})};
  }
  return chance;
}

}  // namespace qx
