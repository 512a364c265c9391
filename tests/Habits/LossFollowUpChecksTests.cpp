/*
 * Tests Checks::cooldown, which looks at trades opened soon after any loss, and Checks::rebuy,
 * which looks only at those on the token that lost. Record writes the trades: chain() lays down a
 * $1 loss and its follow-ups, winners() adds lone trades on days of their own, and both move on
 * the same day counter. The tests vary the counts, results, tokens and delays, then compare the
 * insight or the shortfall in the context's log.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace test;

class LossFollowUp : public ::testing::Test {
 protected:
  LocaleScope english_;
};

// The expected waits of 1,200 seconds and the "20 minutes" in the texts rest on this hold; change
// it and they change too.
constexpr double kHold = 10 * kMinute;  // every trade: a window of 20 minutes
constexpr double kSoon = 100;           // a follow-up opens this long after the loss closed

/// Builds a record day by day: each day one trade that loses $1, then trades opened soon
/// after the previous one closed, or a lone winner.
class Record {
 public:
  /// A loss followed by one trade per result, each opened soon after the one before closed,
  /// on `token` (a new token each when empty).
  Record& chain(const std::vector<double>& results, const std::string& token = {}, double after = kSoon,
                const Network& first = Network::base()) {
    // The counter goes up before the name is built, so the first chain opens on kMonday but is
    // called 0xc1, with follow-ups 0xc1.0, 0xc1.1 and so on.
    const Date day = kMonday + static_cast<double>(days_++) * kDay;
    const std::string name = token.empty() ? "0xc" + std::to_string(days_) : token;
    trips_.push_back(closedTrip(name, day, kHold, -1, 100, first));
    Date open = day;
    for (std::size_t i = 0; i < results.size(); ++i) {
      // Adding the hold first makes `after` run from the previous trade's close, not from its
      // opening.
      open += kHold + after;
      trips_.push_back(closedTrip(token.empty() ? name + "." + std::to_string(i) : token, open, kHold, results[i]));
    }
    return *this;
  }
  Record& winners(int count, double result = 3) {
    for (int i = 0; i < count; ++i) {
      // A day to itself keeps a winner far outside the 20-minute window of any earlier loss.
      trips_.push_back(closedTrip("0xw" + std::to_string(days_), kMonday + static_cast<double>(days_) * kDay, kHold, result));
      ++days_;
    }
    return *this;
  }
  const std::vector<RoundTrip>& trips() const { return trips_; }

 private:
  std::vector<RoundTrip> trips_;
  int days_ = 0;
};

TEST_F(LossFollowUp, BothNeedTenClosedTrades) {
  Record nine;
  // Four chains of two trades and one winner make nine.
  nine.chain({-5}).chain({-5}).chain({-5}).chain({-5}).winners(1);
  for (auto check : {Checks::cooldown, Checks::rebuy}) {
    auto context = contextOf(nine.trips());
    EXPECT_TRUE(check(context).empty());
    EXPECT_EQ(context.log->unmet, (Checks::Shortfall{10, 9, Examined::Unit::trades}));
  }
  Record ten;
  // A named token puts the loss and its follow-up on the same token, which rebuy needs and
  // cooldown doesn't.
  for (const char* token : {"0xa", "0xb", "0xc", "0xd"}) ten.chain({-5}, token);
  ten.winners(2);
  EXPECT_EQ(Checks::cooldown(contextOf(ten.trips())).size(), 1u);
  EXPECT_EQ(Checks::rebuy(contextOf(ten.trips())).size(), 1u);
}

TEST_F(LossFollowUp, CooldownNeedsFourOnEachSideLosingMore) {
  struct Case {
    std::string name;
    Record record;
    bool found;
  };
  // A chain's opening $1 loss follows nothing soon enough, so it counts among the others. Two
  // chains of three follow-ups and two winners thus give 6 flagged and 2 + 2 = 4 others.
  std::vector<Case> cases;
  cases.push_back({"4 flagged, 6 others", Record().chain({-5}).chain({-5}).chain({-5}).chain({-5}).winners(2), true});
  cases.push_back({"3 flagged", Record().chain({-5}).chain({-5}).chain({-5}).winners(4), false});
  cases.push_back({"6 flagged, 4 others", Record().chain({-5, -5, -5}).chain({-5, -5, -5}).winners(2), true});
  cases.push_back({"7 flagged, 3 others", Record().chain({-5, -5, -5}).chain({-5, -5, -5, -5}).winners(1), false});
  cases.push_back({"flagged even in total", Record().chain({-5}).chain({5}).chain({-5}).chain({5}).winners(2), false});
  cases.push_back({"flagged no worse", Record().chain({-1}).chain({-1}).chain({-1}).chain({-1}).winners(2, -1), false});
  for (const Case& c : cases) EXPECT_EQ(Checks::cooldown(contextOf(c.record.trips())).size(), c.found ? 1u : 0u) << c.name;
}

TEST_F(LossFollowUp, CooldownInsightCountsTheSameTokenOnTheSameNetworkOnly) {
  Record record;
  record.chain({-5}, "0xsame")
      .chain({-5}, "0xelsewhere", kSoon, Network::solana())  // the loss was on Solana, the re-buy on Base
      .chain({-5})
      .chain({-5})
      .winners(2);
  auto context = contextOf(record.trips());
  // With expectancy unset, the measure below names $0.00, although these ten trades average
  // −$1.80.
  context.s.expectancy.reset();
  const auto found = Checks::cooldown(context);
  ASSERT_EQ(found.size(), 1u);
  const Insight& insight = found[0];
  EXPECT_EQ(insight.id, "cooldown");
  EXPECT_EQ(insight.title, "You trade again right after a loss");
  // The six other trades are four opening losses of $1 and two winners of $3: 2 / 6 = $0.33 per
  // trade.
  EXPECT_EQ(insight.detail,
            "You opened 4 trades within 20 minutes of closing a loss: 0–4 for −$20.00 (−$5.00 per trade, vs. $0.33 per "
            "trade elsewhere). 1 was on the same token.");
  EXPECT_EQ(insight.impactUSD, -20);
  EXPECT_EQ(insight.advice->rule, "Cooldown: after a losing exit, wait 20 minutes before buying again.");
  EXPECT_EQ(insight.advice->why, "Average trade in the 20 minutes after a loss: −$5.00. All other trades: $0.33.");
  EXPECT_EQ(insight.advice->measure,
            "No buys in the 20 minutes after a losing exit, and expectancy above $0.00 per trade (your value right now).");
  EXPECT_EQ(insight.spec, RuleSpec{RuleSpec::Cooldown{1200}});
  ASSERT_TRUE(insight.replay);
  EXPECT_EQ(insight.replay->effects.size(), 4u);
}

TEST_F(LossFollowUp, RebuyTakesTheShortestWaitThatLosesMost) {
  Record soon;
  soon.chain({-5}, "0xa").chain({-5}, "0xb").chain({-5}, "0xc").chain({-5}, "0xd").winners(2);
  const auto found = Checks::rebuy(contextOf(soon.trips()));
  ASSERT_EQ(found.size(), 1u);
  // Every wait flags the same four re-buys; the shortest, the window itself, stays.
  EXPECT_EQ(found[0].spec, RuleSpec{RuleSpec::TokenWait{1200}});
  EXPECT_EQ(found[0].title, "You buy back into a token after losing on it");
  EXPECT_EQ(found[0].detail,
            "4 times, you re-entered a token in the 20 minutes after losing on it: 0–4 for −$20.00, −$5.00 per trade. "
            "Your other trades: $0.33 per trade.");
  EXPECT_EQ(found[0].advice->rule, "Token wait: after losing on a token, wait 20 minutes before buying it again.");
  EXPECT_EQ(found[0].advice->why, "Trades on a token within 20 minutes of losing on it: 0–4 for −$20.00.");
  EXPECT_EQ(found[0].advice->measure, "No re-buying a token in the 20 minutes after losing on it.");
  EXPECT_EQ(found[0].impactUSD, -20);

  // Re-buys two days after the loss: only the three-day wait sees them.
  Record late;
  // Each re-buy opens 172,800 seconds after its token's loss closed: far past the 1,200-second
  // window, but within three days, or 259,200.
  for (const char* token : {"0xa", "0xb", "0xc", "0xd"}) late.chain({-5}, token, 2 * kDay);
  late.winners(2);
  const auto longer = Checks::rebuy(contextOf(late.trips()));
  ASSERT_EQ(longer.size(), 1u);
  EXPECT_EQ(longer[0].spec, RuleSpec{RuleSpec::TokenWait{3 * kDay}});

  // Re-buys of other tokens are no re-buys.
  Record others;
  // Timing and results match `soon`; only the tokens differ, so the missing token match alone
  // empties the result.
  others.chain({-5}).chain({-5}).chain({-5}).chain({-5}).winners(2);
  EXPECT_TRUE(Checks::rebuy(contextOf(others.trips())).empty());
}

}  // namespace
}  // namespace qx
