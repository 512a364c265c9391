// Written rules: their texts, views, identity, storage and the bounds of their conditions.

#include "Records/RuleProgram.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "Foundation/DecodingError.h"
#include "Foundation/Fmt.h"
#include "Records/RuleFile.h"
#include "Records/RuleSpec.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using Expr = RuleProgram::Expr;
using Action = RuleProgram::Action;
using Literal = RuleProgram::Literal;
using Unit = Literal::Unit;
using Op = RuleProgram::Op;

/// Texts are checked in English.
class RuleProgramTest : public ::testing::Test {
  // GoogleTest builds a new fixture object for each test, so this member is set up before a test
  // body runs and torn down after it. The expected texts, such as "30 minutes" or "Monday", depend
  // on it.
  test::LocaleScope english_;
};

// Makes a comparison leaf, with both an operator and a literal. The value goes in as the literal
// stores it: 1'800 for 30 minutes, 6 for friday.
RuleProgram::ExprPtr test(Fact::Case fact, Op op, double value, Unit unit) { return Expr::test(Fact::plain(fact), op, Literal{value, unit}); }
RuleProgram::ExprPtr hourAtLeast(double hour) { return test(Fact::Case::hour, Op::ge, hour, Unit::number); }
// A leaf with neither operator nor literal. It prints as the bare fact name, and a search for the
// rule's setting passes over it.
RuleProgram::ExprPtr flag(Fact::Case fact) { return Expr::test(Fact::plain(fact)); }

