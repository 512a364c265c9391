#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "Rules/RuleChecker.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace test;

/// The insights of earlier checks that propose rules: an entry rule on the market cap, a
/// size cap (no entry rule), a finding without a rule and an entry rule on the token's age.
std::vector<Insight> foundInsights() {
  const auto proposing = [](std::string id, std::optional<RuleSpec> spec) {
    Insight insight;
    insight.id = std::move(id);
    insight.spec = std::move(spec);
    return insight;
  };
  return {
      proposing("mcap", RuleSpec{RuleSpec::CapLimit{60'000}}),
      proposing("bigsize", RuleSpec{RuleSpec::SizeCap{200, 100}}),
      proposing("edge", std::nullopt),
      proposing("newtoken", RuleSpec{RuleSpec::TokenAge{kHour}}),
  };
}

class BuyAgainCheck : public ::testing::Test {
 protected:
  /// A trade bought at a market cap of 100k for 100 and closed an hour later with
  /// `result`; two minutes in, its price had halved, under the 60k minimum: selling then
  /// gives −50.
  void addHeld(double result) {
    RoundTrip trip = closedTrip("t" + std::to_string(trips_.size()),
                                kMonday + static_cast<double>(trips_.size()) * kDay, kHour, result);
    trip.marketCapAtEntry = 100'000;
    trip.tokenAgeAtEntry = 30 * kDay;
    trip.path = pathOf(trip.openedAt, {{0, 0}, {2 * kMinute, -0.5}, {kHour, result / 100}});
    trips_.push_back(trip);
  }
  /// A trade the rules never block.
  void addClean(double result) {
    addHeld(result);
    trips_.back().path = pathOf(trips_.back().openedAt, {{0, 0}, {2 * kMinute, 0.1}});
  }
  std::vector<Insight> check(const std::vector<Insight>& found = foundInsights()) const {
    return Checks::buyAgain(contextOf(trips_), found);
  }

  LocaleScope english_;
  std::vector<RoundTrip> trips_;
};

TEST_F(BuyAgainCheck, ProposesSellingWhenTheEntryRulesBlockAReBuyOfFiveTrades) {
  for (int i = 0; i < 5; ++i) addHeld(-60);
  addClean(20);
  const auto found = check();
  ASSERT_EQ(found.size(), 1u);
  const Insight& insight = found[0];
  EXPECT_EQ(insight.id, "again");
  EXPECT_EQ(insight.kind, Insight::Kind::leak);
  EXPECT_EQ(insight.title, "You hold positions your own rules wouldn't let you buy");
  EXPECT_EQ(insight.detail,
            "In 5 trades, your rules (Market cap, Token age) blocked a re-buy while you held the token: 0–5 for "
            "−$300. Selling right then gives $50.00 more.");
  ASSERT_TRUE(insight.impactUSD);
  EXPECT_NEAR(*insight.impactUSD, -50, 1e-9);
  ASSERT_TRUE(insight.advice);
  EXPECT_EQ(insight.advice->rule, "Buy again: exit a position when your rules (Market cap, Token age) block a buy of it.");
  EXPECT_EQ(insight.advice->why, "Those trades: 0–5 for −$300.");
  EXPECT_EQ(insight.advice->measure, "No holding a position once your rules block buying more of it.");
  EXPECT_EQ(insight.network, std::nullopt);
  const RuleSpec expected{RuleSpec::BuyAgain{{RuleSpec{RuleSpec::CapLimit{60'000}}, RuleSpec{RuleSpec::TokenAge{kHour}}}}};
  EXPECT_EQ(insight.spec, expected);
  ASSERT_TRUE(insight.replay);
  EXPECT_EQ(insight.replay->effects.size(), 5u);
  EXPECT_EQ(insight.replay, RuleChecker::replay(expected, trips_, Calendar::utc(), contextOf(trips_).now));
}

TEST_F(BuyAgainCheck, NeedsMoreThanFourBlockedTradesAndACentMore) {
  for (int i = 0; i < 4; ++i) addHeld(-60);
  addClean(-60);
  EXPECT_TRUE(check().empty()) << "four blocked trades";

  // Five blocked trades, selling at the block giving what they made, but for the last one.
  const auto fiveSaving = [this](double lastResult) {
    trips_.clear();
    for (int i = 0; i < 4; ++i) addHeld(-50);
    addHeld(lastResult);
    return check();
  };
  EXPECT_TRUE(fiveSaving(-50.009).empty()) << "0.009 more";
  const auto cent = fiveSaving(-50.01);
  ASSERT_EQ(cent.size(), 1u) << "0.01 more";
  EXPECT_NEAR(*cent[0].impactUSD, -0.01, 1e-9);
  EXPECT_TRUE(fiveSaving(-40).empty()) << "selling at the block loses";
}

TEST_F(BuyAgainCheck, OnlyTheEntryRulesOfEarlierFindingsMakeTheRule) {
  for (int i = 0; i < 5; ++i) addHeld(-60);
  const std::vector<Insight> all = foundInsights();
  EXPECT_TRUE(check({all[1], all[2]}).empty()) << "no entry rule proposed";
  EXPECT_TRUE(check({}).empty());
  const auto found = check({all[1], all[0]});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::BuyAgain{{RuleSpec{RuleSpec::CapLimit{60'000}}}}}));
}

}  // namespace
}  // namespace qx
