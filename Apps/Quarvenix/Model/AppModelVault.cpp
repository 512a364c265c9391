// The trader's allowance vault: its record, the remembered limits and the adopted rule that
// mirrors the daily limit, kept consistent.

#include <algorithm>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/AppModel.h"
#include "Vault/Allowance.h"

namespace qx::app {

namespace {

/// The key of the allowance kind, whatever the amount: the id of the one mirroring rule.
std::string allowanceRuleID() { return RuleSpec{RuleSpec::Allowance{}}.key(); }

}  // namespace

void VaultModel::setVault(std::optional<Vault> value) {
  if (showsSample()) return;
  const Date now = setup_.clock->now();
  // The limit outlives the setting, so a vault set again (or with another trading wallet)
  // gets it back.
  auto limits = owner().saved->vaultLimits();
  if (*vault) {
    const Vault settled = AllowanceVault::due(**vault, now);
    if (settled.limit) {
      limits[settled.address] = *settled.limit;
      owner().saved->setVaultLimits(limits);
    }
  }
  if (value) {
    if (const auto remembered = limits.find(value->address);
        remembered != limits.end() && AllowanceVault::takes(remembered->second))
      value->limit = remembered->second;
    // The top-ups count days over the limit from when it took effect: a limit with no date
    // would mark no day over at all, so it counts from now.
    if (value->limit && !value->limitSince) value->limitSince = now;
  }
  vault = value;
  if (*vault && (*vault)->limit) followAllowance(*(*vault)->limit);

  const std::string id = allowanceRuleID();
  if (!value && owner().adoptedIndex(id)) {
    // A rule's name, then what changed
    owner().changingRules(L10n("Allowance: Off"), [&] {
      auto list = *owner().adopted;
      std::erase_if(list, [&](const AdoptedRule& rule) { return rule.id == id; });
      owner().apply({*owner().ruleChoices, std::move(list)});
    });
  }
}

void VaultModel::setAllowance(double usd) {
  if (showsSample() || !*vault) return;
  vault = AllowanceVault::set(**vault, usd, setup_.clock->now());
  // A raise that waits leaves the rule at the old limit until it is settled.
  if ((*vault)->limit) followAllowance(*(*vault)->limit);
}

void VaultModel::settleVault() {
  if (showsSample() || !*vault) return;
  const Vault settled = AllowanceVault::due(**vault, setup_.clock->now());
  if (settled == **vault) return;
  vault = settled;
  if (settled.limit) followAllowance(*settled.limit);
}

std::optional<AllowanceVault::Plan> VaultModel::allowancePlan() const {
  const auto& current = *review;
  return AllowanceVault::plan(*owner().adopted, current ? current->trips : std::vector<RoundTrip>{}, setup_.calendar);
}

std::optional<AllowanceVault::TopUps> VaultModel::topUps() const {
  const auto& current = *review;
  if (!*vault || !current || !current->capital) return std::nullopt;
  const Date now = setup_.clock->now();
  const Vault settled = AllowanceVault::due(**vault, now);
  return AllowanceVault::topUps(current->capital->flows, settled, settled.limit, setup_.calendar, now);
}

void VaultModel::followAllowance(double perDay) {
  const RuleSpec wanted{RuleSpec::Allowance{perDay}};
  const std::string id = wanted.key();
  if (const auto index = owner().adoptedIndex(id); index && (*owner().adopted)[*index].spec == wanted) return;

  const std::string amount = Fmt::usd(perDay);
  Advice advice;
  advice.rule = L10n("Allowance: withdraw up to %@ per day from your vault.", {amount});
  advice.why = L10n("The vault enforces the limit when you don't.");
  advice.measure = L10n("No day over %@ from the vault.", {amount});
  // A rule's name, then its new value
  owner().changingRules(L10n("Allowance: Follow %@", {amount}), [&] {
    auto list = *owner().adopted;
    std::erase_if(list, [&](const AdoptedRule& rule) { return rule.id == id; });
    list.push_back(AdoptedRule::make(id, wanted, std::nullopt, wanted.name(), advice, setup_.clock->now()));
    owner().apply({*owner().ruleChoices, std::move(list)});
  });
}

}  // namespace qx::app
