/*
 * Checks the functions that choose sample trips, days, rules, positions and plans, using small
 * hand-built inputs whose right answer is known beforehand. The helpers build a closed trip with
 * fixed money figures, and each test then changes just the fields that the pick under test looks
 * at. A pick that can miss returns an optional, so a miss is compared with nullopt or, through the
 * symbol helper, with a plain word. Where several candidates qualify, the lists are arranged so
 * that the winner's symbol or id shows how the choice was made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Harness/SamplePicks.h"
#include "Trades/BookSupport.h"

namespace qx::app {
namespace {
namespace sample_picks_tests {

using namespace SamplePicks;

// In seconds, like kStart, so sums of the two land on UTC midnights: kStart + 2 * kDay is
// 2026-01-03 00:00.
constexpr Date kDay = 86'400;
constexpr Date kStart = 1'767'225'600;  // 2026-01-01 00:00 UTC

/// A scored trip of `symbol` on `network`, opened at `opened` and closed an hour later.
RoundTrip trip(std::string symbol, Date opened, Network network = Network::ethereum(), std::string address = "") {
  RoundTrip trip;
  // Must come before the symbol is moved from on the next line, since the default address is built
  // from it: "PEPE" gives "0xPEPE".
  trip.asset = AssetID{network, address.empty() ? "0x" + symbol : address};
  trip.symbol = std::move(symbol);
  trip.openedAt = opened;
  trip.closedAt = opened + 3'600;
  // A loss of 10 on a cost of 100. The tests that need something else, such as an open trip,
  // overwrite the field afterwards.
  trip.costOfSold = 100;
  trip.proceeds = 90;
  trip.peak = 10;
  return trip;
}

// Replaces the trip's fills by a single one, so the given fee is the only one the trip carries.
// The trip is taken by value, and the caller's own stays as it was.
RoundTrip withFee(RoundTrip trip, double fee) {
  Fill fill;
  fill.feeUSD = fee;
  trip.fills = {fill};
  return trip;
}

// Keeps the order of the list, so a comparison checks the order of the trips as well as which ones
// are there.
std::vector<std::string> symbols(const std::vector<RoundTrip>& trips) {
  std::vector<std::string> out;
  for (const auto& t : trips) out.push_back(t.symbol);
  return out;
}

// Turns a miss into text, so that a table row can expect one the same way it expects a symbol. No
// trip here may therefore use "none" as its symbol.
std::string symbolOf(const std::optional<RoundTrip>& picked) { return picked ? picked->symbol : "none"; }

TEST(SamplePicks, GenericPicksScanFromTheirEndAndKeepTheEarliestOfEqualLargest) {
  const std::vector<int> none;
  // The predicate accepts everything, so a miss can only come from the empty list.
  EXPECT_EQ(first(none, [](int) { return true; }), std::nullopt);
  EXPECT_EQ(last(none, [](int) { return true; }), std::nullopt);
  EXPECT_EQ(largest(none, [](int v) { return v; }), std::nullopt);

  // Pairs of (key, position): ties on the key show which of the equals was kept.
  const std::vector<std::pair<int, int>> list{{1, 0}, {3, 1}, {2, 2}, {3, 3}, {1, 4}};
  // Accepts the keys 1, 3, 3 and 1 at positions 0, 1, 3 and 4. The first match is therefore
  // position 0 and the last is 4, while the largest key, 3, occurs at 1 and 3 and the earlier one
  // is kept.
  const auto odd = [](const std::pair<int, int>& e) { return e.first % 2 == 1; };
  EXPECT_EQ(first(list, odd)->second, 0);
  EXPECT_EQ(last(list, odd)->second, 4);
  EXPECT_EQ(largest(list, [](const auto& e) { return e.first; })->second, 1);
  EXPECT_EQ(only(list, [](const auto& e) { return e.first == 3; }).size(), 2u);
}

// An empty input is an ordinary case for these picks: the single ones give nullopt and the lists
// come back empty. An empty book also leaves pickTrip without a last closed trip to fall back on.
TEST(SamplePicks, TripPicksOverAnEmptyListFindNothing) {
  const std::vector<RoundTrip> none;
  EXPECT_EQ(solanaTokenTrip(none), std::nullopt);
  EXPECT_EQ(stampedTrip(none, "x"), std::nullopt);
  EXPECT_EQ(driftingTrip(none), std::nullopt);
  EXPECT_EQ(chainedTrip(none), std::nullopt);
  EXPECT_EQ(sandwichedTrip(none), std::nullopt);
  EXPECT_EQ(costliestTrip(none), std::nullopt);
  EXPECT_EQ(mostTriedTrip(none), std::nullopt);
  EXPECT_EQ(busiestDay(none, Calendar::utc()), std::nullopt);
  EXPECT_EQ(boughtAgain({}), std::nullopt);
  EXPECT_EQ(pickPosition({}), std::nullopt);
  EXPECT_EQ(pickRule({}), std::nullopt);
  EXPECT_TRUE(testPlans(none).empty());
  EXPECT_TRUE(planSeals({}).empty());
  EXPECT_TRUE(bookFiles({}).empty());
  EXPECT_EQ(pickTrip(RuleBook{}), std::nullopt);
  EXPECT_EQ(latestClose(RuleBook{}), std::nullopt);
}

// All trips go into one mixed list, so a pick has to pass over the others, near misses included,
// to reach its own.
TEST(SamplePicks, EachTripPickFindsItsTrip) {
  auto native = trip("SOL", kStart, Network::solana(), std::string(AssetID::kNative));
  auto token = trip("BONK", kStart + 10, Network::solana(), "DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263");
  auto evm = trip("PEPE", kStart + 20);
  auto drifting = trip("DRIFT", kStart + 30);
  TraderState state;
  state.drift = 1.5;
  drifting.setState(state);
  auto calm = trip("CALM", kStart + 40);
  // The near miss beside the drift of exactly 1.5. The two trips have different symbols, so the
  // result tells which one was taken.
  state.drift = 1.49;
  calm.setState(state);
  auto chained = trip("HOP3", kStart + 50);
  chained.chain = ChainRef{"root", 3, 0};
  auto shortChain = trip("HOP2", kStart + 60);
  shortChain.chain = ChainRef{"root", 2, 0};
  auto sandwiched = trip("SAND", kStart + 70);
  Fill plain, hit;
  Toll toll;
  // The order matters: plain gets its toll before the sandwich figure is set and hit gets it
  // afterwards, so only hit carries 1.8.
  plain.toll = toll;
  toll.sandwich = 1.8;
  hit.toll = toll;
  // The sandwiched fill stands second, so looking at a trip's first fill alone would miss it.
  sandwiched.fills = {plain, hit};
  auto tolled = trip("TOLL", kStart + 80);
  tolled.fills = {plain};
  const std::vector<RoundTrip> trips{native, token, evm, drifting, calm, chained, shortChain, sandwiched, tolled};

  struct Case {
    const char* what;
    std::optional<RoundTrip> picked;
    const char* expected;
  };
  const std::vector<Case> cases{
      // Searched from the end: a later EVM trip and the native coin are both passed over.
      {"Solana token", solanaTokenTrip(trips), "BONK"},
      {"Solana's own coin only", solanaTokenTrip({native, evm}), "none"},
      {"stamped", stampedTrip(trips, evm.id()), "PEPE"},
      {"stamped, no such trip", stampedTrip(trips, "ethereum:0xnone:0"), "none"},
      {"drift of exactly 1.5 counts", driftingTrip(trips), "DRIFT"},
      {"more than two hops", chainedTrip(trips), "HOP3"},
      {"a toll without a sandwich does not count", sandwichedTrip(trips), "SAND"},
      {"tolls without sandwiches", sandwichedTrip({tolled}), "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(symbolOf(c.picked), c.expected) << c.what;
}

TEST(SamplePicks, LargestPicksKeepTheEarlierOfEqualTrips) {
  const auto a = withFee(trip("A", kStart), 2);
  const auto b = withFee(trip("B", kStart + 10), 5);
  const auto c = withFee(trip("C", kStart + 20), 5);
  EXPECT_EQ(symbolOf(costliestTrip({a, b, c})), "B");
  // The same tie at a fee of 5 with the order turned round: C opened later but stands first, so
  // place in the list settles it, not time.
  EXPECT_EQ(symbolOf(costliestTrip({c, b})), "C");

  auto x = trip("X", kStart), y = trip("Y", kStart + 10), z = trip("Z", kStart + 20);
  y.tries = 4;
  z.tries = 4;
  EXPECT_EQ(symbolOf(mostTriedTrip({x, y, z})), "Y");
  // No count reads as 0, so with no trip tried the first one is kept.
  EXPECT_EQ(symbolOf(mostTriedTrip({x, trip("W", kStart + 30)})), "X");
}

TEST(SamplePicks, BusiestDayIsTheDayWithMostClosedTripsAndTheEarliestOfEqualDays) {
  const auto calendar = Calendar::utc();
  auto open = trip("OPEN", kStart + 3 * kDay);
  // Listed three times below, this trip would make day 3 the busiest, 3 against 2, if trips
  // without a close were counted.
  open.closedAt.reset();
  // Two trips on day 2, two on day 1 (listed later), one on day 0, and an open one on day 3.
  const std::vector<RoundTrip> trips{trip("D2a", kStart + 2 * kDay + 100), trip("D2b", kStart + 2 * kDay + 200),
                                     trip("D1a", kStart + kDay + 100),     trip("D0", kStart + 100),
                                     trip("D1b", kStart + kDay + 300),     open,
                                     open,                                 open};
  const auto day = busiestDay(trips, calendar);
  ASSERT_TRUE(day);
  // Days 1 and 2 tie at two trips each. Day 1 wins as the earlier date although day 2's trips
  // stand first in the list.
  EXPECT_EQ(day->start, kStart + kDay);
  EXPECT_EQ(symbols(day->trips), (std::vector<std::string>{"D1a", "D1b"}));
  EXPECT_EQ(busiestDay({open}, calendar), std::nullopt);
}

TEST(SamplePicks, PickTripIsTheLastScoredTripBreakingTwoRulesElseTheLastClosed) {
  using testing_trips::bookOf;
  using testing_trips::floorRule;
  const auto a = trip("A", kStart), b = trip("B", kStart + kDay), c = trip("C", kStart + 2 * kDay);
  auto unscored = trip("U", kStart + 3 * kDay);
  // Takes the trip out of the scored ones but leaves its close, the latest of the four. It is
  // therefore what the fallback finds, and in the first row B must win against it.
  unscored.endedByTransfer = true;

  struct Case {
    const char* what;
    std::vector<RuleBook::Rule> rules;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"two qualify: the last of them", {floorRule("r1", {a.id(), b.id()}), floorRule("r2", {a.id(), b.id()})}, "B"},
      {"one rule each: the last closed", {floorRule("r1", {a.id()}), floorRule("r2", {b.id()})}, "U"},
      {"only the unscored trip breaks two", {floorRule("r1", {unscored.id()}), floorRule("r2", {unscored.id()})}, "U"},
      {"no rules: the last closed", {}, "U"},
  };
  for (const auto& c2 : cases)
    EXPECT_EQ(symbolOf(pickTrip(bookOf({a, b, c, unscored}, c2.rules))), c2.expected) << c2.what;
  // The trip that closed last is handed over first, so the expected time is not that of the last
  // one given.
  EXPECT_EQ(latestClose(bookOf({c, a, b}, {})), *c.closedAt);
}

TEST(SamplePicks, RulePicks) {
  using testing_trips::floorRule;
  auto plain = floorRule("plain", {});
  auto shaky = floorRule("shaky", {});
  // This rule has a kept amount but a shaky grade, and solid below has the trust but no amount
  // set. Only solidKeeps has both, so it wins with 12 against the larger 40.
  shaky.keeps = 40;
  shaky.trust = Trust{};
  shaky.trust->grade = Trust::Grade::shaky;
  auto solid = floorRule("solid", {});
  solid.trust = Trust{};
  auto solidKeeps = solid;
  // The copy still has the id "solid", and without a new one the check could not tell which of the
  // two was picked.
  solidKeeps.insight.id = "solidKeeps";
  solidKeeps.keeps = 12;
  auto blendedSame = floorRule("same", {});
  // Both halves are the same default spec, and blendedRule is expected to pass over such a blend.
  blendedSame.blend = Blend{RuleSpec{}, RuleSpec{}, 3};

  // The main window's rule: kept amount and solid trust, else the first rule.
  EXPECT_EQ(pickRule({plain, shaky, solid, solidKeeps})->id(), "solidKeeps");
  EXPECT_EQ(pickRule({plain, shaky, solid})->id(), "plain");
  EXPECT_EQ(blendedRule({plain, blendedSame}), std::nullopt);
  // Without a kind nothing is written or a revenge wait; without a book nothing is trying.
  EXPECT_EQ(writtenSolidRule({plain, solid}), std::nullopt);
  EXPECT_EQ(revengeWaitRule({plain, solid}), std::nullopt);
  EXPECT_EQ(tryingRule({plain}, nullptr, {}, {}), std::nullopt);

  // The state comes from this callback, not from the rule itself. It answers only off or trying,
  // so the search for following finds nothing.
  const auto stateOf = [](const RuleBook::Rule& rule) { return rule.id() == "shaky" ? RuleState::off : RuleState::trying; };
  EXPECT_EQ(ruleIn({plain, shaky, solid}, RuleState::off, stateOf)->id(), "shaky");
  EXPECT_EQ(ruleIn({plain, solid}, RuleState::following, stateOf), std::nullopt);
}

TEST(SamplePicks, PositionPicksPreferACallThatWaitsForTheTrader) {
  PositionCall quiet, again, broke;
  quiet.trip = trip("QUIET", kStart);
  again.trip = trip("AGAIN", kStart + 10);
  again.notAgain = {PreTradeCheck::Line{}};
  broke.trip = trip("BROKE", kStart + 20);
  broke.breaks = {PositionCall::Break{}};
  // Both broke and again wait for the trader, and the one listed first is taken. The quiet call
  // stands before them but is picked only when it is alone.
  EXPECT_EQ(pickPosition({quiet, broke, again})->id(), broke.id());
  EXPECT_EQ(pickPosition({quiet})->id(), quiet.id());
  EXPECT_EQ(boughtAgain({quiet, broke, again})->id(), again.id());
  EXPECT_EQ(boughtAgain({quiet, broke}), std::nullopt);
}

TEST(SamplePicks, TestPlansAreMadeTenMinutesBeforeEachTripAndSealedAtThatMoment) {
  const std::vector<RoundTrip> trips{trip("A", kStart), trip("B", kStart + kDay)};
  const auto plans = testPlans(trips);
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_NE(plans[0].id, plans[1].id);
  for (std::size_t i = 0; i < plans.size(); ++i) {
    // Ten minutes in seconds: the plan for trip A is made at 23:50 UTC on the day before kStart.
    // Plans and trips are matched by index.
    EXPECT_EQ(plans[i].madeAt, trips[i].openedAt - 600);
    EXPECT_EQ(plans[i].asset, trips[i].asset);
    EXPECT_EQ(plans[i].stop, 0.2);
    EXPECT_EQ(plans[i].why, "A test plan");
    // One check for all the optional parts: it fails as soon as any of them is set.
    EXPECT_FALSE(plans[i].target || plans[i].maxHold || plans[i].size || plans[i].thesis || plans[i].anchor);
  }

  // A plan with a figure that is not finite cannot be sealed: it is skipped, the rest keep
  // their order.
  auto broken = plans;
  // Gives A, a copy of A, B. The copy in the middle gets the infinite stop, so B must still be
  // sealed after a plan that was skipped, and its seal moves up from index 2 to 1.
  broken.insert(broken.begin() + 1, plans[0]);
  broken[1].stop = std::numeric_limits<double>::infinity();
  const auto seals = planSeals(broken);
  ASSERT_EQ(seals.size(), 2u);
  EXPECT_EQ(seals[0].ref, plans[0].id.text());
  EXPECT_EQ(seals[1].ref, plans[1].id.text());
  EXPECT_EQ(seals[1].madeAt, std::floor(plans[1].madeAt));
}

}  // namespace sample_picks_tests
}  // namespace
}  // namespace qx::app
