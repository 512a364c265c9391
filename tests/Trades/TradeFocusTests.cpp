/*
 * Checks how a TradeFocus is built, the value that says which trades to show, under what title and
 * in which list. It can come from rule ids to replay, a single rule, the breaks of an adopted rule
 * or the id of an alert. A focus holds ids, not trades or results, so working out its replayed
 * results takes the trips and the book again.
 */
#include <gtest/gtest.h>

#include "BookSupport.h"
#include "Trades/TradeFocus.h"
#include "TripSupport.h"

namespace qx {
namespace {

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;

const RuleSpec kReviewOld{RuleSpec::ReviewOld{3 * 86'400}};

TEST(TradeFocuses, RulesAndReplays) {
  std::vector<RoundTrip> trips{trip("A", 1, 10, -5), trip("B", 2, 20, -6), trip("C", 3, std::nullopt, 0)};
  auto book = bookOf(trips, {floorRule("one", {trips[0].id()}), floorRule("two", {trips[0].id(), trips[1].id()}),
                             floorRule("three", {trips[1].id()}), floorRule("bare", {})});

  // The rule bare touches no trade and missing is not in the book, so neither counts towards the
  // number in the title.
  auto none = TradeFocus::replaying({"bare", "missing"}, book);
  EXPECT_EQ(none.title, "Replay with 0 rules");
  EXPECT_TRUE(none.trips.empty() && none.rules.empty());
  EXPECT_EQ(TradeFocus::replaying({"two"}, book).title, book.rules[1].fullName());
  auto all = TradeFocus::replaying({"one", "two", "three"}, book);
  EXPECT_EQ(all.title, "Replay with 3 rules");
  EXPECT_EQ(all.trips, (std::set<std::string>{trips[0].id(), trips[1].id()}));
  EXPECT_EQ(all.list, TradeFocus::List::trades);

  auto bare = book.rules[3];
  // The copy names trade C, though floorRule was given no ids; the focus shows that trade but
  // lists no rule.
  bare.trips = {trips[2].id()};
  auto focus = TradeFocus::forRule(bare);
  EXPECT_TRUE(focus.rules.empty());
  EXPECT_EQ(focus.trips, std::set<std::string>{trips[2].id()});
  auto old = floorRule("old", {trips[2].id()}, 0, kReviewOld);
  EXPECT_EQ(TradeFocus::forRule(old).list, TradeFocus::List::positions);

  // What the focus's rules change: trip A floored at 0 from −5.
  TradeFocus one = TradeFocus::forRule(book.rules[0]);
  EXPECT_EQ(one.change(trips, book), 5);
  EXPECT_EQ(one.replayed(trips, book).at(trips[0].id()), 0);

  // Sets compare as sets.
  TradeFocus a{"t", {"x", "y"}, {}, TradeFocus::List::trades, std::nullopt};
  TradeFocus b{"t", {"y", "x"}, {}, TradeFocus::List::trades, std::nullopt};
  EXPECT_EQ(a, b);
  // Equal values must hash alike, or a hashed container would miss one of them, so the order in
  // which x and y were given must not reach the hash.
  EXPECT_EQ(std::hash<TradeFocus>{}(a), std::hash<TradeFocus>{}(b));
}

TEST(TradeFocuses, BreaksOfAnAdoptedRule) {
  std::vector<RoundTrip> trips{trip("A", 1, 10, -5)};
  auto rule = floorRule("cool", {trips[0].id()}, 0, RuleSpec{RuleSpec::Cooldown{600}});
  auto book = bookOf(trips, {rule});

  CheckIn checkIn;
  // The check-in carries the rule's pin id, while the focus must answer with the book's own id,
  // cool.
  checkIn.rule.id = rule.pinID();
  checkIn.rule.spec = *rule.insight.spec;
  checkIn.rule.name = "Cooldown";
  checkIn.breaks = {{trips[0], std::nullopt}};
  auto focus = TradeFocus::breaks(checkIn, book);
  EXPECT_EQ(focus.title, "Not followed: cooldown");
  EXPECT_EQ(focus.rules, std::set<std::string>{"cool"});
  EXPECT_EQ(focus.trips, std::set<std::string>{trips[0].id()});

  checkIn.rule.network = Network::base();
  EXPECT_EQ(TradeFocus::breaks(checkIn, book).title, "Not followed: cooldown on Base");
  // A rule's name is data: placeholders or markup in it stay as written.
  checkIn.rule.name = "%@ ^[2 X](inflect: true)";
  // The name is lowercased as a whole, X to x, before the network is appended, so Base keeps its
  // capital.
  EXPECT_EQ(TradeFocus::breaks(checkIn, book).title, "Not followed: %@ ^[2 x](inflect: true) on Base");

  checkIn.rule.spec = kReviewOld;
  auto old = TradeFocus::breaks(checkIn, book);
  EXPECT_EQ(old.title, "Open longer than " + kReviewOld.setting());
  EXPECT_EQ(old.list, TradeFocus::List::positions);
  EXPECT_TRUE(old.rules.empty()) << "no proposed rule of that kind";
}

TEST(TradeFocuses, AlertsNameOneTrade) {
  std::vector<RoundTrip> trips{trip("A", 1, 10, -5), trip("OPEN", 2, std::nullopt, 0)};
  auto rule = floorRule("cool", {trips[0].id()}, 0, RuleSpec{RuleSpec::Cooldown{600}});
  auto book = bookOf(trips, {rule});
  AdoptedRule adopted;
  adopted.id = rule.pinID();
  adopted.spec = *rule.insight.spec;
  std::vector<AdoptedRule> rules{adopted};

  // An alert id has three parts split by bars: the kind, the adopted rule and the trade. The rule
  // part may be empty, but its bar stays.
  auto closed = TradeFocus::alert("closed||" + trips[0].id(), "Closed", trips, book, rules);
  ASSERT_TRUE(closed);
  EXPECT_EQ(*closed, (TradeFocus{"Closed", {trips[0].id()}, {}, TradeFocus::List::trades, trips[0].id()}));

  auto broke = TradeFocus::alert("broke|" + adopted.id + "|" + trips[0].id(), "Broke", trips, book, rules);
  ASSERT_TRUE(broke);
  EXPECT_EQ(broke->rules, std::set<std::string>{"cool"});

  // The rule's replay leaves the open trade alone: no rule; an open trade opens the positions.
  auto during = TradeFocus::alert("during|" + adopted.id + "|" + trips[1].id(), "During", trips, book, rules);
  ASSERT_TRUE(during);
  EXPECT_TRUE(during->rules.empty());
  EXPECT_EQ(during->list, TradeFocus::List::positions);

  // Two parts, four parts, and three parts whose last one names no trade of the list all give no
  // focus.
  for (const std::string& id : std::vector<std::string>{"closed|" + trips[0].id(), "a|b|" + trips[0].id() + "|d", "wait|x|y", "read|1|2"})
    EXPECT_FALSE(TradeFocus::alert(id, "t", trips, book, rules)) << id;
}

}  // namespace
}  // namespace qx
