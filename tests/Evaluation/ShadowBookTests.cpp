/*
 * Replays small hand-made lists of trips through ShadowBook::run, under a policy and an optional
 * bankroll, and compares the result with figures worked out by hand. The policy comes from
 * asTraded(), from rule text through bookOf, or from adopted rules through live(). Openings and
 * closings take effect in time order, so the hours given to a trip decide what money is free and
 * which losses a rule can see. The last test builds a bankroll from cash flows and raises it until
 * it pays for the trades.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Evaluation/ShadowBook.h"
#include "EvaluationTrips.h"
#include "Records/AdoptedRule.h"
#include "Records/RuleFile.h"

namespace qx {
namespace {
namespace shadow_book_tests {

using test::closed;
using test::kDay;
using test::kHour;
using test::kStart;

// A bad rule in the text does not stop the policy from being built; the complaint ends up in
// leftOut. The name "Test" becomes part of the rule ids.
ShadowBook::Policy bookOf(const std::string& text) {
  return ShadowBook::Policy::named("Test", RuleFile::read(text), ShadowBook::Policy::Kind::named);
}

// The missing close time is what makes the trip open; the run gives such a trip no entry in its
// results.
RoundTrip openTrip(const std::string& token, Date open) {
  RoundTrip trip = closed(token, open, kHour, 0);
  trip.closedAt.reset();
  return trip;
}

TEST(ShadowBook, WithoutRulesOrBankrollEveryCountedTripIsAsMade) {
  const std::vector<RoundTrip> trips{closed("b", kStart + kHour, kHour, -20), closed("a", kStart, 3 * kHour, 50),
                                     openTrip("c", kStart + 2 * kHour)};
  const auto result = ShadowBook::run(ShadowBook::Policy::asTraded(), trips, std::nullopt, Calendar::utc());
  EXPECT_EQ(result.name, "As traded");
  EXPECT_EQ(result.kind, ShadowBook::Policy::Kind::asTraded);
  EXPECT_EQ(result.pnl, (std::map<std::string, double>{{trips[0].id(), -20}, {trips[1].id(), 50}}));
  EXPECT_TRUE(result.changed.empty());
  EXPECT_TRUE(result.skipped.empty());
  EXPECT_TRUE(result.cashCut.empty());
  EXPECT_DOUBLE_EQ(result.total, 30);
  // Closes in close order: b at +2h, a at +3h.
  ASSERT_EQ(result.equity.size(), 2u);
  EXPECT_EQ(result.equity[0], (ShadowBook::Result::Point{kStart + 2 * kHour, -20}));
  EXPECT_EQ(result.equity[1], (ShadowBook::Result::Point{kStart + 3 * kHour, 30}));
  // The curve is measured from 0, so a first loss already counts as a fall: 0 to -20 gives 20.
  EXPECT_DOUBLE_EQ(result.maxDrawdown, 20);
}

TEST(ShadowBook, ASkipRuleSkipsEveryCountedTripOfItsNetworkOnly) {
  const std::vector<RoundTrip> trips{closed("a", kStart, kHour, 10), closed("b", kStart + kDay, kHour, -5),
                                     closed("s", kStart + 2 * kDay, kHour, 7, 100, Network::solana()),
                                     openTrip("c", kStart + 3 * kDay)};
  const auto result =
      ShadowBook::run(bookOf("rule Never on base\n  when buy\n  then skip\n"), trips, std::nullopt, Calendar::utc());
  EXPECT_EQ(result.skipped, (std::set<std::string>{trips[0].id(), trips[1].id()}));
  // A skipped trip keeps an entry of 0, while the open trip has no entry at all.
  EXPECT_EQ(result.pnl.at(trips[0].id()), 0);
  EXPECT_EQ(result.pnl.at(trips[1].id()), 0);
  EXPECT_EQ(result.pnl.at(trips[2].id()), 7);
  EXPECT_FALSE(result.pnl.contains(trips[3].id()));
  EXPECT_DOUBLE_EQ(result.total, 7);
  EXPECT_TRUE(result.notCoupled.empty());
}

TEST(ShadowBook, ABankrollTooSmallScalesTheTripAndSkipsTheNextWhileMoneyIsOut) {
  // a costs 250 with 100 in hand, so it is taken at 100 / 250 = 0.4 and earns 50 * 0.4 = 20. That
  // ties up the money until +2h, and b opens at +1h with nothing left.
  const std::vector<RoundTrip> trips{closed("a", kStart, 2 * kHour, 50, 250),
                                     closed("b", kStart + kHour, kHour, 10, 100)};
  const auto result =
      ShadowBook::run(ShadowBook::Policy::asTraded(), trips, ShadowBook::Bankroll(100, {}), Calendar::utc());
  EXPECT_NEAR(result.pnl.at(trips[0].id()), 20, 1e-9);  // 0.4 of the size
  EXPECT_EQ(result.pnl.at(trips[1].id()), 0);
  EXPECT_EQ(result.cashCut, (std::set<std::string>{trips[0].id(), trips[1].id()}));
  EXPECT_EQ(result.skipped, (std::set<std::string>{trips[1].id()}));
  EXPECT_EQ(result.changed, (std::set<std::string>{trips[0].id()}));
  EXPECT_NEAR(result.total, 20, 1e-9);
}

TEST(ShadowBook, MoneyComesBackAtTheNextOpeningAtOrAfterTheClose) {
  // a ties up all the money until its close at +1h; b opens exactly then and can pay.
  const std::vector<RoundTrip> atClose{closed("a", kStart, kHour, 10, 100), closed("b", kStart + kHour, kHour, 5, 110)};
  // b costs 110, which is there only if a's close is booked before b's opening and brings back the
  // profit of 10 along with the 100.
  auto result = ShadowBook::run(ShadowBook::Policy::asTraded(), atClose, ShadowBook::Bankroll(100, {}), Calendar::utc());
  EXPECT_TRUE(result.cashCut.empty());
  EXPECT_DOUBLE_EQ(result.total, 15);

  // A deposit dated at b's opening counts before b.
  const std::vector<RoundTrip> overlapping{closed("a", kStart, 2 * kHour, 10, 100),
                                           closed("b", kStart + kHour, kHour, 5, 50)};
  result = ShadowBook::run(ShadowBook::Policy::asTraded(), overlapping,
                           ShadowBook::Bankroll(100, {{kStart + kHour, 50}}), Calendar::utc());
  EXPECT_TRUE(result.cashCut.empty());
  EXPECT_DOUBLE_EQ(result.total, 15);
  // Dated just after b opens, the same 50 comes too late, as a holds the 100 until +2h.
  result = ShadowBook::run(ShadowBook::Policy::asTraded(), overlapping, ShadowBook::Bankroll(100, {{kStart + kHour + 1, 50}}),
                           Calendar::utc());
  EXPECT_EQ(result.skipped, (std::set<std::string>{overlapping[1].id()}));
}

TEST(ShadowBook, TripsClosingTogetherCloseInTheOrderTaken) {
  const std::vector<RoundTrip> trips{closed("b", kStart, kHour, -5), closed("a", kStart, kHour, 10)};
  const auto result = ShadowBook::run(ShadowBook::Policy::asTraded(), trips, std::nullopt, Calendar::utc());
  ASSERT_EQ(result.equity.size(), 2u);
  // Taking b first gives -5, then 5; the other order would give 10, then 5. The drawdown is 5
  // either way, so these two points are what pins the order.
  EXPECT_EQ(result.equity[0].value, -5);
  EXPECT_EQ(result.equity[1].value, 5);
  EXPECT_DOUBLE_EQ(result.maxDrawdown, 5);
}

TEST(ShadowBook, ACoupledRuleSeesOnlyWhatTheBookTook) {
  // After a loss, skip the next buy within a day. b (a loss) is skipped because of a's loss;
  // c then sees no loss of this book's within a day (b was never taken) and is taken.
  const std::vector<RoundTrip> trips{closed("a", kStart, kHour, -10), closed("b", kStart + 2 * kHour, kHour, -10),
                                     closed("c", kStart + 4 * kHour, kHour, 30)};
  // a's loss closes at +1h, one hour before b opens, so b is skipped. c opens three hours after
  // that loss, past the 2h limit; had b counted, its close at +3h would have blocked c.
  const auto result = ShadowBook::run(bookOf("rule Cool off\n  when buy and since.loss < 2h\n  then skip\n"), trips,
                                      std::nullopt, Calendar::utc());
  EXPECT_EQ(result.skipped, (std::set<std::string>{trips[1].id()}));
  EXPECT_DOUBLE_EQ(result.total, 20);
}

TEST(ShadowBook, LiveRulesWithoutAProgramAreNotCoupled) {
  const std::vector<AdoptedRule> adopted{
      AdoptedRule::make("r1", RuleSpec{RuleSpec::TimeStop{3600}}, std::nullopt, "Time stop", {}, kStart),
      AdoptedRule::make("r2", RuleSpec{RuleSpec::HoldRule{600}}, std::nullopt, "Hold rule", {}, kStart)};
  const auto policy = ShadowBook::Policy::live(adopted, {}, Calendar::utc(), kStart);
  EXPECT_EQ(policy.name, "Your rules");
  // A rule that is not coupled stays in the policy's list, and the run reports it by its title.
  ASSERT_EQ(policy.rules.size(), 2u);
  EXPECT_TRUE(policy.rules[0].coupled());
  EXPECT_FALSE(policy.rules[1].coupled());
  const auto result = ShadowBook::run(policy, {closed("a", kStart, kHour, 1)}, std::nullopt, Calendar::utc());
  EXPECT_EQ(result.notCoupled, (std::vector<std::string>{"Hold rule"}));
}

TEST(ShadowBook, AWrittenBookListsWhatItRunsWithout) {
  const auto policy = bookOf("rule Fine\n  when buy\n  then skip\n\nrule Broken\n  when buy\n  then fly\n");
  ASSERT_EQ(policy.rules.size(), 1u);
  EXPECT_EQ(policy.rules[0].id, "book.Test.0");
  ASSERT_FALSE(policy.leftOut.empty());
  EXPECT_TRUE(policy.leftOut.front().starts_with("Line 7: ")) << policy.leftOut.front();
}

TEST(ShadowBank, FromCapitalFlowsAndFundedForTheTradesAsMade) {
  CapitalFlows capital;
  // Cash moved before the first opening is summed into the start, 80 - 30 = 50, while the later 40
  // stays a dated deposit. The 999 of kind positionIn is not counted as cash.
  capital.flows = {{.time = kStart - kDay, .usd = 80, .kind = CashFlow::Kind::deposit},
                   {.time = kStart - kHour, .usd = 30, .kind = CashFlow::Kind::withdrawal},
                   {.time = kStart - kHour, .usd = 999, .kind = CashFlow::Kind::positionIn},
                   {.time = kStart + kDay, .usd = 40, .kind = CashFlow::Kind::deposit}};
  // Starting from 50, a is 50 short. Its loss of 10 leaves 40, so b is 60 short, and the funded
  // start becomes 50 + 60 = 110. The deposit of 40 arrives after b has opened and cannot help.
  const std::vector<RoundTrip> trips{closed("a", kStart, kHour, -10, 100), closed("b", kStart + 2 * kHour, kHour, 0, 100)};
  const auto bankroll = ShadowBook::Bankroll::from(capital, trips);
  ASSERT_TRUE(bankroll);
  EXPECT_EQ(*bankroll, ShadowBook::Bankroll(50, {{kStart + kDay, 40}}));
  EXPECT_FALSE(ShadowBook::Bankroll::from(std::nullopt, trips));
  EXPECT_FALSE(ShadowBook::Bankroll::from(capital, {}));

  // a needs 100 from 50; after it b needs 100 from 90: the start grows by the deepest shortfall.
  EXPECT_EQ(ShadowBook::Bankroll::funded(bankroll, trips)->start, 110);
  EXPECT_FALSE(ShadowBook::Bankroll::funded(std::nullopt, trips));
  // A start that already covers the trades is kept, not trimmed down to the need.
  EXPECT_EQ(ShadowBook::Bankroll::funded(ShadowBook::Bankroll(500, {}), trips)->start, 500);
}

}  // namespace shadow_book_tests
}  // namespace
}  // namespace qx
