/*
 * Checks which extra data a set of adopted rules calls for before a trade: how many places of the
 * line, the price of a week ago, the links of a token, and the facts of the moment. The helpers
 * build a rule from a built-in spec, from a written condition, or from a program that fails to
 * read. Each need is then tried with rules that ask for it and with rules that must not: those
 * scoped to another network, those about other facts, and inert ones.
 */
#include <gtest/gtest.h>

#include <limits>

#include "PreTrade/CheckNeeds.h"
#include "Records/PreTradeCheck.h"
#include "Records/RuleProgram.h"

namespace qx {
namespace {

// Without a network the rule applies to tokens of every network; with one, it is skipped for
// tokens elsewhere.
AdoptedRule rule(RuleSpec spec, std::optional<Network> network = std::nullopt) {
  return AdoptedRule::make("r", std::move(spec), std::move(network), "Rule", Advice{}, 0);
}

// Puts the condition into a whole program, such as "rule R when buy and line.rank > 5 then skip".
// The check for a problem matters: a mistyped condition would make the rule inert, and tests
// expecting no need would pass for the wrong reason.
AdoptedRule written(std::string_view condition, std::optional<Network> network = std::nullopt) {
  const auto program = RuleProgram::read("rule R when buy and " + std::string(condition) + " then skip");
  EXPECT_FALSE(program.problem()) << condition << ": " << program.problem().value_or("");
  return rule(RuleSpec{program}, std::move(network));
}

// The condition itself is well formed and names a real fact; the doubled "skip" is what spoils the
// program. A need reported for such a rule would mean that inert rules are being counted.
AdoptedRule broken(std::string_view condition) {
  const auto program = RuleProgram::read("rule R when buy and " + std::string(condition) + " then skip skip");
  EXPECT_TRUE(program.problem());
  return rule(RuleSpec{program});
}

const AssetID kEthereumToken{Network::ethereum(), "0x6982508145454ce325ddbe47a25d4ec3d2311933"};
const AssetID kSolanaToken{Network::solana(), "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV"};

TEST(CheckNeeds, NoRulesNeedNothing) {
  EXPECT_EQ(PreTrade::needs({}, kSolanaToken), (PreTrade::Needs{std::nullopt, false}));
  EXPECT_FALSE(PreTrade::needsLinks({}, kSolanaToken));
  EXPECT_FALSE(PreTrade::readsMoment({}));
}

TEST(CheckNeeds, LineLimitIsTheLargestBoundOfTheApplyingRules) {
  const auto place30 = rule(RuleSpec{RuleSpec::LineLimit{30}});
  struct Case {
    const char* name;
    std::vector<AdoptedRule> rules;
    std::optional<std::int64_t> limit;
  };
  // A place rule gives its own number, 30. A written rule gives its literal rounded up plus one:
  // 12.5 becomes 13, then 14. The largest wins, across rules and inside one condition, so 5 and 20
  // give 21. The operator plays no part, hence 21 for "<= 20" as well.
  const std::vector<Case> cases = {
      {"scoped to another network", {rule(RuleSpec{RuleSpec::LineLimit{30}}, Network::base())}, std::nullopt},
      {"scoped to the token's network", {rule(RuleSpec{RuleSpec::LineLimit{30}}, Network::ethereum())}, 30},
      {"place rule beats a written 12.5", {place30, written("line.rank > 12.5")}, 30},
      {"written literal rounded up plus one", {written("line.rank > 12.5")}, 14},
      {"largest of two written rules", {written("line.rank >= 50"), written("line.rank < 10")}, 51},
      {"largest inside one condition", {written("line.rank >= 5 and line.rank < 20")}, 21},
      {"operator not looked at", {written("line.rank <= 20")}, 21},
      {"written rule of another fact", {written("token.age < 1h")}, std::nullopt},
      {"inert written rule", {broken("line.rank >= 100")}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PreTrade::lineLimit(c.rules, kEthereumToken), c.limit) << c.name;
    EXPECT_EQ(PreTrade::needs(c.rules, kEthereumToken).lineLimit, c.limit) << c.name;
  }
}

TEST(CheckNeeds, HugeLineLiteralsStayInRange) {
  // The literal is far above what 64 bits hold, and rounding up plus one must not wrap around. The
  // limit stops at the largest value instead.
  const auto limit = PreTrade::lineLimit({written("line.rank > 99999999999999999999999")}, kEthereumToken);
  EXPECT_EQ(limit, std::numeric_limits<std::int64_t>::max());
}

TEST(CheckNeeds, WeekAgoForRunUpRules) {
  // The built-in kind that needs the week-ago price; written rules reach the same need through
  // `token.runup`.
  const auto filter = [](std::optional<Network> network) {
    return rule(RuleSpec{RuleSpec::EntryFilter{0.5}}, std::move(network));
  };
  EXPECT_FALSE(PreTrade::needsWeekAgo({filter(Network::solana())}, kEthereumToken));
  EXPECT_TRUE(PreTrade::needsWeekAgo({filter(std::nullopt)}, kEthereumToken));
  EXPECT_TRUE(PreTrade::needs({filter(std::nullopt)}, kEthereumToken).weekAgo);
  EXPECT_TRUE(PreTrade::needsWeekAgo({written("token.runup > 50%")}, kEthereumToken));
  EXPECT_FALSE(PreTrade::needsWeekAgo({broken("token.runup > 50%")}, kEthereumToken));
  EXPECT_FALSE(PreTrade::needsWeekAgo({written("line.rank > 5")}, kEthereumToken));
}

TEST(CheckNeeds, LinksOnlyForSolanaTokens) {
  const auto seller = rule(RuleSpec{RuleSpec::KnownSeller{1}});
  // Both rules would ask for links, yet the token's network alone rules them out.
  EXPECT_FALSE(PreTrade::needsLinks({seller, written("token.links > 0")}, kEthereumToken));
  EXPECT_TRUE(PreTrade::needsLinks({seller}, kSolanaToken));
  EXPECT_TRUE(PreTrade::needsLinks({written("token.links > 0")}, kSolanaToken));
  EXPECT_FALSE(PreTrade::needsLinks({rule(RuleSpec{RuleSpec::KnownSeller{1}}, Network::base())}, kSolanaToken));
  EXPECT_FALSE(PreTrade::needsLinks({broken("token.links > 0")}, kSolanaToken));
}

TEST(CheckNeeds, MomentFactsOnAnyNetwork) {
  // `readsMoment` takes no token, so a rule's network cannot exclude it: this one is scoped to
  // Base and still counts.
  EXPECT_TRUE(PreTrade::readsMoment({written("state.drift > 2", Network::base())}));
  EXPECT_TRUE(PreTrade::readsMoment({written("book.effective_bets < 2")}));
  EXPECT_TRUE(PreTrade::readsMoment({written("market.regime = chop")}));
  // Facts about the day or the hour are not facts of the moment.
  EXPECT_FALSE(PreTrade::readsMoment({written("day.pnl < -100"), written("hour >= 22")}));
  EXPECT_FALSE(PreTrade::readsMoment({broken("state.drift > 2")}));
  // A built-in kind never reads the moment.
  EXPECT_FALSE(PreTrade::readsMoment({rule(RuleSpec{RuleSpec::DriftCap{}})}));
}

}  // namespace
}  // namespace qx
