// The trader's allowance vault: its record, the remembered limits and the adopted rule that
// mirrors the daily limit, kept consistent.

#include "Model/Vault/VaultModel.h"

#include <algorithm>
#include <utility>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/AppSetup.h"
#include "Model/SampleWallets.h"
#include "SavedState/SavedState.h"
#include "Records/CapitalFlows.h"
#include "Vault/Allowance.h"

namespace qx::app {

namespace {

/// The key of the allowance kind, whatever the amount: the id of the one mirroring rule.
std::string allowanceRuleID() { return RuleSpec{RuleSpec::Allowance{}}.key(); }

/// Where the adopted rule `id` stands among `rules`; none when it is not adopted.
std::optional<std::size_t> indexOf(const std::vector<AdoptedRule>& rules, const std::string& id) {
  const auto found = std::find_if(rules.begin(), rules.end(), [&](const AdoptedRule& rule) { return rule.id == id; });
  if (found == rules.end()) return std::nullopt;
  return static_cast<std::size_t>(found - rules.begin());
}

}  // namespace

void VaultModel::setVault(std::optional<Vault> value) {
  if (showsSample()) return;
  const Date now = setup_.clock->now();
  // The limit outlives the setting, so a vault set again (or with another trading wallet)
  // gets it back.
  auto limits = saved_.vaultLimits();
  if (*vault) {
    const Vault settled = AllowanceVault::due(**vault, now);
    if (settled.limit) {
      limits[settled.address] = *settled.limit;
      saved_.setVaultLimits(limits);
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
  if (!value && indexOf(*reads_.adopted, id)) {
    // A rule's name, then what changed
    peer_.vaultChangeAdopted(L10n("Allowance: Off"), [&](std::vector<AdoptedRule>& list) {
      std::erase_if(list, [&](const AdoptedRule& rule) { return rule.id == id; });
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
  const auto& current = *review_;
  return AllowanceVault::plan(*reads_.adopted, current ? current->trips : std::vector<RoundTrip>{},
                              setup_.calendar);
}

std::optional<AllowanceVault::TopUps> VaultModel::topUps() const {
  const auto& current = *review_;
  if (!*vault || !current || !current->capital) return std::nullopt;
  const Date now = setup_.clock->now();
  const Vault settled = AllowanceVault::due(**vault, now);
  return AllowanceVault::topUps(current->capital->flows, settled, settled.limit, setup_.calendar, now);
}

void VaultModel::followAllowance(double perDay) {
  const RuleSpec wanted{RuleSpec::Allowance{perDay}};
  const std::string id = wanted.key();
  const auto rules = *reads_.adopted;
  if (const auto index = indexOf(rules, id); index && rules[*index].spec == wanted) return;

  const std::string amount = Fmt::usd(perDay);
  Advice advice;
  advice.rule = L10n("Allowance: withdraw up to %@ per day from your vault.", {amount});
  advice.why = L10n("The vault enforces the limit when you don't.");
  advice.measure = L10n("No day over %@ from the vault.", {amount});
  // A rule's name, then its new value
  peer_.vaultChangeAdopted(L10n("Allowance: Follow %@", {amount}), [&](std::vector<AdoptedRule>& list) {
    std::erase_if(list, [&](const AdoptedRule& rule) { return rule.id == id; });
    list.push_back(AdoptedRule::make(id, wanted, std::nullopt, wanted.name(), advice, setup_.clock->now()));
  });
}

void VaultModel::followVault(const std::shared_ptr<const Review>& current) {
  // The alerts read the armed positions the sync's watch has just brought up to date.
  later([this, current] { syncFirewall(false, life_.guard([this, current] { alertLines(*current); })); });
}

void VaultModel::readBack(bool sample) {
  if (sample) {
    vault = std::nullopt;
  } else {
    vault = saved_.vault();
  }
}

VaultModel::VaultModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
                       const Observed<std::shared_ptr<const Review>>& review, const Observed<Date>& clock,
                       const ProblemLog& problems, const AppSetup& setup, VaultReads reads, TradePlans& plans,
                       CardActions& cards, VaultPeer& peer)
    : saved_(saved),
      wallets_(wallets),
      review_(review),
      clock_(clock),
      problems_(problems),
      setup_(setup),
      reads_(reads),
      plans_(plans),
      cards_(cards),
      peer_(peer) {
  openFirewall();
  // The wallet list is not read yet: the stored one says whether the sample will be shown.
  if (!areSampleWallets(saved_.wallets())) vault.initialise(saved_.vault());
  vault.didSet([this](const std::optional<Vault>&) {
    if (!showsSample()) saved_.setVault(*vault);
  });
}

VaultModel::~VaultModel() { life_.end(); }

bool VaultModel::showsSample() const { return areSampleWallets(*wallets_); }

void VaultModel::later(std::function<void()> work) { MainQueue::post(life_.guard(std::move(work))); }

}  // namespace qx::app
