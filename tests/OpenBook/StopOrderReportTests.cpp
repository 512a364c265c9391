/*
 * Checks the report that compares losing Solana trades whose token had an order placed while they
 * were open with those that had none. StopOrderReport::make picks the scored losers, splits them
 * by matching orders on asset and time, and gives no report unless both sides have five. Each side
 * gets its count, median, mean, worst loss and median trough, and a seeded bootstrap gives the
 * range of the difference in means. insight() then puts these numbers into words. Most tests start
 * from the book helper and change one trade or order.
 */
#include "OpenBook/StopOrderReport.h"

#include <gtest/gtest.h>

#include "Foundation/Stats.h"
#include "Records/RoundTrip.h"
#include "support/Fakes.h"

namespace qx {
namespace {

constexpr Date kStart = 1'700'000'000;
const Network kSolana = Network::solana();

/// A scored Solana trade of token `n` open from `opened` for an hour, with result `pnl`.
RoundTrip trade(int n, double pnl, Date opened, std::optional<double> trough = std::nullopt) {
  RoundTrip trip;
  trip.asset = AssetID{kSolana, "Mint" + std::to_string(n)};
  trip.openedAt = opened;
  trip.closedAt = opened + 3'600;
  trip.costOfSold = 100;
  trip.proceeds = 100 + pnl;
  // The peak is the yardstick for unmatchedQty: with 10 held at most, 0.5 unmatched is 5 %.
  trip.peak = 10;
  if (trough) trip.path = PricePath::fromSamples({{opened, 1}, {opened + 60, 1 + *trough}}, {0, *trough});
  return trip;
}

OrderFills::Order order(int n, Date placedAt, Network network = kSolana) {
  OrderFills::Order out;
  out.asset = AssetID{std::move(network), "Mint" + std::to_string(n)};
  out.placedAt = placedAt;
  return out;
}

/// `with` losers whose tokens had an order in their hour, then `without` losers of other tokens.
std::pair<std::vector<RoundTrip>, std::vector<OrderFills::Order>> book(const std::vector<double>& with,
                                                                       const std::vector<double>& without) {
  std::vector<RoundTrip> trips;
  std::vector<OrderFills::Order> orders;
  for (std::size_t i = 0; i < with.size(); ++i) {
    // Openings are 10,000 s apart and trades last 3,600 s, so trades on this side never overlap.
    // Each order falls 600 s after its own trade's open.
    const Date opened = kStart + 10'000.0 * static_cast<double>(i);
    trips.push_back(trade(static_cast<int>(i), with[i], opened));
    orders.push_back(order(static_cast<int>(i), opened + 600));
  }
  for (std::size_t i = 0; i < without.size(); ++i) {
    // Tokens are numbered from 100 to keep them apart from the ordered ones. The opening times are
    // the same as on the other side, so only the token tells the sides apart.
    trips.push_back(trade(100 + static_cast<int>(i), without[i], kStart + 10'000.0 * static_cast<double>(i)));
  }
  return {trips, orders};
}

TEST(StopOrderReport, EachSideNeedsFiveLosers) {
  {
    auto [trips, orders] = book({-1, -2, -3, -4, -5}, {-1, -2, -3, -4});
    EXPECT_FALSE(StopOrderReport::make(trips, orders));
  }
  {
    auto [trips, orders] = book({-1, -2, -3, -4, -5}, {-1, -2, -3, -4, -5});
    EXPECT_TRUE(StopOrderReport::make(trips, orders));
    // Without any Solana order every loser lands without one.
    for (auto& o : orders) o.asset.network = Network::base();
    // The tokens and times still match, but the network is part of the asset: the split becomes 0
    // and 10, and the empty side rules out a report.
    EXPECT_FALSE(StopOrderReport::make(trips, orders));
  }
}

TEST(StopOrderReport, AnOrderCountsFromTheOpenToTheCloseBothIncluded) {
  auto [trips, orders] = book({-1, -2, -3, -4, -5}, {-1, -2, -3, -4, -5});
  // Only this trade's order is moved. If it counts the split is 5 and 5 and a report appears; if
  // not it is 4 and 6, one short on the ordered side, so having a report at all shows whether the
  // order counted.
  const RoundTrip& first = trips[0];
  struct Case {
    const char* what;
    Date placedAt;
    Network network;
    std::int64_t with;
  };
  const Case cases[] = {
      {"at the open", first.openedAt, kSolana, 5},
      {"at the close", *first.closedAt, kSolana, 5},
      {"a moment after the close", *first.closedAt + 0.001, kSolana, 4},
      {"a moment before the open", first.openedAt - 0.001, kSolana, 4},
      {"on another network", first.openedAt + 1, Network::base(), 4},
  };
  for (const auto& c : cases) {
    orders[0] = order(0, c.placedAt, c.network);
    const auto report = StopOrderReport::make(trips, orders);
    ASSERT_EQ(report.has_value(), c.with == 5) << c.what;
  }
}

TEST(StopOrderReport, OnlyScoredLosingSolanaTradesCount) {
  // Token 1's order is placed at kStart + 10,600, inside the hour of every trade added here, so a
  // trade that is left out is left out for its own flaw.
  auto [trips, orders] = book({-1, -2, -3, -4, -5}, {-1, -2, -3, -4, -5});
  // Each of these is a trade of a token with an order in its hour; only the last may count.
  const Date opened = kStart + 10'000;
  RoundTrip evm = trade(1, -50, opened);
  evm.asset.network = Network::base();
  RoundTrip open = trade(1, -50, opened);
  open.closedAt.reset();
  RoundTrip transferred = trade(1, -50, opened);
  transferred.endedByTransfer = true;
  RoundTrip free = trade(1, -50, opened);
  free.costOfSold = 0;
  // The result is still −50, so the trade is dropped for its cost of 0 and not for failing to
  // lose.
  free.proceeds = -50;
  RoundTrip unmatched = trade(1, -50, opened);
  // 0.51 of a peak of 10 is 5.1 %, just over the share allowed.
  unmatched.unmatchedQty = 0.51;
  // A result of exactly 0 is not a loss.
  RoundTrip evenMoney = trade(1, 0, opened);
  RoundTrip winner = trade(1, 50, opened);
  RoundTrip loser = trade(1, -50, opened);
  loser.unmatchedQty = 0.5;  // exactly 5 % of the peak still counts
  for (const RoundTrip& trip : {evm, open, transferred, free, unmatched, evenMoney, winner, loser}) trips.push_back(trip);
  const auto report = StopOrderReport::make(trips, orders);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->with.trades, 6);
  // Still the original five: a trade that is dropped doesn't slip over to the other side.
  EXPECT_EQ(report->without.trades, 5);
}

TEST(StopOrderReport, SidesTakeMedianMeanWorstAndTheMedianTroughOfThoseWithPaths) {
  auto [trips, orders] = book({-10, -40, -20, -30, -5, -15}, {-1, -2, -3, -4, -5});
  trips[0].path = PricePath::fromSamples({{kStart, 1}, {kStart + 60, 0.7}}, {0, -0.3});
  trips[1].path = PricePath::fromSamples({{kStart, 1}, {kStart + 60, 0.5}}, {0, -0.5});
  const auto report = StopOrderReport::make(trips, orders);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->with.trades, 6);
  // Sorted, the results are −40, −30, −20, −15, −10, −5, and the middle two average −17.5.
  EXPECT_EQ(report->with.medianLoss, -17.5);  // the mean of the two middle results
  EXPECT_EQ(report->with.averageLoss, -20);
  EXPECT_EQ(report->with.worstLoss, -40);
  // Two of the six trades have a path, and the median of −0.3 and −0.5 is −0.4. The others are
  // left out, not counted as a trough of 0.
  EXPECT_NEAR(*report->with.medianLow, -0.4, 1e-12);
  // The fields run trades, median, mean, worst and median trough. No trade on this side has a
  // path, so its trough stays empty.
  EXPECT_EQ(report->without, (StopOrderReport::Side{5, -3, -3, -5, std::nullopt}));
}

TEST(StopOrderReport, TheRangeIsSeededAndConstantLossesGiveTheirExactDifference) {
  // The draws depend on this seed, so a change in how it is derived would shift the reported
  // ranges.
  EXPECT_EQ(Stats::seed("stoporders"), 0xf4a8fc367ff005ecULL);
  {
    auto [trips, orders] = book({-10, -10, -10, -10, -10}, {-30, -30, -30, -30, -30});
    const auto report = StopOrderReport::make(trips, orders);
    // Every resample of equal losses has the same mean, so both ends are −10 − (−30) = 20. The
    // difference is the ordered side minus the other: above 0 means smaller losses with an order.
    EXPECT_EQ(report->difference, (Stats::Range{20, 20}));
  }
  auto [trips, orders] = book({-10, -12, -8, -11, -9}, {-30, -20, -45, -25, -35});
  const auto first = StopOrderReport::make(trips, orders);
  const auto again = StopOrderReport::make(trips, orders);
  ASSERT_TRUE(first && first->difference);
  // The same trades must give the same range on every call, so no random state may carry over from
  // one call to the next.
  EXPECT_EQ(first->difference, again->difference);
  // The range of 1,000 draws at 90 % under the report's own seed, the ordered side first.
  const std::vector<double> ordered{-10, -12, -8, -11, -9};
  const std::vector<double> unordered{-30, -20, -45, -25, -35};
  EXPECT_EQ(first->difference, Stats::bootstrapMeanDifference(ordered, unordered, 1000, Stats::seed("stoporders"), 0.9));
  // Every resample of the first side lies within [−12, −8] and of the second within [−45, −20].
  EXPECT_GE(first->difference->low, 8);
  // The bounds pair the extremes of both sides: −12 − (−20) = 8 at the least and −8 − (−45) = 37
  // at the most.
  EXPECT_LE(first->difference->high, 37);
  EXPECT_LT(first->difference->low, first->difference->high);
}

TEST(StopOrderReport, TheInsightSaysWhatTheRangeShows) {
  // The expected texts contain formatted money, so the locale is fixed for the length of the test.
  test::LocaleScope locale("en_US");
  StopOrderReport report;
  // Losses are stored as negative numbers and worded as positive amounts, and the trough of −0.35
  // becomes "35% below entry".
  report.with = {5, -10, -12.5, -30, -0.35};
  report.without = {7, -20, -25, -150, -0.6};
  struct Case {
    std::optional<Stats::Range> range;
    std::string last;
  };
  // The sign of the two ends picks the sentence: both above 0, either side of 0, or both below.
  // The first case has a low of 0.001 that prints as $0.00 but still counts as above 0, so the
  // choice rests on the raw number and not the rounded one.
  const Case cases[] = {
      {Stats::Range{0.001, 12}, " Losses with an order were smaller (range: $0.00 to +$12.00 per trade)."},
      {Stats::Range{-3, 4}, " The difference isn't clear. Range is \u2212$3.00 to +$4.00 per trade."},
      {Stats::Range{-9, -2}, " Losses with an order were larger (range: \u2212$9.00 to \u2212$2.00 per trade)."},
      {std::nullopt, ""},
  };
  const std::string sides =
      "With a sell order: 5 losing trades, $10.00 median loss, $12.50 average loss, $30.00 max loss. "
      "Without a sell order: 7 losing trades, $20.00 median loss, $25.00 average loss, $150 max loss. "
      "Median low was 35% below entry with an order, vs. 60% without.";
  for (const auto& c : cases) {
    report.difference = c.range;
    const Insight insight = report.insight();
    EXPECT_EQ(insight.detail, sides + c.last);
    EXPECT_EQ(insight.id, "stoporders");
    EXPECT_EQ(insight.kind, Insight::Kind::note);
    EXPECT_EQ(insight.title, "Losing trades with vs. without a sell order");
    // The insight is a plain note: it carries no dollar impact, advice, network, replay or rule to
    // adopt.
    EXPECT_FALSE(insight.impactUSD || insight.advice || insight.network || insight.replay || insight.spec);
  }
  // Without a trough on one side the median-low sentence is left out.
  report.without.medianLow.reset();
  report.difference.reset();
  EXPECT_EQ(report.insight().detail,
            "With a sell order: 5 losing trades, $10.00 median loss, $12.50 average loss, $30.00 max loss. "
            "Without a sell order: 7 losing trades, $20.00 median loss, $25.00 average loss, $150 max loss.");
}

}  // namespace
}  // namespace qx
