#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace test;

class LargeLossAndEntryChecks : public ::testing::Test {
 protected:
  LocaleScope english_;
};

/// One trade a day, held an hour, with these results, each of cost 100 unless given.
std::vector<RoundTrip> daily(const std::vector<double>& results, double cost = 100) {
  std::vector<RoundTrip> trips;
  for (std::size_t i = 0; i < results.size(); ++i)
    trips.push_back(closedTrip("0x" + std::to_string(i), kMonday + static_cast<double>(i) * kDay, kHour, results[i], cost));
  return trips;
}

TEST_F(LargeLossAndEntryChecks, ConcentrationFromHalfOfAllLossesNamingTheFirstWorst) {
  // Gross loss −200: a worst loss of −100 is exactly half; −99.8 of −199.8 is 49.95 %.
  EXPECT_EQ(Checks::concentration(contextOf(daily({-100, -50, -50, 20}))).size(), 1u);
  EXPECT_TRUE(Checks::concentration(contextOf(daily({-99.8, -50, -50, 20}))).empty());
  EXPECT_TRUE(Checks::concentration(contextOf(daily({-100, -50, 20}))).empty());  // two losses

  // Two equal worst losses, each half of the total (a result of 0 is a loss): the first.
  const auto tie = Checks::concentration(contextOf(daily({5, -100, -100, 0})));
  ASSERT_EQ(tie.size(), 1u);
  EXPECT_TRUE(tie[0].detail.starts_with("Your 0x1 trade on Nov 14 lost $100 (50% of your total losses).")) << tie[0].detail;
  const auto first = Checks::concentration(contextOf(daily({-1, -400, -2, -1, 3})));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].detail, "Your 0x1 trade on Nov 14 lost $400 (99% of your total losses). Size was $100, vs. your "
                             "$100 median.");
  EXPECT_EQ(first[0].impactUSD, -400);
  EXPECT_FALSE(first[0].advice.has_value());
}

TEST_F(LargeLossAndEntryChecks, WipeoutsFromNinetyPercentOfCostAndAQuarterOfLosses) {
  // Three trades losing exactly 90 % of their cost and one losing 89.9 %: only three count.
  std::vector<RoundTrip> trips = daily({-90, -90, -90, -89.9, 10});
  auto found = Checks::wipeouts(contextOf(trips));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].title, "3 trades lost 90% or more");
  EXPECT_EQ(found[0].detail,
            "3 trades lost 90% or more of their cost: −$270, 75% of all your losses. Largest: 0x0 on Nov 13 (−$90.00), "
            "0x1 on Nov 14 (−$90.00), 0x2 on Nov 15 (−$90.00).");
  EXPECT_EQ(found[0].impactUSD, -270);

  // Exactly a quarter of the gross loss is enough; a cost of sold of 0 is never one.
  std::vector<RoundTrip> quarter = daily({-90, -90, -90, -810});
  quarter[3].costOfSold = 1000;
  quarter[3].invested = 1000;
  quarter[3].proceeds = 190;
  EXPECT_EQ(Checks::wipeouts(contextOf(quarter)).size(), 1u);
  quarter[3].proceeds = 189;  // −811: the wipeouts fall under 25 %
  EXPECT_TRUE(Checks::wipeouts(contextOf(quarter)).empty());

  // Token ages: three known, none young, gives the "None of them" sentence; two known give
  // none; large losses over 100 lose their cents, and the three lowest are named in order.
  std::vector<RoundTrip> aged = daily({-95, -150.4, -12.34, -9.3}, 10);
  aged[0].invested = aged[0].costOfSold = 100;
  aged[0].proceeds = 5;
  aged[1].invested = aged[1].costOfSold = 160;
  aged[1].proceeds = 9.6;
  aged[2].invested = aged[2].costOfSold = 13;
  aged[2].proceeds = 0.66;
  for (int i = 0; i < 3; ++i) aged[i].tokenAgeAtEntry = 2 * kDay;
  found = Checks::wipeouts(contextOf(aged));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].detail.find(" None of them were tokens under 1 day old when you bought. Largest: 0x1 on Nov 14 "
                                 "(−$150), 0x0 on Nov 13 (−$95.00), 0x2 on Nov 15 (−$12.34)."),
            std::string::npos)
      << found[0].detail;
  // One young token, then two: the sentence counts them as one and as many.
  for (const auto& [young, sentence] : std::vector<std::pair<int, std::string>>{
           {1, " 1 of them was a token under 1 day old when you bought. "},
           {2, " 2 of them were tokens under 1 day old when you bought. "}}) {
    for (int i = 0; i < 3; ++i) aged[i].tokenAgeAtEntry = i < young ? 3600.0 : 2 * kDay;
    found = Checks::wipeouts(contextOf(aged));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].detail.find(sentence), std::string::npos) << found[0].detail;
  }
  aged[2].tokenAgeAtEntry.reset();
  found = Checks::wipeouts(contextOf(aged));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].detail.find("None of them"), std::string::npos);
}

/// `known` trades with a run-up fact (`flagged` of them up 30 % or more); the others lose
/// or win as given.
std::vector<RoundTrip> runUps(int flagged, int known, double flaggedResult, double otherResult) {
  std::vector<RoundTrip> trips = daily(std::vector<double>(static_cast<std::size_t>(known), otherResult));
  for (int i = 0; i < known; ++i) trips[i].runUpBeforeEntry = i < flagged ? 0.3 + 0.1 * i : 0.05;
  for (int i = 0; i < flagged; ++i) trips[i].proceeds = trips[i].costOfSold + flaggedResult;
  return trips;
}

