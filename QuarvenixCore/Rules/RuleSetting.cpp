#include "Rules/RuleSetting.h"

#include <algorithm>
#include <cmath>

#include "Rules/SettingGrids.h"

namespace qx::RuleSetting {
namespace {

using Expr = RuleProgram::Expr;
using Unit = RuleProgram::Literal::Unit;

/// Rebuilds the tree from the right, so that the first test with a literal met is the last
/// one in text order. Untouched branches are shared, not copied. Recursion is bounded by the
/// depth the tree makers allow.
RuleProgram::ExprPtr replaceLast(const RuleProgram::ExprPtr& node, double value, bool& done) {
  switch (node->kind()) {
    case Expr::Kind::test: {
      const auto& comparison = node->comparison();
      if (!comparison.literal) return node;
      done = true;
      return Expr::test(comparison.fact, comparison.op, RuleProgram::Literal{value, comparison.literal->unit});
    }
    case Expr::Kind::negation: {
      auto operand = replaceLast(node->left(), value, done);
      return done ? Expr::negation(std::move(operand)) : node;
    }
    case Expr::Kind::conjunction:
    case Expr::Kind::disjunction: {
      auto right = replaceLast(node->right(), value, done);
      if (done) {
        return node->kind() == Expr::Kind::conjunction ? Expr::conjunction(node->left(), std::move(right))
                                                       : Expr::disjunction(node->left(), std::move(right));
      }
      auto left = replaceLast(node->left(), value, done);
      if (!done) return node;
      return node->kind() == Expr::Kind::conjunction ? Expr::conjunction(std::move(left), node->right())
                                                     : Expr::disjunction(std::move(left), node->right());
    }
  }
  return node;
}

/// The candidate values of a primary setting, or none for a unit without usual values.
std::optional<std::vector<double>> candidatesFor(const RuleProgram::Primary& primary, RuleProgram::Action::Kind action) {
  static const std::vector<double> sleepHours = {4, 5, 6, 7, 8, 9};
  static const std::vector<double> moods = {1, 2, 3, 4, 5};
  static const std::vector<double> multipliers = {0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.8, 0.9};
  static const std::vector<double> numbers = {1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 25, 30, 40, 50, 75, 100};
  const double x = std::abs(primary.literal.value);
  if (primary.fact && !primary.fact->isSession()) {
    switch (primary.fact->kind) {
      case Fact::Case::tokenAge: return nearby(setting_grid::tokenAges(), x);
      case Fact::Case::tokenCap: return nearby(setting_grid::marketCaps(), x);
      case Fact::Case::lineRank: return nearby(setting_grid::placesInLine(), x);
      case Fact::Case::daySleep: return nearby(sleepHours, x);
      case Fact::Case::dayMood: return nearby(moods, x);
      default: break;
    }
  }
  switch (primary.literal.unit) {
    case Unit::seconds: return nearby(setting_grid::durations(), x);
    case Unit::fraction: return nearby(setting_grid::shares(), x);
    case Unit::usd: return scaled(x);
    case Unit::number:
      return nearby(action == RuleProgram::Action::Kind::sizeScale ? multipliers : numbers, x);
    case Unit::weekday:
    case Unit::regime: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

RuleProgram::ExprPtr replacingLiteral(const RuleProgram::ExprPtr& condition, double value) {
  if (!condition) return condition;
  bool done = false;
  return replaceLast(condition, value, done);
}

RuleProgram withPrimary(const RuleProgram& rule, double value) {
  using Action = RuleProgram::Action;
  if (rule.isInert() || !rule.primary()) return rule;
  Action action = rule.action();
  RuleProgram::ExprPtr condition = rule.condition();
  switch (action.kind) {
    case Action::Kind::sizeMax:
    case Action::Kind::sizeScale:
    case Action::Kind::sellAfter:
    case Action::Kind::sellAt:
    case Action::Kind::trail: action.value = value; break;
    case Action::Kind::skip:
    case Action::Kind::stop:
    case Action::Kind::block: condition = replacingLiteral(rule.condition(), value); break;
  }
  return RuleProgram::make(rule.name(), rule.network(), rule.event(), std::move(condition), action);
}

std::optional<std::vector<RuleProgram>> variants(const RuleProgram& rule) {
  const auto found = rule.primary();
  if (!found) return std::nullopt;
  auto values = candidatesFor(*found, rule.action().kind);
  if (!values) return std::nullopt;
  if (found->literal.value < 0) {
    std::reverse(values->begin(), values->end());
    for (double& value : *values) value = -value;
  }
  std::vector<RuleProgram> rules;
  for (double value : *values) {
    RuleProgram moved = withPrimary(rule, value);
    // An inert rule would be replayed as a rule that does nothing and shown as "skip".
    if (moved.isInert()) continue;
    if (std::none_of(rules.begin(), rules.end(), [&](const RuleProgram& kept) { return kept == moved; }))
      rules.push_back(std::move(moved));
  }
  return rules;
}

std::vector<double> nearby(const std::vector<double>& grid, double x) {
  const double tolerance = std::abs(x) / 1'000'000;
  std::vector<double> below;
  std::vector<double> above;
  for (double value : grid) {
    if (value < x - tolerance) below.push_back(value);
    else if (value > x + tolerance && above.size() < 2) above.push_back(value);
  }
  std::vector<double> out(below.size() > 2 ? below.end() - 2 : below.begin(), below.end());
  out.push_back(x);
  out.insert(out.end(), above.begin(), above.end());
  return out;
}

std::vector<double> scaled(double x) {
  std::vector<double> out;
  for (double factor : {0.5, 0.75, 1.0, 1.5, 2.0}) out.push_back(factor == 1.0 ? x : twoSignificantDigits(factor * x));
  return out;
}

double twoSignificantDigits(double value) {
  if (!(value > 0)) return 0;
  if (!std::isfinite(value)) return value;
  // The decimal exponent of the leading digit, made sure of where log10 rounds.
  int exponent = static_cast<int>(std::floor(std::log10(value)));
  if (std::pow(10.0, exponent) > value) --exponent;
  else if (std::pow(10.0, exponent + 1) <= value) ++exponent;
  const int shift = exponent - 1;
  // Scaling by a power of ten that is exact (up to 10^22) keeps the quotient as close to the
  // decimal value as binary allows; 10^-k is never exact, so small values are multiplied.
  const double scale = std::pow(10.0, std::abs(shift));
  const double digits = shift >= 0 ? value / scale : value * scale;
  if (!std::isfinite(digits)) return value;
  double whole = std::floor(digits);
  // A product that is a half in decimals can land a few units of the last place below it.
  if (digits - whole >= 0.5 - 1e-9) whole += 1;
  const double rounded = shift >= 0 ? whole * scale : whole / scale;
  return std::isfinite(rounded) ? rounded : value;
}

}  // namespace qx::RuleSetting
