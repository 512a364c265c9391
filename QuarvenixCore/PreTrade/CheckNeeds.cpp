#include "PreTrade/CheckNeeds.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Records/Fact.h"
#include "Records/PreTradeCheck.h"
#include "Records/RuleProgram.h"
#include "Records/RuleSpec.h"

namespace qx::PreTrade {

namespace {

bool applies(const AdoptedRule& rule, const AssetID& token) {
  return !rule.network || rule.network->id() == token.network.id();
}

/// The program of a written rule that can be read: none for other kinds and inert ones.
const RuleProgram* readable(const AdoptedRule& rule) {
  const auto* program = std::get_if<RuleProgram>(&rule.spec.value);
  if (!program || program->problem()) return nullptr;
  return program;
}

bool reads(const RuleProgram& program, Fact::Case fact) {
  const auto comparisons = RuleProgram::Expr::comparisons(program.condition());
  return std::any_of(comparisons.begin(), comparisons.end(),
                     [fact](const RuleProgram::Comparison& comparison) { return comparison.fact.kind == fact; });
}

/// A line.rank literal as the place the line read must reach: rounded up, plus 1, held
/// within the 64-bit range; none for a value that is not a number.
std::optional<std::int64_t> placeBound(double value) {
  if (std::isnan(value)) return std::nullopt;
  constexpr double top = 9'223'372'036'854'775'807.0;  // 2^63, one past the largest
  const double place = std::ceil(value) + 1;
  if (place >= top) return std::numeric_limits<std::int64_t>::max();
  if (place < -top) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(place);
}

std::optional<std::int64_t> ruleLineLimit(const AdoptedRule& rule) {
  if (const auto* line = std::get_if<RuleSpec::LineLimit>(&rule.spec.value)) return line->max;
  const auto* program = readable(rule);
  if (!program) return std::nullopt;
  std::optional<std::int64_t> limit;
  for (const auto& comparison : RuleProgram::Expr::comparisons(program->condition())) {
    if (comparison.fact.kind != Fact::Case::lineRank || !comparison.literal) continue;
    const auto bound = placeBound(comparison.literal->value);
    if (bound && (!limit || *bound > *limit)) limit = bound;
  }
  return limit;
}

}  // namespace

std::optional<std::int64_t> lineLimit(const std::vector<AdoptedRule>& rules, const AssetID& token) {
  std::optional<std::int64_t> largest;
  for (const auto& rule : rules) {
    if (!applies(rule, token)) continue;
    const auto limit = ruleLineLimit(rule);
    if (limit && (!largest || *limit > *largest)) largest = limit;
  }
  return largest;
}

bool needsWeekAgo(const std::vector<AdoptedRule>& rules, const AssetID& token) {
  return std::any_of(rules.begin(), rules.end(), [&token](const AdoptedRule& rule) {
    if (!applies(rule, token)) return false;
    if (std::holds_alternative<RuleSpec::EntryFilter>(rule.spec.value)) return true;
    const auto* program = readable(rule);
    return program && reads(*program, Fact::Case::tokenRunup);
  });
}

bool needsLinks(const std::vector<AdoptedRule>& rules, const AssetID& token) {
  // Links are counted only for Solana tokens.
  if (token.network.id() != Network::solana().id()) return false;
  return std::any_of(rules.begin(), rules.end(), [&token](const AdoptedRule& rule) {
    if (!applies(rule, token)) return false;
    if (std::holds_alternative<RuleSpec::KnownSeller>(rule.spec.value)) return true;
    const auto* program = readable(rule);
    return program && reads(*program, Fact::Case::tokenLinks);
  });
}

bool readsMoment(const std::vector<AdoptedRule>& rules) {
  // The moment facts are the run of cases from the book's effective bets to the market
  // regime; the network of a rule does not matter here.
  const auto first = static_cast<int>(Fact::Case::bookEffectiveBets);
  const auto last = static_cast<int>(Fact::Case::marketRegime);
  return std::any_of(rules.begin(), rules.end(), [&](const AdoptedRule& rule) {
    const auto* program = readable(rule);
    if (!program) return false;
    const auto comparisons = RuleProgram::Expr::comparisons(program->condition());
    return std::any_of(comparisons.begin(), comparisons.end(), [&](const RuleProgram::Comparison& comparison) {
      const auto kind = static_cast<int>(comparison.fact.kind);
      return kind >= first && kind <= last;
    });
  });
}

Needs needs(const std::vector<AdoptedRule>& rules, const AssetID& token) {
  return Needs{lineLimit(rules, token), needsWeekAgo(rules, token)};
}

}  // namespace qx::PreTrade
