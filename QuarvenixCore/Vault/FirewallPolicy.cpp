/*
 * Turns adopted rules into the limits of a vault in two stages. First numbers filters the rules
 * through applicable and lets the smallest offer win, in dollars, with built-in numbers where
 * there was none; then limits divides by the coin price and scales to base units. The network,
 * decimals and open cap from parameters tie both stages to one chain. Nothing here keeps state, so
 * a new price needs only limits run again.
 */
#include "Vault/FirewallPolicy.h"

#include <cmath>
#include <limits>

#include "Records/RuleFile.h"
#include "Rules/BuiltInRuleText.h"

namespace qx::FirewallPolicy {
namespace {

template <class T>
struct Choice {
  std::optional<T> value;
  std::string rule;

  // The unusable flag matters only until a value is held: a later NaN, infinity or largest integer
  // is never less than that value, so the comparison drops it. The strict less-than leaves a tie
  // with the earlier rule.
  void offer(T candidate, const std::string& name, bool unusable) {
    if (!value) {
      if (unusable) return;
      value = candidate;
      rule = name;
    } else if (candidate < *value) {
      value = candidate;
      rule = name;
    }
  }
};

// The written form of a rule: its own program, or the rule language's text of a built-in
// kind read back; none when it has no text or the text yields no rule.
std::optional<RuleProgram> writtenForm(const AdoptedRule& rule) {
  if (const auto* program = rule.spec.as<RuleProgram>()) return *program;
  auto text = BuiltInRuleText::programText(rule.spec, rule.network);
  if (!text) return std::nullopt;
  RuleFile file = RuleFile::read(*text);
  if (file.rules.empty()) return std::nullopt;
  return file.rules.front().program;
}

// Only a buy program with no condition and no problem that sets a largest size counts, because
// FirewallLimits has no field that could carry a condition.
std::optional<double> writtenPerBuy(const AdoptedRule& rule) {
  auto program = writtenForm(rule);
  if (!program || program->event() != RuleProgram::Event::buy || program->condition() || program->problem() ||
      program->action().kind != RuleProgram::Action::Kind::sizeMax)
    return std::nullopt;
  return program->action().value;
}

bool unusableAmount(double value) { return std::isnan(value) || value == std::numeric_limits<double>::infinity(); }

// Base units of a dollar amount; none when the result is no 128-bit whole number.
std::optional<UInt128> baseUnits(double usd, double price, int decimals) {
  double units = std::floor(usd / price * std::pow(10.0, decimals));
  // Checked before the cast, which is undefined for a double outside the integer's range. As an
  // example, 100 dollars at a price of 2000 with 18 decimals gives 5 × 10^16 units.
  if (!std::isfinite(units) || units < 0 || units >= std::ldexp(1.0, 128)) return std::nullopt;
  return static_cast<UInt128>(units);
}

}  // namespace

ChainParameters parameters(const VaultNetwork::Chain& chain) {
  if (std::holds_alternative<VaultNetwork::Solana>(chain)) return {Network::solana(), 9, solanaOpen};
  constexpr std::uint32_t noCap = std::numeric_limits<std::uint32_t>::max();
  return {chain == VaultNetwork::sepolia() ? Network::ethereum() : Network::base(), 18, noCap};
}

std::vector<AdoptedRule> applicable(const std::vector<AdoptedRule>& rules, const Network& ruleNetwork) {
  std::vector<AdoptedRule> out;
  for (const AdoptedRule& rule : rules)
    if ((!rule.network || rule.network->id() == ruleNetwork.id()) && !rule.experiment) out.push_back(rule);
  return out;
}

Numbers numbers(const std::vector<AdoptedRule>& rules, const Network& ruleNetwork) {
  Choice<double> perBuy, perDay;
  Choice<std::int64_t> open;
  for (const AdoptedRule& rule : applicable(rules, ruleNetwork)) {
    if (auto written = writtenPerBuy(rule)) perBuy.offer(*written, rule.name, unusableAmount(*written));
    if (const auto* cap = rule.spec.as<RuleSpec::SizeCap>()) perBuy.offer(cap->cap, rule.name, unusableAmount(cap->cap));
    if (const auto* allowance = rule.spec.as<RuleSpec::Allowance>())
      perDay.offer(allowance->perDay, rule.name, unusableAmount(allowance->perDay));
    if (const auto* limit = rule.spec.as<RuleSpec::OpenLimit>())
      open.offer(limit->positions, rule.name, limit->positions == std::numeric_limits<std::int64_t>::max());
  }

  Numbers result;
  result.perBuy = perBuy.value.value_or(perBuyWithoutRule);
  if (perBuy.value) result.perBuyRule = perBuy.rule;
  // With no rules this is 20 × 100 = 2000 dollars; an allowance can lower it but not raise it.
  result.perDay = buysPerDay * result.perBuy;
  if (perDay.value) {
    result.perDay = std::min(result.perDay, *perDay.value);
    result.perDayRule = perDay.rule;
  }
  result.buysPerDay = buysPerDay;
  if (open.value) {
    // A count beyond 32 bits is no limit a vault can hold; it stands as the widest one.
    constexpr std::int64_t widest = std::numeric_limits<std::uint32_t>::max();
    // Clamped while still 64 bits wide, so 2^32 becomes 2^32 − 1 instead of wrapping to 0; a limit
    // of 0 or less becomes 1.
    result.open = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*open.value, 1, widest));
    result.openRule = open.rule;
  } else {
    result.open = openWithoutRule;
  }
  return result;
}

std::optional<FirewallLimits> limits(const Numbers& numbers, double price, int decimals, std::uint32_t maxOpen) {
  // Written as a negation so that a NaN price is turned away too.
  if (!(price > 0)) return std::nullopt;
  auto perBuy = baseUnits(numbers.perBuy, price, decimals);
  auto perDay = baseUnits(numbers.perDay, price, decimals);
  if (!perBuy || !perDay) return std::nullopt;
  return FirewallLimits{*perBuy, *perDay, numbers.buysPerDay, 0, std::min(numbers.open, maxOpen), exitSlipBps};
}

}  // namespace qx::FirewallPolicy
