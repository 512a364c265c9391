#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/SplitMix64.h"
#include "Ledger/Enrichment.h"
#include "Ledger/SplitReport.h"
#include "Ledger/Splits.h"
#include "LedgerTestTrips.h"
#include "Records/PoolTape.h"
#include "Records/Split.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace split_tests {  // the file's own names, apart from its folder's in the unity build

using namespace ledgertest;

constexpr Date kOpen = 1'700'006'400;  // a midnight in UTC
constexpr Date kDay = 86'400;

/// A trip that bought for `cost` at kOpen in "buy" and sold for `proceeds` `hold` seconds
/// later in "sale", on `tape`.
RoundTrip onTape(PoolTape tape, double cost, double proceeds, double hold) {
  RoundTrip out = trip({fill(Fill::Side::buy, 130, cost, kOpen, "buy"), fill(Fill::Side::sell, 130, proceeds, kOpen + hold, "sale")});
  out.costOfSold = cost;
  out.proceeds = proceeds;
  out.peak = 130;
  out.tape = std::move(tape);
  return out;
}

/// The worked example: every cash rate 1, the price 1.00 before the buy, 0.95 on average
/// around it, 1.20 at the mark and 1.10 before the sale.
PoolTape exampleTape() {
  PoolTape tape;
  tape.kind = PoolTape::Kind::product;
  tape.complete = true;
  tape.swaps = {
      swapAt(kOpen, "buy", -130, 150, 870, 1'150),            // reserves before: 1,000 and 1,000
      swapAt(kOpen + 10, "near", -100, 95, 770, 1'245),      // 0.95 per token
      swapAt(kOpen + 1'000, "mark", -1, 1.2, 1'000, 1'200),  // 1.20 after it
      swapAt(kOpen + 7'200, "sale", 150, -160, 1'150, 940),  // reserves before: 1,000 and 1,100
  };
  return tape;
}

TEST(SplitOf, TheWorkedExample) {
  // Usual size 100, a trip that cost 150 and made 10.
  const RoundTrip t = onTape(exampleTape(), 150, 160, 7'200);
  const auto split = Splits::of(t, 100, 1'800);
  ASSERT_TRUE(split);
  EXPECT_NEAR(split->pick, 26.315789473684, 1e-9);
  EXPECT_NEAR(split->entry, -6.315789473684, 1e-9);
  EXPECT_NEAR(split->exit, -10, 1e-9);
  EXPECT_NEAR(split->size, 5, 1e-9);
  EXPECT_NEAR(split->toll, -5, 1e-9);
  EXPECT_NEAR(split->total(), 10, 1e-9);
  EXPECT_EQ(split->worst(), Split::Part::exit);
  // A usual hold of three hours counts as one: the mark stays before the swap just past the
  // hour, whose price is far off.
  PoolTape later = exampleTape();
  later.swaps.insert(later.swaps.begin() + 3, swapAt(kOpen + 3'601, "after", -1, 5, 1'000, 5'000));
  EXPECT_EQ(Splits::of(onTape(later, 150, 160, 7'200), 100, 3 * 3'600), Splits::of(onTape(later, 150, 160, 7'200), 100, 3'600));
}

TEST(SplitOf, TheWindowAroundTheBuyGrowsWithTheHold) {
  struct Case {
    double hold;
    double window;
  };
  // The usual hold of 1 second puts the mark on the buy itself.
  for (const auto& c : std::vector<Case>{{60, 15}, {1'800, 180}, {7'200, 300}, {kDay, 300}}) {
    for (const double apart : {c.window, c.window + 0.5}) {
      PoolTape tape;
      tape.kind = PoolTape::Kind::product;
      tape.complete = true;
      tape.swaps = {swapAt(kOpen, "buy", -100, 100, 900, 1'100), swapAt(kOpen + apart, "near", -100, 150, 800, 1'250),
                    swapAt(kOpen + c.hold, "sale", 100, -100, 900, 1'150)};
      const auto split = Splits::of(onTape(tape, 100, 100, c.hold), 100, 1);
      ASSERT_TRUE(split) << c.hold;
      const bool inside = apart <= c.window;
      EXPECT_EQ(split->entry != 0, inside) << "hold " << c.hold << ", a swap " << apart << " s after the buy";
    }
  }
}

TEST(SplitOf, WhatTheReplayNeedsMissing) {
  struct Case {
    std::string name;
    std::function<void(RoundTrip&)> change;
  };
  const auto withTape = [](std::function<void(PoolTape&)> change) {
    return [change](RoundTrip& t) {
      PoolTape tape = *t.tape;
      change(tape);
      t.tape = tape;
    };
  };
  const std::vector<Case> cases = {
      {"no tape", [](RoundTrip& t) { t.tape.reset(); }},
      {"open", [](RoundTrip& t) { t.closedAt.reset(); }},
      {"ended by a transfer", [](RoundTrip& t) { t.endedByTransfer = true; }},
      {"two sales", [](RoundTrip& t) { t.fills.push_back(fill(Fill::Side::sell, 1, 1, kOpen + 7'300, "late")); }},
      {"a buy and a receipt",
       [](RoundTrip& t) {
         auto& fills = t.fills.edit();
         fills.insert(fills.begin() + 1, fill(Fill::Side::received, 1, 1, kOpen + 1, "gift"));
       }},
      {"a second own buy swap", withTape([](PoolTape& tape) { tape.swaps[1].txID = "buy"; })},
      {"the buy swap after the sale swap",
       withTape([](PoolTape& tape) { std::rotate(tape.swaps.begin(), tape.swaps.begin() + 1, tape.swaps.end()); })},
      {"held past the mark on an incomplete tape", withTape([](PoolTape& tape) { tape.complete = false; })},
      {"no swap at or before the mark", withTape([](PoolTape& tape) {
         for (std::size_t i = 0; i < 3; ++i) tape.swaps[i].time = kOpen + 1'900 + static_cast<double>(i);
       })},
      {"a buy that moved no cash", withTape([](PoolTape& tape) { tape.swaps[0].cashIn = 0; })},
      {"a pool without tokens at the mark", withTape([](PoolTape& tape) { tape.swaps[2].token = 0; })},
  };
  ASSERT_TRUE(Splits::of(onTape(exampleTape(), 150, 160, 7'200), 100, 1'800));
  for (const auto& c : cases) {
    RoundTrip t = onTape(exampleTape(), 150, 160, 7'200);
    t.peak = 130;
    c.change(t);
    EXPECT_FALSE(Splits::of(t, 100, 1'800)) << c.name;
  }
}

TEST(SplitOf, ASaleBeforeTheMarkNeedsTheTapeCoveredToIt) {
  // Sold after 600 seconds; the mark is an hour in.
  PoolTape tape = exampleTape();
  tape.swaps = {tape.swaps[0], tape.swaps[1], swapAt(kOpen + 600, "sale", 150, -160, 1'150, 940)};
  const RoundTrip t = onTape(tape, 150, 160, 600);
  EXPECT_FALSE(Splits::of(t, 100, 3'600));  // not covered at all

  tape.covered = kOpen + 3'599;
  EXPECT_FALSE(Splits::of(onTape(tape, 150, 160, 600), 100, 3'600));

  // Covered past the mark with nothing after the sale: the price at the mark is the pool's
  // right after the sale, so the exit part is the sale's own move.
  tape.covered = kOpen + 3'600;
  const auto split = Splits::of(onTape(tape, 150, 160, 600), 100, 3'600);
  ASSERT_TRUE(split);
  const double afterSale = 940.0 / 1'150;
  EXPECT_NEAR(split->exit, 100 * (1.1 - afterSale) / 1.0, 1e-9);
  EXPECT_NEAR(split->total(), 10, 1e-9);
}

TEST(SplitOf, ThePartsAlwaysAddUpToTheResult) {
  // Random pools, fills, sizes and holds: whenever a split is made, its parts sum to the
  // trip's realised result.
  SplitMix64 random(7);
  const auto uniform = [&random](double low, double high) {
    return low + (high - low) * static_cast<double>(random.next() >> 11) / 9007199254740992.0;
  };
  int made = 0;
  for (int round = 0; round < 500; ++round) {
    Pool pool{uniform(100, 10'000), uniform(100, 10'000)};
    const double hold = uniform(1, 20'000);
    PoolTape tape;
    tape.kind = PoolTape::Kind::curve;
    tape.complete = true;
    tape.covered = kOpen + hold + 4'000;
    tape.swaps.push_back(pool.buy(uniform(1, 50), "before", 1, std::nullopt, kOpen - uniform(0, 100)));
    tape.swaps.push_back(pool.buy(uniform(1, 100), "buy", 1, std::nullopt, kOpen));
    for (int i = 0; i < 6; ++i) {
      const Date time = kOpen + hold * (i + 1) / 7;
      tape.swaps.push_back(uniform(0, 1) < 0.5 ? pool.buy(uniform(1, 50), "x", 1, std::nullopt, time)
                                               : pool.sell(uniform(1, 20), "x", 1, std::nullopt, time));
    }
    tape.swaps.push_back(pool.sell(uniform(1, 50), "sale", 1, std::nullopt, kOpen + hold));
    tape.swaps.push_back(pool.buy(uniform(1, 50), "after", 1, std::nullopt, kOpen + hold + uniform(1, 3'000)));
    RoundTrip t = onTape(tape, uniform(1, 500), uniform(1, 500), hold);
    t.feeUSD = uniform(0, 5);
    const auto split = Splits::of(t, uniform(1, 500), uniform(1, 10'000));
    if (!split) continue;
    ++made;
    EXPECT_NEAR(split->total(), t.realizedPnL(), 1e-9 * (1 + std::abs(t.realizedPnL()) + std::abs(split->pick)))
        << "round " << round;
  }
  EXPECT_GT(made, 400);
}

TEST(AddSplits, UsualSizeAndHoldComeFromTheScoredTrips) {
  // Two scored trips on the example tape with costs 150 and 50 (usual size 100) and holds
  // of 7,200 and 0 seconds, so the usual hold is 3,600; an open trip gets no split.
  RoundTrip example = onTape(exampleTape(), 150, 160, 7'200);
  RoundTrip small = scored(kOpen, kOpen, 50, 0, "0xsmall");
  RoundTrip open = onTape(exampleTape(), 150, 160, 7'200);
  open.closedAt.reset();
  open.split = Split{.pick = 1};
  std::vector<RoundTrip> trips{example, small, open};
  Ledger::addSplits(trips);
  EXPECT_EQ(trips[0].split, Splits::of(example, 100, 3'600));
  ASSERT_TRUE(trips[0].split);
  EXPECT_FALSE(trips[1].split);
  EXPECT_FALSE(trips[2].split);

  // Without scored trips nothing changes.
  std::vector<RoundTrip> onlyOpen{open};
  Ledger::addSplits(onlyOpen);
  EXPECT_EQ(onlyOpen[0].split, (Split{.pick = 1}));
}

/// `count` scored trips with the given split, closing one a day (or all on one day).
std::vector<RoundTrip> splitTrips(int count, Split split, bool sameDay = false) {
  std::vector<RoundTrip> out;
  for (int i = 0; i < count; ++i) {
    const Date close = kOpen + (sameDay ? 0 : i) * kDay + 3'600;
    RoundTrip t = scored(close - 60, close, 100, split.total(), "0x" + std::to_string(i));
    t.split = split;
    out.push_back(t);
  }
  return out;
}

TEST(SplitReport, NeedsTenSplitTripsAndTwoDaysForRanges) {
  const Split split{.pick = 3, .entry = 1, .exit = -10, .size = 2, .toll = -1};
  auto nine = splitTrips(9, split);
  nine.push_back(scored(kOpen, kOpen + 10, 100, 5, "0xunsplit"));
  EXPECT_FALSE(SplitReport::make(nine, Calendar::utc()));

  const auto sameDay = SplitReport::make(splitTrips(10, split, true), Calendar::utc());
  ASSERT_TRUE(sameDay);
  EXPECT_TRUE(sameDay->ranges.empty());
  EXPECT_FALSE(sameDay->worst());
  EXPECT_FALSE(sameDay->insight());

  auto trips = splitTrips(10, split);
  trips.push_back(scored(kOpen, kOpen + 10, 100, 5, "0xunsplit"));
  RoundTrip open = trips[0];
  open.closedAt.reset();
  trips.push_back(open);
  const auto report = SplitReport::make(trips, Calendar::utc());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->trades, 10);
  EXPECT_EQ(report->of, 11);
  EXPECT_DOUBLE_EQ(report->total, -50);
  EXPECT_DOUBLE_EQ(report->parts.at(Split::Part::exit), -100);
  EXPECT_EQ(report->parts.size(), 5u);
  EXPECT_EQ(report->worstIn.size(), 1u);
  EXPECT_EQ(report->worstIn.at(Split::Part::exit).size(), 10u);
  EXPECT_EQ(report->worstIn.at(Split::Part::exit).front(), trips[0].id());
  ASSERT_EQ(report->ranges.size(), 5u);
  EXPECT_EQ(report->ranges.at(Split::Part::exit), Estimate(-100, -100, -100, 10, false));
  EXPECT_EQ(report->worst(), Split::Part::exit);
}

TEST(SplitReport, TheWorstPartMustLieWhollyBelowZero) {
  test::LocaleScope locale;
  // Exit loses 10 on nine days and gains 80 on one: a sum of −10 whose range reaches above 0.
  auto trips = splitTrips(10, Split{.pick = 1, .entry = 1, .exit = -10, .size = 1, .toll = 1});
  trips[4].split = Split{.pick = 1, .entry = 1, .exit = 80, .size = 1, .toll = 1};
  const auto mixed = SplitReport::make(trips, Calendar::utc());
  ASSERT_TRUE(mixed);
  EXPECT_DOUBLE_EQ(mixed->parts.at(Split::Part::exit), -10);
  EXPECT_GT(mixed->ranges.at(Split::Part::exit).high, 0);
  EXPECT_FALSE(mixed->worst());
  EXPECT_FALSE(mixed->insight());

  // Two parts with the same lowest sum: the earlier one.
  const auto tied = SplitReport::make(splitTrips(10, Split{.pick = -2, .entry = -2, .exit = 1, .size = 1, .toll = 5}),
                                      Calendar::utc());
  ASSERT_TRUE(tied);
  EXPECT_EQ(tied->worst(), Split::Part::pick);
  const auto insight = tied->insight();
  ASSERT_TRUE(insight);
  EXPECT_EQ(insight->id, "split");
  EXPECT_EQ(insight->kind, Insight::Kind::leak);
  EXPECT_EQ(insight->impactUSD, -20);
  EXPECT_EQ(insight->title, "The tokens you picked cost you $20.00");
  EXPECT_EQ(insight->detail,
            "Vornacle broke down the result of 10 trades across 5 factors. Tokens: \u2212$20.00. Entry prices: "
            "\u2212$20.00. Exit times: $10.00. Position sizes: $10.00. Swaps: $50.00.");

  // The same trips always give the same ranges.
  EXPECT_EQ(SplitReport::make(trips, Calendar::utc()), mixed);
}

}  // namespace split_tests
}  // namespace
}  // namespace qx
