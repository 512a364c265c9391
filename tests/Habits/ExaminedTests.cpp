/*
 * Checks how a record of one examined habit check turns into text, keys and a ranking. A record
 * joins a check key, an optional network, a trade count and one of three results: a shortfall, a
 * cost found, or no cost. The tests pin the sentence for each result, the rule names behind the
 * keys, the progress ratio that picks the nearest shortfall, and equality with hashing.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Records/Examined.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using Unit = Examined::Unit;

// The count of 12 differs from the needs and haves used below, so a line that printed it in place
// of either would fail.
Examined needs(std::int64_t need, std::int64_t have, Unit unit = Unit::trades, std::string check = "cooldown") {
  return Examined{std::move(check), std::nullopt, 12, Examined::Needs{need, have, unit}};
}

TEST(Examined, LinesNamesAndIDs) {
  test::LocaleScope english;
  struct Case {
    Examined record;
    std::string line;
  };
  // The result picks the sentence: a shortfall prints need and have, no cost prints the trade
  // count, and a cost prints neither, so the 40 on Base does not appear.
  const std::vector<Case> cases = {
      {Examined{"priceStop", Network::solana(), 8, Examined::Needs{5, 2, Unit::losses}},
       "Price stop on Solana: needs 5 losing trades. You have 2."},
      {needs(10, 9), "Cooldown: needs 10 closed trades. You have 9."},
      {needs(5, 1, Unit::wins, "timeStop"), "Time stop: needs 5 winning trades. You have 1."},
      {needs(5, 4, Unit::days, "dailyStop"), "Daily stop: needs 5 trading days. You have 4."},
      {needs(3, 1, Unit::losingDays, "dailyStop"), "Daily stop: needs 3 losing days. You have 1."},
      {needs(10, 2, Unit::sessions, "session"), "Trade limit: needs 10 trading sessions. You have 2."},
      {needs(12, 11, Unit::paths, "giveBack"),
       "Profit target: needs 12 trades with price history from entry to exit. You have 11."},
      {needs(3, 0, Unit::known, "chase"), "Entry filter: needs 3 trades with this data. You have 0."},
      // A need of one agrees with its unit.
      {needs(1, 0, Unit::sessions, "session"), "Trade limit: needs 1 trading session. You have 0."},
      {needs(1, 0, Unit::paths, "giveBack"), "Profit target: needs 1 trade with price history from entry to exit. You have 0."},
      {Examined{"rebuy", Network::base(), 40, Examined::Cost{}}, "Token wait on Base: Vornacle found a cost."},
      {Examined{"weekday", std::nullopt, 41, Examined::NoCost{}}, "Trading days: no cost on 41 trades."},
      {Examined{"hours", std::nullopt, 1, Examined::NoCost{}}, "Trading hours: no cost on 1 trade."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.record.line(), c.line);

  const Examined plain = needs(10, 9);
  // The separator stays when there is no network, so the id ends in a bar.
  EXPECT_EQ(plain.id(), "cooldown|");
  EXPECT_EQ(plain.name(), "Cooldown");
  EXPECT_EQ(cases[0].record.id(), "priceStop|solana");
  // A key without a rule name falls back to the key itself.
  EXPECT_EQ((Examined{"wipeouts", std::nullopt, 0, Examined::Cost{}}).name(), "wipeouts");
}

TEST(Examined, TwentyKeysStandForRules) {
  const std::vector<std::string> keys = {"timeStop",  "priceStop", "giveBack",    "cooldown",  "rebuy",
                                         "tokenLimit", "fees",     "sizing",      "addToLoser", "chase",
                                         "tokenAge",  "marketCap", "placeInLine", "tryLimit",  "dailyStop",
                                         "profitLock", "session",  "openLimit",   "hours",     "weekday"};
  for (const std::string& key : keys) EXPECT_TRUE(Examined::ruleName(key).has_value()) << key;
  // These keys have no rule name, and the lookup is case-sensitive: "TimeStop" fails where
  // "timeStop" succeeds.
  for (const char* key : {"sample", "edge", "concentration", "wipeouts", "knownSeller", "chainLimit", "roomExit",
                          "exits", "flips", "stale", "underwater", "sourceMute", "driftCap", "TimeStop"})
    EXPECT_EQ(Examined::ruleName(key), std::nullopt) << key;
  // A key need not match its rule kind. "session" maps to the trade limit, although that check can
  // also propose a session length.
  EXPECT_EQ(Examined::ruleKind("giveBack"), RuleSpec::Case::takeProfit);
  EXPECT_EQ(Examined::ruleKind("session"), RuleSpec::Case::sessionTrades);
}

TEST(Examined, ProgressAndTheNearestShortfall) {
  EXPECT_EQ(needs(0, 3).progress(), 3.0);  // a need below 2 counts as 1
  EXPECT_EQ(needs(1, 3).progress(), 3.0);
  // Progress is have divided by need, here 4 / 10, and is not capped at 1, as the 3.0 above shows.
  EXPECT_EQ(needs(10, 4).progress(), 0.4);
  EXPECT_EQ((Examined{"fees", std::nullopt, 3, Examined::Cost{}}).progress(), std::nullopt);

  // The ratios are 0.4, 0.8, 0.8 and 0.8. On a tie the earliest record wins, even though
  // "timeStop" lacks only one trade and "rebuy" lacks two.
  std::vector<Examined> records = {needs(10, 4), needs(10, 8, Unit::trades, "rebuy"),
                                   needs(5, 4, Unit::wins, "timeStop"), needs(10, 8, Unit::trades, "fees")};
  EXPECT_EQ(Examined::nearest(records)->check, "rebuy");
  // Records without a shortfall have no progress, so there is nothing to pick.
  EXPECT_EQ(Examined::nearest({{"fees", std::nullopt, 3, Examined::Cost{}}, {"hours", std::nullopt, 3, Examined::NoCost{}}}),
            std::nullopt);
}

TEST(Examined, EqualityAndHashOverAllFourFields) {
  const Examined a{"fees", Network::base(), 3, Examined::Needs{5, 3, Unit::trades}};
  Examined b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Examined>{}(a), std::hash<Examined>{}(b));
  b.network = Network::solana();
  EXPECT_NE(a, b);
  // Starting again from the original leaves the unit as the only difference.
  b = a;
  b.result = Examined::Needs{5, 3, Unit::known};
  EXPECT_NE(a, b);
  // Unequal values may share a hash in general; this pair must not, so the unit has to feed the
  // hash.
  EXPECT_NE(std::hash<Examined>{}(a), std::hash<Examined>{}(b));
}

}  // namespace
}  // namespace qx
