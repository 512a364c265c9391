// Reading rules text: which rules read, and where each problem sits.

#include "Records/RuleFile.h"

#include <gtest/gtest.h>

namespace qx {

// GoogleTest finds this printer by argument-dependent lookup, so it sits in qx itself; inside the
// unnamed namespace below it would not be found. With it, a failed comparison prints the id of a
// problem instead of its raw bytes.
void PrintTo(const RuleProblem& problem, std::ostream* out) { *out << problem.id(); }

namespace {

// Joins the ids in the order of Network::all(), so expected messages follow the network list when
// it grows. The separator is chosen while ids still lacks the current id: the first one gets none,
// and ids a and b give "a, b".
std::string knownNetworks() {
  std::string ids;
  for (const Network& network : Network::all()) ids += (ids.empty() ? "" : ", ") + network.id();
  return ids;
}

// A text of nothing but blanks and comments is no problem for RuleFile, which returns its default
// value, while RuleProgram, which stands for one rule, becomes inert and keeps the text unchanged.
TEST(RuleFile, EmptyTextsAndTheWordRule) {
  for (const char* text : {"", "  \n# only a comment\n\n"}) {
    EXPECT_EQ(RuleFile::read(text), RuleFile{}) << text;
    auto rule = RuleProgram::read(text);
    EXPECT_TRUE(rule.isInert());
    EXPECT_EQ(rule.name(), "Your rule");
    EXPECT_EQ(rule.problem(), "This text has more than one rule.");
    EXPECT_EQ(rule.text(), text);
  }
  // Words outside a rule do count as a problem, but the four words here give a single one, placed
  // at the first of them.
  auto file = RuleFile::read("when buy then skip");
  EXPECT_TRUE(file.rules.empty());
  EXPECT_EQ(file.problems, (std::vector<RuleProblem>{{1, 1, "Start each rule with the word rule."}}));
}

// Line breaks, letter case, spacing, comments and the unit of a duration must not change the
// result. 1800s is 30 minutes, so it is written back as 30m; the name R1 keeps its case.
TEST(RuleFile, LayoutCaseAndLiteralFormsReadAsOneCanonicalRule) {
  const char* forms[] = {
      "rule R1\n    when buy and since.loss < 30m\nthen skip",
      "rule R1 when buy and since.loss < 30m then skip",
      "# mine\nRULE R1 WHEN Buy AND Since.Loss<1800s THEN SKIP   # cool down",
  };
  for (const char* text : forms) {
    auto file = RuleFile::read(text);
    ASSERT_EQ(file.rules.size(), 1u) << text;
    // The streamed message is evaluated only when the expectation fails, which is when problems
    // has an element; at(0) on the empty list of a passing run would throw.
    EXPECT_TRUE(file.problems.empty()) << file.problems.at(0).message;
    EXPECT_EQ(file.rules[0].program.text(), "rule R1\n  when buy and since.loss < 30m\n  then skip");
  }
  EXPECT_EQ(RuleProgram::read("rule Cap when buy then size max $1,000").text(), "rule Cap\n  when buy\n  then size max $1k");
  auto two = RuleFile::read("rule A when buy then skip rule B when buy then stop\n\nrule C\n when deposit and since.stop <= 3d\n then block");
  ASSERT_EQ(two.rules.size(), 3u);
  EXPECT_EQ(two.rules[1].program.name(), "B");
  EXPECT_EQ(two.rules[2].line, 3);
  EXPECT_TRUE(two.problems.empty());
}

// The word on names a network only where a single word stands between it and when. In "Stop on red
// day when" two words follow, so all four stay in the name. Runs of spaces inside a name shrink to
// one, and network names ignore case.
TEST(RuleFile, NamesAndNetworks) {
  const struct {
    const char* text;
    const char* name;
    std::optional<Network> network;
  } cases[] = {
      {"rule Big   size!  when buy then skip", "Big size!", std::nullopt},
      {"rule Fees on base when buy then skip", "Fees", Network::base()},
      {"rule Fees ON Solana when buy then skip", "Fees", Network::solana()},
      {"rule Stop on red day when buy then skip", "Stop on red day", std::nullopt},
  };
  for (const auto& c : cases) {
    auto rule = RuleProgram::read(c.text);
    // Stops the test before the checks below read an inert rule. The problem is dereferenced only
    // on failure, when there is one to show.
    ASSERT_FALSE(rule.isInert()) << c.text << ": " << *rule.problem();
    EXPECT_EQ(rule.name(), c.name);
    EXPECT_EQ(rule.network(), c.network);
  }
}

// Lines and columns count from 1. A wrong word is reported where it starts; a word missing at the
// end is mostly reported one past the last character, so the 11 characters of "rule X when" give
// column 12. Problems of a rule as a whole, such as a deposit rule of the wrong shape, sit at its
// first word.
TEST(RuleFile, EachProblemAndWhereItSits) {
  const struct {
    const char* text;
    RuleProblem problem;
  } cases[] = {
      {"rule on base when buy then skip", {1, 14, "Add a name after rule."}},
      {"rule", {1, 1, "Add a name after rule."}},
      {"rule X on mars when buy then skip", {1, 11, "Vornacle doesn't recognize the network mars. Known networks: " + knownNetworks() + "."}},
      {"rule X\n  buy then skip", {2, 3, "Add when buy or when deposit after the rule name."}},
      {"rule X when sell then skip", {1, 13, "Use buy or deposit after when."}},
      {"rule X when", {1, 12, "Use buy or deposit after when."}},
      {"rule X when buy skip", {1, 17, "Follow the event with \"and\" plus conditions, or \"then\" plus an action."}},
      {"rule X when buy and hour >= 2 skip", {1, 31, "Add then and an action after the conditions."}},
      {"rule X when buy and then skip", {1, 21, "Add a condition here."}},
      {"rule X when buy and 5 then skip", {1, 21, "Add a condition here."}},
      {"rule X when buy and luck > 2 then skip", {1, 21, "Vornacle doesn't recognize the fact luck. Known facts: token.age, token.cap, token.runup, token.on_curve, line.rank, buy.tries, token.links, hour, weekday, since.loss, since.win, since.trade, since.stop, streak.losses, day.pnl, day.low, day.high, day.trades, day.first_trade, open.count, token.losses_today, token.since_loss, token.held, chain.hops, chain.pnl, book.effective_bets, book.liquidity_haircut, book.max_overlap, state.scan_velocity, state.switch_rate, state.timeframe, state.slippage_x, state.fee_x, state.hr_delta, state.hrv_z, state.sleep_debt, state.drift, market.regime, trade.size, trade.fees, trade.toll, trade.hold, day.sleep, day.mood, session(2h).trades, session(2h).length."}},
      {"rule X when buy and since.loss then skip", {1, 21, "Use a comparison for since.loss, e.g. since.loss < 30m."}},
      {"rule X when buy and since.loss <", {1, 33, "Add a value after <."}},
      {"rule X when buy and since.loss < 5 then skip", {1, 34, "since.loss is a time. Write it as 30m, 6h or 3d."}},
      {"rule X when buy and (hour >= 2 then skip", {1, 32, "Add a closing parenthesis."}},
      {"rule X when buy then", {1, 21, "Add an action after then: skip, stop, size max, sell after, sell at, trail, or block."}},
      {"rule X when buy then sleep", {1, 22, "Add an action after then: skip, stop, size max, sell after, sell at, trail, or block."}},
      {"rule X when buy then skip now", {1, 27, "Vornacle doesn't recognize now here. Start the next rule on a new line with rule."}},
      {"rule X when buy then sell at 15%", {1, 30, "Write + or - before the percentage: -15% is a stop, +40% is a target."}},
      {"rule X when buy then sell at -100%", {1, 30, "Use sell after 45m, sell at -15%, or sell at +40%."}},
      {"rule X when buy then sell at +0%", {1, 30, "Use sell after 45m, sell at -15%, or sell at +40%."}},
      {"rule X when buy then sell after 0m", {1, 33, "Use sell after 45m, sell at -15%, or sell at +40%."}},
      {"rule X when buy then sell soon", {1, 27, "Use sell after 45m, sell at -15%, or sell at +40%."}},
      {"rule X when buy then size max x1", {1, 31, "Use a multiplier under x1, like x0.5."}},
      {"rule X when buy then size max x", {1, 31, "Use size max $200 or size max x0.5."}},
      {"rule X when buy then size max 50%", {1, 31, "Use size max $200 or size max x0.5."}},
      {"rule X when buy then size", {1, 26, "Use size max $200 or size max x0.5."}},
      {"rule X when buy then size.scale 1.5", {1, 33, "Use size.scale 0.25 (a multiplier under 1)."}},
      {"rule X when buy then trail 20% +40%", {1, 32, "Use trail 20% after +40%."}},
      {"rule X when buy then trail 100% after +40%", {1, 28, "Use trail 20% after +40%."}},
      {"rule X when deposit and since.stop > 3d then block", {1, 1, "A deposit rule can only be: when deposit and since.stop < 72h then block."}},
      {"rule X when deposit and since.stop < 3d then skip", {1, 1, "A deposit rule can only be: when deposit and since.stop < 72h then block."}},
      {"rule X when deposit and since.stop < 3d and hour >= 2 then block", {1, 1, "A deposit rule can only be: when deposit and since.stop < 72h then block."}},
      {"rule X on base when deposit and since.stop < 3d then block", {1, 1, "A deposit rule applies to all networks. Remove on base."}},
      {"rule X when buy then block", {1, 17, "block is only for deposit rules."}},
      {"rule X when buy and trade.fees > $1 then sell after 45m", {1, 1, "A sell rule can't use trade.fees; Vornacle only knows it after the sell."}},
  };
  for (const auto& c : cases) {
    auto file = RuleFile::read(c.text);
    EXPECT_TRUE(file.rules.empty()) << c.text;
    // Exactly one problem is expected: an error must not set off further ones in the rest of its
    // rule. The assertion also guards the index on the next line.
    ASSERT_EQ(file.problems.size(), 1u) << c.text;
    EXPECT_EQ(file.problems[0], c.problem) << c.text;
    // The same text goes through the reader for single rules, which must carry over the message of
    // the file reader and keep the text as typed, not in canonical form.
    auto rule = RuleProgram::read(c.text);
    EXPECT_EQ(rule.problem(), c.problem.message) << "one rule with a problem is inert with it";
    EXPECT_EQ(rule.text(), c.text);
  }
}

// These shapes lie just inside the limits tested above or have a second spelling: a bare 200
// becomes $200, Fri becomes friday, size.scale 0.5 becomes size max x0.5, and the Unicode minus
// sign U+2212 becomes a plain hyphen. A doubled not is kept, not cancelled out.
TEST(RuleFile, AcceptedShapes) {
  const struct {
    const char* text;
    const char* canonicalLine;
  } cases[] = {
      {"rule X when buy and day.first_trade then stop", "when buy and day.first_trade then stop"},
      {"rule X when buy and not not day.first_trade then stop", "when buy and not not day.first_trade then stop"},
      {"rule X when buy and (hour >= 2 or hour < 1) and weekday = Fri then stop",
       "when buy and (hour >= 2 or hour < 1) and weekday = friday then stop"},
      {"rule X when buy then size max 200", "when buy then size max $200"},
      {"rule X when buy then size max X0.25", "when buy then size max x0.25"},
      {"rule X when buy then size.scale 0.5", "when buy then size max x0.5"},
      {"rule X when buy then sell at \u221215%", "when buy then sell at -15%"},
      {"rule X when buy then trail 20% after 0%", "when buy then trail 20% after +0%"},
      {"rule X when buy and trade.fees > $1 then skip", "when buy and trade.fees > $1 then skip"},
      {"rule X when deposit and since.stop <= 3d then block", "when deposit and since.stop <= 3d then block"},
  };
  for (const auto& c : cases) {
    auto rule = RuleProgram::read(c.text);
    ASSERT_FALSE(rule.isInert()) << c.text << ": " << *rule.problem();
    // Here line() gives the rule on one line without its name, unlike text(), which starts with
    // the name and breaks before when and then.
    EXPECT_EQ(rule.line(), c.canonicalLine);
  }
}

TEST(RuleFile, NestingStopsAtTwelveLevels) {
  // Builds a condition inside the given number of parentheses. The text before them has 23
  // characters, so the first parenthesis is in column 24 and the thirteenth in column 36, where
  // the problem is expected.
  auto nested = [](int levels) {
    return "rule Deep when buy and " + std::string(levels, '(') + "hour >= 1" + std::string(levels, ')') + " then stop";
  };
  EXPECT_FALSE(RuleProgram::read(nested(12)).isInert());
  auto file = RuleFile::read(nested(13));
  ASSERT_EQ(file.problems.size(), 1u);
  EXPECT_EQ(file.problems[0], (RuleProblem{1, 36, "This condition has too many nested levels. Limit is 12."}));
  // Each not counts as a level, like a parenthesis. The start has 19 characters, so the first not
  // begins in column 21 and the thirteenth 12 times 4 columns later, in column 69.
  std::string nots = "rule N when buy and";
  for (int i = 0; i < 13; ++i) nots += " not";
  EXPECT_EQ(RuleFile::read(nots + " token.held then stop").problems.at(0).column, 20 + 4 * 12 + 1);
}

TEST(RuleFile, DuplicateNamesPerNetworkAndTheOrderOfProblems) {
  auto file = RuleFile::read("rule Cool down when buy then skip\nrule cool-down when buy then stop\n"
                             "rule Cool down on base when buy then skip\nrule COOL DOWN on solana when buy then skip");
  ASSERT_EQ(file.rules.size(), 3u);
  EXPECT_EQ(file.problems, (std::vector<RuleProblem>{{2, 1, "A rule named cool-down is already in the file."}}));
  EXPECT_EQ(RuleProgram::read("rule A when buy then skip\nrule B when buy then stop").problem(), "This text has more than one rule.");
  // A text with two rules is inert but still takes its name from the first.
  EXPECT_EQ(RuleProgram::read("rule A when buy then skip\nrule B when buy then stop").name(), "A");

  // A problem on line 2 found after a character problem on line 5 comes first.
  auto sorted = RuleFile::read("rule A when buy then skip\nrule B when buy then\n\n\nrule C when buy then stop ;");
  ASSERT_EQ(sorted.problems.size(), 2u);
  EXPECT_EQ(sorted.problems[0].line, 2);
  EXPECT_EQ(sorted.problems[1], (RuleProblem{5, 27, "Vornacle doesn't recognize the character ;."}));
  EXPECT_EQ(sorted.rules.size(), 2u) << "a refused character does not stop its rule";
}

// Names and words of rules text reach sentences only as values, never as their format.
TEST(RuleFile, TextOfTheTraderIsNeverAFormat) {
  // The texts below hold printf-style specifiers. If one were used as a format, it would be
  // replaced, or would read arguments that don't exist; here each must come out character for
  // character, even the doubled percent sign.
  const std::string known = knownNetworks();
  EXPECT_EQ(RuleFile::read("rule X on %@%lld%2$@ when buy then skip").problems.at(0).message,
            "Vornacle doesn't recognize the network %@%lld%2$@. Known networks: " + known + ".");
  auto rule = RuleProgram::read("rule %@ %lld %% %1$@ when buy then skip");
  ASSERT_FALSE(rule.isInert());
  // The advice sentence is built from the name, a colon, the canonical line and a full stop.
  EXPECT_EQ(rule.advice().rule, "%@ %lld %% %1$@: when buy then skip.");
  // %s and %S differ only in case, so the second is a duplicate and its name lands in the message.
  EXPECT_EQ(RuleFile::read("rule %s when buy then skip\nrule %S when buy then stop").problems.at(0).message,
            "A rule named %S is already in the file.");
}

TEST(RuleFile, InertRuleNamesFromTheText) {
  EXPECT_EQ(RuleProgram::read("  # x\n  rule  Big idea  \n when buy and luck then skip").name(), "Big idea");
  EXPECT_EQ(RuleProgram::read("when buy then skip").name(), "Your rule");
}

}  // namespace
}  // namespace qx
