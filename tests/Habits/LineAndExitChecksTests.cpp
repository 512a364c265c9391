/*
 * Tests the checks for place in line, repeated tries, exits, short holds, old open positions and
 * unrealized losses. Each test builds round trips with fixed results, sets the facts its check
 * reads, wraps the list with contextOf and compares the insight's spec, wording or amount. Where
 * too few trades carry a known fact, the check returns nothing and leaves the needed and found
 * counts in the context's log, so those tests keep the context in a variable. daily() supplies
 * closed trades on successive days, while open positions are built inside the tests that need
 * them.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace line_and_exit_checks_tests {  // the file's own names, apart from its folder's in the unity build

using namespace test;

class LineAndExitChecks : public ::testing::Test {
 protected:
  LocaleScope english_;
};

std::vector<RoundTrip> daily(const std::vector<double>& results, double hold = kHour) {
  std::vector<RoundTrip> trips;
  // The index names the token and picks the day, so tests can set facts on trips[i] and know which
  // result it has.
  for (std::size_t i = 0; i < results.size(); ++i)
    trips.push_back(closedTrip("0x" + std::to_string(i), kMonday + static_cast<double>(i) * kDay, hold, results[i]));
  return trips;
}

TEST_F(LineAndExitChecks, PlaceInLineNeedsHalfTheScoredTradesAndCountsLowerBoundsAsLate) {
  std::vector<RoundTrip> thirty = daily(std::vector<double>(30, 1));
  // Half of 30 scored trades is 15, so 14 known places fall one short.
  for (int i = 0; i < 14; ++i) thirty[i].lineAtEntry = 10;
  const auto short14 = contextOf(thirty);
  EXPECT_TRUE(Checks::placeInLine(short14).empty());
  EXPECT_EQ(short14.log->unmet, (Checks::Shortfall{15, 14, Examined::Unit::known}));

  // Six late buys that lose: four exact places of 120 and two lower bounds of 80, which are
  // late only for the cut 50; six early buys at 10 that win. Lower bounds of 3,000 would be
  // late everywhere; a transferred-in position never counts.
  std::vector<RoundTrip> trips = daily({-5, -5, -5, -5, -5, -5, 2, 2, 2, 2, 2, 2, 9});
  for (int i = 0; i < 4; ++i) trips[i].lineAtEntry = 120;
  for (int i = 4; i < 6; ++i) {
    trips[i].lineAtEntry = 80;
    trips[i].lineAtLeast = true;
  }
  for (int i = 6; i < 12; ++i) trips[i].lineAtEntry = 10;
  // Were this trade counted, the late side would read 1–6 for −$21 instead of 0–6 for −$30, so the
  // expected detail also proves that it is left out.
  trips[12].lineAtEntry = 5000;
  trips[12].basisFromTransfer = true;
  const auto found = Checks::placeInLine(contextOf(trips));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::LineLimit{50}}));
  EXPECT_EQ(found[0].title, "You buy tokens with 50 or more transactions before your entry");
  EXPECT_EQ(found[0].detail,
            "6 trades on tokens with 50 or more transactions before your buy: 0–6 for −$30.00. 6 other trades: 6–0 for "
            "$12.00.");
  EXPECT_EQ(found[0].impactUSD, -30);
  EXPECT_TRUE(found[0].replay.has_value());

  // For the cut 100 the lower bounds of 80 are on neither side: 4 late trades only.
  for (int i = 4; i < 6; ++i) trips[i].lineAtEntry = 3000;
  // At 3,000 the two lower bounds are late for the cut 100 as well. Cuts 100 and 50 then both flag
  // six trades for −$30, and the larger one keeps the tie; cuts above 120 see only these two.
  const auto bounded = Checks::placeInLine(contextOf(trips));
  ASSERT_EQ(bounded.size(), 1u);
  EXPECT_EQ(bounded[0].spec, (RuleSpec{RuleSpec::LineLimit{100}}));
}

TEST_F(LineAndExitChecks, TryLimitProposesTheWorstCutWithFiveOnEachSide) {
  std::vector<RoundTrip> trips = daily({-4, -4, -4, -4, -4, 3, 3, 3, 3, 3});
  for (int i = 0; i < 10; ++i) trips[i].tries = i < 5 ? 2 : 0;
  const auto found = Checks::tryLimit(contextOf(trips));
  ASSERT_EQ(found.size(), 1u);
  // 2 and 1 split alike; the larger cut comes first and stays.
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::TryLimit{2}}));
  EXPECT_EQ(found[0].advice->rule, "Try limit: if 2 buys of a token don't fill, stop and don't try again.");
  EXPECT_EQ(found[0].impactUSD, -20);

  // Ten trades remain, so the minimum count is still met; it is the flagged side, now four, that
  // empties the result.
  trips[4].tries = 0;  // four late trades
  EXPECT_TRUE(Checks::tryLimit(contextOf(trips)).empty());
  trips.pop_back();
  // The check reports its shortfall through the context's log, which is read after the call.
  const auto nine = contextOf(trips);
  EXPECT_TRUE(Checks::tryLimit(nine).empty());
  EXPECT_EQ(nine.log->unmet, (Checks::Shortfall{10, 9, Examined::Unit::known}));
}

TEST_F(LineAndExitChecks, TryLimitOfOneFailedBuyReadsInTheSingular) {
  std::vector<RoundTrip> trips = daily({-4, -4, -4, -4, -4, 3, 3, 3, 3, 3});
  // With one try each, the cut of 2 flags nobody and only 1 can be proposed.
  for (int i = 0; i < 10; ++i) trips[i].tries = i < 5 ? 1 : 0;
  const auto found = Checks::tryLimit(contextOf(trips));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::TryLimit{1}}));
  EXPECT_EQ(found[0].title, "You keep buying after 1 buy of the same token fails to go through");
  EXPECT_EQ(found[0].advice->rule, "Try limit: if 1 buy of a token doesn't fill, stop and don't try again.");
  EXPECT_EQ(found[0].advice->measure, "No buys after 1 buy of the same token that didn't go through.");
}

TEST_F(LineAndExitChecks, ExitsJudgeTheMedianMoveAfterTheSale) {
  // Builds winners of $5 and then losers of $5, each with the given move after its sale. Both
  // loops number by trips.size(), so the losers carry on from the winners' days and no two trades
  // share a token.
  const auto withMoves = [](const std::vector<double>& winMoves, const std::vector<double>& lossMoves) {
    std::vector<RoundTrip> trips;
    for (const double move : winMoves) {
      trips.push_back(closedTrip("0xw" + std::to_string(trips.size()), kMonday + trips.size() * kDay, kHour, 5));
      trips.back().moveAfterExit = move;
    }
    for (const double move : lossMoves) {
      trips.push_back(closedTrip("0xl" + std::to_string(trips.size()), kMonday + trips.size() * kDay, kHour, -5));
      trips.back().moveAfterExit = move;
    }
    return Checks::exits(contextOf(trips));
  };
  EXPECT_TRUE(withMoves({0.9, 0.9}, {}).empty());  // two winners are not enough
  const auto early = withMoves({0.1, 0.3, 0.9}, {});
  ASSERT_EQ(idsOf(early), std::vector<std::string>{"earlyexit"});
  EXPECT_EQ(early[0].detail,
            "Median price move in the 30 days after you sold a winner: +30%. You can't know this at exit; only check it "
            "if you sell at a profit target.");
  // The mean of these moves is about 0.42, but the median of 0.25 decides and is too small.
  EXPECT_TRUE(withMoves({0.1, 0.25, 0.9}, {}).empty());

  struct Case {
    double median;
    std::vector<std::string> ids;
  };
  for (const Case& c : {Case{-0.2, {}}, Case{0.3, {}}, Case{-0.21, {"goodstop"}}, Case{0.31, {"capitulation"}}}) {
    // The offsets of 0.5 keep c.median in the middle of three losers. Both limits are strict here:
    // −0.2 and 0.3 give nothing, −0.21 and 0.31 do. For winners, a median of exactly 0.3 was
    // enough.
    EXPECT_EQ(idsOf(withMoves({}, {c.median - 0.5, c.median, c.median + 0.5})), c.ids) << c.median;
  }
  // Winners and losers are judged apart, so one record can give both insights, the winners' first.
  EXPECT_EQ(idsOf(withMoves({0.5, 0.6, 0.7}, {-0.5, -0.4, -0.3})), (std::vector<std::string>{"earlyexit", "goodstop"}));
}

TEST_F(LineAndExitChecks, FlipsRunOnlyForTradersWhoUsuallyHoldADay) {
  // Five day-long winners and three losing flips: the median hold is exactly one day.
  std::vector<RoundTrip> trips = daily({5, 5, 5, 5, 5}, kDay);
  // Sorted, the eight holds are three of an hour and five of a day, so the two middle ones are
  // both a day. The flips start on day 10, after the last winner has closed.
  for (int i = 0; i < 3; ++i) trips.push_back(closedTrip("0xf" + std::to_string(i), kMonday + (10 + i) * kDay, kHour, -2));
  const auto found = Checks::flips(contextOf(trips));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].detail, "Your median hold time is 1 day, though 3 trades closed in under a day: 0–3 for −$6.00.");
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::HoldRule{86400}}));
  EXPECT_FALSE(found[0].replay.has_value());

  trips.pop_back();  // two losing flips are not enough
  EXPECT_TRUE(Checks::flips(contextOf(trips)).empty());
  // Four losing short trades are plenty, but the median hold of 23 hours is under a day.
  EXPECT_TRUE(Checks::flips(contextOf(daily({5, 5, 5, -2, -2, -2, -2}, 23 * kHour))).empty());
}

TEST_F(LineAndExitChecks, StaleListsTheLargestOldPositionsAgainstTwentyTypicalHolds) {
  const auto openPosition = [](int i, double cost, Date opened) {
    // closedTrip fills in the common fields; the lines below undo the sale, so that the full cost
    // sits in one lot that is still held.
    RoundTrip trip = closedTrip("0xo" + std::to_string(i), opened, 0, 0, cost);
    trip.closedAt.reset();
    trip.costOfSold = 0;
    trip.proceeds = 0;
    trip.lots = {{1, cost}};
    trip.held = 1;
    trip.symbol = "T" + std::to_string(i);
    return trip;
  };
  const Date now = kMonday + 400 * kDay;
  struct Case {
    double hold;
    double limit;
  };
  // Two-hour holds: 20 × 7,200 rounds up to 2 days; half-hour holds are raised to a day;
  // no closed trade at all gives 20 weeks, rounded to 180 days.
  for (const Case& c : {Case{2 * kHour, 172800}, Case{30 * kMinute, 86400}}) {
    std::vector<RoundTrip> trips = daily({1, 1, 1}, c.hold);
    // The two positions lie ten seconds either side of the limit, so the singular title shows that
    // only the older one counts.
    trips.push_back(openPosition(0, 50, now - c.limit - 10));
    trips.push_back(openPosition(1, 60, now - c.limit + 10));
    const auto found = Checks::stale(contextOf(trips, now));
    ASSERT_EQ(found.size(), 1u) << c.hold;
    EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::ReviewOld{c.limit}}));
    EXPECT_EQ(found[0].title, "1 position has been open much longer than your usual trade");
  }
  std::vector<RoundTrip> none = {openPosition(0, 50, now - 15552000 - 10), openPosition(1, 50, now - 15552000 + 10)};
  ASSERT_EQ(Checks::stale(contextOf(none, now)).size(), 1u);
  EXPECT_EQ(Checks::stale(contextOf(none, now))[0].spec, (RuleSpec{RuleSpec::ReviewOld{15552000}}));

  std::vector<RoundTrip> five = daily({1, 1, 1}, 2 * kHour);
  // The costs run from 100 to 140 and the opening dates are equal, so cost alone decides the
  // order: the three largest are named and the rest become "2 more".
  for (int i = 0; i < 5; ++i) five.push_back(openPosition(i, 100 + 10 * i, now - 10 * kDay));
  const auto listed = Checks::stale(contextOf(five, now));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].detail,
            "T4 since Dec 7 ($140), T3 since Dec 7 ($130), T2 since Dec 7 ($120) and 2 more. Your median hold time is 2 "
            "hours.");
  // Keeps the three closed trades and T0 to T2. With exactly three positions, the text has no
  // "more" part.
  five.resize(6);
  EXPECT_EQ(Checks::stale(contextOf(five, now))[0].detail,
            "T2 since Dec 7 ($120), T1 since Dec 7 ($110), T0 since Dec 7 ($100). Your median hold time is 2 hours.");
}

TEST_F(LineAndExitChecks, UnderwaterCountsOpenPositionsDownMoreThanHalfFromFiftyDollars) {
  const auto position = [](int i, double cost, std::optional<double> mark) {
    RoundTrip trip;
    trip.asset = AssetID{Network::base(), "0xu" + std::to_string(i)};
    trip.symbol = "U" + std::to_string(i);
    trip.openedAt = kMonday + i * kHour;
    trip.invested = cost;
    trip.held = 1;
    trip.peak = 1;
    trip.lots = {{1, cost}};
    trip.markPrice = mark;
    return trip;
  };
  std::vector<RoundTrip> trips;
  // One unit held at a mark of 40 against a cost of 100 is down 60%, or $60 each.
  for (int i = 0; i < 7; ++i) trips.push_back(position(i, 100, 40));
  trips.push_back(position(7, 49.99, 1));          // too small
  trips.push_back(position(8, 100, std::nullopt));  // no mark
  trips.push_back(position(9, 100, 50));            // exactly half down
  const auto found = Checks::underwater(contextOf(trips));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].title, "7 open positions are down more than 50%");
  // Only five names are listed, but the amount covers all seven: 7 × −$60 = −$420.
  EXPECT_EQ(found[0].detail, "U0, U1, U2, U3, U4: −$420 unrealized. Check each one. If you keep it, add a note.");
  EXPECT_EQ(found[0].impactUSD, -420);

  // One position: the title agrees with it.
  const auto one = Checks::underwater(contextOf({position(0, 100, 40), position(9, 100, 50)}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].title, "1 open position is down more than 50%");
}

}  // namespace line_and_exit_checks_tests
}  // namespace
}  // namespace qx
