/*
 * Checks the RoundTrip record and the types around it: id text, scoring, profit figures, equality
 * and memory layout, then fills, filtering by network and the ledger's totals. Many tests start
 * from trip(), which sets only the asset and open time, and add the fields the rule under test
 * reads. A trip keeps fills and lots in shared lists and its price path and realizable value in
 * boxes, so copies share them until one is changed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Ledger/LedgerResult.h"
#include "Records/RoundTrip.h"

namespace qx {
namespace {
namespace round_trip_tests {  // the file's own names, apart from its folder's in the unity build

RoundTrip trip(Network network, std::string address, Date openedAt) {
  RoundTrip t;
  t.asset = AssetID{network, std::move(address)};
  t.openedAt = openedAt;
  return t;
}

TEST(RoundTripId, WritesTheOpenTimeAsTheShortestDecimalWithAFraction) {
  // The id joins network, address and open time with colons, and a whole second still gets its
  // fraction, so 1700000000 is written 1700000000.0.
  EXPECT_EQ(trip(Network::base(), "0xabc", 1700000000).id(), "base:0xabc:1700000000.0");
  EXPECT_EQ(trip(Network::base(), "0xabc", 1700000000.25).id(), "base:0xabc:1700000000.25");
  EXPECT_EQ(trip(Network::solana(), "Mint", 1700000000.123).id(), "solana:Mint:1700000000.123");
  EXPECT_EQ(tripTimeText(0.1), "0.1");
  EXPECT_EQ(tripTimeText(1e16), "10000000000000000.0");
  // Whole times on either side of 2^53, the two zeros and times just off a whole second.
  const std::vector<std::pair<Date, std::string>> cases = {
      {1.0, "1.0"},
      {4503599627370497.0, "4503599627370497.0"},
      {9007199254740991.0, "9007199254740991.0"},
      {9007199254740992.0, "9007199254740992.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-1700000000.0, "-1700000000.0"},
      {1700000000.5, "1700000000.5"},
      {std::nextafter(1700000000.0, 2e9), "1700000000.0000002"},
  };
  // Near 1.7e9 neighbouring doubles lie 2^-22 apart, about 0.00000024, so the shortest text that
  // still names the next one up is 1700000000.0000002. The two zeros compare equal yet keep their
  // own text.
  for (const auto& [time, text] : cases) EXPECT_EQ(tripTimeText(time), text) << time;
}

TEST(RoundTripId, SameIdAgreesWithComparingTheWrittenIds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Same and other addresses, networks, moments; networks whose "network:address" texts
  // have one length; the two zeros and the two NaNs, which compare equal or both NaN but
  // write different times.
  const std::vector<RoundTrip> trips = {
      trip(Network::base(), "0xabc", 1700000000),    trip(Network::base(), "0xabc", 1700000000),
      trip(Network::base(), "0xabd", 1700000000),    trip(Network::bsc(), "0xabc", 1700000000),
      trip(Network::bsc(), "e0xabc", 1700000000),    trip(Network::base(), "0xabc", 1700000000.5),
      trip(Network::base(), "0xabc", 0.0),           trip(Network::base(), "0xabc", -0.0),
      trip(Network::base(), "0xabc", nan),           trip(Network::base(), "0xabc", -nan),
      trip(Network::solana(), "0xabc", 1700000000),  trip(Network::base(), "", 1700000000),
  };
  for (std::size_t i = 0; i < trips.size(); ++i) {
    for (std::size_t j = 0; j < trips.size(); ++j) {
      const RoundTrip& a = trips[i];
      const RoundTrip& b = trips[j];
      // NaN is not equal to itself, so two NaN times need a check of their own. The written ids
      // must match too: 0.0 and -0.0 are one moment here but read "0.0" and "-0.0", which makes
      // them different ids.
      const bool sameMoment = a.openedAt == b.openedAt || (std::isnan(a.openedAt) && std::isnan(b.openedAt));
      EXPECT_EQ(sameID(a, b), sameMoment && a.id() == b.id()) << a.id() << " against " << b.id();
    }
  }
  EXPECT_TRUE(sameID(trips[0], trips[1]));
  EXPECT_FALSE(sameID(trips[6], trips[7]));
}

TEST(RoundTripScoring, FivePercentOfPeakIsTheLimit) {
  struct Case {
    std::string name;
    bool closed;
    bool byTransfer;
    double costOfSold;
    double unmatched;
    bool scored;
  };
  // Each row but the first breaks one condition: a scored trip is closed, did not end in a
  // transfer, has a cost for what was sold, and leaves at most 5 percent of its peak unmatched.
  const std::vector<Case> cases = {
      {"unmatched 5", true, false, 10, 5, true},
      {"unmatched 5.01", true, false, 10, 5.01, false},
      {"open", false, false, 10, 0, false},
      {"ended by a send", true, true, 10, 0, false},
      {"no cost", true, false, 0, 0, false},
  };
  for (const auto& c : cases) {
    RoundTrip t = trip(Network::base(), "0xabc", 1);
    t.peak = 100;
    if (c.closed) t.closedAt = 2;
    t.endedByTransfer = c.byTransfer;
    t.costOfSold = c.costOfSold;
    t.unmatchedQty = c.unmatched;
    EXPECT_EQ(t.isScored(), c.scored) << c.name;
  }
}

TEST(RoundTripResults, RealisedUnrealisedAndReturns) {
  RoundTrip t = trip(Network::base(), "0xabc", 100);
  t.proceeds = 50;
  t.costOfSold = 40;
  t.feeUSD = 3;
  t.held = 10;
  // Each lot is a quantity and a unit cost, so what is left cost 4 * 2 + 6 * 0 = 8.
  t.lots = {{4, 2}, {6, 0}};
  // Still open, the trip counts 50 - 40 and leaves the fee of 3 out; once closed below, the same
  // figure is 7.
  EXPECT_DOUBLE_EQ(t.realizedPnL(), 10);
  EXPECT_FALSE(t.holdTime());
  EXPECT_FALSE(t.unrealizedPnL());  // no mark price
  t.markPrice = 3;
  EXPECT_DOUBLE_EQ(t.remainingCost(), 8);
  EXPECT_DOUBLE_EQ(*t.unrealizedPnL(), 22);
  EXPECT_DOUBLE_EQ(*t.openReturn(), 22.0 / 8);
  // Free lots leave a gain of 30 but no return, since there is no cost to divide by.
  t.lots = {{10, 0}};
  EXPECT_DOUBLE_EQ(*t.unrealizedPnL(), 30);
  EXPECT_FALSE(t.openReturn());  // nothing left at cost

  // The closing time gives a hold time of 160 - 100 and brings the fee into the result, while the
  // unrealised figure goes away even though the mark price is still set.
  t.closedAt = 160;
  EXPECT_DOUBLE_EQ(t.realizedPnL(), 7);
  EXPECT_DOUBLE_EQ(*t.returnPct(), 7.0 / 40);
  EXPECT_DOUBLE_EQ(*t.holdTime(), 60);
  EXPECT_FALSE(t.unrealizedPnL());
}

TEST(RoundTripResults, LaunchStageLooksAtTheFirstBuyOnly) {
  RoundTrip t = trip(Network::solana(), "Mint", 1);
  Fill receipt{.side = Fill::Side::received, .venue = Venue::pumpCurve};
  Fill firstBuy{.side = Fill::Side::buy};
  Fill laterBuy{.side = Fill::Side::buy, .venue = Venue::pumpCurve};
  t.fills = {receipt};
  EXPECT_FALSE(t.launchStage());
  // The first buy has no venue, so there is no stage, and the search does not go on to the later
  // buy on the curve. The receipt ahead of it is passed over although it has a venue.
  t.fills = {receipt, firstBuy, laterBuy};
  EXPECT_FALSE(t.launchStage());
  t.fills = {Fill{.side = Fill::Side::buy, .venue = Venue::pumpSwap}};
  EXPECT_EQ(t.launchStage(), LaunchStage::graduated);
  t.fills = {laterBuy};
  EXPECT_EQ(t.launchStage(), LaunchStage::curve);
}

TEST(RoundTripEquality, IdFillsAndClosingTimeOnly) {
  RoundTrip a = trip(Network::base(), "0xabc", 1);
  a.fills = {Fill{.id = "t:buy", .qty = 1}};
  RoundTrip b = a;
  b.proceeds = 99;
  b.markPrice = 2;
  EXPECT_EQ(a, b);
  b.closedAt = 5;
  EXPECT_NE(a, b);
  // Equal trips must hash alike, and unequal ones may. The hash leaves the closing time out, so a
  // and b fall together here though they differ.
  EXPECT_EQ(std::hash<RoundTrip>{}(a), std::hash<RoundTrip>{}(b));
  b = a;
  b.fills.edit()[0].qty = 2;
  EXPECT_NE(a, b);
}

TEST(RoundTripBoxes, CopiesShareTheBoxAndANewValueMakesANewOne) {
  RoundTrip a = trip(Network::base(), "0xabc", 1);
  EXPECT_EQ(a.realizable(), nullptr);
  a.setRealizable(Realizable{.qty = 5, .usd = 10});
  a.path = PricePath::fromSamples({{1, 2}}, {0});
  RoundTrip b = a;
  EXPECT_TRUE(b.realizableBox.sharesWith(a.realizableBox));
  EXPECT_TRUE(b.path.sharesWith(a.path));
  // Setting a value puts a new box into b and leaves the shared one alone, so a still reads 10.
  b.setRealizable(Realizable{.qty = 5, .usd = 12});
  EXPECT_DOUBLE_EQ(a.realizable()->usd, 10);
  EXPECT_DOUBLE_EQ(b.realizable()->usd, 12);
  b.setRealizable(std::nullopt);
  EXPECT_EQ(b.realizable(), nullptr);

  // Boxes compare by value, not by which box holds it.
  Boxed<PricePath> same = PricePath::fromSamples({{1, 2}}, {0});
  EXPECT_EQ(same, a.path);
  EXPECT_NE(Boxed<PricePath>{}, a.path);
  EXPECT_EQ(Boxed<PricePath>{}, Boxed<PricePath>{});
}

TEST(RoundTripSharedLists, CopiesShareFillsAndLotsUntilOneIsWritten) {
  RoundTrip a = trip(Network::base(), "0xabc", 1);
  a.fills = {Fill{.id = "t:buy", .qty = 1}, Fill{.id = "u:sell", .qty = 1}};
  a.lots = {RoundTrip::Lot{.qty = 1, .unitCost = 2}};
  RoundTrip b = a;
  EXPECT_TRUE(b.fills.sharesWith(a.fills));
  EXPECT_TRUE(b.lots.sharesWith(a.lots));

  // Reading through a non-const trip keeps sharing.
  double qty = 0;
  // Iterating and indexing give read access and do not copy the list; a write has to go through
  // edit() or a method such as push_back.
  for (const Fill& fill : b.fills) qty += fill.qty;
  EXPECT_EQ(qty, 2);
  EXPECT_EQ(b.fills.front().id, "t:buy");
  EXPECT_EQ(b.fills[1].id, "u:sell");
  EXPECT_TRUE(b.fills.sharesWith(a.fills));

  // Writing gives the written copy its own fills and leaves every other copy as it was.
  RoundTrip c = a;
  // edit() first gives b a list of its own, because a and c still hold the shared one.
  b.fills.edit()[0].qty = 3;
  b.lots.edit().clear();
  EXPECT_FALSE(b.fills.sharesWith(a.fills));
  EXPECT_TRUE(c.fills.sharesWith(a.fills));
  EXPECT_EQ(a.fills[0].qty, 1);
  EXPECT_EQ(c.fills[0].qty, 1);
  EXPECT_EQ(b.fills[0].qty, 3);
  EXPECT_EQ(a.lots.size(), 1u);
  EXPECT_TRUE(b.lots.empty());
  EXPECT_DOUBLE_EQ(a.remainingCost(), 2);
  EXPECT_DOUBLE_EQ(b.remainingCost(), 0);

  // A list no other copy shares is written in place.
  const Fill* own = b.fills.data();
  // Now that b is the only holder, edit() must not copy again, so the address taken before stays
  // the same.
  b.fills.edit()[1].qty = 4;
  EXPECT_EQ(b.fills.data(), own);
  EXPECT_EQ(b.fills[1].qty, 4);
  EXPECT_EQ(c.fills[1].qty, 1);
  b.fills.push_back(Fill{.id = "v:buy"});
  EXPECT_EQ(b.fills.size(), 3u);
  EXPECT_EQ(a.fills.size(), 2u);
}

TEST(RoundTripSharedLists, CompareByContentsWhetherSharedOrNot) {
  SharedList<int> none;
  SharedList<int> emptied{1};
  emptied.edit().clear();
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none, emptied);
  EXPECT_EQ(none, SharedList<int>{});
  EXPECT_EQ(none, std::vector<int>{});
  EXPECT_EQ(none.begin(), none.end());

  SharedList<int> a = std::vector<int>{1, 2, 3};
  SharedList<int> b{1, 2, 3};
  EXPECT_FALSE(a.sharesWith(b));
  EXPECT_EQ(a, b);
  b.emplace_back(4);
  EXPECT_NE(a, b);
  EXPECT_EQ(b, (std::vector<int>{1, 2, 3, 4}));
  const std::vector<int>& view = b;
  EXPECT_EQ(view.back(), 4);
  b = {};
  EXPECT_TRUE(b.empty());
  SharedList<int> fresh;
  fresh.edit().push_back(7);
  EXPECT_EQ(fresh, (std::vector<int>{7}));
}

TEST(RoundTripSharedLists, CopiesReadAndWrittenOnSeveralThreads) {
  // Every thread reads the shared list and writes its own copy; the original never changes.
  const SharedList<int> original = std::vector<int>(1000, 1);
  std::vector<std::thread> threads;
  // Sized before the threads start: each thread adds to its own element, so no lock is needed and
  // the elements do not move.
  std::vector<long> sums(8, 0);
  for (std::size_t t = 0; t < sums.size(); ++t) {
    // t is captured by value, since the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        SharedList<int> copy = original;
        long sum = 0;
        for (int value : copy) sum += value;
        // Written after the 1000 ones are summed, and with a value other than 1, so a write that
        // reached the original would change a later sum. Each round adds 1000 + t + 2; thread 3
        // ends at 50 * 1005 = 50250.
        copy.edit()[0] = static_cast<int>(t) + 2;
        sum += copy[0];
        sums[t] += sum;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < sums.size(); ++t) EXPECT_EQ(sums[t], 50 * (1000 + static_cast<long>(t) + 2));
  EXPECT_EQ(original, std::vector<int>(1000, 1));
}

TEST(Fills, UnitPriceAndBurns) {
  EXPECT_DOUBLE_EQ((Fill{.qty = 4, .usd = 10}).unitPrice(), 2.5);
  EXPECT_DOUBLE_EQ((Fill{.qty = 0, .usd = 10}).unitPrice(), 0);
  EXPECT_TRUE((Fill{.side = Fill::Side::sell, .recipient = std::string("0xdead000000000000000000042069420694206942")}).isBurn());
  // The upper-case spelling is not matched, and the send below is not a burn either, since the
  // side must be a sale.
  EXPECT_FALSE((Fill{.side = Fill::Side::sell, .recipient = std::string("0x000000000000000000000000000000000000DEAD")}).isBurn());
  EXPECT_FALSE((Fill{.side = Fill::Side::sent, .recipient = std::string("0x000000000000000000000000000000000000dead")}).isBurn());
  EXPECT_EQ(fillSideFromRawValue("received"), Fill::Side::received);
  EXPECT_FALSE(fillSideFromRawValue("Buy"));
}

TEST(TripsOn, FiltersByNetworkInOrder) {
  std::vector<RoundTrip> trips = {trip(Network::base(), "0x1", 1), trip(Network::solana(), "A", 2),
                                  trip(Network::solana(), "B", 3)};
  EXPECT_EQ(tripsOn(trips, std::nullopt).size(), 3u);
  auto onSolana = tripsOn(trips, Network::solana());
  ASSERT_EQ(onSolana.size(), 2u);
  EXPECT_EQ(onSolana[0].asset.address, "A");
  EXPECT_EQ(onSolana[1].asset.address, "B");
}

TEST(LedgerResultTotals, ImpactIsAbsentOnlyWhenEveryNetworkLacksOne) {
  LedgerResult result;
  result.byNetwork[Network::base()].swaps = 2;
  result.byNetwork[Network::base()].bill.impact = 2;
  result.byNetwork[Network::solana()].swaps = 3;
  result.byNetwork[Network::solana()].feeUSD = 1.5;
  auto total = result.counts(std::nullopt);
  EXPECT_EQ(total.swaps, 5);
  EXPECT_DOUBLE_EQ(total.feeUSD, 1.5);
  EXPECT_EQ(total.bill.impact, 2);
  // With Base's impact gone no network has one, and the total is absent, not 0; while one network
  // had it, the total was simply that 2.
  result.byNetwork[Network::base()].bill.impact.reset();
  EXPECT_FALSE(result.total().bill.impact);
  EXPECT_EQ(result.counts(Network::ethereum()), LedgerResult::Counts{});
  EXPECT_EQ(result.counts(Network::solana()).swaps, 3);
}


// A walk over the trips that asks each whether it is scored and what it made reads one cache
// line of it, and one more for its token: the trips of a large history do not fit the cache,
// so every field placed after these costs a line per trip.
TEST(RoundTripLayout, TheFieldsEveryWalkReadsLeadTheTrip) {
  const RoundTrip trip{};
  const auto* start = reinterpret_cast<const char*>(&trip);
  // Gives the offset just past the field: 8 bytes at offset 56 end at 64 and still fit the first
  // line, while a field ending at 72 would reach into the second.
  const auto end = [&](const auto& field) {
    return static_cast<std::size_t>(reinterpret_cast<const char*>(&field) - start) + sizeof field;
  };
  constexpr std::size_t kLine = 64;
  for (const std::size_t scoredAndResult : {end(trip.openedAt), end(trip.closedAt), end(trip.costOfSold),
                                            end(trip.proceeds), end(trip.feeUSD), end(trip.unmatchedQty),
                                            end(trip.peak)})
    EXPECT_LE(scoredAndResult, kLine);
  for (const std::size_t rest : {end(trip.invested), end(trip.held), end(trip.basisFromTransfer),
                                 end(trip.endedByTransfer), end(trip.asset)})
    EXPECT_LE(rest, 2 * kLine);
  // Whole lines, so that in a large vector (whose blocks start on a page) every trip's first
  // line is its own.
  EXPECT_EQ(sizeof(RoundTrip) % kLine, 0U) << sizeof(RoundTrip);
}

}  // namespace round_trip_tests
}  // namespace
}  // namespace qx
