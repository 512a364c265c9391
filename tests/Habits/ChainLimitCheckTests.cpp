#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "Rules/FactBook.h"
#include "Rules/RotationLinks.h"
#include "Rules/TripTable.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace test;

class ChainLimitCheck : public ::testing::Test {
 protected:
  /// A closed trade whose buy sat `hop` trades down a chain that had made `before`.
  void add(int count, std::optional<std::int64_t> hop, double before, double result) {
    for (int i = 0; i < count; ++i) {
      RoundTrip trip = closedTrip("0x" + std::to_string(trips_.size()), kMonday + static_cast<double>(trips_.size()) * kHour,
                                  10 * kMinute, result);
      if (hop) trip.chain = ChainRef{"chain", *hop, before};
      trips_.push_back(trip);
    }
  }
  std::vector<Insight> check() const { return Checks::chainLimit(contextOf(trips_)); }

  LocaleScope english_;
  std::vector<RoundTrip> trips_;
};

TEST_F(ChainLimitCheck, FourHopsOfLossesLeadAndKeepTheirPlaceOnEqualTotals) {
  add(5, 4, -10, -5);
  add(5, 0, 0, 1);  // fresh money: other trades
  const auto found = check();
  ASSERT_EQ(found.size(), 1u);
  const Insight& insight = found[0];
  EXPECT_EQ(insight.id, "chain");
  EXPECT_EQ(insight.kind, Insight::Kind::leak);
  EXPECT_EQ(insight.title, "You re-enter using proceeds from losing trades");
  EXPECT_EQ(insight.detail, "5 trades used proceeds from 4 or more consecutive losses: 0–5 for −$25.00. 5 other trades: 5–0 for $5.00.");
  EXPECT_EQ(insight.impactUSD, -25);
  EXPECT_EQ(insight.advice->rule,
            "Chain limit: after 4 consecutive losses with the same funds, don't reuse those funds for 30 minutes.");
  EXPECT_EQ(insight.advice->why, "Those trades: 0–5 for −$25.00. Other trades: 5–0 for $5.00.");
  EXPECT_EQ(insight.advice->measure, "No buys using funds from 4 or more consecutive losses.");
  EXPECT_EQ(insight.spec, RuleSpec{RuleSpec::ChainLimit{4}});
  ASSERT_TRUE(insight.replay);
  EXPECT_EQ(insight.replay->effects.size(), 5u);
}

TEST_F(ChainLimitCheck, ALowerThresholdWinsOnlyWithAStrictlyLowerTotal) {
  add(5, 4, -10, -5);
  add(5, 3, -1, -5);
  add(5, 0, 0, 1);
  const auto found = check();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].spec, RuleSpec{RuleSpec::ChainLimit{3}});  // −50 at 3 hops against −25 at 4; 2 hops adds none
  EXPECT_EQ(found[0].impactUSD, -50);
}

