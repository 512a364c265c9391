/*
 * Feeds hand-made reviews to the rule-based coach and compares the sentences, lists and amounts it
 * writes. The coach works from the figures stored in the review as well as from its trips and
 * insights, so a test changes just the parts it is about and leaves the rest of a common review
 * alone. Most expectations are whole sentences, which means that a change of wording, rounding or
 * order shows up here. The remaining tests cover the limits: no trades, a single trade, few
 * trades, several networks and more advice than fits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Coaching/RulesCoach.h"
#include "CoachingFixtures.h"

namespace qx {
namespace {
namespace rules_coach_tests {

using namespace coaching_fixtures;

/// A one-network review of 20 scored trades with its figures filled in.
Review scoredReview() {
  Review review;
  // i % 4 spreads the trips over four tokens, one trip a day, which agrees with the token count
  // and the dates set below. Nothing here works the figures out from the trips, so both have to be
  // changed together.
  for (int i = 0; i < 20; ++i) review.trips.push_back(closedTrip("T" + std::to_string(i % 4), kMarch2024 + i * 86'400.0, 5));
  // An open trip has no result yet; it makes 21 trips of which 20 are closed, so a count that
  // includes it would show in the text.
  review.trips.push_back(openTrip("OPEN", kMarch2024, 1, 10));
  auto& stats = review.stats;
  stats.scored = 20;
  stats.wins = 12;
  stats.losses = 8;
  stats.winRate = 0.6;
  stats.closedPnL = 64;
  stats.closedFees = 12.5;
  stats.profitFactor = 1.4;
  // Agrees with the other figures: 64 over 20 trades is 3.2 per trade.
  stats.expectancy = 3.2;
  stats.avgWin = 18;
  stats.avgLoss = -19;
  // The share of wins at which the average win and loss cancel out: 19 / (18 + 19) = 0.5135.
  stats.breakEvenWinRate = 0.5135;
  stats.medianSize = 250;
  stats.tokens = 4;
  stats.networks = {"Solana"};
  stats.firstActivity = kMarch2024;
  stats.lastActivity = kMarch2024 + 19 * 86'400.0;
  return review;
}

TEST(RulesCoachTests, AnEmptyReview) {
  test::LocaleScope english;
  const auto answer = RulesCoach::coaching(Review{});
  EXPECT_EQ(answer.headline, "No closed trades to analyze.");
  EXPECT_EQ(answer.summary, "Vornacle found no costly habits in this history.");
  EXPECT_TRUE(answer.strengths.empty() && answer.leaks.empty() && answer.rules.empty());
  EXPECT_EQ(answer.experiment, "Trade normally for 30 days, then check back. More trades make the patterns clearer.");

  Review warned;
  // Warnings are joined with spaces, in their order, into one closing paragraph, and they appear
  // even when the review has no trades.
  warned.warnings = {"Prices for 3 tokens are missing.", "One wallet wasn't read."};
  EXPECT_EQ(RulesCoach::coaching(warned).summary,
            "Vornacle found no costly habits in this history.\n\nAbout these numbers: Prices for 3 tokens are missing. "
            "One wallet wasn't read.");
}

TEST(RulesCoachTests, AWholeAnswerForOneNetwork) {
  test::LocaleScope english;
  auto review = scoredReview();
  auto chase = insight("chase", Insight::Kind::leak, "Chasing pumps", -300, true);
  auto fees = insight("fees", Insight::Kind::leak, "Fee drag", -50);
  auto late = insight("late", Insight::Kind::leak, "Late exits");
  auto calm = insight("calm", Insight::Kind::strength, "Cuts losers fast");
  calm.network = Network::solana();
  // Given out of order on purpose: the answer lists leaks by cost, 300 before 50, with the one
  // that has no amount last.
  review.insights = {fees, late, calm, chase};
  const auto answer = RulesCoach::coaching(review);

  EXPECT_EQ(answer.headline, "+$64.00 on 20 closed trades, after $12.50 in fees. Costliest habit: Chasing pumps.");
  // The 9 points come from 0.6 − 0.5135 = 0.0865, rounded to whole points. The closing caution
  // appears because 20 trades are below the 30 at which it stops.
  EXPECT_EQ(answer.summary,
            "From Mar 1 to Mar 20, you closed 20 trades in 4 tokens on Solana. Your median position was $250. "
            "Net PnL: $64.00 after $12.50 in fees. You had 12 wins and 8 losses (60%), profit factor 1.40, $3.20 per "
            "trade.\n\n"
            "Average win is $18.00, average loss is −$19.00. To break even, you need a 51% win rate. Your win rate is "
            "60% (9 points above breakeven).\n\n"
            "Costliest habits: Chasing pumps, −$300. Fee drag, −$50.00. Late exits.\n\n"
            "Only 20 closed trades so far. Treat these results with caution.");
  ASSERT_EQ(answer.leaks.size(), 3U);
  // The insight carries a loss as −300, while the answer gives the cost as a positive 300.
  EXPECT_EQ(answer.leaks[0], (Coaching::Leak{"Chasing pumps", "Chasing pumps detail.", 300.0}));
  EXPECT_EQ(answer.leaks[1].costUSD, 50.0);
  EXPECT_EQ(answer.leaks[2].costUSD, std::nullopt);
  // An insight tied to a network gets that network's name after its title; the detail stays as it
  // is.
  EXPECT_EQ(answer.strengths, (std::vector<Coaching::Point>{{"Cuts losers fast (Solana)", "Cuts losers fast detail."}}));
  // Of the four insights, chase alone was made with advice, so it gives the one rule, and the
  // experiment below is built on that rule.
  EXPECT_EQ(answer.rules, (std::vector<Coaching::Rule>{{"Rule for chase.", "Why chase."}}));
  EXPECT_EQ(answer.experiment,
            "For the next 30 days, follow one rule: Rule for chase. Don't change anything else.\n\nThe rule passes if: "
            "Measure chase. Your results right now: $3.20 per trade, win rate 60%, average loss −$19.00. After 30 days, "
            "your expectancy per trade needs to be higher.");
}

TEST(RulesCoachTests, TheResultSignAndTheBreakEvenPoints) {
  test::LocaleScope english;
  struct Case {
    double closedPnL;
    double winRate;
    double breakEven;
    std::string headlineStart;
    std::string pointsEnd;
  };
  // Zero and negative zero both have to read +$0.00, and a win rate equal to breakeven counts as
  // above it by 0 points. In the last two rows the gap of 0.125 is exact in binary, so 12.5 is a
  // true half and becomes 13 in both directions.
  const std::vector<Case> cases = {
      {0, 0.45, 0.4732, "+$0.00 on 20", "(2 points below breakeven)."},
      {-0.0, 0.5, 0.5, "+$0.00 on 20", "(0 points above breakeven)."},
      // Halves round away from zero.
      {-12.5, 0.625, 0.5, "−$12.50 on 20", "(13 points above breakeven)."},
      {-12.5, 0.5, 0.625, "−$12.50 on 20", "(13 points below breakeven)."},
  };
  for (const auto& testCase : cases) {
    auto review = scoredReview();
    review.stats.closedPnL = testCase.closedPnL;
    review.stats.winRate = testCase.winRate;
    review.stats.breakEvenWinRate = testCase.breakEven;
    const auto answer = RulesCoach::coaching(review);
    EXPECT_EQ(answer.headline.rfind(testCase.headlineStart, 0), 0U) << answer.headline;
    EXPECT_NE(answer.summary.find(testCase.pointsEnd + "\n\n"), std::string::npos) << answer.summary;
  }
}

TEST(RulesCoachTests, SeveralNetworksReplaceTheMedianAndBreakEven) {
  test::LocaleScope english;
  auto review = scoredReview();
  // The trade counts in the network paragraph follow from the trips, since the per-network figures
  // below set no count: 20 closed trips from the common review and this one.
  review.trips.push_back(closedTrip("B", kMarch2024, 1, 100, Network::base()));
  NetworkStats solana{Network::solana(), {}};
  solana.stats.closedPnL = -120;
  solana.stats.winRate = 0.45;
  solana.stats.breakEvenWinRate = 0.4;
  solana.stats.medianSize = 80;
  // Has a result but no win rate, breakeven or median, so its sentence must stop after the amount
  // instead of showing zeros.
  NetworkStats base{Network::base(), {}};
  base.stats.closedPnL = 7.5;
  review.byNetwork = {solana, base};
  const auto summary = RulesCoach::coaching(review).summary;
  EXPECT_EQ(summary.find("median position was"), std::string::npos);
  EXPECT_EQ(summary.find("To break even"), std::string::npos);
  EXPECT_NE(summary.find("\n\nBy network: Solana, 20 closed trades, −$120, 45% wins (break-even 40%), median position "
                         "$80.00. Base, 1 closed trade, $7.50. Vornacle tunes stops, sizing, and fee rules per network, "
                         "since trade profiles differ.\n\n"),
            std::string::npos)
      << summary;
}

TEST(RulesCoachTests, TheFewTradesCaveat) {
  test::LocaleScope english;
  // The caution covers 1 to 29 scored trades. It is gone at 30, and also at 0, where there is
  // nothing to be cautious about.
  for (const auto& [scored, caveat] : std::vector<std::pair<int, bool>>{{29, true}, {30, false}, {1, true}, {0, false}}) {
    auto review = scoredReview();
    review.stats.scored = scored;
    EXPECT_EQ(RulesCoach::coaching(review).summary.find("Only ") != std::string::npos, caveat) << scored;
  }
}

TEST(RulesCoachTests, CountsOfOneReadInTheSingular) {
  test::LocaleScope english;
  // Built from scratch, because the common review has plural counts throughout. Zero still takes
  // the plural, as in "0 losses", while a gap of 0.51 − 0.5 gives the singular "1 point".
  Review review;
  review.trips = {closedTrip("A", kMarch2024, 5)};
  auto& stats = review.stats;
  stats.scored = 1;
  stats.wins = 1;
  stats.tokens = 1;
  stats.closedPnL = 5;
  stats.winRate = 0.51;
  stats.breakEvenWinRate = 0.5;
  stats.avgWin = 5;
  stats.avgLoss = 0;
  stats.networks = {"Solana"};
  stats.firstActivity = stats.lastActivity = kMarch2024;
  const auto answer = RulesCoach::coaching(review);
  EXPECT_EQ(answer.headline, "+$5.00 on 1 closed trade, after $0.00 in fees. Vornacle found no costly habits.");
  for (const char* piece : {"you closed 1 trade in 1 token on Solana.", "You had 1 win and 0 losses (51%).",
                            "(1 point above breakeven).", "Only 1 closed trade so far."})
    EXPECT_NE(answer.summary.find(piece), std::string::npos) << piece << "\n" << answer.summary;
}

TEST(RulesCoachTests, FiveRulesFromTheLeaksThenTheNotes) {
  test::LocaleScope english;
  auto review = scoredReview();
  // The notes go in first, so the result shows that leaks come before notes whatever their order
  // in the review.
  for (int i = 0; i < 4; ++i)
    review.insights.push_back(insight("note" + std::to_string(i), Insight::Kind::note, "Note", std::nullopt, true));
  // The amounts are −10, −20 and −30, so leak2 is the costliest of the three and its rule comes
  // first.
  for (int i = 0; i < 3; ++i)
    review.insights.push_back(insight("leak" + std::to_string(i), Insight::Kind::leak, "Leak", -10.0 * (i + 1), true));
  // The costliest leak of all, so it is named in the headline, yet the rules and the experiment
  // pass over it.
  review.insights.push_back(insight("bare", Insight::Kind::leak, "Bare", -500));  // no advice: no rule
  const auto answer = RulesCoach::coaching(review);
  std::vector<std::string> rules;
  for (const auto& rule : answer.rules) rules.push_back(rule.rule);
  // Three leaks and the first two notes make five, which is the limit; note2 and note3 are left
  // out.
  EXPECT_EQ(rules, (std::vector<std::string>{"Rule for leak2.", "Rule for leak1.", "Rule for leak0.", "Rule for note0.",
                                             "Rule for note1."}));
  EXPECT_EQ(answer.experiment.rfind("For the next 30 days, follow one rule: Rule for leak2. ", 0), 0U);
  EXPECT_EQ(answer.headline.substr(answer.headline.find("Costliest")), "Costliest habit: Bare.");

  // Without leaks with advice the experiment takes the first note's.
  review.insights.resize(4);
  // The four notes were added first, so cutting the list to four removes every leak.
  EXPECT_EQ(RulesCoach::coaching(review).experiment.rfind("For the next 30 days, follow one rule: Rule for note0. ", 0), 0U);
}

}  // namespace rules_coach_tests
}  // namespace
}  // namespace qx
