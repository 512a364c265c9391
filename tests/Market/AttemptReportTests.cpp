#include "Market/FailedBuyReport.h"
#include "Records/AttemptReport.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Boxed.h"
#include "Foundation/Stats.h"
#include "Records/RoundTrip.h"

namespace qx {
namespace {

// A scored trip that made `pnl` after tries; the open time tells trips apart.
RoundTrip tripWith(std::optional<std::int64_t> tries, double pnl, Date opened) {
  RoundTrip trip;
  trip.asset = AssetID::token(Network::solana(), "Mint" + std::to_string(static_cast<long long>(opened)));
  trip.openedAt = opened;
  trip.closedAt = opened + 60;
  trip.costOfSold = 100;
  trip.proceeds = 100 + pnl;
  trip.peak = 10;
  trip.tries = tries;
  return trip;
}

Try failedTry(std::string txID, double fee, std::optional<bool> onSlippage, bool buy = true) {
  Try one;
  one.network = Network::solana();
  one.txID = std::move(txID);
  one.at = 1'700'000'000;
  one.wallet = "WalletA";
  one.intent.side = buy ? OrderIntent::Side::buy : OrderIntent::Side::sell;
  one.intent.token = "Mint";
  one.fee = fee;
  one.onSlippage = onSlippage;
  return one;
}

Attempt attemptWithRaise(double first, double last, bool landed) {
  Try a = failedTry("a", 0, std::nullopt);
  Try b = failedTry("b", 0, std::nullopt);
  a.priority = first;
  b.priority = last;
  Attempt attempt{.asset = AssetID::token(Network::solana(), "Mint"), .tries = {a, b}};
  if (landed) attempt.outcome = Attempt::Landed{"trip", 5};
  return attempt;
}

const auto noPrice = [](const Try&) -> std::optional<double> { return std::nullopt; };

TEST(AttemptReport, NoneWithoutTriesOrCountedTrips) {
  RoundTrip open = tripWith(2, 10, 1);
  open.closedAt.reset();
  EXPECT_EQ(FailedBuyReport::make({tripWith(std::nullopt, 10, 1), open}, {}, {}, noPrice), std::nullopt);
}

TEST(AttemptReport, RowsBucketCountedTripsAndTheLastBucketTakesThreeOrMore) {
  RoundTrip unscored = tripWith(1, 50, 6);
  unscored.endedByTransfer = true;
  const std::vector<RoundTrip> trips{tripWith(0, 10, 1), tripWith(7, -30, 2), tripWith(0, -4, 3),
                                     tripWith(3, 5, 4), tripWith(std::nullopt, 99, 5), unscored};
  const auto report = FailedBuyReport::make(trips, {}, {}, noPrice);
  ASSERT_TRUE(report);
  ASSERT_EQ(report->rows.size(), 2u);
  EXPECT_EQ(report->rows[0].tries, 0);
  EXPECT_EQ(report->rows[0].trips, (std::vector<std::string>{trips[0].id(), trips[2].id()}));
  EXPECT_DOUBLE_EQ(report->rows[0].pnl, 6);
  EXPECT_DOUBLE_EQ(report->rows[0].mean, 3);
  // The trip of 7 tries lands in the row of three or more.
  EXPECT_EQ(report->rows[1].tries, 3);
  EXPECT_EQ(report->rows[1].trips, (std::vector<std::string>{trips[1].id(), trips[3].id()}));
  EXPECT_DOUBLE_EQ(report->rows[1].pnl, -25);

  // The ids a review holds, one per trip of the list, give the same rows; a trip that does
  // not count first, so that a trip's place among those counted is not its row.
  std::vector<RoundTrip> shifted{tripWith(std::nullopt, 99, 5)};
  shifted.insert(shifted.end(), trips.begin(), trips.end());
  std::vector<std::string> built;
  for (const auto& trip : shifted) built.push_back(trip.id());
  const std::vector<std::string_view> ids(built.begin(), built.end());
  EXPECT_EQ(FailedBuyReport::make(shifted, {}, {}, noPrice, ids), report);
  EXPECT_EQ(FailedBuyReport::make(shifted, {}, {}, noPrice, std::span(ids).first(2)), report);

  // Nothing failed: every other field stays empty.
  EXPECT_EQ(report->failed, 0);
  EXPECT_EQ(report->buyTries, 0);
  EXPECT_EQ(report->feesUSD, 0);
  EXPECT_FALSE(report->slippageShare || report->feeRaise || report->limitRaise || report->gapPerTrade);
  EXPECT_TRUE(report->gaveUp.empty());
  EXPECT_EQ(report->landed, 0);
}

TEST(AttemptReport, FeesSharesAndRaisesComeFromTheTriesAndAttemptsWithoutCountedTrips) {
  Try noToken = failedTry("n", 0.002, true);
  noToken.intent.token.reset();
  const std::vector<Boxed<Try>> tries{failedTry("a", 0.001, true), failedTry("b", 0.003, false),
                                      failedTry("c", 0.001, std::nullopt), failedTry("sell", 0.004, true, false),
                                      noToken};
  const std::vector<Boxed<Attempt>> attempts{attemptWithRaise(0.001, 0.003, true),
                                             attemptWithRaise(0.002, 0.01, false), attemptWithRaise(0, 0.01, false)};
  const auto price = [](const Try& one) -> std::optional<double> {
    if (one.txID == "c") return std::nullopt;
    return 150.0;
  };
  const auto report = FailedBuyReport::make({}, tries, attempts, price);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->rows.empty());
  EXPECT_EQ(report->failed, 5);
  // A failed sell and a try without a token cost fees but are no buy tries.
  EXPECT_EQ(report->buyTries, 3);
  EXPECT_DOUBLE_EQ(report->feesUSD, (0.001 + 0.003 + 0.004 + 0.002) * 150);
  ASSERT_TRUE(report->slippageShare);
  EXPECT_DOUBLE_EQ(*report->slippageShare, 0.5);
  // Two raises (3 and 5): their median is their mean; the attempt from a zero priority has none.
  ASSERT_TRUE(report->feeRaise);
  EXPECT_DOUBLE_EQ(*report->feeRaise, 4);
  EXPECT_FALSE(report->limitRaise);
  // The given-up attempts themselves, not copies of them.
  ASSERT_EQ(report->gaveUp.size(), 2u);
  EXPECT_TRUE(report->gaveUp[0].sharesWith(attempts[1]));
  EXPECT_TRUE(report->gaveUp[1].sharesWith(attempts[2]));
  EXPECT_EQ(report->landed, 1);
  EXPECT_FALSE(report->gapPerTrade);

