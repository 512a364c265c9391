/*
 * Checks how PositionCalls::make turns trips and rules into one call for each position open now.
 * Adopted rules that a position has passed become breaks, entry rules it would now fail become
 * not-again lines, and with no adopted rule watching, a rule from the book may be shown as the
 * lead. Breaks and not-again lines ask for a decision, a lead doesn't, and that decides the order
 * of the calls. The helpers fix the clock and use a UTC calendar, so ages and limits are exact.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Network.h"
#include "PositionCalls/PositionCall.h"
#include "OpenBook/PositionSupport.h"
#include "Records/RuleProgram.h"

namespace qx {
namespace {
namespace position_calls_tests {

constexpr Date kCallsNow = 1'750'000'000;
constexpr double kCallsHour = 3600;

/// An open position bought `age` seconds before now, marked at `price`.
RoundTrip position(double age, std::optional<double> price, const Network& network = Network::base(),
                   std::string address = "0xabc") {
  // A negative age gives a position opened after now.
  return testing_positions::held("TKN", kCallsNow - age, price, network, std::move(address));
}

// The id also serves as the rule's name. With no network given the rule watches positions on every
// network used here; with one it watches that network alone.
AdoptedRule adopted(std::string id, RuleSpec spec, std::optional<Network> network = std::nullopt) {
  return AdoptedRule::make(id, std::move(spec), std::move(network), id, Advice{}, kCallsNow - 30 * 86400);
}

// `home` is the network the rule was found on, which must match the trip's for the rule to lead.
// Without a grade the rule carries no trust at all, which doesn't stop it from leading.
RuleBook::Rule bookRule(std::string id, RuleSpec spec, std::optional<Network> home,
                        std::optional<Trust::Grade> grade = std::nullopt) {
  RuleBook::Rule rule;
  rule.insight.id = id;
  rule.insight.spec = std::move(spec);
  rule.name = id;
  rule.home = std::move(home);
  if (grade) rule.trust = Trust{*grade};
  return rule;
}

std::vector<PositionCall> make(const std::vector<RoundTrip>& trips, const std::vector<AdoptedRule>& rules,
                               const RuleBook* book = nullptr, const std::map<std::string, TokenFacts>& facts = {}) {
  return PositionCalls::make(trips, rules, book, kCallsNow, facts, Calendar::utc());
}

// Keeps the order of the breaks, so a test can check the sorting as well as the members.
std::vector<std::string> brokenIDs(const PositionCall& call) {
  std::vector<std::string> ids;
  for (const auto& broken : call.breaks) ids.push_back(broken.rule.id);
  return ids;
}

}  // namespace position_calls_tests
}  // namespace

using namespace position_calls_tests;

TEST(PositionCalls, OnlyOpenPositionsOpenedByNowGetACall) {
  RoundTrip closed = position(kCallsHour, 1.0, Network::base(), "0xclosed");
  closed.closedAt = kCallsNow - 60;
  const RoundTrip future = position(-60, 1.0, Network::base(), "0xfuture");
  // A missing price doesn't cost a position its call: it only leaves price rules with nothing to
  // measure.
  const RoundTrip unpriced = position(kCallsHour, std::nullopt, Network::solana(), "So1");
  const auto calls = make({closed, future, unpriced}, {});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].id(), unpriced.id());
  EXPECT_TRUE(make({}, {adopted("t", RuleSpec{RuleSpec::TimeStop{60}})}).empty());
}

TEST(PositionCalls, EachLimitBreaksOnItsOwnSideOfEquality) {
  struct Case {
    const char* name;
    RoundTrip trip;
    RuleSpec spec;
    bool breaks;
  };
  // Positions cost $1 a token, so a price of 0.8 is a fall of 0.2 and 1.5 a gain of 0.5. The stop
  // at 0.8 also guards against rounding: in doubles 1 − 0.8 is slightly less than 0.2, so a plain
  // comparison of that difference with the limit would miss the break.
  const std::vector<Case> cases = {
      // The time stop is strict: a position held exactly its limit has not passed it.
      {"time stop at its limit", position(kCallsHour, 1.0), RuleSpec{RuleSpec::TimeStop{kCallsHour}}, false},
      {"time stop a second past", position(kCallsHour + 1, 1.0), RuleSpec{RuleSpec::TimeStop{kCallsHour}}, true},
      {"max age a second past", position(kCallsHour + 1, 1.0), RuleSpec{RuleSpec::ReviewOld{kCallsHour}}, true},
      // Price stop and take profit break at equality.
      {"price stop at the stop", position(60, 0.8), RuleSpec{RuleSpec::PriceStop{0.2}}, true},
      {"price stop short of it", position(60, 0.81), RuleSpec{RuleSpec::PriceStop{0.2}}, false},
      {"take profit at the target", position(60, 1.5), RuleSpec{RuleSpec::TakeProfit{0.5}}, true},
      {"take profit short of it", position(60, 1.49), RuleSpec{RuleSpec::TakeProfit{0.5}}, false},
      // Without a price or without held cost there is nothing to measure.
      {"price stop unpriced", position(60, std::nullopt), RuleSpec{RuleSpec::PriceStop{0.0}}, false},
      {"take profit unpriced", position(60, std::nullopt), RuleSpec{RuleSpec::TakeProfit{0.0}}, false},
  };
  for (const auto& c : cases) {
    const auto calls = make({c.trip}, {adopted("rule", c.spec)});
    ASSERT_EQ(calls.size(), 1u) << c.name;
    EXPECT_EQ(calls[0].breaks.size(), c.breaks ? 1u : 0u) << c.name;
    // With no token facts there can be no not-again line, so here the decision hangs on the break
    // alone.
    EXPECT_EQ(calls[0].needsDecision(), c.breaks) << c.name;
    if (c.breaks) {
      EXPECT_TRUE(calls[0].breaks[0].gauge.applies) << c.name;
    }
  }

  // A position whose held lots cost nothing never price-breaks, yet its time stop still can.
  RoundTrip free = position(2 * kCallsHour, 0.5);
  // The lot still holds 100 tokens but at a cost of 0, so no return can be formed. Even a stop
  // with limit 0 stays silent, while the time stop breaks at 2 h against 1 h.
  free.lots = {RoundTrip::Lot{100, 0}};
  const auto calls = make({free}, {adopted("stop", RuleSpec{RuleSpec::PriceStop{0.0}}),
                                   adopted("time", RuleSpec{RuleSpec::TimeStop{kCallsHour}})});
  EXPECT_EQ(brokenIDs(calls.at(0)), std::vector<std::string>{"time"});
}

TEST(PositionCalls, RoomRuleOnAnEmptyRoomReadsZero) {
  RoundTrip trip = position(60, 1.0);
  trip.room = Room{};
  // A room with nothing in it reads 0 and the rule breaks once the reading reaches its limit: 0
  // falls short of 0.3 but meets 0.0.
  EXPECT_TRUE(make({trip}, {adopted("room", RuleSpec{RuleSpec::RoomLeft{0.3}})}).at(0).breaks.empty());
  EXPECT_EQ(make({trip}, {adopted("room", RuleSpec{RuleSpec::RoomLeft{0.0}})}).at(0).breaks.size(), 1u);
  // Without room data at all the rule has no gauge.
  EXPECT_TRUE(make({position(60, 1.0)}, {adopted("room", RuleSpec{RuleSpec::RoomLeft{0.0}})}).at(0).breaks.empty());
}

TEST(PositionCalls, BreaksAreWorstFirstAndEqualSharesKeepTheAdoptedOrder) {
  // Down 30 % against stops of 20 % (share 1.5) and 10 % (share 3), open 2 h on a 1 h stop (2).
  const auto calls = make({position(2 * kCallsHour, 0.7)}, {adopted("stop20", RuleSpec{RuleSpec::PriceStop{0.2}}),
                                                        adopted("time", RuleSpec{RuleSpec::TimeStop{kCallsHour}}),
                                                        adopted("stop10", RuleSpec{RuleSpec::PriceStop{0.1}})});
  // A share is the measured amount over its limit, so the order is 3, 2, 1.5, the reverse of how
  // the rules were adopted.
  EXPECT_EQ(brokenIDs(calls.at(0)), (std::vector<std::string>{"stop10", "time", "stop20"}));

  // Two limits of 0 both count share 0 and keep their order.
  const auto zero = make({position(60, 0.5)}, {adopted("b", RuleSpec{RuleSpec::PriceStop{0.0}}),
                                                adopted("a", RuleSpec{RuleSpec::PriceStop{0.0}})});
  // The ids are out of alphabetical order on purpose: a tie must not fall back to sorting by id.
  EXPECT_EQ(brokenIDs(zero.at(0)), (std::vector<std::string>{"b", "a"}));
}

TEST(PositionCalls, TheLeadIsTheFirstQualifyingBookRuleWhenNoAdoptedRuleWatches) {
  RuleBook book;
  // Each rule ahead of "lead" fails one condition: no spec, an entry rule, no home, another home,
  // a grade of luck, or a price stop on an unpriced trip. "lead" passes with a shaky grade, and
  // "later" would pass too, which shows that the first in book order wins and not the one closest
  // to its limit.
  book.rules = {
      bookRule("no-spec", RuleSpec{RuleSpec::TimeStop{kCallsHour}}, Network::base()),
      bookRule("entry", RuleSpec{RuleSpec::TokenAge{kCallsHour}}, Network::base()),
      bookRule("homeless", RuleSpec{RuleSpec::TimeStop{kCallsHour}}, std::nullopt),
      bookRule("elsewhere", RuleSpec{RuleSpec::TimeStop{kCallsHour}}, Network::solana()),
      bookRule("luck", RuleSpec{RuleSpec::TimeStop{kCallsHour}}, Network::base(), Trust::Grade::luck),
      bookRule("unpriced-stop", RuleSpec{RuleSpec::PriceStop{0.2}}, Network::base()),
      bookRule("lead", RuleSpec{RuleSpec::TimeStop{4 * kCallsHour}}, Network::base(), Trust::Grade::shaky),
      bookRule("later", RuleSpec{RuleSpec::TimeStop{kCallsHour}}, Network::base()),
  };
  // bookRule always sets a spec, so it is taken out here.
  book.rules[0].insight.spec.reset();
  // Two hours old and unpriced: short of the lead's 4 h limit, and with nothing for the price stop
  // to measure.
  const RoundTrip trip = position(2 * kCallsHour, std::nullopt);

  const auto calls = make({trip}, {}, &book);
  ASSERT_TRUE(calls.at(0).lead);
  EXPECT_EQ(calls[0].lead->rule.id(), "lead");
  // The lead's gauge need not apply, and a lead alone asks for no decision.
  EXPECT_FALSE(calls[0].lead->gauge.applies);
  EXPECT_FALSE(calls[0].needsDecision());

  // One adopted position rule on the network, broken or not, means no lead.
  const auto watched = make({trip}, {adopted("t", RuleSpec{RuleSpec::TimeStop{10 * kCallsHour}})}, &book);
  // The adopted limit is 10 h and the trip is 2 h old, so the rule only watches, and that is
  // enough to suppress the lead.
  EXPECT_FALSE(watched.at(0).lead);
  EXPECT_TRUE(watched[0].breaks.empty());

  // A rule scoped to another network neither breaks nor removes the lead.
  const auto scoped =
      make({trip}, {adopted("sol", RuleSpec{RuleSpec::TimeStop{60}}, Network::solana())}, &book);
  EXPECT_TRUE(scoped.at(0).breaks.empty());
  ASSERT_TRUE(scoped[0].lead);
  EXPECT_EQ(scoped[0].lead->rule.id(), "lead");

  // Without a book there is no lead.
  EXPECT_FALSE(make({trip}, {}).at(0).lead);
}

TEST(PositionCalls, AWrittenExitRuleWatchesButNeverBreaks) {
  RuleBook book;
  // This rule would lead if nothing watched: its home matches, and 1 h is well passed at 5 h. The
  // missing lead below therefore comes from the written rule.
  book.rules = {bookRule("lead", RuleSpec{RuleSpec::TimeStop{kCallsHour}}, Network::base())};
  const RuleSpec written{RuleProgram::read("rule Out when buy then sell after 1h")};
  const auto calls = make({position(5 * kCallsHour, 1.0)}, {adopted("own", written)}, &book);
  EXPECT_TRUE(calls.at(0).breaks.empty());
  EXPECT_FALSE(calls[0].lead);
}

TEST(PositionCalls, CallsThatNeedADecisionComeFirstWorstFirstTheRestNewestFirst) {
  // Shares against this 10 % stop are 0.2 / 0.1 = 2 and 0.5 / 0.1 = 5. The positions at a price of
  // 1.0 haven't fallen and don't break it.
  const std::vector<AdoptedRule> rules = {adopted("stop", RuleSpec{RuleSpec::PriceStop{0.1}})};
  const RoundTrip old = position(5 * kCallsHour, 1.0, Network::base(), "0xold");
  const RoundTrip young = position(kCallsHour, 1.0, Network::base(), "0xyoung");
  const RoundTrip down20 = position(3 * kCallsHour, 0.8, Network::base(), "0xdown20");  // share 2
  const RoundTrip down50 = position(4 * kCallsHour, 0.5, Network::base(), "0xdown50");  // share 5
  RoundTrip refused = position(2 * kCallsHour, 1.0, Network::base(), "0xrefused");     // not again: share 0

  TokenFacts facts;
  facts.asset = refused.asset;
  facts.symbol = "TKN";
  // The token has traded for 600 s, less than the 3,600 s the age rule asks for, so the rule
  // speaks against buying it again.
  facts.firstTraded = kCallsNow - 600;
  std::vector<AdoptedRule> withAge = rules;
  // An entry rule never becomes a break of a position already held; it shows up in notAgain
  // instead.
  withAge.push_back(adopted("age", RuleSpec{RuleSpec::TokenAge{kCallsHour}}));
  const auto calls = make({old, young, down20, refused, down50}, withAge, nullptr, {{refused.id(), facts}});
  std::vector<std::string> order;
  for (const auto& call : calls) order.push_back(call.trip.asset.address);
  // `refused` follows the broken calls because its share is 0, yet leads the quiet ones because it
  // needs a decision. Those two go by opening time, 1 h ago before 5 h ago.
  EXPECT_EQ(order, (std::vector<std::string>{"0xdown50", "0xdown20", "0xrefused", "0xyoung", "0xold"}));
  EXPECT_TRUE(calls[2].breaks.empty());
  ASSERT_FALSE(calls[2].notAgain.empty());
  EXPECT_TRUE(calls[2].needsDecision());
  // Facts are looked up by the trip's id: the others have none and get no not-again lines.
  EXPECT_TRUE(calls[0].notAgain.empty());
}

}  // namespace qx
