/*
 * Rules a user writes as text are parsed here, evaluated over small hand-built trade lists, and
 * checked for the ids, findings and trust sentences they yield. The lists come from daily, whose
 * results are known to the cent, and skipsOf turns positions in such a list into the replay a skip
 * rule would leave. Some tests run the whole evaluation from rule text, while others call the
 * forward and sample checks directly so that their thresholds can be hit exactly. The merge of the
 * evaluated rules into an existing review is tested with hand-made entries. Expected sentences are
 * compared word for word, so a change of wording or rounding shows up here.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Evaluation/OwnRuleEvaluation.h"
#include "Foundation/Fmt.h"
#include "Records/Review.h"
#include "RuleBooks/OwnRules.h"
#include "support/Fakes.h"

// The random-sample chances below come from a separate reference script written from the
// check's description (seed "Written", multiply-and-reject draws, partial shuffles in place).

namespace qx {

// GoogleTest finds this through argument-dependent lookup, so it has to sit in qx beside Trust.
// Inside the unnamed namespace below it would not be found, and a failed comparison would lose its
// readable output. The level prints as its number.
void PrintTo(const Trust::Check& check, std::ostream* out) {
  *out << static_cast<int>(check.level) << " \"" << check.text << "\"";
}

namespace {
namespace own_rules_tests {  // the file's own names, apart from its folder's in the unity build

using Mark = Trust::Mark;

constexpr Date kStart = 1'699'833'600.0;  // 2023-11-13 00:00 UTC
constexpr double kDay = 86400;
constexpr double kHour = 3600;

// GoogleTest builds a fresh fixture for each test, so the locale scope is in place before a body
// runs and ends with it.
class OwnRulesTest : public ::testing::Test {
 protected:
  test::LocaleScope english_;
};

/// Trades a day apart from `from`, with these results on a cost of $1 (cents stay exact).
std::vector<RoundTrip> daily(const std::vector<double>& results, Date from = kStart) {
  std::vector<RoundTrip> trips;
  for (std::size_t i = 0; i < results.size(); ++i) {
    RoundTrip t;
    // Numbering restarts at 0x0 on each call, so two lists joined together repeat assets and
    // symbols and are told apart by their opening times.
    t.asset = AssetID{Network::base(), "0x" + std::to_string(i)};
    t.symbol = "T" + std::to_string(i);
    t.openedAt = from + static_cast<double>(i) * kDay;
    t.closedAt = t.openedAt + kHour;
    // With a cost of 1, proceeds less cost give back the requested result: −0.4 becomes proceeds
    // of 0.6. Results below −1 give negative proceeds, as −5 gives −4, which lets the sample test
    // use whole-dollar totals.
    t.invested = t.costOfSold = 1;
    t.proceeds = 1 + results[i];
    t.peak = 1;
    trips.push_back(t);
  }
  return trips;
}

// Effects are keyed by trip id, so the replay only fits the list it was built from. Positions must
// be inside that list, as nothing checks them, and a repeated position collapses into one effect.
Replay skipsOf(const std::vector<RoundTrip>& trips, const std::vector<std::size_t>& which) {
  Replay replay;
  for (const std::size_t i : which) replay.effects[trips[i].id()] = Replay::Skip{};
  return replay;
}

TEST_F(OwnRulesTest, IdsComeFromTheNameAndNetwork) {
  // The name is lowercased with its space turned into a hyphen, and a network prefix appears only
  // if the rule names one. A name with nothing usable in it, such as "!!!", falls back to "rule".
  EXPECT_EQ(OwnRules::id(RuleProgram::read("rule Revenge wait when buy and token.age < 1h then skip")), "own.revenge-wait");
  EXPECT_EQ(OwnRules::id(RuleProgram::read("rule Revenge wait on solana when buy and token.age < 1h then skip")),
            "solana.own.revenge-wait");
  EXPECT_EQ(OwnRules::id(RuleProgram::read("rule \"!!!\" when buy and token.age < 1h then skip")), "own.rule");

  // Two rules that would share an id never both reach the evaluation: the file refuses
  // the second.
  const RuleFile file = RuleFile::read("rule Cool down when buy and token.age < 1h then skip\n"
                                       "rule COOL-DOWN when buy and token.age < 2h then skip\n"
                                       "rule Cool down on solana when buy and token.age < 1h then skip");
  // "Cool down" and "COOL-DOWN" both reduce to own.cool-down, so three rules are read and two
  // remain. The Solana one keeps the same name because its prefix makes the id different.
  const OwnRules own = OwnRuleEvaluation::evaluate(file, daily({1, 1}), {}, {}, Calendar::utc(), kStart + 10 * kDay);
  ASSERT_EQ(own.insights.size(), 2u);
  EXPECT_EQ(own.insights[0].id, "own.cool-down");
  EXPECT_EQ(own.insights[1].id, "solana.own.cool-down");
  EXPECT_EQ(file.problems.size(), 1u);
}

TEST_F(OwnRulesTest, EveryRuleBecomesAFindingJudgedSinceItWasWritten) {
  std::vector<RoundTrip> trips = daily({-0.5, -0.4, -0.3, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2});
  // Half an hour is under the rule's 1h limit and ten days is well over it, so exactly the first
  // three trades, the losing ones, match.
  for (std::size_t i = 0; i < trips.size(); ++i) trips[i].tokenAgeAtEntry = i < 3 ? kHour / 2 : 10 * kDay;
  const RuleFile file = RuleFile::read("rule Young when buy and token.age < 1h then skip\n"
                                       "rule Calm when deposit and since.stop <= 3d then block");
  ASSERT_EQ(file.rules.size(), 2u);
  const Date now = kStart + 30 * kDay;
  // The empty third argument holds no earlier sighting of either rule, so both count as written at
  // now, after all ten trades.
  const OwnRules own = OwnRuleEvaluation::evaluate(file, trips, {}, {}, Calendar::utc(), now);
  ASSERT_EQ(own.insights.size(), 2u);

  const Insight& young = own.insights[0];
  EXPECT_EQ(young.id, "own.young");
  EXPECT_EQ(young.title, "Young");
  EXPECT_EQ(young.detail, "It affects 3 of your 10 trades.");
  EXPECT_EQ(young.advice, file.rules[0].program.advice());
  EXPECT_EQ(young.spec, (RuleSpec{file.rules[0].program}));
  EXPECT_FALSE(young.impactUSD.has_value());
  ASSERT_TRUE(young.replay.has_value());

  // Never seen: written now, with no trade since.
  const Trust& trust = own.trust.at("own.young");
  EXPECT_NE(std::find(trust.checks.begin(), trust.checks.end(),
                      Trust::Check{Mark::shaky, "No test yet: you wrote this rule on " + Fmt::day(now, Calendar::utc()) +
                                                    " after seeing these trades. Needs 15 new trades."}),
            trust.checks.end());
  EXPECT_TRUE(trust.chance.has_value());

  // A deposit rule is not replayed on trades and gets no trust.
  EXPECT_EQ(own.insights[1].detail, "It applies to funds you add after a bad day or a stop.");
  EXPECT_FALSE(own.insights[1].replay.has_value());
  EXPECT_FALSE(own.trust.contains(own.insights[1].id));

  // Seen before the trades: fourteen of them since, so not yet tested.
  const std::vector<RoundTrip> more = daily(std::vector<double>(4, 0.1), kStart + 10 * kDay + kHour);
  // The added trades open after the first ten, which brings the list to 14, one short of the 15
  // the forward check needs.
  trips.insert(trips.end(), more.begin(), more.end());
  // Sightings are looked up by the program's text, so the key must be exactly what text() returns.
  // One day before kStart puts every trade after the writing.
  const OwnRules seen = OwnRuleEvaluation::evaluate(file, trips,
                                           {{file.rules[0].program.text(), kStart - kDay}}, {}, Calendar::utc(), now);
  EXPECT_NE(seen.trust.at("own.young").checks.front().text.find("It has 14."), std::string::npos);
}

TEST_F(OwnRulesTest, AddingKeepsTheReviewsOwnEntries) {
  Review review;
  review.insights = {Insight{}};
  review.trust["own.young"] = Trust{Trust::Grade::shaky, {}, std::nullopt, 0};
  EXPECT_EQ(adding(review, nullptr).insights.size(), 1u);
  OwnRules empty;
  EXPECT_EQ(adding(review, &empty).insights.size(), 1u);
  EXPECT_EQ(adding(review, &empty).trust, review.trust);

  OwnRules own;
  Insight written;
  written.id = "own.young";
  own.insights = {written};
  own.trust["own.young"] = Trust{Trust::Grade::luck, {}, std::nullopt, 0};
  own.trust["own.calm"] = Trust{Trust::Grade::solid, {}, std::nullopt, 0};
  const Review added = adding(review, &own);
  ASSERT_EQ(added.insights.size(), 2u);
  EXPECT_EQ(added.insights[1].id, "own.young");
  // On a shared id the review's own trust entry wins over the incoming luck grade, while own.calm,
  // which the review lacks, is taken over.
  EXPECT_EQ(added.trust.at("own.young").grade, Trust::Grade::shaky);
  EXPECT_EQ(added.trust.at("own.calm").grade, Trust::Grade::solid);
  EXPECT_EQ(adding(added, &own).insights.size(), 3u);  // listed twice, as documented
}

TEST_F(OwnRulesTest, ForwardCheckNeedsFifteenTradesAndThreeTouched) {
  const Date written = kStart;
  const std::string day = Fmt::day(written, Calendar::utc());
  // The first trade opens at the very moment of writing and still counts, which is why 14 results
  // are reported as 14.
  const auto check = [&](const std::vector<double>& results, std::vector<std::size_t> touched) {
    const std::vector<RoundTrip> trips = daily(results);
    return OwnRules::forwardCheck(skipsOf(trips, touched), trips, written, Calendar::utc());
  };
  EXPECT_EQ(check({}, {}), (Trust::Check{Mark::shaky, "No test yet: you wrote this rule on " + day +
                                                           " after seeing these trades. Needs 15 new trades."}));
  EXPECT_EQ(check(std::vector<double>(14, 1), {0, 1, 2}),
            (Trust::Check{Mark::shaky, "No test yet: you wrote this rule on " + day +
                                           " after seeing these trades. Needs 15 new trades. It has 14."}));
  // Twenty trades pass the first threshold, so the second one decides: two touched trades are
  // fewer than three.
  EXPECT_EQ(check(std::vector<double>(20, 1), {0, 1}),
            (Trust::Check{Mark::shaky, "No test yet: it only affected 2 of the 20 trades since you wrote it on " + day + "."}));

  std::vector<double> results(15, 1);
  // Skipping a loss of half a cent gains 0.005, which rounds to +$0.01 and passes. The two zero
  // results count towards the three touched trades but add no money.
  results[0] = -0.005;
  results[1] = results[2] = 0;
  EXPECT_EQ(check(results, {0, 1, 2}), (Trust::Check{Mark::pass, "Test on the 15 trades after you wrote it: +$0.01."}));
  // A gain of 0.004 rounds to zero cents, so the verdict is "no change" and luck: the mark goes
  // with the rounded amount.
  results[0] = -0.004;
  EXPECT_EQ(check(results, {0, 1, 2}), (Trust::Check{Mark::luck, "Test on the 15 trades after you wrote it: no change."}));
  results[0] = 1;
  EXPECT_EQ(check(results, {0, 1, 2}), (Trust::Check{Mark::luck, "Test on the 15 trades after you wrote it: −$1.00."}));
}

TEST_F(OwnRulesTest, SampleCheckComparesTheSkippedTradesWithRandomSamples) {
  const std::vector<RoundTrip> trips = daily({-5, -4, -3, -2, -1, 1, 2, 3, 4, 5});

  // Skipping the three worst trades: a random three rarely does as badly.
  const auto worst = OwnRules::sampleCheck(skipsOf(trips, {0, 1, 2}).effects, trips);
  ASSERT_TRUE(worst.has_value());
  // The skipped results add up to −12, which only one of the 120 possible triples reaches. The
  // sampled share is near that 1 in 120, and 1001 / 8 rounds to the 125 in the sentence.
  EXPECT_DOUBLE_EQ(worst->share, 8.0 / 1001);
  EXPECT_EQ(worst->check, (Trust::Check{Mark::neutral, "A random sample of 3 of your trades lands at −$12.00 or less only 1 "
                                                       "time in 125. You wrote this rule after seeing these trades, so "
                                                       "this isn't a real test."}));

  // These three results are −2, −1 and 1, a total of −2 that many random triples reach. 1001 / 402
  // is about 2.5 and is worded as 1 time in 2, too common to be more than luck.
  const auto middle = OwnRules::sampleCheck(skipsOf(trips, {3, 4, 5}).effects, trips);
  ASSERT_TRUE(middle.has_value());
  EXPECT_DOUBLE_EQ(middle->share, 402.0 / 1001);
  EXPECT_EQ(middle->check, (Trust::Check{Mark::luck, "A random sample of 3 of your trades lands at −$2.00 or less 1 time in 2."}));
  // A second call must give the identical result, so the draws may not depend on time or on
  // earlier calls.
  EXPECT_EQ(OwnRules::sampleCheck(skipsOf(trips, {3, 4, 5}).effects, trips), middle);

  // Keys that match no trade: the skipped total is 0 and every sample reaches it.
  std::map<std::string, Replay::Effect> strangers{{"base:0xnone:1", Replay::Skip{}}};
  const auto none = OwnRules::sampleCheck(strangers, trips);
  ASSERT_TRUE(none.has_value());
  EXPECT_DOUBLE_EQ(none->share, 1.0);
  EXPECT_EQ(none->check.level, Mark::luck);
  EXPECT_NE(none->check.text.find("in almost all shuffles"), std::string::npos);

  // Only for rules that skip some, and only skip.
  Replay mixed = skipsOf(trips, {0, 1});
  // One scaled trade among the skips is enough to rule the check out.
  mixed.effects[trips[2].id()] = Replay::Scale{0.5};
  EXPECT_FALSE(OwnRules::sampleCheck(mixed.effects, trips).has_value());
  EXPECT_FALSE(OwnRules::sampleCheck({}, trips).has_value());
  // Skipping all ten leaves nothing to compare, since a random ten of ten is the same set every
  // time.
  EXPECT_FALSE(OwnRules::sampleCheck(skipsOf(trips, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}).effects, trips).has_value());
}

}  // namespace own_rules_tests
}  // namespace
}  // namespace qx
