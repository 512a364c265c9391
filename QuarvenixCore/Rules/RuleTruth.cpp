/*
 * Compares numbers with a small tolerance and tells whether a rule reads facts of the token being
 * bought.
 */
#include "Rules/RuleTruth.h"

#include <algorithm>
#include <cmath>

namespace qx::RuleTruth {

using Op = RuleProgram::Op;

bool holds(Op op, double value, double literal) {
  if (std::isnan(value) || std::isnan(literal)) return false;
  // For a literal of 600 the tolerance is 0.0000006, so 600.0000003 meets le, ge and eq but not
  // gt.
  const double t = std::max(1.0, std::abs(literal)) * 1e-9;
  switch (op) {
    case Op::le: return value <= literal + t;
    case Op::ge: return value >= literal - t;
    case Op::ne: return std::abs(value - literal) > t;
    case Op::lt: return value < literal - t;
    case Op::gt: return value > literal + t;
    case Op::eq: return std::abs(value - literal) <= t;
  }
  return false;
}

bool readsTokenFacts(const RuleProgram& rule) {
  const auto facts = rule.facts();
  return std::any_of(facts.begin(), facts.end(), [](const Fact& fact) { return fact.isTokenEntry(); });
}

}  // namespace qx::RuleTruth
