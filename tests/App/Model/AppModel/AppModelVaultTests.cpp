// The allowance vault in the central model: the record, the remembered limits and the one
// adopted rule that mirrors the daily limit, with its toast.
#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Foundation/Fmt.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Vault/VaultModel.h"
#include "Sample/Sample.h"
#include "Vault/Allowance.h"

namespace qx::app {
namespace {
namespace app_model_vault_tests {

// Drives the vault side of the model through setVault, setAllowance and settleVault, and checks
// that the vault record, the adopted allowance rule and the toast agree after each step. A first
// limit or a cut applies at once, while a raise waits inside the record until it is settled.
// Removing a vault files its limit under the address, and setting a vault there again reads it
// back. Time comes from the harness clock, so the clock.set before a call decides what that call
// finds due.
const std::string kMultisig = "0x3333333333333333333333333333333333333333";

class VaultHarness : public ModelHarness {
 protected:
  // The wallet is stored before build(), so the model starts with a trader of its own and not the
  // sample, which gets no vault.
  AppModel& ready() {
    storeWallets({wallet(kAddress)});
    AppModel& m = build();
    undoOf(m).undoManager = undo;
    return m;
  }
  // The limit goes straight into the field, past setAllowance, so a test can hand setVault a vault
  // that already carries one. The address must be one that make accepts, since the result is
  // dereferenced unchecked.
  static Vault vaultAt(const std::string& address, std::optional<double> limit = std::nullopt) {
    Vault v = *AllowanceVault::make(Vault::Kind::safe, address, Network::base(), kAddress);
    v.limit = limit;
    return v;
  }
  /// The adopted allowance rules' amounts, in list order.
  static std::vector<double> allowanceRules(const AppModel& m) {
    // A list and not a single amount, so a doubled rule shows: {500, 500} fails against {500}.
    std::vector<double> out;
    for (const auto& rule : *rulesOf(m).adopted)
      if (const auto* allowance = rule.spec.as<RuleSpec::Allowance>()) out.push_back(allowance->perDay);
    return out;
  }
  // Empty when no toast is up. A toast stays until it is replaced or cleared, so a test that
  // expects silence resets it first.
  std::optional<std::string> toastText(const AppModel& m) const {
    return undoOf(m).toast->has_value() ? std::optional((*undoOf(m).toast)->text) : std::nullopt;
  }

  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
};

TEST_F(VaultHarness, ALimitIsMirroredAsOneAllowanceRule) {
  AppModel& m = ready();
  // An unrelated rule comes first, so the test can tell that the allowance rule is added behind it
  // and that later changes leave it alone.
  rulesOf(m).adopted = {AdoptedRule::make("timestop", RuleSpec{RuleSpec::TimeStop{600}}, std::nullopt, "Time stop", {}, kNow)};
  vaultOf(m).setVault(vaultAt(kMultisig));
  EXPECT_TRUE(allowanceRules(m).empty()) << "no limit, no rule";
  EXPECT_FALSE(toastText(m));

  // The fraction separates two timestamps: limitSince keeps kNow + 0.75, while the rule's
  // adoptedAt drops to kNow.
  clock.set(kNow + 0.75);
  vaultOf(m).setAllowance(500);
  EXPECT_EQ((*vaultOf(m).vault)->limit, 500);
  EXPECT_EQ((*vaultOf(m).vault)->limitSince, kNow + 0.75);
  EXPECT_EQ(allowanceRules(m), std::vector<double>{500});
  const AdoptedRule& rule = rulesOf(m).adopted->back();
  // The key built for an amount of 1 matches the rule for 500, so the amount is no part of the id
  // and a new limit keeps the same one.
  EXPECT_EQ(rule.id, RuleSpec{RuleSpec::Allowance{1}}.key());
  EXPECT_EQ(rule.adoptedAt, kNow) << "whole seconds";
  EXPECT_EQ(rule.advice.rule, "Allowance: withdraw up to " + Fmt::usd(500) + " per day from your vault.");
  EXPECT_EQ(rule.advice.measure, "No day over " + Fmt::usd(500) + " from the vault.");
  EXPECT_EQ(toastText(m), "Allowance: Follow " + Fmt::usd(500));
  EXPECT_EQ(SavedState(*defaults).vault(), *vaultOf(m).vault);

  vaultOf(m).setAllowance(400);  // a cut moves limit and rule at once
  EXPECT_EQ((*vaultOf(m).vault)->limit, 400);
  EXPECT_EQ(allowanceRules(m), std::vector<double>{400});
  EXPECT_EQ(rulesOf(m).adopted->front().id, "timestop") << "the other rules keep their place";

  undoOf(m).toast = std::nullopt;
  // A copy, since a reference would follow the list and compare it with itself.
  const auto adoptedBefore = *rulesOf(m).adopted;
  vaultOf(m).setAllowance(400);  // the rule carries it already
  vaultOf(m).setAllowance(0.5);  // refused
  EXPECT_EQ(*rulesOf(m).adopted, adoptedBefore);
  EXPECT_FALSE(toastText(m));
}

TEST_F(VaultHarness, ARaiseMovesTheRuleOnlyWhenItIsSettled) {
  AppModel& m = ready();
  vaultOf(m).setVault(vaultAt(kMultisig));
  vaultOf(m).setAllowance(500);
  undoOf(m).toast = std::nullopt;

  // 600 is above 500, so the limit stands and the raise records the amount with the time it was
  // asked for.
  vaultOf(m).setAllowance(600);
  EXPECT_EQ((*vaultOf(m).vault)->limit, 500);
  EXPECT_EQ((*vaultOf(m).vault)->raise, (Vault::Raise{600, kNow}));
  EXPECT_EQ(allowanceRules(m), std::vector<double>{500});
  EXPECT_FALSE(toastText(m));

  // Nothing due: the stored record is not written again (a hand-spaced copy stays as it is).
  const std::string spaced = " " + *defaults->text("vault");
  defaults->set("vault", spaced);
  clock.set(kNow + AllowanceVault::raiseWait - 1);
  vaultOf(m).settleVault();
  EXPECT_EQ(defaults->text("vault"), spaced);
  EXPECT_FALSE(toastText(m));

  // Settled three days late on purpose: limitSince must come from the end of the wait, not from
  // the clock at the time of settling.
  clock.set(kNow + AllowanceVault::raiseWait + 3 * 86'400);
  vaultOf(m).settleVault();
  EXPECT_EQ((*vaultOf(m).vault)->limit, 600);
  EXPECT_EQ((*vaultOf(m).vault)->limitSince, kNow + AllowanceVault::raiseWait) << "since the wait ended";
  EXPECT_FALSE((*vaultOf(m).vault)->raise);
  EXPECT_EQ(allowanceRules(m), std::vector<double>{600});
  EXPECT_EQ(toastText(m), "Allowance: Follow " + Fmt::usd(600));
}

TEST_F(VaultHarness, ARemovedVaultsLimitComesBackWithItsAddress) {
  AppModel& m = ready();
  vaultOf(m).setVault(vaultAt(kMultisig));
  vaultOf(m).setAllowance(250);
  vaultOf(m).setAllowance(300);  // waiting; settled when the vault is removed two days later
  // Exactly the full wait, which already counts as due; one second less does not.
  clock.set(kNow + AllowanceVault::raiseWait);

  // No settleVault call comes before this: the removal settles the raise itself, so 300 is
  // remembered and not 250.
  vaultOf(m).setVault(std::nullopt);
  // The star opens the model's field; what is tested is the optional vault inside it.
  EXPECT_FALSE(*vaultOf(m).vault);
  EXPECT_TRUE(allowanceRules(m).empty());
  EXPECT_EQ(toastText(m), "Allowance: Off");
  EXPECT_EQ(SavedState(*defaults).vaultLimits(), (std::map<std::string, double>{{kMultisig, 300}}));

  vaultOf(m).setVault(vaultAt(kMultisig));
  EXPECT_EQ((*vaultOf(m).vault)->limit, 300);
  EXPECT_EQ(allowanceRules(m), std::vector<double>{300});

  // The remembered limit wins over the one the new value carries.
  vaultOf(m).setVault(vaultAt(kMultisig, 900));
  EXPECT_EQ((*vaultOf(m).vault)->limit, 300);
}

TEST_F(VaultHarness, ARestoredLimitCountsFromWhenItWasRestored) {
  AppModel& m = ready();
  vaultOf(m).setVault(vaultAt(kMultisig));
  vaultOf(m).setAllowance(250);
  vaultOf(m).setVault(std::nullopt);
  clock.set(kNow + 5 * 86'400);
  vaultOf(m).setVault(vaultAt(kMultisig));
  EXPECT_EQ((*vaultOf(m).vault)->limit, 250);
  EXPECT_EQ((*vaultOf(m).vault)->limitSince, kNow + 5 * 86'400) << "else the top-ups mark no day over";

  // A remembered amount no trader could set is not brought back.
  vaultOf(m).setVault(std::nullopt);
  // Written after the removal, which files 250 under this address and would replace the 0.
  SavedState(*defaults).setVaultLimits({{kMultisig, 0}});
  vaultOf(m).setVault(vaultAt(kMultisig));
  EXPECT_FALSE((*vaultOf(m).vault)->limit);
}

TEST_F(VaultHarness, FollowingABookKeepsTheAllowanceRule) {
  AppModel& m = ready();
  vaultOf(m).setVault(vaultAt(kMultisig));
  vaultOf(m).setAllowance(500);
  // The rule belongs to the vault, which is still set, so a change of book must leave it in place.
  ownRulesOf(m).useBook("rule Bad\n  then\n", "Empty");
  EXPECT_EQ(allowanceRules(m), std::vector<double>{500}) << "it goes only with the vault";
}

TEST_F(VaultHarness, RemovingAVaultWithoutItsRuleOnlyClearsTheVault) {
  AppModel& m = ready();
  vaultOf(m).setVault(vaultAt(kMultisig));
  // No limit was ever set, so there is no rule to take away, no toast to show and no entry to
  // remember.
  vaultOf(m).setVault(std::nullopt);
  EXPECT_FALSE(*vaultOf(m).vault);
  EXPECT_FALSE(toastText(m));
  EXPECT_TRUE(SavedState(*defaults).vaultLimits().empty());
}

TEST_F(VaultHarness, TheSampleTraderIsNeverGivenAVault) {
  storeWallets(Sample::wallets());
  AppModel& m = build();
  // This vault brings a limit of 100, so accepting it by mistake would show in the record.
  vaultOf(m).setVault(vaultAt(kMultisig, 100));
  vaultOf(m).setAllowance(200);
  vaultOf(m).settleVault();
  EXPECT_FALSE(*vaultOf(m).vault);
  EXPECT_TRUE(allowanceRules(m).empty());
}

}  // namespace app_model_vault_tests
}  // namespace
}  // namespace qx::app
