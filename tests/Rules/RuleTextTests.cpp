// Tokens of rules text, literal values and the literal a comparison accepts.

#include <gtest/gtest.h>

#include <cmath>

#include "Records/RuleFile.h"

namespace qx {
namespace {

using Kind = RuleToken::Kind;
using Unit = RuleProgram::Literal::Unit;

// Keeps just the tokens and drops the problem list, so a check made through this helper passes
// whatever problems were reported alongside. Tests about problems call tokenize directly.
std::vector<RuleToken> tokens(std::string_view text) { return RuleFile::tokenize(text).first; }

TEST(RuleTokens, OperatorsLiteralsAndWords) {
  // The last two fields of a token are its line and column, both counted from 1. The ten
  // characters of since.loss fill columns 1 to 10, dot included, which puts < at 11 and 30m at 12.
  EXPECT_EQ(tokens("since.loss<30m"),
            (std::vector<RuleToken>{{Kind::word, "since.loss", 1, 1}, {Kind::op, "<", 1, 11}, {Kind::literal, "30m", 1, 12}}));
  EXPECT_EQ(tokens("a<=b"), (std::vector<RuleToken>{{Kind::word, "a", 1, 1}, {Kind::op, "<=", 1, 2}, {Kind::word, "b", 1, 4}}));
  // The one-character sign is stored under its ASCII spelling but takes one column, so the 3 sits
  // at column 2. Columns follow the source text, not the length of the stored text.
  EXPECT_EQ(tokens("\u22653"), (std::vector<RuleToken>{{Kind::op, ">=", 1, 1}, {Kind::literal, "3", 1, 2}}));
  EXPECT_EQ(tokens("\u2264 \u2260"), (std::vector<RuleToken>{{Kind::op, "<=", 1, 1}, {Kind::op, "!=", 1, 3}}));
  // A doubled == becomes the same token as =, so later code has one spelling of equality to
  // handle. It still takes two columns, which is why != starts at 4.
  EXPECT_EQ(tokens("== != >= ="), (std::vector<RuleToken>{{Kind::op, "=", 1, 1}, {Kind::op, "!=", 1, 4}, {Kind::op, ">=", 1, 7}, {Kind::op, "=", 1, 10}}));
  // A sign directly before the amount belongs to the literal. The text is kept as written, with
  // the typographic minus and the thousands comma; turning it into a value is left to
  // Literal::read.
  EXPECT_EQ(tokens("-$200 .5 +.5 \u22121,000"),
            (std::vector<RuleToken>{{Kind::literal, "-$200", 1, 1}, {Kind::literal, ".5", 1, 7}, {Kind::literal, "+.5", 1, 10},
                                    {Kind::literal, "\u22121,000", 1, 14}}));
  // A parenthesis right after session stays inside the word, so the window travels with the fact's
  // name. The word is 18 characters long, hence the operator at 19.
  EXPECT_EQ(tokens("session(2h).trades>=3"),
            (std::vector<RuleToken>{{Kind::word, "session(2h).trades", 1, 1}, {Kind::op, ">=", 1, 19}, {Kind::literal, "3", 1, 21}}));
  EXPECT_EQ(tokens("Session( 2h ).length"), (std::vector<RuleToken>{{Kind::word, "Session( 2h ).length", 1, 1}}));
  // Here the parenthesis follows no such word and becomes a token of its own, as grouping needs.
  EXPECT_EQ(tokens("(not x)"), (std::vector<RuleToken>{{Kind::open, "(", 1, 1}, {Kind::word, "not", 1, 2}, {Kind::word, "x", 1, 6}, {Kind::close, ")", 1, 7}}));
  EXPECT_EQ(tokens("size max x0.5 # the rest\nskip"),
            (std::vector<RuleToken>{{Kind::word, "size", 1, 1}, {Kind::word, "max", 1, 6}, {Kind::word, "x0.5", 1, 10}, {Kind::word, "skip", 2, 1}}));
}

TEST(RuleTokens, UnknownCharactersAreProblemsAtTheirPlaceAndSkipped) {
  // The minus is followed by a space, so it is not the sign of the 5 and counts as an unknown
  // character. Reading goes on after each problem, which is how one call can report all five.
  auto [found, trouble] = RuleFile::tokenize("a ! b - 5;\n  \u00e9 &");
  EXPECT_EQ(found, (std::vector<RuleToken>{{Kind::word, "a", 1, 1}, {Kind::word, "b", 1, 5}, {Kind::literal, "5", 1, 9}}));
  // Stops the test here on a wrong count, since the lines below index into the list.
  ASSERT_EQ(trouble.size(), 5u);
  EXPECT_EQ(trouble[0], (RuleProblem{1, 3, "Vornacle doesn't recognize the character !."}));
  EXPECT_EQ(trouble[1], (RuleProblem{1, 7, "Vornacle doesn't recognize the character -."}));
  EXPECT_EQ(trouble[2], (RuleProblem{1, 10, "Vornacle doesn't recognize the character ;."}));
  EXPECT_EQ(trouble[3], (RuleProblem{2, 3, "Vornacle doesn't recognize the character \u00e9."}));
  EXPECT_EQ(trouble[4].column, 5);
  // The id holds line and column as well as the message, so the same character misused in two
  // places gives two ids. The displayed text names the line alone.
  EXPECT_EQ(trouble[0].id(), "1:3:Vornacle doesn't recognize the character !.");
  EXPECT_EQ(trouble[0].text(), "Line 1: Vornacle doesn't recognize the character !.");
}

TEST(RuleTokens, ColumnsCountUserPerceivedCharacters) {
  // An e with a combining accent and a thumbs-up with its skin tone are one character each.
  auto [found, trouble] = RuleFile::tokenize("e\u0301 \U0001F44D\U0001F3FD x");
  ASSERT_EQ(trouble.size(), 2u);
  EXPECT_EQ(trouble[0], (RuleProblem{1, 1, "Vornacle doesn't recognize the character e\u0301."}));
  EXPECT_EQ(trouble[1].column, 3);
  // Counted by code points x would be at column 7; counted by perceived characters it is at 5.
  EXPECT_EQ(found, (std::vector<RuleToken>{{Kind::word, "x", 1, 5}}));
  EXPECT_EQ(tokens("rule Caf\u00e9\u2615 ok when"),
            (std::vector<RuleToken>{{Kind::word, "rule", 1, 1}, {Kind::name, "Caf\u00e9\u2615", 1, 6}, {Kind::name, "ok", 1, 12},
                                    {Kind::word, "when", 1, 15}}));
}

TEST(RuleTokens, RuleNames) {
  // Between rule and when, the pieces split at spaces are names, so size! is kept whole instead of
  // raising a problem for the exclamation mark.
  EXPECT_EQ(tokens("rule Big size! when buy"),
            (std::vector<RuleToken>{{Kind::word, "rule", 1, 1}, {Kind::name, "Big", 1, 6}, {Kind::name, "size!", 1, 10},
                                    {Kind::word, "when", 1, 16}, {Kind::word, "buy", 1, 21}}));
  // A # starts a comment even inside a name, and the when and buy after it are lost with it.
  EXPECT_EQ(tokens("rule Big #1 when buy"), (std::vector<RuleToken>{{Kind::word, "rule", 1, 1}, {Kind::name, "Big", 1, 6}}));
  // Both keywords match in either case, but when must be the whole piece: whenever remains part of
  // the name. Parentheses and a lone $ are ordinary name text here.
  EXPECT_EQ(tokens("RULE R7: $ (x) whenever WHEN\nbuy"),
            (std::vector<RuleToken>{{Kind::word, "RULE", 1, 1}, {Kind::name, "R7:", 1, 6}, {Kind::name, "$", 1, 10},
                                    {Kind::name, "(x)", 1, 12}, {Kind::name, "whenever", 1, 16}, {Kind::word, "WHEN", 1, 25},
                                    {Kind::word, "buy", 2, 1}}));
  EXPECT_EQ(tokens("rule\nwhen"), (std::vector<RuleToken>{{Kind::word, "rule", 1, 1}, {Kind::word, "when", 2, 1}}));
  EXPECT_EQ(tokens("rule a when"), (std::vector<RuleToken>{{Kind::word, "rule", 1, 1}, {Kind::name, "a", 1, 6}, {Kind::word, "when", 1, 8}}));
}

TEST(RuleTokens, CarriageReturnsEndLinesLikeLineFeeds) {
  // Without this a comment would run to the end of a file saved with CR LF line ends.
  EXPECT_EQ(tokens("rule A # note\r\nwhen buy\r\n  then skip"),
            (std::vector<RuleToken>{{Kind::word, "rule", 1, 1}, {Kind::name, "A", 1, 6}, {Kind::word, "when", 2, 1},
                                    {Kind::word, "buy", 2, 6}, {Kind::word, "then", 3, 3}, {Kind::word, "skip", 3, 8}}));
}

TEST(RuleLiterals, ValuesAndUnits) {
  // Values come out in base units: seconds, dollars, plain numbers, or fractions for percentages.
  // The letter m depends on the dollar sign: 30m is 30 × 60 = 1,800 seconds, while $30m is 30
  // million dollars.
  const struct {
    const char* text;
    double value;
    Unit unit;
  } cases[] = {
      {"30m", 1'800, Unit::seconds}, {"$30m", 30e6, Unit::usd}, {"$1.5m", 1.5e6, Unit::usd}, {"2w", 1'209'600, Unit::seconds},
      {"10k", 10'000, Unit::number}, {"1,000", 1'000, Unit::number}, {"1_000", 1'000, Unit::number}, {".5", 0.5, Unit::number},
      {"-$200", -200, Unit::usd}, {"\u221215%", -0.15, Unit::fraction}, {"+40%", 0.4, Unit::fraction}, {"$50K", 50'000, Unit::usd},
      {"$2b", 2e9, Unit::usd}, {"45S", 45, Unit::seconds}, {"6h", 21'600, Unit::seconds}, {"3d", 259'200, Unit::seconds},
      {"5.", 5, Unit::number}, {"12.5%", 0.125, Unit::fraction},
  };
  for (const auto& c : cases) {
    auto literal = RuleProgram::Literal::read(c.text);
    // Must be an ASSERT, because the optional is dereferenced next.
    ASSERT_TRUE(literal) << c.text;
    EXPECT_DOUBLE_EQ(literal->value, c.value) << c.text;
    EXPECT_EQ(literal->unit, c.unit) << c.text;
  }
  // The whole text has to fit: a sign goes before the dollar and appears once, b needs a dollar,
  // and a lone dot or sign has no digits to read.
  for (const char* text : {"5x", "30mins", "$", "$k", "1.2.3", "$5%", "5b", ".", "-", "$-5", "+-5", "x5", "",
                           // A unit would carry these past the largest double.
                           "$1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000b"})
    EXPECT_EQ(RuleProgram::Literal::read(text), std::nullopt) << text;
}

TEST(RuleLiterals, TypedByTheUnitOfTheFact) {
  auto lit = [](const char* text) { return RuleToken{Kind::literal, text, 2, 7}; };
  auto word = [](const char* text) { return RuleToken{Kind::word, text, 2, 7}; };
  auto fact = [](Fact::Case kind) { return Fact::plain(kind); };
  // The fact decides how a literal is converted. Sleep is kept in hours, so 90m is 5,400 seconds
  // and becomes 1.5, while a bare 7 is already hours. Weekday numbers put monday at 2 and saturday
  // at 7.
  const struct {
    Fact fact;
    RuleToken token;
    RuleProgram::Literal literal;
  } accepted[] = {
      {fact(Fact::Case::tradeFees), lit("1"), {1, Unit::number}},
      {fact(Fact::Case::tradeFees), lit("$1"), {1, Unit::usd}},
      {fact(Fact::Case::daySleep), lit("6h"), {6, Unit::number}},
      {fact(Fact::Case::stateSleepDebt), lit("90m"), {1.5, Unit::number}},
      {fact(Fact::Case::daySleep), lit("7"), {7, Unit::number}},
      {fact(Fact::Case::hour), lit("23"), {23, Unit::number}},
      {fact(Fact::Case::hour), lit("0.5"), {0.5, Unit::number}},
      {fact(Fact::Case::weekday), word("Mon"), {2, Unit::weekday}},
      {fact(Fact::Case::weekday), word("MONDAY"), {2, Unit::weekday}},
      {fact(Fact::Case::weekday), word("sat"), {7, Unit::weekday}},
      {fact(Fact::Case::weekday), lit("3"), {3, Unit::weekday}},
      {fact(Fact::Case::marketRegime), word("Chop"), {3, Unit::regime}},
      {fact(Fact::Case::marketRegime), word("riskoff"), {2, Unit::regime}},
      {fact(Fact::Case::tokenHeld), lit("0"), {0, Unit::number}},
      {fact(Fact::Case::dayMood), lit("5"), {5, Unit::number}},
      {fact(Fact::Case::tokenRunup), lit("30%"), {0.3, Unit::fraction}},
      {Fact::sessionLength(60), lit("2h"), {7'200, Unit::seconds}},
  };
  for (const auto& c : accepted) EXPECT_EQ(RuleProgram::Literal::typed(c.token, c.fact), c.literal) << c.fact.key() << " " << c.token.text;

  // Some of these have the right form but fall outside the range, such as hour 24 or mood 0. A
  // regime must be named, although its literal holds a number, whereas a weekday may be given as a
  // whole number.
  const struct {
    Fact fact;
    RuleToken token;
    const char* message;
  } refused[] = {
      {fact(Fact::Case::sinceLoss), lit("30"), "since.loss is a time. Write it as 30m, 6h or 3d."},
      {fact(Fact::Case::dayPnL), lit("20%"), "day.pnl is an amount of money. Write it as $200."},
      {fact(Fact::Case::tokenRunup), lit("0.3"), "token.runup is a percentage. Write it as 30%."},
      {fact(Fact::Case::openCount), lit("$3"), "open.count is a number. Write it as 3."},
      {fact(Fact::Case::tokenHeld), lit("2"), "token.held is 1 or 0. Write it alone, or as token.held = 0."},
      {fact(Fact::Case::hour), lit("24"), "hour is an hour from 0 to 23."},
      {fact(Fact::Case::weekday), lit("2.5"), "weekday is a weekday. Write it as monday."},
      {fact(Fact::Case::weekday), word("tues"), "weekday is a weekday. Write it as monday."},
      {fact(Fact::Case::daySleep), lit("6%"), "day.sleep is hours of sleep. Write it as 6."},
      {fact(Fact::Case::dayMood), lit("0"), "day.mood is a mood from 1 to 5."},
      {fact(Fact::Case::marketRegime), lit("2"), "market.regime is a market regime. Write it as expansion, risk_off or pvp_chop."},
      {fact(Fact::Case::marketRegime), word("risk-off"), "market.regime is a market regime. Write it as expansion, risk_off or pvp_chop."},
      {Fact::sessionTrades(7'200), lit("3m"), "session(2h).trades is a number. Write it as 3."},
      {fact(Fact::Case::sinceLoss), RuleToken{Kind::op, "<", 2, 7}, "since.loss is a time. Write it as 30m, 6h or 3d."},
  };
  for (const auto& c : refused) {
    try {
      // typed reports a refusal by throwing, so the line after it runs only if a bad token was
      // accepted.
      RuleProgram::Literal::typed(c.token, c.fact);
      ADD_FAILURE() << c.fact.key() << " " << c.token.text;
    } catch (const RuleProblemError& error) {
      EXPECT_EQ(error.problem(), (RuleProblem{2, 7, c.message})) << c.token.text;
    }
  }
}

}  // namespace
}  // namespace qx
