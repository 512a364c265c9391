/*
 * Pins the fixed values that the catalogue's surfaces are drawn from, by calling the
 * `CatalogueValues` functions directly with hand-made input. No model or window is built, so a
 * failure here points at the values and not at the drawing. Times are passed in as plain numbers,
 * which keeps the results independent of the clock. Where a rule is made from a spec, the expected
 * id and name are asked of an equal spec, so the tests hold the link between them and not the
 * wording.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Harness/CatalogueValues.h"

namespace qx::app {
namespace {
namespace catalogue_values_tests {

// Sets only what these cases vary. The id must match a key in the case's `choices`, since that is
// how a rule is marked as tried or off.
RuleBook::Rule rule(std::string id, std::string name, std::optional<double> keeps) {
  RuleBook::Rule made;
  made.insight.id = std::move(id);
  made.name = std::move(name);
  made.keeps = keeps;
  return made;
}

TEST(CatalogueValues, TheCommandBarTypesTheFirstTriedRuleThatKeepsSomething) {
  struct Case {
    const char* what;
    std::vector<RuleBook::Rule> rules;
    RuleBook::Choices choices;
    std::string typed;
  };
  // The expected text is the first five characters in lower case, so "Hold limit" gives "hold "
  // with its space. The name starting with Ü takes six bytes for its five letters; a cut by bytes
  // would give only four. With no rule that is both on and has a keeps figure, the result is
  // "stop".
  const std::vector<Case> cases = {
      {"a tried rule with a keeps figure", {rule("c", "Cooldown", 120)}, {{"c", true}}, "coold"},
      {"a name shorter than five letters", {rule("s", "Stop", 40)}, {{"s", true}}, "stop"},
      {"one without a keeps figure is passed over",
       {rule("a", "Price stop", std::nullopt), rule("b", "Daily stop", 12)}, {{"a", true}, {"b", true}}, "daily"},
      {"one that is off is passed over", {rule("a", "Price stop", 90), rule("b", "Hold limit", 5)},
       {{"a", false}, {"b", true}}, "hold "},
      {"letters, not bytes", {rule("u", "\u00DCberkauf", 3)}, {{"u", true}}, "\u00FCberk"},
      {"no rule qualifies", {rule("a", "Price stop", std::nullopt)}, {{"a", true}}, "stop"},
      {"no rules", {}, {}, "stop"},
  };
  for (const auto& c : cases) {
    RuleBook book;
    book.rules = c.rules;
    EXPECT_EQ(CatalogueValues::commandQuery(book, c.choices, {}), c.typed) << c.what;
  }
}

TEST(CatalogueValues, TheWidgetsFollowThreeRulesAdoptedThirtyDaysBefore) {
  // The fraction makes the rounding visible: thirty days earlier is 1,777,408,000.7, and the
  // adoption time must be 1,777,408,000.
  const Date at = 1'780'000'000.7;
  const auto rules = CatalogueValues::sampleRules(at);
  // Has to stop the test on a mismatch, because the loop indexes `specs` by the position in
  // `rules`.
  ASSERT_EQ(rules.size(), 3u);
  const std::vector<RuleSpec> specs = {RuleSpec{RuleSpec::Cooldown{1'800}}, RuleSpec{RuleSpec::PriceStop{0.15}},
                                       RuleSpec{RuleSpec::DailyStop{50}}};
  for (std::size_t i = 0; i < rules.size(); ++i) {
    EXPECT_EQ(rules[i].spec, specs[i]);
    EXPECT_EQ(rules[i].id, specs[i].key());
    EXPECT_EQ(rules[i].name, specs[i].name());
    EXPECT_EQ(rules[i].advice, (Advice{specs[i].name() + ": stop.", "", ""}));
    EXPECT_EQ(rules[i].adoptedAt, std::floor(at - 30 * 86'400));
    EXPECT_FALSE(rules[i].network);
    EXPECT_FALSE(rules[i].experiment);
  }
}

TEST(CatalogueValues, TheGapInTheRecordAndTheRefusedVaultBuy) {
  const Date now = 1'780'000'000;
  const CashFlow gap = CatalogueValues::gapFlow(now);
  EXPECT_EQ(gap.network, Network::solana());
  EXPECT_EQ(gap.asset, (AssetID{Network::solana(), "native"}));
  EXPECT_EQ(gap.qty, 2.4);
  EXPECT_EQ(gap.usd, 410);
  EXPECT_EQ(gap.time, now - 12 * 86'400);
  EXPECT_EQ(gap.kind, CashFlow::Kind::unseenOut);
  // Quantity and dollars are positive although the flow goes out, so the direction cannot be read
  // from their sign.
  EXPECT_FALSE(gap.isIn());
  EXPECT_EQ(gap.txID, "gap");
  EXPECT_FALSE(gap.counterparty);
  EXPECT_EQ(gap.source.kind, CashSource::Case::unknown);

  EXPECT_EQ(CatalogueValues::refusedLine(), "The vault stops buys until its pause ends.");
}

// The check panel's two rules follow the kinds' own keys and names, with the source the
// review knows, adopted on the whole second; the market-cap rule is Solana's only.
TEST(CatalogueValues, TheSellerRulesAndTheMarketCapRule) {
  const Date at = 1'780'000'000.7;
  const Origin source(Origin::Kind::site, "pump.fun", std::string("Launches"));
  const auto rules = CatalogueValues::sellersRules(source, at);
  ASSERT_EQ(rules.size(), 2u);
  const std::vector<RuleSpec> specs = {RuleSpec{RuleSpec::KnownSeller{2}},
                                       RuleSpec{RuleSpec::SourceMute{source.key(), source.title()}}};
  for (std::size_t i = 0; i < rules.size(); ++i) {
    EXPECT_EQ(rules[i].spec, specs[i]);
    EXPECT_EQ(rules[i].id, specs[i].key());
    EXPECT_EQ(rules[i].advice, (Advice{specs[i].name() + ": stop.", "", ""}));
    EXPECT_EQ(rules[i].adoptedAt, std::floor(at));
    EXPECT_FALSE(rules[i].network);
  }

  // Unlike the two rules above, this one is bound to a network and has its id checked as a
  // literal.
  const AdoptedRule cap = CatalogueValues::capRule(at - 86'400);
  EXPECT_EQ(cap.id, "solana.mcap");
  EXPECT_EQ(cap.spec, RuleSpec{RuleSpec::CapLimit{100'000}});
  EXPECT_EQ(cap.network, Network::solana());
  EXPECT_EQ(cap.advice.rule, "Market cap: do not buy.");
  EXPECT_EQ(cap.adoptedAt, std::floor(at - 86'400));
}

// Two seals or more: the first anchored in block 925,104, the second pending, the rest as
// made; fewer are left as they are.
TEST(CatalogueValues, OnlyTwoSealsOrMoreAreSentOut) {
  using Kind = Seal::State::Kind;
  // Each list needs one kind per seal, as the loop reads `kinds[i]` up to the count. The single
  // seal shows that a default-made one is local.
  const std::vector<std::pair<std::size_t, std::vector<Kind>>> cases = {
      {0, {}}, {1, {Kind::local}}, {2, {Kind::anchored, Kind::pending}}, {3, {Kind::anchored, Kind::pending, Kind::local}}};
  for (const auto& [count, kinds] : cases) {
    const auto seals = CatalogueValues::sentSeals(std::vector<Seal>(count));
    ASSERT_EQ(seals.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(seals[i].state.kind, kinds[i]) << count << " seals, " << i;
    // Compares the whole state, since the kind alone would let a wrong block number pass.
    if (count >= 2) { EXPECT_EQ(seals[0].state, Seal::State::anchored(925'104)); }
  }
}

}  // namespace catalogue_values_tests
}  // namespace
}  // namespace qx::app
