/*
 * Checks how adopted rules become spending limits in two stages. numbers starts from built-in
 * dollar figures and lets the rules that apply on a network lower them, noting the name of the
 * deciding rule; limits then converts the dollars into the chain's smallest unit at a given price.
 * Input that cannot be converted gives no limits at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Records/RuleProgram.h"
#include "Vault/FirewallPolicy.h"

namespace qx {
namespace {
namespace firewall_policy_tests {

// Without a network the rule applies on whichever network is asked about, which is why most tests
// here leave it out.
AdoptedRule rule(const std::string& name, RuleSpec spec, std::optional<Network> network = std::nullopt) {
  return AdoptedRule::make(name, std::move(spec), std::move(network), name, Advice{}, 1'700'000'000);
}

// Builds a rule from program text. The header line is added here, so the lines passed in start at
// the indented "when".
AdoptedRule written(const std::string& name, const std::string& lines) {
  return rule(name, RuleSpec{RuleProgram::read("rule " + name + "\n" + lines)});
}

TEST(FirewallPolicyNumbers, BuiltInNumbersAndWhichRulesApply) {
  FirewallPolicy::Numbers none = FirewallPolicy::numbers({}, Network::base());
  EXPECT_EQ(none, (FirewallPolicy::Numbers{100, 2000, 20, 10, std::nullopt, std::nullopt, std::nullopt}));

  AdoptedRule elsewhere = rule("Solana cap", RuleSpec{RuleSpec::SizeCap{0, 10}}, Network::solana());
  AdoptedRule tested = rule("Tested cap", RuleSpec{RuleSpec::SizeCap{0, 5}});
  tested.experiment = Experiment{};
  // Neither rule counts on Base: one belongs to Solana, and the other is still under experiment.
  // On Solana the first applies, but the experiment stays out.
  EXPECT_EQ(FirewallPolicy::numbers({elsewhere, tested}, Network::base()), none);
  EXPECT_EQ(FirewallPolicy::applicable({elsewhere, tested}, Network::solana()).size(), 1u);
}

TEST(FirewallPolicyNumbers, SmallestOfferWinsAndTiesKeepTheEarlierName) {
  AdoptedRule cap50 = rule("Cap 50", RuleSpec{RuleSpec::SizeCap{0, 50}});
  AdoptedRule max30 = written("Max thirty", "  when buy\n  then size max $30");
  AdoptedRule max50 = written("Max fifty", "  when buy\n  then size max $50");
  ASSERT_FALSE(max30.spec.as<RuleProgram>()->problem()) << *max30.spec.as<RuleProgram>()->problem();

  auto smaller = FirewallPolicy::numbers({cap50, max30}, Network::base());
  EXPECT_EQ(smaller.perBuy, 30);
  EXPECT_EQ(smaller.perBuyRule, "Max thirty");
  // The daily figure follows the smaller buy: 20 buys of 30 dollars make 600, where the built-in
  // 100 gives 2000.
  EXPECT_EQ(smaller.perDay, 600);
  auto tie = FirewallPolicy::numbers({cap50, max50}, Network::base());
  EXPECT_EQ(tie.perBuy, 50);
  // Both rules offer 50. The later one does not replace the name, because only a strictly smaller
  // offer would.
  EXPECT_EQ(tie.perBuyRule, "Cap 50");

  // Written rules that do not simply cap a buy offer nothing.
  for (const std::string& lines : {std::string("  when buy and token.age < 1h\n  then size max $10"),
                                   std::string("  when deposit\n  then size max $10"),
                                   std::string("  when buy\n  then size 50%")}) {
    auto numbers = FirewallPolicy::numbers({written("Other", lines)}, Network::base());
    EXPECT_EQ(numbers.perBuy, 100) << lines;
    EXPECT_FALSE(numbers.perBuyRule) << lines;
  }
}

TEST(FirewallPolicyNumbers, AllowanceAndOpenPositions) {
  AdoptedRule big = rule("Big allowance", RuleSpec{RuleSpec::Allowance{5000}});
  auto roomy = FirewallPolicy::numbers({big}, Network::base());
  // An allowance of 5000 cannot raise the day above 20 buys of 100, yet the rule is still named as
  // the one behind the figure.
  EXPECT_EQ(roomy.perDay, 2000);
  EXPECT_EQ(roomy.perDayRule, "Big allowance");
  auto tight = FirewallPolicy::numbers({rule("Small allowance", RuleSpec{RuleSpec::Allowance{1500}})}, Network::base());
  EXPECT_EQ(tight.perDay, 1500);

  // An infinite cap is no offer: the built-in 100 stays and no rule is named.
  auto infinite = FirewallPolicy::numbers({rule("Endless", RuleSpec{RuleSpec::SizeCap{0, std::numeric_limits<double>::infinity()}})}, Network::base());
  EXPECT_EQ(infinite.perBuy, 100);
  EXPECT_FALSE(infinite.perBuyRule);
  auto zeroOpen = FirewallPolicy::numbers({rule("None open", RuleSpec{RuleSpec::OpenLimit{0}})}, Network::base());
  // Zero open positions is raised to one, while a huge limit is held at the built-in ten.
  EXPECT_EQ(zeroOpen.open, 1u);
  EXPECT_EQ(zeroOpen.openRule, "None open");
  auto unlimited = FirewallPolicy::numbers(
      {rule("Unlimited", RuleSpec{RuleSpec::OpenLimit{std::numeric_limits<std::int64_t>::max()}})}, Network::base());
  EXPECT_EQ(unlimited.open, 10u);
}

TEST(FirewallPolicyLimits, ConversionsAndRefusals) {
  FirewallPolicy::Numbers numbers{100, 2000, 20, 20, std::nullopt, std::nullopt, std::nullopt};
  auto solana = FirewallPolicy::limits(numbers, 150, 9, 16);
  ASSERT_TRUE(solana);
  // 100 dollars at 150 per coin is 0.6666… coins, and with 9 decimals that is 666,666,666 after
  // the fraction is dropped. Rounding down keeps the limit from exceeding the dollars.
  EXPECT_EQ(solana->perBuy, UInt128{666'666'666});
  EXPECT_EQ(solana->perDay, UInt128{13'333'333'333});
  // The last argument caps open positions: 20 becomes 16 here, while the EVM case below keeps 20.
  EXPECT_EQ(solana->open, 16u);
  EXPECT_EQ(solana->gap, 0u);
  EXPECT_EQ(solana->exitSlipBps, 1500);
  auto evm = FirewallPolicy::limits(numbers, 2500, 18, std::numeric_limits<std::uint32_t>::max());
  ASSERT_TRUE(evm);
  // 100 / 2500 is 0.04 coins, so 18 decimals give 4 followed by 16 zeros.
  EXPECT_EQ(evm->perBuy, UInt128{40'000'000'000'000'000});
  EXPECT_EQ(evm->perDay, UInt128{800'000'000'000'000'000});
  EXPECT_EQ(evm->open, 20u);

  for (double price : {0.0, -1.0, std::nan("")}) EXPECT_FALSE(FirewallPolicy::limits(numbers, price, 9, 16)) << price;
  // Amounts no limit can hold give no limits rather than an undefined conversion.
  for (double perBuy : {-5.0, std::numeric_limits<double>::infinity(), std::nan(""), 1e40}) {
    // At price 1 with 18 decimals, 1e40 dollars would need 1e58 units, far beyond the roughly
    // 3.4e38 that 128 bits hold.
    FirewallPolicy::Numbers bad = numbers;
    bad.perBuy = perBuy;
    EXPECT_FALSE(FirewallPolicy::limits(bad, 1, 18, 16)) << perBuy;
  }

  // Test networks borrow the rules of a main network: Sepolia those of Ethereum, and the local
  // chain 31337 those of Base.
  EXPECT_EQ(FirewallPolicy::parameters(VaultNetwork::sepolia()).ruleNetwork.id(), "ethereum");
  EXPECT_EQ(FirewallPolicy::parameters(VaultNetwork::EVM{31337}).ruleNetwork.id(), "base");
  EXPECT_EQ(FirewallPolicy::parameters(VaultNetwork::solanaDevnet()).openCap, 16u);
}

}  // namespace firewall_policy_tests
}  // namespace
}  // namespace qx