TEST_F(RuleProgramTest, CanonicalTextOfARule) {
  // The condition holds plain seconds, and the text picks the unit: 1'800 becomes 30m. The network
  // shows in text() but not in line(), so two rules for different networks can share one line.
  auto rule = RuleProgram::make("Cool down", Network::base(), RuleProgram::Event::buy,
                                test(Fact::Case::sinceLoss, Op::lt, 1'800, Unit::seconds), Action::skip());
  // make() doesn't throw on a rule it can't store exactly but returns an inert one, so this is
  // checked before the texts are.
  EXPECT_FALSE(rule.isInert());
  EXPECT_EQ(rule.text(), "rule Cool down on base\n  when buy and since.loss < 30m\n  then skip");
  EXPECT_EQ(rule.line(), "when buy and since.loss < 30m then skip");
  EXPECT_EQ(rule.advice(), (Advice{"Cool down: when buy and since.loss < 30m then skip.", "", ""}));
  EXPECT_EQ(rule.slug(), "cool-down");
  // A null condition means the rule applies to every buy: the "and ..." part drops out, as "on
  // ..." does without a network.
  auto plain = RuleProgram::make("Stop", std::nullopt, RuleProgram::Event::buy, nullptr, Action::stop());
  EXPECT_EQ(plain.text(), "rule Stop\n  when buy\n  then stop");
  EXPECT_EQ(plain.line(), "when buy then stop");
}

// "and" binds tighter than "or", and "not" tighter than both. So an "or" under an "and" needs
// parentheses, an "and" under an "or" needs none, and a "not" needs them around a joined condition
// but not around a single test.
TEST_F(RuleProgramTest, ConditionsCarryTheFewestParentheses) {
  // The same three leaves go into many trees below, so joining them must leave the leaves
  // themselves unchanged.
  auto a = hourAtLeast(1), b = hourAtLeast(2), c = hourAtLeast(3);
  const struct {
    RuleProgram::ExprPtr expr;
    const char* text;
  } cases[] = {
      {Expr::conjunction(a, Expr::disjunction(b, c)), "hour >= 1 and (hour >= 2 or hour >= 3)"},
      {Expr::negation(Expr::conjunction(a, b)), "not (hour >= 1 and hour >= 2)"},
      {Expr::negation(Expr::disjunction(a, b)), "not (hour >= 1 or hour >= 2)"},
      {Expr::disjunction(a, Expr::conjunction(b, c)), "hour >= 1 or hour >= 2 and hour >= 3"},
      {Expr::conjunction(Expr::disjunction(a, b), c), "(hour >= 1 or hour >= 2) and hour >= 3"},
      {Expr::conjunction(Expr::conjunction(a, b), c), "hour >= 1 and hour >= 2 and hour >= 3"},
      {Expr::conjunction(a, Expr::conjunction(b, c)), "hour >= 1 and hour >= 2 and hour >= 3"},
      {Expr::disjunction(a, Expr::disjunction(b, c)), "hour >= 1 or hour >= 2 or hour >= 3"},
      {Expr::negation(a), "not hour >= 1"},
      {Expr::negation(Expr::negation(flag(Fact::Case::dayFirstTrade))), "not not day.first_trade"},
      {Expr::conjunction(test(Fact::Case::sinceLoss, Op::lt, 1'200, Unit::seconds), test(Fact::Case::tokenAge, Op::lt, 86'400, Unit::seconds)),
       "since.loss < 20m and token.age < 1d"},
      {Expr::conjunction(Expr::disjunction(test(Fact::Case::hour, Op::ge, 23, Unit::number), test(Fact::Case::hour, Op::lt, 5, Unit::number)),
                         flag(Fact::Case::tokenHeld)),
       "(hour >= 23 or hour < 5) and token.held"},
  };
  // Chains of one operator print alike whether they lean left or right, so the text doesn't keep
  // the grouping. That loses nothing, since the grouping doesn't change the result of such a
  // chain.
  for (const auto& c : cases) EXPECT_EQ(c.expr->source(), c.text);
  // The first element spells out std::pair because a nested brace list deduces no type by itself;
  // the rest take their type from it.
  for (auto [op, text] : {std::pair{Op::le, "<="}, {Op::ge, ">="}, {Op::ne, "!="}, {Op::lt, "<"}, {Op::gt, ">"}, {Op::eq, "="}})
    EXPECT_EQ(toString(op), text);
}

TEST_F(RuleProgramTest, ComparisonsAndFactsInTextOrder) {
  // This prints as "not hour >= 22 and (token.held or hour < 5)". It puts the same fact on both
  // sides, with a flag between, to check order and duplicates together.
  auto cond = Expr::conjunction(Expr::negation(hourAtLeast(22)),
                                Expr::disjunction(flag(Fact::Case::tokenHeld), test(Fact::Case::hour, Op::lt, 5, Unit::number)));
  // The walk goes left to right and returns bare comparisons. The "not" around the first isn't
  // reported, so a caller can't tell from this list whether a comparison is negated.
  const auto comparisons = Expr::comparisons(cond);
  ASSERT_EQ(comparisons.size(), 3u);
  EXPECT_EQ(comparisons[0], (RuleProgram::Comparison{Fact::plain(Fact::Case::hour), Op::ge, Literal{22, Unit::number}}));
  // A flag is listed too, with both optionals empty, so callers must check the literal before they
  // use it.
  EXPECT_EQ(comparisons[1], (RuleProgram::Comparison{Fact::plain(Fact::Case::tokenHeld), std::nullopt, std::nullopt}));
  EXPECT_EQ(comparisons[2].literal, (Literal{5, Unit::number}));
  // A rule without a condition has a null tree, which counts as no comparisons rather than as an
  // error.
  EXPECT_TRUE(Expr::comparisons(nullptr).empty());
  auto rule = RuleProgram::make("Hours", std::nullopt, RuleProgram::Event::buy, cond, Action::stop());
  // The hour is compared twice, at 22 and at 5, but is listed once, at the place where it first
  // appears.
  EXPECT_EQ(rule.facts(), (std::vector<Fact>{Fact::plain(Fact::Case::hour), Fact::plain(Fact::Case::tokenHeld)}));
}

TEST_F(RuleProgramTest, LiteralNumberAndActionTexts) {
  // A time takes the largest unit that divides it evenly: 5'400 seconds is 1.5 hours, so it stays
  // 90m. Dollars take a suffix when the shorter number is still exact: 1'500 is $1.5k, but 1'234
  // stays $1234. Weekdays count from 1 for sunday, and values outside 1 to 7 go to the nearest
  // end, so 0 is sunday and 9 is saturday.
  const struct {
    Literal literal;
    const char* text;
  } literals[] = {
      {{1'800, Unit::seconds}, "30m"}, {{5'400, Unit::seconds}, "90m"}, {{90, Unit::seconds}, "90s"}, {{86'400, Unit::seconds}, "1d"},
      {{-3'600, Unit::seconds}, "-1h"}, {{-200, Unit::usd}, "-$200"}, {{50'000, Unit::usd}, "$50k"}, {{1'234, Unit::usd}, "$1234"},
      {{1'500, Unit::usd}, "$1.5k"}, {{2.5e6, Unit::usd}, "$2.5m"}, {{1'234'560, Unit::usd}, "$1234.56k"}, {{999.5, Unit::usd}, "$999.5"},
      {{0.125, Unit::fraction}, "12.5%"}, {{-0.3, Unit::fraction}, "-30%"}, {{0.333333, Unit::number}, "0.3333"},
      {{2, Unit::weekday}, "monday"}, {{0, Unit::weekday}, "sunday"}, {{9, Unit::weekday}, "saturday"}, {{7.9, Unit::weekday}, "saturday"},
      {{1, Unit::regime}, "expansion"}, {{-2, Unit::regime}, "risk_off"}, {{7, Unit::regime}, "pvp_chop"},
  };
  for (const auto& c : literals) EXPECT_EQ(c.literal.source(), c.text) << c.literal.value;

  // Numbers keep at most four decimals and drop trailing zeros, so 1.23456 becomes 1.2346. A small
  // negative that rounds to zero loses its minus sign, and 1e20 is written in full, without an
  // exponent.
  const struct {
    double value;
    const char* text;
  } numbers[] = {{3, "3"}, {-200, "-200"}, {0.5, "0.5"}, {1.23456, "1.2346"}, {12.5, "12.5"}, {2.0000000001, "2"}, {-0.00001, "0"},
                 {1e20, "100000000000000000000"}, {std::numeric_limits<double>::quiet_NaN(), "nan"},
                 {-std::numeric_limits<double>::infinity(), "-inf"}};
  for (const auto& c : numbers) EXPECT_EQ(RuleProgram::numberText(c.value), c.text) << c.value;

  // The sign in "sell at" tells a loss from a gain, so a gain gets a plus: 0.4 is +40%. The share
  // trailed has no plus, while the gain that starts the trail does. The "x" keeps a size factor
  // apart from a dollar amount.
  const struct {
    Action action;
    const char* text;
  } actions[] = {
      {Action::skip(), "skip"}, {Action::stop(), "stop"}, {Action::block(), "block"}, {Action::sizeMax(200), "size max $200"},
      {Action::sizeScale(0.5), "size max x0.5"}, {Action::sellAfter(2'700), "sell after 45m"}, {Action::sellAfter(-60), "sell after -1m"},
      {Action::sellAt(-0.15), "sell at -15%"}, {Action::sellAt(0.4), "sell at +40%"}, {Action::trail(0.2, 0.4), "trail 20% after +40%"},
      {Action::trail(-0.2, -0.1), "trail -20% after -10%"},
  };
  for (const auto& c : actions) EXPECT_EQ(c.action.source(), c.text);
}

TEST_F(RuleProgramTest, SlugsOfNames) {
  // Letters are lowered, accented ones included, and each run of other characters becomes one
  // hyphen, with none left at the end: "R7: big size!" gives r7-big-size. A name with nothing to
  // keep falls back to "rule", so a slug isn't empty.
  const struct {
    const char* name;
    const char* slug;
  } cases[] = {{"Time stop", "time-stop"}, {"R7: big size!", "r7-big-size"}, {"Scalp #2: small caps", "scalp-2-small-caps"},
               {"?!.", "rule"}, {"\u00c9t\u00e9  CHAUD", "\u00e9t\u00e9-chaud"}, {"\u65e5\u672c 2", "\u65e5\u672c-2"}};
  for (const auto& c : cases)
    EXPECT_EQ(RuleProgram::inert(c.name, "rule x", "p").slug(), c.slug) << c.name;
}

TEST_F(RuleProgramTest, InertRules) {
  // An inert rule keeps its text as given, odd spacing included. line() leaves out the first line
  // and joins the rest with single spaces, so the blank line, the tab and the trailing spaces
  // vanish.
  auto rule = RuleProgram::inert("Big", "rule Big\n\n   when buy and since.loss < 0.5\n\tthen skip  ", "since.loss is a time.");
  EXPECT_TRUE(rule.isInert());
  EXPECT_EQ(rule.line(), "when buy and since.loss < 0.5 then skip");
  // The getters still answer for an inert rule, with defaults that aren't read from its text.
  // Callers have to ask isInert() first, because "skip" here looks like a real action.
  EXPECT_EQ(rule.network(), std::nullopt);
  EXPECT_EQ(rule.event(), RuleProgram::Event::buy);
  EXPECT_EQ(rule.condition(), nullptr);
  EXPECT_EQ(rule.action(), Action::skip());
  EXPECT_EQ(rule.primary(), std::nullopt);
  EXPECT_EQ(rule.setting(), "skip");
  EXPECT_EQ(RuleProgram::inert("Big", "rule Big", "p").line(), "") << "a one-line text has no line";
  EXPECT_EQ(RuleProgram().name(), "Your rule");
  EXPECT_TRUE(RuleProgram().isInert());
}

TEST_F(RuleProgramTest, EqualAndHashedByTextAlone) {
  // Name and problem differ between the two, yet they are equal because the texts match.
  auto a = RuleProgram::inert("A", "rule A\n  when buy\n  then skip", "one problem");
  auto b = RuleProgram::inert("B", "rule A\n  when buy\n  then skip", "another problem");
  EXPECT_EQ(a, b);
  // Equal rules must hash alike, or a hash set would hold the same rule twice.
  EXPECT_EQ(std::hash<RuleProgram>{}(a), std::hash<RuleProgram>{}(b));
  auto lower = RuleProgram::make("cool", std::nullopt, RuleProgram::Event::buy, nullptr, Action::skip());
  auto upper = RuleProgram::make("Cool", std::nullopt, RuleProgram::Event::buy, nullptr, Action::skip());
  // Case counts for equality but not for the slug, so two different rules can share a slug. It
  // can't stand in for the rule's identity.
  EXPECT_NE(lower, upper);
  EXPECT_EQ(lower.slug(), upper.slug());
}

TEST_F(RuleProgramTest, SellSpecOfTheAction) {
  // The condition is left null because what is checked here is how the action alone maps to a
  // built-in kind.
  auto sell = [](Action action) {
    return RuleSpec::sellSpec(RuleProgram::make("S", std::nullopt, RuleProgram::Event::buy, nullptr, action));
  };
  EXPECT_EQ(sell(Action::sellAfter(2'700)), RuleSpec{RuleSpec::TimeStop{2'700}});
  // The sign of "sell at" chooses the kind: a negative change becomes a price stop and a positive
  // one a take profit. The stop stores the loss as a positive share, so -0.15 turns into 0.15.
  EXPECT_EQ(sell(Action::sellAt(-0.15)), RuleSpec{RuleSpec::PriceStop{0.15}});
  EXPECT_EQ(sell(Action::sellAt(0.4)), RuleSpec{RuleSpec::TakeProfit{0.4}});
  EXPECT_EQ(sell(Action::trail(0.2, 0.5)), (RuleSpec{RuleSpec::TrailingStop{0.2, 0.5}}));
  // Actions that don't sell have no counterpart and give an empty result rather than a default
  // kind.
  EXPECT_EQ(sell(Action::skip()), std::nullopt);
  EXPECT_EQ(sell(Action::sizeMax(100)), std::nullopt);
}

TEST_F(RuleProgramTest, DisplayTextOfValues) {
  using U = Fact::Unit;
  const auto cap = Fact::plain(Fact::Case::tokenCap);
  // Times are shown without their sign, so -7'200 reads "2 hours", while dollars and fractions
  // keep theirs.
  EXPECT_EQ(RuleProgram::settingValue(U::seconds, std::nullopt, 1'800), "30 minutes");
  EXPECT_EQ(RuleProgram::settingValue(U::seconds, std::nullopt, -7'200), "2 hours");
  EXPECT_EQ(RuleProgram::settingValue(U::usd, std::nullopt, -200), Fmt::usd(-200));
  // The unit is still dollars; the fact passed alongside it switches to the market cap format.
  EXPECT_EQ(RuleProgram::settingValue(U::usd, cap, 50'000), Fmt::cap(50'000));
  // Guards the check above: if both formats gave one text, it would pass whichever of them was
  // used.
  EXPECT_NE(Fmt::cap(50'000), Fmt::usd(50'000));
  // The minus is the typographic sign U+2212, not the ASCII hyphen that rule texts use, so this
  // text isn't meant to be read back as a rule.
  EXPECT_EQ(RuleProgram::settingValue(U::fraction, std::nullopt, -0.3), "\u221230%");
  EXPECT_EQ(RuleProgram::settingValue(U::fraction, std::nullopt, 0.3), "30%");
  EXPECT_EQ(RuleProgram::settingValue(U::weekday, std::nullopt, 2), "Monday");
  EXPECT_EQ(RuleProgram::settingValue(U::weekday, std::nullopt, 0), "Sunday");
  // Converting a double this large to an integer is undefined in C++, so the value has to be
  // limited to the weekday range before the conversion.
  EXPECT_EQ(RuleProgram::settingValue(U::weekday, std::nullopt, 1e300), "Saturday");
  EXPECT_EQ(RuleProgram::settingValue(U::regime, std::nullopt, 2), "Risk-off");
  // A regime drops its fraction, so 3.5 is shown as 3. A number with no regime name, such as 5, is
  // shown as itself.
  EXPECT_EQ(RuleProgram::settingValue(U::regime, std::nullopt, 3.5), "Chop");
  EXPECT_EQ(RuleProgram::settingValue(U::regime, std::nullopt, 5), "5");
  EXPECT_EQ(RuleProgram::settingValue(U::count, std::nullopt, 2.5), "2.5");
  EXPECT_EQ(RuleProgram::settingValue(U::hours, std::nullopt, 6), "6");
}

TEST_F(RuleProgramTest, PrimarySettingOfARule) {
  auto rule = [](RuleProgram::ExprPtr condition, Action action) {
    return RuleProgram::make("P", std::nullopt, RuleProgram::Event::buy, std::move(condition), action);
  };
  auto sinceLoss = test(Fact::Case::sinceLoss, Op::lt, 1'800, Unit::seconds);
  // The action has no number of its own, so the setting comes from the condition, together with
  // the fact it is compared with.
  EXPECT_EQ(rule(sinceLoss, Action::skip()).primary(), (RuleProgram::Primary{{1'800, Unit::seconds}, Fact::plain(Fact::Case::sinceLoss)}));
  EXPECT_EQ(rule(sinceLoss, Action::skip()).setting(), "30 minutes");
  // Once the action carries a number, that one is the setting, and the 30 minutes in the condition
  // no longer show.
  EXPECT_EQ(rule(sinceLoss, Action::sizeMax(60)).setting(), Fmt::usd(60));
  EXPECT_EQ(rule(nullptr, Action::sizeScale(0.5)).setting(), "50% of the size");
  EXPECT_EQ(rule(nullptr, Action::sellAt(-0.15)).setting(), "\u221215%");
  // An hour isn't treated as a setting, so the text falls back to the action's own word.
  EXPECT_EQ(rule(hourAtLeast(22), Action::stop()).setting(), "stop");
  EXPECT_EQ(rule(test(Fact::Case::weekday, Op::eq, 6, Unit::weekday), Action::stop()).primary(), std::nullopt);
  auto open = test(Fact::Case::openCount, Op::ge, 2, Unit::number);
  // The last test is a flag without a literal and is passed over, so the setting is the 2 of
  // open.count.
  EXPECT_EQ(rule(Expr::conjunction(open, Expr::negation(flag(Fact::Case::dayFirstTrade))), Action::skip()).setting(), "2");
  // Here the last test does have a literal, but its fact is a yes-or-no one. That ends the search
  // with no setting, and the 2 before it isn't used.
  EXPECT_EQ(rule(Expr::conjunction(open, test(Fact::Case::tokenOnCurve, Op::eq, 1, Unit::number)), Action::skip()).primary(), std::nullopt);
}

// Storing a rule keeps only its text; reading that text must give the same rule back.
TEST_F(RuleProgramTest, StoredRulesReadBackEqual) {
  // These are already in canonical form, which lets each one serve both as input and as the
  // expected output.
  const char* texts[] = {
      "rule Cool down on base\n  when buy and since.loss < 30m\n  then skip",
      "rule Hours\n  when buy and (hour >= 23 or hour < 5) and not token.held\n  then stop",
      "rule Reload\n  when deposit and since.stop < 3d\n  then block",
      "rule Drift\n  when buy and state.drift > 1.5\n  then size max x0.25",
      "rule Trail on solana\n  when buy\n  then trail 20% after +40%",
      "rule Days\n  when buy and weekday = friday or market.regime = risk_off\n  then stop",
      "rule Sessions\n  when buy and session(90m).trades >= 4 and session(2h).length > 1h\n  then stop",
  };
  for (const char* text : texts) {
    auto rule = RuleProgram::read(text);
    ASSERT_FALSE(rule.isInert()) << text << ": " << rule.problem().value_or("");
    EXPECT_EQ(rule.text(), text);
    const nlohmann::json stored = rule;
    EXPECT_EQ(stored, nlohmann::json(text));
    auto back = stored.get<RuleProgram>();
    EXPECT_EQ(back, rule);
    // Equality compares texts alone, so the parsed parts are compared one by one to show that they
    // were rebuilt as well.
    EXPECT_EQ(back.condition() ? back.condition()->source() : "", rule.condition() ? rule.condition()->source() : "");
    EXPECT_EQ(back.action(), rule.action());
    EXPECT_EQ(back.network(), rule.network());
  }
  // The 5 has no time unit, so it can't be compared with since.loss and the rule is inert.
  auto inert = RuleProgram::read("rule Broken\n  when buy and since.loss < 5\n  then skip");
  ASSERT_TRUE(inert.isInert());
  auto back = nlohmann::json(inert).get<RuleProgram>();
  EXPECT_TRUE(back.isInert());
  EXPECT_EQ(back.text(), inert.text());
  // The problem isn't stored. It matches because reading the same text finds it again.
  EXPECT_EQ(back.problem(), inert.problem());
  EXPECT_THROW(nlohmann::json(3).get<RuleProgram>(), DecodingError);
}

// A value the canonical text would round away must not be taken: stored, it would come
// back as another rule, or as an inert one.
TEST_F(RuleProgramTest, RulesThatWouldNotReadBackAreRefused) {
  // Each value is one the text can't hold: half a second is written as 0s, and 0.99999 rounds at
  // four decimals to x1. savedAs is the line such a rule would be stored as.
  const struct {
    RuleProgram::ExprPtr condition;
    Action action;
    const char* savedAs;
  } cases[] = {
      {nullptr, Action::sellAfter(0.5), "when buy then sell after 0s"},
      {Expr::test(Fact::sessionTrades(0.5), Op::ge, Literal{3, Unit::number}), Action::stop(), "when buy and session(0s).trades >= 3 then stop"},
      {nullptr, Action::sizeMax(0.00001), "when buy then size max $0"},
      {nullptr, Action::sizeScale(0.99999), "when buy then size max x1"},
      {nullptr, Action::sellAt(-0.0000001), "when buy then sell at -0%"},
      {nullptr, Action::sellAfter(std::numeric_limits<double>::infinity()), "when buy then sell after infs"},
  };
  for (const auto& c : cases) {
    auto rule = RuleProgram::make("Quick", std::nullopt, RuleProgram::Event::buy, c.condition, c.action);
    ASSERT_TRUE(rule.isInert()) << c.savedAs;
    EXPECT_EQ(rule.line(), c.savedAs);
    EXPECT_EQ(rule.name(), "Quick");
    // Whatever the text reads as, a stored copy is the same inert rule.
    EXPECT_EQ(nlohmann::json(rule).get<RuleProgram>(), rule);
  }
  // A "#" starts a comment in rule text, so the name would read back as "Big".
  auto name = RuleProgram::make("Big #1", std::nullopt, RuleProgram::Event::buy, nullptr, Action::skip());
  ASSERT_TRUE(name.isInert()) << "the name would lose its comment part";
  EXPECT_EQ(*name.problem(),
            "Vornacle would save this rule as rule Big #1 when buy then skip, which doesn't read back the same. Use a name and values it "
            "can write exactly.");

  // A value the text writes differently but reads back as written is taken as the text says.
  auto rounded = RuleProgram::make("Hold", std::nullopt, RuleProgram::Event::buy, nullptr, Action::sellAfter(1'812.4));
  ASSERT_FALSE(rounded.isInert());
  EXPECT_EQ(rounded.line(), "when buy then sell after 1812s");
  // The action holds the 1'812 from the text, not the 1'812.4 passed in, so the rule in memory
  // acts like its stored copy.
  EXPECT_EQ(rounded.action().value, 1'812);

  // The rules file refuses such a rule at its word "rule".
  auto file = RuleFile::read("rule Fine\n  when buy then skip\nrule Quick when buy\n  then sell after 0.5s");
  // One bad rule doesn't cost the others: the first is kept, and the second is reported at its own
  // place, with lines and columns counted from 1.
  ASSERT_EQ(file.rules.size(), 1u);
  ASSERT_EQ(file.problems.size(), 1u);
  EXPECT_EQ(file.problems[0].line, 3);
  EXPECT_EQ(file.problems[0].column, 1);
  EXPECT_EQ(file.problems[0].message,
            "Vornacle would save this rule as rule Quick when buy then sell after 0s, which doesn't read back the same. Use a name and "
            "values it can write exactly.");
}

TEST_F(RuleProgramTest, ConditionsStayWithinTheirBounds) {
  // The makers refuse trees that would make walking or freeing them recurse deeply.
  auto tree = hourAtLeast(1);
  // The tree starts with one test and each turn adds one, so it ends exactly at the limit.
  for (int i = 1; i < Expr::kMaxTests; ++i) tree = Expr::conjunction(tree, hourAtLeast(1));
  EXPECT_EQ(tree->testCount(), Expr::kMaxTests);
  // The bound counts the tests of both sides together: 100 and 1 make 101, whichever side is the
  // larger.
  EXPECT_THROW(Expr::conjunction(tree, hourAtLeast(1)), Expr::TooLarge);
  EXPECT_THROW(Expr::disjunction(hourAtLeast(1), tree), Expr::TooLarge);
  auto negated = hourAtLeast(1);
  // A single test has depth 1 and each "not" adds a level, so starting at 1 ends exactly at the
  // limit.
  for (int i = 1; i < Expr::kMaxDepth; ++i) negated = Expr::negation(negated);
  EXPECT_EQ(negated->depth(), Expr::kMaxDepth);
  EXPECT_THROW(Expr::negation(negated), Expr::TooLarge);
  // Null stands for "no condition" in a rule but isn't an operand, hence a different exception
  // from the size one.
  EXPECT_THROW(Expr::negation(nullptr), std::invalid_argument);

  // The rules file holds a rule to 100 tests; a hostile file never builds a tree deep
  // enough to overflow the stack when it is freed.
  auto chain = [](int tests) {
    std::string text = "rule Long\n  when buy and hour >= 1";
    for (int i = 1; i < tests; ++i) text += " and hour >= 1";
    return text + "\n  then stop";
  };
  auto longest = RuleProgram::read(chain(Expr::kMaxTests));
  ASSERT_FALSE(longest.isInert()) << longest.problem().value_or("");
  EXPECT_EQ(longest.condition()->testCount(), Expr::kMaxTests);
  auto tooLong = RuleFile::read(chain(Expr::kMaxTests + 1));
  ASSERT_EQ(tooLong.problems.size(), 1u);
  EXPECT_EQ(tooLong.problems[0].message, "This rule has too many conditions. Limit is 100.");
  // The column is that of the first test past the limit. The first "hour" is at column 16 and each
  // " and hour >= 1" adds 14 characters, so the 101st test starts at 16 + 14 × 100 = 1416.
  EXPECT_EQ(tooLong.problems[0].column, 16 + 14 * Expr::kMaxTests);
  EXPECT_EQ(RuleFile::read(chain(20'000)).problems.size(), 1u);
  std::string opened = "rule Deep when buy and " + std::string(100'000, '(') + "hour >= 1 then stop";
  // The parentheses are never closed, but the level limit is met first, so the reader stops there
  // instead of going 100'000 levels down.
  EXPECT_EQ(RuleFile::read(opened).problems.at(0).message, "This condition has too many nested levels. Limit is 12.");
}

}  // namespace
}  // namespace qx
