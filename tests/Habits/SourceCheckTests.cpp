#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "Habits/SourceCheck.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace test;
using Pairs = std::vector<std::pair<std::string, double>>;

Pairs group(const std::string& key, int count, double amount) { return Pairs(static_cast<std::size_t>(count), {key, amount}); }

TEST(SourceWorstGroup, NeedsEightButNotAllLosingWorseThanTheRest) {
  using Answer = std::optional<std::pair<std::string, double>>;
  EXPECT_EQ(Sources::worstGroup(group("app:a", 8, -1) + group("site:b", 2, 1)), (Answer{{"app:a", -8}}));
  EXPECT_EQ(Sources::worstGroup(group("app:a", 7, -1) + group("site:b", 2, 1)), std::nullopt);
  EXPECT_EQ(Sources::worstGroup(group("app:a", 9, -1)), std::nullopt);                           // all pairs
  EXPECT_EQ(Sources::worstGroup(group("app:a", 8, -1) + group("site:b", 2, -1)), std::nullopt);  // no worse
  EXPECT_EQ(Sources::worstGroup(group("app:a", 8, 1) + group("site:b", 2, 5)), std::nullopt);    // no loss
  EXPECT_EQ(Sources::worstGroup({}), std::nullopt);
  // Equal totals: the first key in text order, whatever the order of the pairs.
  EXPECT_EQ(Sources::worstGroup(group("site:b", 8, -1) + group("app:z", 8, -1) + group("chain:c", 2, 3)),
            (Answer{{"app:z", -8}}));
  EXPECT_EQ(Sources::worstGroup(group("site:b", 10, -1) + group("app:z", 8, -1) + group("chain:c", 2, 3)),
            (Answer{{"site:b", -10}}));
}

TEST(SourceCheck, ProposesMutingTheSourceThatLoses) {
  LocaleScope english;
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 10; ++i) {
    RoundTrip trip = closedTrip("0x" + std::to_string(i), kMonday + i * kDay, kHour, i < 8 ? -2 : 5);
    trip.origin = i < 8 ? Origin(Origin::Kind::site, "x.com", "Alpha Calls") : Origin(Origin::Kind::app, "wallet");
    trips.push_back(trip);
  }
  // Neither counts: one came in by a transfer, the other has no origin.
  RoundTrip transferred = closedTrip("0xt", kMonday + 20 * kDay, kHour, -50);
  transferred.origin = Origin(Origin::Kind::site, "x.com", "Alpha Calls");
  transferred.basisFromTransfer = true;
  trips.push_back(transferred);
  trips.push_back(closedTrip("0xu", kMonday + 21 * kDay, kHour, 40));

  const auto found = Sources::insight(contextOf(trips));
  ASSERT_EQ(found.size(), 1u);
  const Insight& insight = found[0];
  EXPECT_EQ(insight.id, "source");
  EXPECT_EQ(insight.kind, Insight::Kind::leak);
  EXPECT_EQ(insight.title, "You lose on tokens from x.com · Alpha Calls");
  EXPECT_EQ(insight.detail,
            "8 trades on tokens from x.com · Alpha Calls: 0–8 for −$16.00. 2 trades on tokens from other sources: 2–0 "
            "for $10.00.");
  EXPECT_EQ(insight.impactUSD, -16);
  EXPECT_EQ(insight.advice->rule, "Source: don't buy tokens from x.com · Alpha Calls.");
  EXPECT_EQ(insight.advice->why, "Tokens from x.com · Alpha Calls: 0–8 for −$16.00. Other tokens: 2–0 for $10.00.");
  EXPECT_EQ(insight.advice->measure, "No buys of tokens from x.com · Alpha Calls.");
  EXPECT_EQ(insight.spec, (RuleSpec{RuleSpec::SourceMute{"site:x.com/alpha calls", "x.com · Alpha Calls"}}));
  EXPECT_FALSE(insight.network);
  ASSERT_TRUE(insight.replay);
  EXPECT_EQ(insight.replay->effects.size(), 8u);  // the transferred trade was not the trader's buy

  trips.erase(trips.begin());  // seven left
  EXPECT_TRUE(Sources::insight(contextOf(trips)).empty());
}

TEST(SourceCheck, GroupsTradesByKeyTextAsTheWorstGroupDoes) {
  // Two origins apart only in the case of their label share one key and make one group of
  // ten (neither alone has eight); more origins than a handful; and a group of another key
  // losing as much, found first or not by text order. The finding is the one `worstGroup`
  // finds over every kept trade's key.
  LocaleScope english;
  for (const int appTrades : {9, 10}) {
    SCOPED_TRACE(appTrades);
    std::vector<RoundTrip> trips;
    const auto add = [&](Origin origin, double result) {
      const int i = static_cast<int>(trips.size());
      RoundTrip trip = closedTrip("0x" + std::to_string(i), kMonday + i * kDay, kHour, result);
      trip.origin = std::move(origin);
      trips.push_back(trip);
    };
    for (int i = 0; i < 10; ++i)
      add(Origin(Origin::Kind::site, "x.com", i % 2 == 0 ? "Alpha Calls" : "ALPHA calls"), -2);
    for (int i = 0; i < 18; ++i) add(Origin(Origin::Kind::app, "wallet" + std::to_string(i)), 3);
    for (int i = 0; i < appTrades; ++i) add(Origin(Origin::Kind::app, "z"), -2);

    Pairs pairs;
    for (const RoundTrip& trip : trips) pairs.emplace_back(trip.origin->key(), trip.realizedPnL());
    const auto expected = Sources::worstGroup(pairs);
    ASSERT_TRUE(expected);
    const auto found = Sources::insight(contextOf(trips));
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found[0].spec);
    const auto* mute = found[0].spec->as<RuleSpec::SourceMute>();
    ASSERT_TRUE(mute);
    EXPECT_EQ(mute->source, expected->first);
    EXPECT_EQ(found[0].impactUSD, expected->second);
    if (appTrades == 9) {
      EXPECT_EQ(mute->source, "site:x.com/alpha calls");
      EXPECT_EQ(found[0].title, "You lose on tokens from x.com · Alpha Calls");  // the group's first trade
    } else {
      EXPECT_EQ(mute->source, "app:z");  // as much lost: the first key in text order
    }
  }
}

}  // namespace
}  // namespace qx