TEST_F(LargeLossAndEntryChecks, ChaseNeedsAFifthOfTheKnownEntries) {
  EXPECT_EQ(Checks::chase(contextOf(runUps(3, 15, -5, 2))).size(), 1u);
  EXPECT_TRUE(Checks::chase(contextOf(runUps(3, 16, -5, 2))).empty());
  EXPECT_TRUE(Checks::chase(contextOf(runUps(2, 5, -5, 2))).empty());

  const auto few = contextOf(runUps(2, 2, -5, 2));
  EXPECT_TRUE(Checks::chase(few).empty());
  EXPECT_EQ(few.log->unmet, (Checks::Shortfall{3, 2, Examined::Unit::known}));

  // A run-up of exactly 30 % is flagged, never one of the others.
  const auto found = Checks::chase(contextOf(runUps(3, 10, -5, 2)));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].detail,
            "3 of 10 entries came after a +40% median run-up over the prior week. Those trades: 0–3 for −$15.00. The "
            "other trades: 7–0 for $14.00.");

  // Winners that earn less per trade than the others cost nothing; as much or more is a note.
  const auto less = Checks::chase(contextOf(runUps(3, 10, 1, 2)));
  ASSERT_EQ(less.size(), 1u);
  EXPECT_EQ(less[0].id, "chase");
  EXPECT_EQ(less[0].impactUSD, 0);
  const auto more = Checks::chase(contextOf(runUps(3, 10, 2, 2)));
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(more[0].id, "momentum");
  EXPECT_EQ(more[0].kind, Insight::Kind::note);

  // A position that came in by a transfer is never known.
  std::vector<RoundTrip> moved = runUps(3, 3, -5, 2);
  moved[2].basisFromTransfer = true;
  const auto context = contextOf(moved);
  EXPECT_TRUE(Checks::chase(context).empty());
  EXPECT_EQ(context.log->unmet, (Checks::Shortfall{3, 2, Examined::Unit::known}));
}

TEST_F(LargeLossAndEntryChecks, EntryFactsNeedTwelveOrHalfTheScoredTrades) {
  struct Case {
    int scored;
    std::int64_t need;
  };
  for (const Case& c : {Case{22, 12}, Case{23, 12}, Case{24, 12}, Case{25, 13}}) {
    std::vector<RoundTrip> trips = daily(std::vector<double>(static_cast<std::size_t>(c.scored), 1));
    for (int i = 0; i < 5; ++i) {
      trips[i].tokenAgeAtEntry = kHour;
      trips[i].marketCapAtEntry = 1e6;
      trips[i].lineAtEntry = 10;
    }
    for (auto check : {Checks::tokenAge, Checks::marketCap, Checks::placeInLine}) {
      const auto context = contextOf(trips);
      EXPECT_TRUE(check(context).empty());
      EXPECT_EQ(context.log->unmet, (Checks::Shortfall{c.need, 5, Examined::Unit::known})) << c.scored;
    }
  }
}

/// Trades with a token age: `young` under a day old and `old` of a week, with results.
std::vector<RoundTrip> aged(int young, double youngResult, int old, double oldResult) {
  std::vector<RoundTrip> trips = daily(std::vector<double>(static_cast<std::size_t>(young), youngResult) +
                                       std::vector<double>(static_cast<std::size_t>(old), oldResult));
  for (int i = 0; i < young + old; ++i) trips[i].tokenAgeAtEntry = i < young ? 2 * kHour : 7 * kDay;
  return trips;
}

TEST_F(LargeLossAndEntryChecks, TokenAgeProposesTheCutOrNamesAFreshEdge) {
  const auto found = Checks::tokenAge(contextOf(aged(6, -5, 6, 3)));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "newtoken");
  // 6 hours and 1 day split alike; the earlier cut stays.
  EXPECT_EQ(found[0].title, "You buy tokens under 6 hours old");
  EXPECT_EQ(found[0].detail, "6 trades on tokens under 6 hours old: 0–6 for −$30.00. 6 trades on other tokens: 6–0 for $18.00.");
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::TokenAge{21600}}));
  EXPECT_EQ(found[0].impactUSD, -30);

  const auto edge = Checks::tokenAge(contextOf(aged(6, 5, 6, 1)));
  ASSERT_EQ(edge.size(), 1u);
  EXPECT_EQ(edge[0].id, "freshedge");
  EXPECT_EQ(edge[0].kind, Insight::Kind::strength);
  EXPECT_EQ(edge[0].detail, "6 trades on tokens under 1 day old: 6–0 for $30.00. 6 trades on other tokens: 6–0 for $6.00.");
  EXPECT_TRUE(Checks::tokenAge(contextOf(aged(4, 5, 8, 1))).empty());  // 4 young trades
}

TEST_F(LargeLossAndEntryChecks, MarketCapProposesTheWorstCutAndNeverAStrength) {
  std::vector<RoundTrip> trips = daily(std::vector<double>(6, -4) + std::vector<double>(6, 2));
  for (int i = 0; i < 12; ++i) trips[i].marketCapAtEntry = i < 6 ? 50'000 : 5'000'000;
  const auto found = Checks::marketCap(contextOf(trips));
  ASSERT_EQ(found.size(), 1u);
  // 100k to 3M split alike; 100k comes first.
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::CapLimit{100'000}}));
  EXPECT_EQ(found[0].advice->rule, "Market cap: don't buy tokens under $100K market cap.");

  for (RoundTrip& trip : trips) trip.proceeds = trip.costOfSold + (trip.marketCapAtEntry < 1e6 ? 5 : 1);
  EXPECT_TRUE(Checks::marketCap(contextOf(trips)).empty());
}

}  // namespace
}  // namespace qx