  EXPECT_EQ(FailedBuyReport::make({}, tries, attempts, noPrice)->feesUSD, 0);
}

TEST(AttemptReport, TheGapNeedsFiveTripsASideAndIsTheSameOnEveryRun) {
  const std::array<double, 5> many{-20, -5, 3, -12, 8};
  const std::array<double, 6> first{4, 10, -2, 7, 1, 12};
  std::vector<RoundTrip> trips;
  Date opened = 1;
  for (std::size_t i = 0; i + 1 < many.size(); ++i) trips.push_back(tripWith(3 + static_cast<std::int64_t>(i), many[i], opened++));
  for (double pnl : first) trips.push_back(tripWith(0, pnl, opened++));
  EXPECT_FALSE(FailedBuyReport::make(trips, {}, {}, noPrice)->gapPerTrade) << "four trips of many tries";

  trips.push_back(tripWith(4, many.back(), opened++));
  const auto report = FailedBuyReport::make(trips, {}, {}, noPrice);
  ASSERT_TRUE(report && report->gapPerTrade);
  const Estimate& gap = *report->gapPerTrade;
  EXPECT_DOUBLE_EQ(gap.value, (-26.0 / 5) - (32.0 / 6));
  EXPECT_EQ(gap.days, 0);
  EXPECT_FALSE(gap.upperBound);
  EXPECT_FALSE(gap.known || gap.draws);
  // The range is the seeded bootstrap of the many-tries results against the first-try ones.
  const auto range = Stats::bootstrapMeanDifference(many, first, 1000, 0x5472696573, 0.9);
  ASSERT_TRUE(range);
  EXPECT_EQ(gap.low, range->low);
  EXPECT_EQ(gap.high, range->high);
  EXPECT_LT(gap.low, gap.value);
  EXPECT_GT(gap.high, gap.value);
  EXPECT_EQ(FailedBuyReport::make(trips, {}, {}, noPrice)->gapPerTrade, report->gapPerTrade);
}

}  // namespace
}  // namespace qx
