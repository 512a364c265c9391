#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PoolTestData.h"
#include "Pools/PoolTapePath.h"
#include "Records/PoolTape.h"
#include "Records/PricePath.h"

namespace qx {
namespace {

using namespace pooltest;

PoolSwap swapAt(Date time, const std::string& tx, double tokenIn, double cashIn, double token, double cash) {
  return PoolSwap{.time = time, .txID = tx, .tokenIn = tokenIn, .cashIn = cashIn, .token = token, .cash = cash};
}

TEST(PoolTapeOwn, SortsTheTripsSwapsBySignAndFillSide) {
  const PoolTape tape{.swaps = {
                          swapAt(1, "b1", -10, 1, 0, 0),  // own buy
                          swapAt(2, "b1", 4, -1, 0, 0),   // the buy's transaction, tokens in: no buy
                          swapAt(3, "x", -5, 1, 0, 0),    // someone else
                          swapAt(4, "r", -5, 1, 0, 0),    // a receipt's transaction counts on neither side
                          swapAt(5, "bs", -3, 1, 0, 0),   // a transaction that is both a buy and a sale
                          swapAt(6, "bs", 3, -1, 0, 0),
                          swapAt(7, "s1", 0, 0, 0, 0),    // no tokens moved: a sale here
                          swapAt(8, "s1", 6, -2, 0, 0),   // a route through the pool twice: both count
                          swapAt(9, "s1", -1, 1, 0, 0),   // the sale's transaction, tokens out: no sale
                          swapAt(10, "s1", std::nan(""), 0, 0, 0),  // no readable amount: on neither side
                      }};
  const RoundTrip trip = pooltest::trip(Network::base(), "0xt",
                                        {fill(Fill::Side::buy, 10, 1, 1, "b1"), fill(Fill::Side::received, 5, 0, 4, "r"),
                                         fill(Fill::Side::buy, 3, 1, 5, "bs"), fill(Fill::Side::sell, 3, 1, 5, "bs"),
                                         fill(Fill::Side::sell, 6, 1, 7, "s1")});
  const auto own = tape.own(trip);
  EXPECT_EQ(own.buys, (std::vector<std::size_t>{0, 4}));
  EXPECT_EQ(own.sells, (std::vector<std::size_t>{5, 6, 7}));

  // Buys that are not on the tape give an empty list.
  const RoundTrip elsewhere = pooltest::trip(Network::base(), "0xt", {fill(Fill::Side::buy, 1, 1, 1, "zz")});
  EXPECT_TRUE(tape.own(elsewhere).buys.empty());
}

TEST(TxIDProbe, MatchesExactlyTheIdsTheirTextsMatch) {
  // Shorter than, as long as and longer than the eight bytes compared first; ids that share
  // those bytes and differ later or only in length; a zero byte where a shorter id's head is
  // padded with zeros; the empty id; a signature and a hash.
  const std::vector<std::string> ids{"",
                                     "a",
                                     "ab",
                                     std::string("ab\0", 3),
                                     "abcdefg",
                                     "abcdefgh",
                                     "abcdefgi",
                                     std::string("abcdefgh\0", 9),
                                     "abcdefgh1",
                                     "abcdefgh2",
                                     "abcdefgh12",
                                     "5VfYd1pQ3nGzR8hHk2s7wLxUu4cJb9eTmA6oCiyXWq1vDdNfKgZrBtYpSaEhMjF3LuQn7xR2cV8bW4kT6yHsGm9",
                                     "5VfYd1pQ3nGzR8hHk2s7wLxUu4cJb9eTmA6oCiyXWq1vDdNfKgZrBtYpSaEhMjF3LuQn7xR2cV8bW4kT6yHsGm8",
                                     "0x3f5ce5fbfe3e9af3971dd833d26ba9b5c936f0be0e4c2e7e1b5f1e6b3a1c2d4e"};
  for (const auto& a : ids) {
    const TxIDProbe probe(a);
    for (const auto& b : ids) {
      EXPECT_EQ(probe.matches(b), a == b) << a.size() << " " << b.size() << " " << b;
      EXPECT_EQ(probe.matches(b, TxIDProbe::head(b)), a == b) << a.size() << " " << b.size() << " " << b;
    }
  }
}

TEST(PoolTapeLastSwapIndex, FindsTheLastSwapAtOrBeforeATime) {
  EXPECT_EQ(PoolTape{}.lastSwapIndex(100), std::nullopt);
  const PoolTape tape{.swaps = {swapAt(10, "a", 0, 0, 0, 0), swapAt(20, "b", 0, 0, 0, 0), swapAt(20, "c", 0, 0, 0, 0),
                                swapAt(20, "d", 0, 0, 0, 0), swapAt(35, "e", 0, 0, 0, 0)}};
  const std::pair<Date, std::optional<std::size_t>> cases[] = {
      {9.999, std::nullopt}, {10, 0}, {19, 0}, {20, 3}, {34.9, 3}, {35, 4}, {1e12, 4}};
  for (const auto& [time, expected] : cases) EXPECT_EQ(tape.lastSwapIndex(time), expected) << time;
}

// A curve tape: someone's buy, the trader's buy, someone's buy, the trader's sale, someone's
// sale; and the trip whose fills agree with it.
class PoolTapePath : public ::testing::Test {
 protected:
  PoolTape tape{.pool = "curve",
                .kind = PoolTape::Kind::curve,
                .swaps = {swapAt(100, "x1", -100, 1, 10'000, 100), swapAt(200, "buy", -1000, 10.5, 9000, 110.5),
                          swapAt(300, "x2", -500, 6, 8500, 116.5), swapAt(400, "sale", 1000, -12.4, 9500, 104.1),
                          swapAt(500, "x3", 100, -1, 9600, 103.1)},
                .complete = true};
  RoundTrip trip = pooltest::trip(Network::solana(), "Mint",
                                  {fill(Fill::Side::buy, 1000, 21, 200, "buy"), fill(Fill::Side::sell, 1000, 24.8, 400, "sale")});
};

TEST_F(PoolTapePath, PricesThePositionIntoThePoolOnTheTradersScaleAndEndsAtTheRealisedReturn) {
  const auto path = ::qx::PoolTapePath::path(tape, trip);
  ASSERT_TRUE(path);
  ASSERT_EQ(path->samples.size(), 3u);
  // Scale 2: the trader paid 0.021 a token where the pool's own buy price was 0.0105.
  EXPECT_EQ(path->samples[0].time, 200);
  EXPECT_NEAR(path->samples[0].price, 0.0221, 1e-12);
  EXPECT_EQ(path->samples[1].time, 300);
  EXPECT_NEAR(path->samples[1].price, 0.0245263157894737, 1e-12);
  EXPECT_EQ(path->samples[2].time, 400);
  EXPECT_NEAR(path->samples[2].price, 0.0245263157894737, 1e-12);
  const double realized = (24.8 - 21) / 21;
  EXPECT_NEAR(path->returns[0], 0.0641242591457185, 1e-12);
  EXPECT_NEAR(path->returns[1], realized, 1e-12);
  EXPECT_EQ(path->returns[2], realized);  // exactly, whatever the rounding of the pool price
  EXPECT_EQ(path->peakAt, 300);
  EXPECT_EQ(path->troughAt, 200);
  EXPECT_EQ(path->exact, true);
}

TEST(PoolTapePathHolding, PricesEachSwapAtWhatTheTripHeldThenEvenWhereTheTapeGoesBackInTime) {
  // Two buys of 50, a sale of 80, a last sale of 20; the tape's times go back twice between
  // the first buy and the last sale, to moments when the trip held less or more.
  const PoolTape tape{.pool = "curve",
                      .kind = PoolTape::Kind::curve,
                      .swaps = {swapAt(100, "b1", -50, 5, 1000, 100), swapAt(350, "x1", -5, 0.5, 900, 110),
                                swapAt(150, "x2", -5, 0.5, 950, 105), swapAt(300, "b2", -50, 5, 850, 115),
                                swapAt(450, "x3", 5, -0.4, 860, 114), swapAt(320, "x4", -5, 0.5, 840, 116),
                                swapAt(400, "s1", 80, -8, 920, 108), swapAt(600, "s2", 20, -2, 940, 106)},
                      .complete = true};
  const RoundTrip trip = pooltest::trip(Network::solana(), "Mint",
                                        {fill(Fill::Side::buy, 50, 10, 100, "b1"), fill(Fill::Side::buy, 50, 10, 300, "b2"),
                                         fill(Fill::Side::sell, 80, 16, 400, "s1"), fill(Fill::Side::sell, 20, 4, 600, "s2")});
  const auto path = ::qx::PoolTapePath::path(tape, trip);
  ASSERT_TRUE(path);
  // Held just after each swap's time, never less than the last sale: 50, 100, 50, 100, 20,
  // 100, 20; then the close.
  const double held[] = {50, 100, 50, 100, 20, 100, 20};
  ASSERT_EQ(path->samples.size(), std::size(held) + 1);
  const double scale = path->samples[0].price / (100.0 / (1000 + 50));
  for (std::size_t i = 0; i < std::size(held); ++i) {
    const PoolSwap& swap = tape.swaps[i];
    EXPECT_EQ(path->samples[i].time, swap.time) << i;
    EXPECT_NEAR(path->samples[i].price, scale * swap.cash / (swap.token + held[i]), 1e-12) << i;
  }
  EXPECT_EQ(path->samples.back().time, 600);

  // The same fills listed out of time order are put in it first: the same path.
  RoundTrip listedAnyhow = trip;
  listedAnyhow.fills = {trip.fills[3], trip.fills[1], trip.fills[2], trip.fills[0]};
  const auto same = ::qx::PoolTapePath::path(tape, listedAnyhow);
  ASSERT_TRUE(same);
  ASSERT_EQ(same->samples.size(), path->samples.size());
  for (std::size_t i = 0; i < path->samples.size(); ++i) {
    EXPECT_EQ(same->samples[i].time, path->samples[i].time) << i;
    EXPECT_EQ(same->samples[i].price, path->samples[i].price) << i;
  }
}

TEST_F(PoolTapePath, NeedsAClosedTripWithAHoldACostAndASaleAfterTheBuy) {
  struct Case {
    const char* name;
    void (*spoil)(RoundTrip&, PoolTape&);
  };
  const Case cases[] = {
      {"open", [](RoundTrip& t, PoolTape&) { t.closedAt.reset(); }},
      {"no hold", [](RoundTrip& t, PoolTape&) { t.closedAt = t.openedAt; }},
      {"negative hold", [](RoundTrip& t, PoolTape&) { t.closedAt = t.openedAt - 5; }},
      {"no cost", [](RoundTrip& t, PoolTape&) { t.costOfSold = 0; }},
      {"sale before the buy", [](RoundTrip&, PoolTape& p) { std::swap(p.swaps[1].txID, p.swaps[3].txID); }},
      {"no own sale", [](RoundTrip&, PoolTape& p) { p.swaps[3].txID = "x9"; }},
      // The tape shows +30 % where the fills show −5 %: |ln(1.30 ÷ 0.95)| ≈ 0.31 > 0.2.
      {"disagreeing tape", [](RoundTrip& t, PoolTape& p) {
         p.swaps[3].cashIn = -13.65;
         t.fills.edit()[1].usd = 19.95;
       }},
      {"sale into an empty pool", [](RoundTrip&, PoolTape& p) { p.swaps[3].cash = p.swaps[3].cashIn; }},
      // A reserve that prices the position at infinity would make a path that cannot be kept.
      {"infinite price on the way", [](RoundTrip&, PoolTape& p) { p.swaps[2].token = -1000; }},
  };
  for (const auto& c : cases) {
    RoundTrip spoiledTrip = trip;
    PoolTape spoiledTape = tape;
    c.spoil(spoiledTrip, spoiledTape);
    EXPECT_EQ(::qx::PoolTapePath::path(spoiledTape, spoiledTrip), std::nullopt) << c.name;
  }
  // Within e^0.2 either way the tape still agrees.
  RoundTrip near = trip;
  near.fills.edit()[1].usd = 24.8 * std::exp(-0.19);
  EXPECT_TRUE(::qx::PoolTapePath::path(tape, near));
}

TEST_F(PoolTapePath, ACompleteTapeMayBeShortAnIncompleteOneMustBeDenseAndNeitherIsExactWhenSplitOrConcentrated) {
  // The buy swap directly followed by the sale: the buy and the close.
  PoolTape shortTape = tape;
  shortTape.swaps.erase(shortTape.swaps.begin() + 2);
  const auto twoPoints = ::qx::PoolTapePath::path(shortTape, trip);
  ASSERT_TRUE(twoPoints);
  EXPECT_EQ(twoPoints->samples.size(), 2u);

  // Incomplete with three samples: not enough.
  PoolTape incomplete = tape;
  incomplete.complete = false;
  incomplete.swaps.insert(incomplete.swaps.begin() + 3, swapAt(350, "x4", -10, 0.1, 8490, 116.6));
  EXPECT_EQ(::qx::PoolTapePath::path(incomplete, trip), std::nullopt);
  // A fourth sample with gaps of at most a third of the hold (200 s) passes...
  incomplete.swaps.insert(incomplete.swaps.begin() + 2, swapAt(250, "x5", -1, 0.01, 8999, 110.51));
  const auto dense = ::qx::PoolTapePath::path(incomplete, trip);
  ASSERT_TRUE(dense);
  EXPECT_EQ(dense->exact, false);
  // ...and a gap of 70 s at the end of a 200-second hold fails.
  incomplete.swaps[4].time = 330;
  EXPECT_EQ(::qx::PoolTapePath::path(incomplete, trip), std::nullopt);

  PoolTape concentrated = tape;
  concentrated.kind = PoolTape::Kind::v3;
  EXPECT_EQ(::qx::PoolTapePath::path(concentrated, trip)->exact, false);

  // Two own buy swaps in one transaction.
  PoolTape split = tape;
  split.swaps[1] = swapAt(200, "buy", -600, 6.3, 9400, 106.3);
  split.swaps.insert(split.swaps.begin() + 2, swapAt(200, "buy", -400, 4.2, 9000, 110.5));
  const auto splitPath = ::qx::PoolTapePath::path(split, trip);
  ASSERT_TRUE(splitPath);
  EXPECT_EQ(splitPath->exact, false);
}

TEST(PoolTapePathThinning, ADayOfAThousandSwapsKeepsTheExtremesOfEverySlice) {
  PoolTape tape{.kind = PoolTape::Kind::product, .complete = true};
  const Date start = 1'700'000'000;
  tape.swaps.push_back(swapAt(start, "buy", -1000, 10, 9000, 100));
  for (int i = 1; i < 1000; ++i) {
    const double cash = 100 + 20 * std::sin(i * 0.7) + 0.01 * i;
    tape.swaps.push_back(swapAt(start + 86.4 * i, "x" + std::to_string(i), -1, 0.01, 9000, cash));
  }
  tape.swaps.push_back(swapAt(start + 86'400, "sale", 1000, -10, 10'000, 110));
  const RoundTrip trip = pooltest::trip(
      Network::solana(), "Mint", {fill(Fill::Side::buy, 1000, 20, start, "buy"), fill(Fill::Side::sell, 1000, 20, start + 86'400, "sale")});

  const auto path = ::qx::PoolTapePath::path(tape, trip);
  ASSERT_TRUE(path);
  ASSERT_LE(path->samples.size(), 601u);  // 600 at most, then the close
  ASSERT_GT(path->samples.size(), 300u);

  // Every 288-second slice keeps its lowest and highest price; all prices carry scale 2.
  const Date span = tape.swaps[999].time - start;  // as the slices are cut
  for (int slice = 0; slice < 300; ++slice) {
    const Date from = start + span * slice / 300;
    const Date to = start + span * (slice + 1) / 300;
    double low = INFINITY, high = -INFINITY;
    for (std::size_t i = 0; i < 1000; ++i) {
      const auto& s = tape.swaps[i];
      if ((slice == 0 ? s.time >= from : s.time > from) && s.time <= to) {
        low = std::min(low, 2 * s.cash / 10'000);
        high = std::max(high, 2 * s.cash / 10'000);
      }
    }
    if (low == INFINITY) continue;
    const auto has = [&](double price) {
      return std::any_of(path->samples.begin(), path->samples.end(),
                         [&](const auto& s) { return s.time >= from && s.time <= to && std::fabs(s.price - price) < 1e-12; });
    };
    EXPECT_TRUE(has(low) && has(high)) << "slice " << slice;
  }
  EXPECT_TRUE(std::is_sorted(path->samples.begin(), path->samples.end(),
                             [](const auto& a, const auto& b) { return a.time < b.time; }));
}

}  // namespace
}  // namespace qx