TEST_F(ChainLimitCheck, NothingWithoutFiveOnEachSideOrAWorseLosingHit) {
  struct Case {
    std::string name;
    std::vector<std::tuple<int, std::optional<std::int64_t>, double, double>> groups;
  };
  const std::vector<Case> cases = {
      {"4 hit trades", {{4, 4, -10, -5}, {5, 0, 0, 1}}},
      {"4 other trades; unchained trades count for neither", {{5, 4, -10, -5}, {4, 0, 0, 1}, {10, std::nullopt, 0, 1}}},
      {"the upstream trades made money", {{5, 4, 0, -5}, {5, 0, 0, 1}}},
      {"hit trades made money", {{5, 4, -10, 1}, {5, 0, 0, 2}}},
      {"hit trades no worse", {{5, 4, -10, -5}, {5, 0, 0, -5}}},
      {"too few hops", {{5, 1, -10, -5}, {5, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    trips_.clear();
    for (const auto& [count, hop, before, result] : c.groups) add(count, hop, before, result);
    EXPECT_TRUE(check().empty()) << c.name;
  }
}

TEST_F(ChainLimitCheck, ReadsThePlacesThatTheRotationLinkingStamps) {
  // Five runs of five trades, each buy paid with the whole of the previous sale 100 s after
  // it: every trade loses $10 but the fifth, which loses $30.
  for (int run = 0; run < 5; ++run) {
    double cost = 100;
    for (int j = 0; j < 5; ++j) {
      const double result = j == 4 ? -30 : -10;
      trips_.push_back(closedTrip("0xr" + std::to_string(run) + std::to_string(j), kMonday + run * kDay + j * 700,
                                  10 * kMinute, result, cost));
      cost += result;
    }
  }
  Rotation::addChains(trips_);
  ASSERT_TRUE(trips_[4].chain);
  EXPECT_EQ(trips_[4].chain->hop, 4);
  EXPECT_EQ(trips_[4].chain->before, -40);
  const auto found = check();
  ASSERT_EQ(found.size(), 1u);
  // From two hops on the trades lose $250 together, more than from three (−$200) or four
  // (−$150), and more on average than the first two of each run.
  EXPECT_EQ(found[0].spec, RuleSpec{RuleSpec::ChainLimit{2}});
  EXPECT_EQ(found[0].impactUSD, -250);
}

TEST_F(ChainLimitCheck, OtherTradesLeaveOutThoseSharingAnIdWithAHit) {
  // Each hit trade has a twin of its id (the same token bought at the same moment) fresh on
  // its chain: told apart by id, the twin is flagged with it and counts among no other trades.
  // With ids of their own the twins are other trades.
  for (const bool twinsShareIds : {true, false}) {
    SCOPED_TRACE(twinsShareIds);
    trips_.clear();
    add(5, 4, -10, -5);
    for (int i = 0; i < 5; ++i) {
      RoundTrip twin = trips_[static_cast<std::size_t>(i)];
      if (!twinsShareIds) twin.asset.address += "twin";
      twin.chain = ChainRef{"chain", 0, 0};
      twin.proceeds = twin.costOfSold + twin.feeUSD + 1;
      trips_.push_back(twin);
    }
    add(5, 0, 0, 1);
    const auto found = check();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].detail, twinsShareIds ? "5 trades used proceeds from 4 or more consecutive losses: 0–5 for "
                                               "−$25.00. 5 other trades: 5–0 for $5.00."
                                             : "5 trades used proceeds from 4 or more consecutive losses: 0–5 for "
                                               "−$25.00. 10 other trades: 10–0 for $10.00.");
  }
}

// A context told that its trips carry their chain places hands them to its fact book, which
// reads each trip's own; told nothing, or made of another's trips, its book links them.
TEST_F(ChainLimitCheck, AContextsBookReadsCarriedChainPlacesOnlyWhenTold) {
  for (int j = 0; j < 6; ++j)
    trips_.push_back(closedTrip("0xr" + std::to_string(j), kMonday + j * 700, 10 * kMinute, -10, 100 - 10.0 * j));
  Rotation::addChains(trips_);
  const ChainRef linked = *trips_[4].chain;
  ASSERT_EQ(linked.hop, 4);
  const ChainRef stamped{"stamped", 9, -1};
  trips_[4].chain = stamped;  // not what a linking gives: tells which one the book read

  const auto placeIn = [](const Checks::Context& context, std::size_t row) {
    return context.factBook()->chainRef(FactBook::Probe::forTrip(context.trips[row]));
  };
  Checks::Context told = contextOf(trips_);
  told.chainsCarried = true;
  EXPECT_EQ(placeIn(told, 4), stamped);
  EXPECT_EQ(placeIn(contextOf(trips_), 4), linked);
  const std::vector<std::size_t> rows{2, 3, 4, 5};
  const Checks::Context part = told.subset(rows, TripTable::subset(told.tripKeys.table(), rows), ReviewStats{});
  ASSERT_EQ(part.trips[2].asset.address, "0xr4");
  EXPECT_EQ(placeIn(part, 2)->hop, 2) << "linked over its own trips, two sales upstream";
}

}  // namespace
}  // namespace qx
