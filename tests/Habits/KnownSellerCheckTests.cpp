/*
 * Tests which closed trades Checks::knownSeller flags, which threshold it proposes and how it
 * words the result. add() appends groups of trades to trips_, and check() wraps the whole list in
 * a context and runs the check on it. Trades whose links reach the threshold form the flagged
 * side, and those with fewer known links the other. A test that tries more than one record has to
 * clear trips_ in between, because add() only appends.
 */
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace test;

class KnownSellerCheck : public ::testing::Test {
 protected:
  /// `count` closed Solana trades whose token's creator or funder stood near `links`
  /// earlier losing tokens (none: never looked up).
  void add(int count, std::optional<std::int64_t> links, double result, bool fromTransfer = false) {
    for (int i = 0; i < count; ++i) {
      // The running size gives each trade its own mint and its own hour, across calls too: after a
      // first group of five, the next trade is Mint5, opened five hours in.
      RoundTrip trip = closedTrip("Mint" + std::to_string(trips_.size()),
                                  kMonday + static_cast<double>(trips_.size()) * kHour, 10 * kMinute, result, 100,
                                  Network::solana());
      trip.links = links;
      trip.basisFromTransfer = fromTransfer;
      trips_.push_back(trip);
    }
  }
  std::vector<Insight> check() const { return Checks::knownSeller(contextOf(trips_)); }

  LocaleScope english_;
  std::vector<RoundTrip> trips_;
};

TEST_F(KnownSellerCheck, FlagsBuysFromWalletsNearEarlierLosses) {
  add(5, 3, -5);
  add(5, 0, 1);
  // Counted among the others, these would turn 5–0 for $5.00 into 5–3 for −$145.00.
  add(3, std::nullopt, -50);  // never looked up: neither side
  const auto found = check();
  ASSERT_EQ(found.size(), 1u);
  const Insight& insight = found[0];
  EXPECT_EQ(insight.id, "sellers");
  EXPECT_EQ(insight.kind, Insight::Kind::leak);
  EXPECT_EQ(insight.title, "You buy tokens from wallets linked to your losses");
  EXPECT_EQ(insight.detail,
            "5 trades on tokens whose creator, or the wallet that funded the creator, was near 3 or more of your "
            "earlier losing tokens: 0–5 for −$25.00. 5 other trades: 5–0 for $5.00.");
  EXPECT_EQ(insight.impactUSD, -25);
  EXPECT_EQ(insight.advice->rule,
            "Known sellers: don't buy a token whose creator or creator's funder was near 3 or more of your losing tokens.");
  EXPECT_EQ(insight.advice->why, "Those tokens: 0–5 for −$25.00. Other tokens: 5–0 for $5.00.");
  EXPECT_EQ(insight.advice->measure, "No buying tokens from wallets near 3 or more of your losers.");
  EXPECT_EQ(insight.network, std::nullopt);
  EXPECT_EQ(insight.spec, RuleSpec{RuleSpec::KnownSeller{3}});
  ASSERT_TRUE(insight.replay);
  EXPECT_EQ(insight.replay->effects.size(), 5u) << "the rule skips the five flagged buys";
}

TEST_F(KnownSellerCheck, ALowerThresholdWinsOnlyWithAStrictlyLowerTotal) {
  // Thresholds 3 and 1 both qualify; 1 loses more, so it is chosen.
  add(5, 3, -5);
  // Threshold 3 flags five trades for −$25, threshold 1 flags ten for −$50.
  add(5, 1, -5);
  add(5, 0, 1);
  auto found = check();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].spec, RuleSpec{RuleSpec::KnownSeller{1}});
  EXPECT_EQ(found[0].impactUSD, -50);

  // The trades linked once made money: 1 adds nothing below 3's total, and 3 stays.
  trips_.clear();
  add(5, 3, -5);
  // Threshold 1 would now flag ten trades that total −25 + 25 = 0.
  add(5, 1, 5);
  add(5, 0, 1);
  found = check();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].spec, RuleSpec{RuleSpec::KnownSeller{3}});
}

TEST_F(KnownSellerCheck, NothingWithoutFiveOnEachSideOrAWorseLosingGroup) {
  struct Case {
    std::string name;
    std::vector<std::tuple<int, std::optional<std::int64_t>, double, bool>> groups;
  };
  // Each case breaks one condition. With links of 3 against 0, every threshold splits the trades
  // alike, so a lower one can't rescue a case. The third group's flagged trades do worse than the
  // others, $1 against $2 each, yet they don't lose money.
  const std::vector<Case> cases = {
      {"4 flagged at every threshold", {{4, 3, -5, false}, {10, 0, 1, false}}},
      {"4 others", {{5, 3, -5, false}, {4, 0, 1, false}}},
      {"flagged trades made money", {{5, 3, 1, false}, {5, 0, 2, false}}},
      {"flagged trades no worse", {{5, 3, -5, false}, {5, 0, -5, false}}},
      {"bases from transfers are left out", {{5, 3, -5, true}, {5, 0, 1, false}}},
  };
  for (const Case& c : cases) {
    trips_.clear();
    for (const auto& [count, links, result, transfer] : c.groups) add(count, links, result, transfer);
    EXPECT_TRUE(check().empty()) << c.name;
  }
}

TEST_F(KnownSellerCheck, RunsUnderItsRegistryKey) {
  // Two links fall short of 3, so the insight has to come from a lower threshold.
  add(5, 2, -5);
  add(5, 0, 1);
  // The registry key and the id of the insight it yields differ: "knownSeller" finds the entry,
  // "sellers" comes out.
  const auto registry = Checks::registry();
  const auto entry =
      std::find_if(registry.begin(), registry.end(), [](const Checks::Entry& e) { return e.id == "knownSeller"; });
  ASSERT_NE(entry, registry.end());
  EXPECT_EQ(idsOf(entry->run(contextOf(trips_))), (std::vector<std::string>{"sellers"}));
}

}  // namespace
}  // namespace qx
