/*
 * Builds round trips by hand and checks the figures `Analyst::stats` draws from them. The figures
 * have two sources: the trips give results, wins, holding times and tokens, while the ledger's
 * counts per network give swaps, skipped transactions and fees. An optional network narrows both.
 * Closed trips, scored trips and open positions feed different figures, and most tests here turn
 * on which trip belongs where. The last test covers how the figures are written as JSON.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Habits/Analyst.h"

namespace qx {
namespace {
namespace analyst_tests {  // the file's own names, apart from its folder's in the unity build

// In seconds, as `kDay` is: trip number `index` opens `index` days after this.
constexpr Date kStart = 1'700'000'000.0;
constexpr double kDay = 86400;

// A trip of $100 held `days` days; closed with `result` after fees unless `open`.
RoundTrip trip(int index, double result, double days = 1, Network network = Network::base(), bool open = false) {
  RoundTrip t;
  // Each index gets a token of its own, so trips count as different tokens unless a test
  // overwrites the asset.
  t.asset = AssetID{network, "0xtoken" + std::to_string(index)};
  t.openedAt = kStart + index * kDay;
  t.invested = 100;
  t.peak = 10;
  t.feeUSD = 2;
  Fill buy;
  buy.time = t.openedAt;
  t.fills = {buy};
  if (open) {
    // One lot of 10 at 10 each: the cost of 100 that a mark price is later weighed against. The
    // trip returns with a buy only and no closing time.
    t.held = 10;
    t.lots = {{10, 10}};
    return t;
  }
  t.closedAt = t.openedAt + days * kDay;
  t.costOfSold = 100;
  // The fee is added here because the result is taken after fees: for a result of 30, proceeds are
  // 132, and 132 - 100 - 2 gives 30 again.
  t.proceeds = 100 + result + t.feeUSD;
  Fill sell;
  sell.side = Fill::Side::sell;
  sell.time = *t.closedAt;
  t.fills.push_back(sell);
  return t;
}

// `byNetwork` stays empty, so swaps and the ledger's own fee figure are 0 unless a test fills them
// in.
LedgerResult ledgerOf(std::vector<RoundTrip> trips) {
  LedgerResult ledger;
  ledger.trips = std::move(trips);
  return ledger;
}

TEST(AnalystStats, AnEmptyLedgerStillCopiesItsCounts) {
  LedgerResult ledger;
  LedgerResult::Counts counts;
  counts.swaps = 4;
  counts.complexTxs = 2;
  counts.unpricedSkipped = 1;
  counts.orphanSells = 3;
  counts.feeUSD = 7.5;
  ledger.byNetwork[Network::base()] = counts;
  const ReviewStats s = Analyst::stats(ledger, std::nullopt);
  ReviewStats expected;
  expected.swaps = 4;
  expected.complexTxs = 2;
  expected.unpricedSkipped = 1;
  expected.orphanSells = 3;
  expected.feeUSD = 7.5;
  // Comparing the whole struct also proves that no figure besides the five counts was set.
  EXPECT_EQ(s, expected);
  // Another network has no counts of its own.
  EXPECT_EQ(Analyst::stats(ledger, Network::solana()), ReviewStats{});
}

TEST(AnalystStats, OpenTripsAreNotScoredButKeepTheirRealisedPartWithoutFees) {
  RoundTrip priced = trip(0, 0, 1, Network::base(), true);
  priced.proceeds = 30;
  priced.costOfSold = 20;  // a partial sale; open trips count no fee yet
  priced.markPrice = 12;
  const RoundTrip unpriced = trip(1, 0, 1, Network::base(), true);
  const ReviewStats s = Analyst::stats(ledgerOf({priced, unpriced}), std::nullopt);
  EXPECT_EQ(s.scored, 0);
  EXPECT_FALSE(s.winRate || s.expectancy || s.medianSize);
  // 30 - 20, with the trip's fee of 2 left out.
  EXPECT_EQ(s.realizedPnL, 10);
  // Only the priced trip adds to this. The unpriced one is counted as open and in `openUnpriced`,
  // but its cost of 100 is not taken as a loss.
  EXPECT_EQ(s.unrealizedPnL, 10 * 12 - 100);
  EXPECT_EQ(s.openPositions, 2);
  EXPECT_EQ(s.openUnpriced, 1);
  EXPECT_EQ(s.closedPnL, 0);
}

TEST(AnalystStats, WinsLossesAndTheirRatios) {
  struct Case {
    const char* name;
    std::vector<double> results;
    std::optional<double> profitFactor;
    std::optional<double> avgLoss;
    std::optional<double> breakEven;
  };
  // In the last row, wins of 30 over losses of 30 give a factor of 1; an average loss of 15 beside
  // an average win of 30 gives a break-even rate of 15 / (15 + 30), a third. With no loser at all,
  // these figures are absent rather than 0.
  const std::vector<Case> cases = {
      {"winners only", {10, 20, 30}, std::nullopt, std::nullopt, std::nullopt},
      // Breaking even is a loss of 0: no profit factor, an average loss of 0.
      {"break-even as the only loser", {10, 30, 0}, std::nullopt, 0.0, 0.0},
      {"winners and losers", {30, -10, -20}, 1.0, -15.0, 15.0 / 45.0},
  };
  for (const auto& c : cases) {
    std::vector<RoundTrip> trips;
    for (std::size_t i = 0; i < c.results.size(); ++i) trips.push_back(trip(static_cast<int>(i), c.results[i]));
    const ReviewStats s = Analyst::stats(ledgerOf(trips), std::nullopt);
    EXPECT_EQ(s.scored, static_cast<std::int64_t>(c.results.size())) << c.name;
    EXPECT_EQ(s.wins + s.losses, s.scored) << c.name;
    EXPECT_EQ(s.profitFactor, c.profitFactor) << c.name;
    EXPECT_EQ(s.avgLoss, c.avgLoss) << c.name;
    // Presence is asserted first, since the comparison below reads through the optional.
    ASSERT_EQ(s.breakEvenWinRate.has_value(), c.breakEven.has_value()) << c.name;
    if (c.breakEven) {
      EXPECT_DOUBLE_EQ(*s.breakEvenWinRate, *c.breakEven) << c.name;
    }
  }

  const ReviewStats winners = Analyst::stats(ledgerOf({trip(0, 10, 1), trip(1, 20, 2), trip(2, 30, 3)}), std::nullopt);
  EXPECT_EQ(winners.winRate, 1.0);
  EXPECT_EQ(winners.avgWin, 20.0);
  EXPECT_EQ(winners.expectancy, 20.0);
  // A sum over no losers is a plain 0, unlike their average and median, which have no value.
  EXPECT_EQ(winners.grossLoss, 0.0);
  EXPECT_EQ(winners.medianHoldWinDays, 2.0);
  EXPECT_FALSE(winners.medianHoldLossDays);
  EXPECT_EQ(winners.tokens, 3);

  const ReviewStats mixed = Analyst::stats(ledgerOf({trip(0, 30, 1), trip(1, -10, 2), trip(2, -20, 3)}), std::nullopt);
  EXPECT_EQ(mixed.grossWin, 30);
  EXPECT_EQ(mixed.grossLoss, -30);
  EXPECT_EQ(mixed.expectancy, 0.0);
  EXPECT_DOUBLE_EQ(*mixed.winRate, 1.0 / 3);
  EXPECT_EQ(mixed.medianHoldLossDays, 2.5);  // held 2 and 3 days
  EXPECT_EQ(mixed.closedPnL, 0);
  // Three closed trips at a fee of 2 each.
  EXPECT_EQ(mixed.closedFees, 6);
}

TEST(AnalystStats, AResultThatIsNotANumberIsScoredButNeitherWinNorLoss) {
  RoundTrip broken = trip(2, 0);
  // Comparisons with NaN are false, so this result is neither above 0 nor at or below it.
  broken.proceeds = std::numeric_limits<double>::quiet_NaN();
  const ReviewStats s = Analyst::stats(ledgerOf({trip(0, 10), trip(1, -5), broken}), std::nullopt);
  EXPECT_EQ(s.scored, 3);
  EXPECT_EQ(s.wins, 1);
  EXPECT_EQ(s.losses, 1);
  // The divisor is the three scored trips, not the two that were won or lost, so wins and losses
  // need not add up to `scored`.
  EXPECT_DOUBLE_EQ(*s.winRate, 1.0 / 3);
  EXPECT_EQ(s.grossWin, 10);
  EXPECT_EQ(s.grossLoss, -5);
  EXPECT_EQ(s.profitFactor, 2.0);
  EXPECT_DOUBLE_EQ(*s.expectancy, 5.0 / 3);  // over every scored trip
}

TEST(AnalystStats, WhatIsScoredAndWhatOnlyCountsAsClosed) {
  RoundTrip atLimit = trip(0, 10);
  atLimit.unmatchedQty = 0.5;  // 5 % of the peak of 10
  RoundTrip beyond = trip(1, 10);
  // 5.1 % of the peak, just past the limit, so the trip is closed but not scored.
  beyond.unmatchedQty = 0.51;
  RoundTrip sent = trip(2, -50);
  sent.endedByTransfer = true;
  const ReviewStats s = Analyst::stats(ledgerOf({atLimit, beyond, sent}), std::nullopt);
  EXPECT_EQ(s.scored, 1);
  // 10 + 10 - 50.
  EXPECT_EQ(s.closedPnL, -30);  // every closed trip, scored or not
  EXPECT_EQ(s.closedFees, 6);
  EXPECT_EQ(s.realizedPnL, -30);
  EXPECT_EQ(s.firstActivity, kStart);
  // The last trip opens on day 2 and is held for one day. It is unscored, yet it still extends the
  // span of activity.
  EXPECT_EQ(s.lastActivity, kStart + 3 * kDay);
}

TEST(AnalystStats, NetworksByCatalogueOrderAndScopedByNetwork) {
  LedgerResult ledger = ledgerOf({trip(0, 10, 1, Network::solana()), trip(1, -5, 1, Network::arbitrum()),
                                  trip(2, 5, 1, Network::ethereum())});
  LedgerResult::Counts solanaCounts;
  solanaCounts.swaps = 2;
  solanaCounts.feeUSD = 1;
  LedgerResult::Counts ethereumCounts;
  ethereumCounts.swaps = 3;
  ethereumCounts.feeUSD = 4;
  ledger.byNetwork[Network::solana()] = solanaCounts;
  ledger.byNetwork[Network::ethereum()] = ethereumCounts;

  const ReviewStats all = Analyst::stats(ledger, std::nullopt);
  // Arbitrum has no entry in `byNetwork`, so its name can only come from its trip.
  EXPECT_EQ(all.networks, (std::vector<std::string>{"Ethereum", "Arbitrum", "Solana"}));
  EXPECT_EQ(all.swaps, 5);
  // 1 + 4 from the counts, where the three trips' own fees make 6.
  EXPECT_EQ(all.feeUSD, 5);  // the ledger's fee count, not the trips' fees
  EXPECT_EQ(all.closedFees, 6);

  const ReviewStats solana = Analyst::stats(ledger, Network::solana());
  EXPECT_EQ(solana.networks, (std::vector<std::string>{"Solana"}));
  EXPECT_EQ(solana.scored, 1);
  EXPECT_EQ(solana.swaps, 2);
  EXPECT_EQ(solana.realizedPnL, 10);
}

TEST(AnalystStats, SomeOfALedgersTripsReadInPlaceGiveTheStatsOfALedgerOfTheirOwn) {
  // Every other trip of a mixed list, one of them open and one a second trip in a token
  // already picked, read through pointers; the counts handed in apart.
  std::vector<RoundTrip> trips = {trip(0, 10, 1, Network::solana()), trip(1, -5, 2),
                                  trip(2, 5, 3, Network::ethereum()), trip(3, 7),
                                  trip(4, 0, 1, Network::solana(), true), trip(5, -9, 4, Network::ethereum()),
                                  trip(6, 3, 2, Network::solana())};
  // The last picked trip now shares its token with the first, so the two must count as one.
  trips[6].asset = trips[0].asset;
  std::vector<const RoundTrip*> picked;
  std::vector<RoundTrip> copied;
  for (std::size_t i = 0; i < trips.size(); i += 2) {
    // The pointers lead into `trips`, which must not grow or be reassigned while they are in use.
    picked.push_back(&trips[i]);
    copied.push_back(trips[i]);
  }
  LedgerResult::Counts solanaCounts;
  solanaCounts.swaps = 2;
  solanaCounts.orphanSells = 1;
  solanaCounts.feeUSD = 1.5;
  LedgerResult own = ledgerOf(copied);
  // Only Solana has counts: the Ethereum round checks that its trips are read while its counts
  // stay at zero.
  own.byNetwork[Network::solana()] = solanaCounts;
  for (const std::optional<Network>& network : {std::optional<Network>{}, std::optional(Network::solana()),
                                                std::optional(Network::ethereum())}) {
    SCOPED_TRACE(network ? network->name() : "every network");
    const ReviewStats expected = Analyst::stats(own, network);
    // Guards against a match between two sets of figures that are both empty.
    EXPECT_GT(expected.scored, 0);
    EXPECT_EQ(Analyst::stats(picked, own.counts(network), network), expected);
  }
  // Trips 0 and 6 share a token, and trip 4 is open and so not scored.
  EXPECT_EQ(Analyst::stats(picked, own.counts(Network::solana()), Network::solana()).tokens, 1);
}

TEST(AnalystStats, TokensAreTheDistinctTokensOfTheScoredTrades) {
  // Many tokens, each bought again and again, the same address on two networks (two tokens),
  // and tokens held only in open positions or unscored trades (not counted): the count is the
  // distinct scored assets, on every network and on each.
  std::vector<RoundTrip> trips;
  std::set<AssetID> scored;
  std::set<AssetID> scoredOnSolana;
  for (int i = 0; i < 400; ++i) {
    const Network network = i % 3 == 0 ? Network::solana() : Network::base();
    RoundTrip t = trip(i, i % 2 == 0 ? 5 : -5, 1, network, i % 11 == 0);
    // 37 addresses over 400 trips: as 3 and 37 share no factor, each address turns up on both
    // networks.
    t.asset = AssetID{network, "0xtoken" + std::to_string(i % 37)};
    if (i % 13 == 0) t.endedByTransfer = true;
    // The expected sets rely on `isScored` itself, so this test checks the counting of tokens and
    // not the rule for scoring.
    if (t.isScored()) {
      scored.insert(t.asset);
      if (network == Network::solana()) scoredOnSolana.insert(t.asset);
    }
    trips.push_back(std::move(t));
  }
  // More than 37 is possible only if an address on two networks counts as two tokens; without this
  // the test could pass on addresses alone.
  ASSERT_GT(scored.size(), 37u);  // addresses shared across the networks
  const LedgerResult ledger = ledgerOf(trips);
  EXPECT_EQ(Analyst::stats(ledger, std::nullopt).tokens, static_cast<std::int64_t>(scored.size()));
  EXPECT_EQ(Analyst::stats(ledger, Network::solana()).tokens, static_cast<std::int64_t>(scoredOnSolana.size()));
  EXPECT_EQ(Analyst::stats(ledgerOf({}), std::nullopt).tokens, 0);
}

TEST(ReviewStatsCoding, OptionalFiguresAreWrittenOnlyWhenPresent) {
  const ReviewStats s = Analyst::stats(ledgerOf({trip(0, 10), trip(1, 20)}), std::nullopt);
  const nlohmann::json written = s;
  EXPECT_FALSE(written.contains("profitFactor"));
  EXPECT_FALSE(written.contains("avgLoss"));
  EXPECT_EQ(written["avgWin"], 15.0);
  // Figures left out of the JSON must come back as absent, not as 0, for the two to be equal.
  EXPECT_EQ(written.get<ReviewStats>(), s);

  ReviewStats broken = s;
  // JSON has no NaN, and nlohmann would write it as null; encoding has to throw instead of losing
  // the figure silently.
  broken.realizedPnL = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(nlohmann::json{broken}, EncodingError);
}

}  // namespace analyst_tests
}  // namespace
}  // namespace qx
