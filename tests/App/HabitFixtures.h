#pragma once
// Findings and the rules made from them, for the overview and habits page tests.
#include <optional>
#include <string>
#include <vector>

#include "Records/Insight.h"
#include "Records/Trust.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/BookSupport.h"

namespace qx::app::habit_fixtures {

inline Insight finding(std::string id, std::optional<double> impact, Insight::Kind kind = Insight::Kind::leak) {
  Insight insight;
  insight.id = std::move(id);
  insight.kind = kind;
  insight.title = "Habit " + insight.id;
  insight.detail = "It cost you. More follows.";
  insight.impactUSD = impact;
  return insight;
}

/// A rule made from the finding `id` over these trip ids, with a trust grade when given.
inline RuleBook::Rule ruleFor(std::string id, const std::vector<std::string>& trips,
                              std::optional<Trust::Grade> grade = std::nullopt) {
  auto rule = testing_trips::floorRule(std::move(id), trips);
  if (grade) {
    Trust trust;
    trust.grade = *grade;
    rule.trust = trust;
  }
  return rule;
}

/// A rule made from the finding `id` over `count` made-up trip ids.
inline RuleBook::Rule ruleFor(std::string id, int count, std::optional<Trust::Grade> grade = std::nullopt) {
  std::vector<std::string> trips;
  for (int i = 0; i < count; ++i) trips.push_back(id + "-trip" + std::to_string(i));
  return ruleFor(std::move(id), trips, grade);
}

}  // namespace qx::app::habit_fixtures
