#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Records/Replay.h"
#include "Records/RuleSpec.h"
#include "RuleBooks/RuleBook.h"

namespace qx::testing_trips {

/// A proposed rule whose replay floors the given trips at `floor` USD; without trips the
/// rule has no replay.
inline RuleBook::Rule floorRule(std::string id, const std::vector<std::string>& tripIDs, double floor = 0,
                                std::optional<RuleSpec> spec = std::nullopt) {
  RuleBook::Rule rule;
  rule.insight.id = std::move(id);
  rule.insight.title = "Habit " + rule.insight.id;
  rule.insight.spec = std::move(spec);
  rule.name = "Rule " + rule.insight.id;
  if (!tripIDs.empty()) {
    Replay replay;
    for (const auto& trip : tripIDs) replay.effects.emplace(trip, Replay::Floor{floor});
    rule.insight.replay = std::move(replay);
  }
  rule.trips = {tripIDs.begin(), tripIDs.end()};
  return rule;
}

/// A book over the trips (the closed ones by close time) with these rules, each rule's
/// replayed trips in the broken index.
inline RuleBook bookOf(const std::vector<RoundTrip>& trips, std::vector<RuleBook::Rule> rules) {
  RuleBook book;
  for (const auto& trip : trips)
    if (trip.closedAt) book.closed.push_back(trip);
  std::stable_sort(book.closed.begin(), book.closed.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return *a.closedAt < *b.closedAt; });
  for (std::size_t i = 0; i < rules.size(); ++i)
    if (rules[i].insight.replay)
      for (const auto& [trip, effect] : rules[i].insight.replay->effects) book.brokenIndex[trip].push_back(i);
  book.rules = std::move(rules);
  return book;
}

}  // namespace qx::testing_trips
