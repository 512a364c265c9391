/*
 * Checks the made-up market readings that Sample gives for trips: swap tapes of pools, chat rooms,
 * launch lines and failed tries. Most tests take today's sample and its trips from the shared
 * helpers, ask the sample for one kind of reading and look the answers up by trip id. Where a rule
 * needs a particular shape, solanaToken and curveTrip build a trip that differs from a plain one
 * in a single respect. Because many trips rightly get no reading, tests that skip those also
 * require a minimum number of hits, so they cannot pass by checking nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/CompactText.h"
#include "Foundation/Stats.h"
#include "Records/PoolSwap.h"
#include "Records/Try.h"
#include "Sample/Sample.h"
#include "SampleTrips.h"

namespace qx {
namespace {

using sample_test::kToday;
using sample_test::todaysSample;
using sample_test::todaysTrips;

/// A Solana token of the sample and a trip in it bought on the curve.
AssetID solanaToken(const Sample& sample, std::size_t which = 0) {
  // The count runs down over Solana keys alone, in the order of the symbols; with `which` 1 the
  // first match lowers it to 0 and the second is returned. If there are too few tokens the result
  // is an empty AssetID.
  for (const auto& [key, symbol] : sample.symbols) {
    if (!key.starts_with("solana:")) continue;
    if (which-- == 0) return *AssetID::fromSavedKey(key);
  }
  return {};
}

// The amount is 1,000 times the token's price at the open, so the sample must have a price at that
// moment: the optional is dereferenced unchecked. No hold leaves the trip open. The venue is set
// on the sale as well as on the buy.
RoundTrip curveTrip(const Sample& sample, const AssetID& asset, Date open, std::optional<double> hold,
                    double ret = 0.1) {
  auto t = sample_test::trip(asset, open, hold, 1'000 * *sample.price(asset.priceKey(), open), ret);
  for (auto& fill : t.fills.edit()) fill.venue = Venue::pumpCurve;
  return t;
}

TEST(SamplePoolTapes, TapesOfTheSamplesTripsHoldTheTradersOwnSwapsAmongOthers) {
  const auto& sample = todaysSample();
  const auto& trips = todaysTrips();
  const auto tapes = sample.poolTapes(trips);
  ASSERT_GT(tapes.size(), 10u);
  std::size_t sandwiches = 0;
  for (const auto& trip : trips) {
    const auto found = tapes.find(trip.id());
    // Not having a tape is normal for a trip; the count above makes sure enough of them are left
    // to check.
    if (found == tapes.end()) continue;
    SCOPED_TRACE(trip.id());
    const auto& tape = found->second;
    // 43 is the sum of the limits that the next test puts on the ids: 6 before the buy, 30 in
    // between, 3 after the sale, one front, one back and the trader's own two.
    ASSERT_LE(tape.swaps.size(), 43u);
    // Tapes are kept in bulk, so the list must hold no spare room.
    EXPECT_EQ(tape.swaps.capacity(), tape.swaps.size());
    EXPECT_TRUE(tape.complete);
    EXPECT_EQ(tape.pool, "pool-" + trip.asset.address);
    EXPECT_EQ(tape.covered, tape.swaps.back().time);
    const auto& buy = trip.fills.front();
    const auto& sale = trip.fills.back();
    std::size_t own = 0;
    bool front = false;
    // The keys are views into the tape's own texts, which stay valid because the tapes are const
    // and outlive this map.
    std::map<std::string_view, CompactText> wallets;  // the tape's crowd comes back
    for (std::size_t i = 0; i < tape.swaps.size(); ++i) {
      const auto& swap = tape.swaps[i];
      EXPECT_EQ(swap.index, static_cast<std::int64_t>(i));
      // The block is the swap's time cut to whole seconds, not a real block number.
      EXPECT_EQ(swap.block, static_cast<std::int64_t>(swap.time));
      // A review keeps hundreds of thousands of these texts: a wallet's is made once a tape.
      if (swap.trader) {
        // The first swap of a wallet enters its text; each later one finds that entry and must
        // share its storage, not merely have equal characters.
        const auto [first, fresh] = wallets.try_emplace(swap.trader->view(), *swap.trader);
        EXPECT_TRUE(fresh || first->second.sharesWith(*swap.trader)) << *swap.trader;
      }
      if (swap.txID == buy.txID || swap.txID == sale.txID) {
        ++own;
        EXPECT_EQ(swap.trader, std::string(Sample::kSolanaWallet));
      } else {
        // The id of anyone else's swap is built from the trader's buy or sale id, a dot and a
        // mark.
        EXPECT_TRUE(swap.txID.str().starts_with(buy.txID + ".") || swap.txID.str().starts_with(sale.txID + ".")) << swap.txID;
      }
      front = front || swap.txID == buy.txID + ".front";
    }
    // Exactly two swaps are the trader's: a missing one, or one entered twice, would fail here.
    EXPECT_EQ(own, 2u);
    ASSERT_TRUE(tape.orders);
    const auto& buyOrder = tape.orders->at(buy.txID);
    // Outside the trading app a buy has a tolerance of 1 to 5 % and is never run in front of. Any
    // buy that is has a tolerance of at least 25 %, so a sandwich implies the app, though an app
    // buy need not have one.
    if (buyOrder.router != std::string(Sample::kTradingApp)) {
      EXPECT_FALSE(front);
      EXPECT_GE(*buyOrder.tolerance, 0.01);
      EXPECT_LE(*buyOrder.tolerance, 0.05);
    }
    sandwiches += front ? 1 : 0;
    if (front) {
      EXPECT_GE(*buyOrder.tolerance, 0.25);
    }
  }
  EXPECT_GT(sandwiches, 0u);
  // A second call must give equal tapes, so the draw may depend on nothing but the sample and the
  // trips.
  EXPECT_EQ(sample.poolTapes(trips), tapes);
}

TEST(SamplePoolTapes, IdsBesideTheTradersOwnAreItsIdAMarkAndANumberSharingItsText) {
  const auto& sample = todaysSample();
  const auto& trips = todaysTrips();
  const auto tapes = sample.poolTapes(trips);
  ASSERT_GT(tapes.size(), 10u);
  // Marks and the numbers each may carry; no number is written as 0.
  const auto numbered = [](std::string_view rest, std::string_view mark, int most) {
    // With the mark ".in" and a limit of 30, ".in30" passes, while ".in31", ".in07" and a bare
    // ".in" do not. At most two digits are taken, so the sum below cannot overflow.
    if (!rest.starts_with(mark)) return false;
    const std::string_view digits = rest.substr(mark.size());
    if (digits.empty() || digits.size() > 2 || digits.front() == '0') return false;
    int number = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      number = 10 * number + (c - '0');
    }
    return number <= most;
  };
  // Gathered over all the tapes, so that the last check also proves each of the five marks really
  // occurs.
  std::set<std::string> marks;
  for (const auto& trip : trips) {
    const auto found = tapes.find(trip.id());
    if (found == tapes.end()) continue;
    SCOPED_TRACE(trip.id());
    const auto& swaps = found->second.swaps;
    const auto& buy = trip.fills.front();
    const auto& sale = trip.fills.back();
    // Gives the address of the id inside the tape, not a copy, since the check further down
    // compares where the text is stored.
    const auto ownID = [&](const std::string& txID) -> const SwapTxID* {
      const auto own = std::find_if(swaps.begin(), swaps.end(), [&](const PoolSwap& swap) { return swap.txID == txID; });
      return own == swaps.end() ? nullptr : &own->txID;
    };
    const SwapTxID* buyID = ownID(buy.txID);
    const SwapTxID* saleID = ownID(sale.txID);
    ASSERT_TRUE(buyID && saleID);
    for (const auto& swap : swaps) {
      const std::string id = swap.txID.str();
      if (id == buy.txID || id == sale.txID) continue;
      const bool afterSale = id.starts_with(sale.txID + ".");
      ASSERT_TRUE(afterSale || id.starts_with(buy.txID + ".")) << id;
      // The view points into `id`, which is why the id is held in a named string for the whole
      // turn of the loop. For a buy's id followed by ".before3" it is ".before3".
      const std::string_view rest = std::string_view(id).substr((afterSale ? sale.txID : buy.txID).size());
      if (afterSale) {
        EXPECT_TRUE(numbered(rest, ".after", 3)) << id;
      } else {
        EXPECT_TRUE(numbered(rest, ".before", 6) || numbered(rest, ".in", 30) || rest == ".front" || rest == ".back")
            << id;
      }
      // Cuts the number off: ".in12" becomes ".in". A mark without digits, such as ".front", finds
      // none and is kept whole.
      marks.insert(std::string(rest.substr(0, rest.find_first_of("0123456789"))));
      // A review's tapes hold hundreds of thousands of these ids: all but those before the
      // buy, whose mark is too long to be held in place, share the text of the trader's own.
      if (!rest.starts_with(".before")) {
        // Equal pointers mean one shared buffer; comparing the characters would also pass for
        // separate copies.
        EXPECT_EQ(swap.txID.front().data(), (afterSale ? saleID : buyID)->front().data()) << id;
      }
    }
  }
  EXPECT_EQ(marks, (std::set<std::string>{".after", ".back", ".before", ".front", ".in"}));
}

TEST(SamplePoolTapes, OnlyOneBuyOneSaleReadableTripsGetOneAndEveryOtherShortTripNone) {
  const auto& sample = todaysSample();
  const AssetID token = solanaToken(sample);
  const Date start = sample.listed.at(token.priceKey()) + 3'600;
  // Each of these three trips breaks one condition: a second buy, the network's own coin in place
  // of a token, and a buy at a venue other than the curve.
  auto twoBuys = curveTrip(sample, token, start, 3'600);
  auto& twoBuysFills = twoBuys.fills.edit();
  // A copy of the buy goes in right after it, so the fills run buy, buy, sale and the sale is
  // still last.
  twoBuysFills.insert(twoBuysFills.begin() + 1, twoBuysFills.front());
  auto coin = curveTrip(sample, AssetID::native(Network::solana()), start, 3'600);
  auto otherVenue = curveTrip(sample, token, start + 7'200, 3'600);
  otherVenue.fills.edit()[0].venue = Venue::orca;
  EXPECT_TRUE(sample.poolTapes(std::vector<RoundTrip>{twoBuys, coin, otherVenue}).empty());

  // Short trips that reach the draw: the first, third, … never have a tape.
  std::vector<RoundTrip> shortTrips;
  // Trips of 120 seconds opening 1,000 seconds apart never overlap, and their order of opening
  // matches their index, which the check on even indexes relies on.
  for (int i = 0; i < 12; ++i) shortTrips.push_back(curveTrip(sample, token, start + 1'000.0 * i, 120));
  const auto tapes = sample.poolTapes(shortTrips);
  // Without at least one tape among the odd indexes, the check below would hold for a sample that
  // gives short trips none at all.
  EXPECT_FALSE(tapes.empty());
  for (std::size_t i = 0; i < shortTrips.size(); i += 2) EXPECT_FALSE(tapes.contains(shortTrips[i].id())) << i;
}

TEST(SamplePoolTapes, ATripsTapeCountsTheEarlierTripsOfItsTokenOnItsNetworkOnly) {
  // A tape is drawn by the token and by how many of the token's trips opened before, read
  // or not; trips of other tokens, and of the same address on another network, count not.
  const auto& sample = todaysSample();
  const AssetID token = solanaToken(sample);
  const AssetID other = solanaToken(sample, 1);
  const Date start = sample.listed.at(token.priceKey()) + 3'600;
  const auto trip = curveTrip(sample, token, start + 7'200, 3'600);
  // Whatever trips are passed in, the answer is the tape of `trip`, or nothing if it got none, so
  // the cases differ only in the company it is given.
  const auto tapeOf = [&](std::vector<RoundTrip> trips) -> std::optional<PoolTape> {
    const auto tapes = sample.poolTapes(trips);
    const auto found = tapes.find(trip.id());
    return found == tapes.end() ? std::nullopt : std::optional(found->second);
  };
  const auto alone = tapeOf({trip});
  ASSERT_TRUE(alone);

  // Opens two hours before `trip`. Its buy is moved to a venue that gets no tape, which shows that
  // a trip counts even when it is not read itself.
  auto unread = curveTrip(sample, token, start, 3'600);
  unread.fills.edit()[0].venue = Venue::orca;
  const auto otherToken = curveTrip(sample, other, sample.listed.at(other.priceKey()) + 60, 3'600);
  const auto otherNetwork = sample_test::trip(AssetID{Network::base(), token.address}, start, 3'600, 1'000);
  struct Case {
    const char* name;
    std::vector<RoundTrip> trips;
    bool likeAlone;
  };
  const std::vector<Case> cases = {
      {"another token's trip", {otherToken, trip}, true},
      {"the address on another network", {otherNetwork, trip}, true},
      {"an earlier unread trip of the token", {unread, trip}, false},
      {"the same, given after it", {trip, unread}, false},
      {"a later trip of the token", {trip, curveTrip(sample, token, start + 20'000, 3'600)}, true},
  };
  const auto second = tapeOf({unread, trip});
  // The two reference answers must differ, or the cases below could not tell a counted trip from
  // an ignored one. Counting goes by opening time and not by place in the list: `unread` counts
  // from either side, and the trip opened at start + 20,000 does not.
  EXPECT_NE(second, alone);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tapeOf(c.trips), c.likeAlone ? alone : second);
  }
}

TEST(SampleRooms, ARoomsShareFollowsTheOpenReturn) {
  const auto& sample = todaysSample();
  const Date open = sample.day - 86'400;
  struct Case {
    const char* name;
    std::optional<double> mark;  // price per token; the trip cost 0.1
    double lo, hi;
  };
  const Case cases[] = {
      {"no open return", std::nullopt, 0.1, 0.4},
      {"down 50 %", 0.05, 0.85, 0.95},
      {"down 90 %", 0.01, 0.95, 0.95},
      {"up 50 %", 0.15, 0.1, 0.4},
  };
  // The index also picks the token, so each case runs on a different one.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    auto trip = curveTrip(sample, solanaToken(sample, i), open, std::nullopt);
    // One lot of 1,000 tokens at a cost of 0.1 each sets the base of the open return: a mark of
    // 0.05 is 0.05 / 0.1 - 1, or down 50 %. Without a mark there is no return, and the share must
    // stay in the same range as for a gain.
    trip.lots = {{1'000, 0.1}};
    trip.markPrice = c.mark;
    const auto rooms = sample.rooms({trip});
    ASSERT_EQ(rooms.size(), 1u);
    const auto& room = rooms.at(trip.id());
    ASSERT_EQ(room.left.size(), 2u);
    EXPECT_GE(room.left[1].share, c.lo);
    EXPECT_LE(room.left[1].share, c.hi);
    // Halving a double is exact, so plain equality holds. At down 90 % the last share is 0.95 and
    // the first 0.475.
    EXPECT_EQ(room.left[0].share, room.left[1].share / 2);
    EXPECT_EQ(room.left[0].time, open + 600);
    EXPECT_EQ(room.left[1].time, sample.day - 3'600);
    EXPECT_GE(room.members, 6);
    EXPECT_LE(room.members, 14);
    EXPECT_GE(room.bought, 4 * trip.held);
    EXPECT_FALSE(room.sellers);
  }
  EXPECT_TRUE(sample.rooms({curveTrip(sample, solanaToken(sample), open, 600)}).empty());  // closed
}

TEST(SampleLines, CountsAndSellersByTheKindOfLine) {
  const auto& sample = todaysSample();
  const Date start = kToday - 20 * 86'400;
  std::size_t curves = 0, flagged = 0;
  // Kind goes by i % 3 and outcome by i % 2, so the pairs repeat every six turns and each kind
  // meets ten winners and ten losers.
  for (int i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    const bool winner = i % 2 == 0;
    const auto asset = i % 3 == 2 ? AssetID::token(Network::base(), "0x00000000000000000000000000000000000000aa")
                                  : solanaToken(sample);
    auto trip = sample_test::trip(asset, start + 600.0 * i, 300, 100, winner ? 0.2 : -0.2);
    const int kind = i % 3;  // 0 curve, 1 graduated, 2 EVM block
    if (kind == 0) trip.fills.edit()[0].venue = Venue::pumpCurve;
    if (kind == 1) trip.fills.edit()[0].venue = Venue::pumpSwap;
    if (kind == 2) trip.fills.edit()[0].block = 30'000'000 + i;
    const auto lines = Sample::lines(std::vector<RoundTrip>{trip});
    ASSERT_EQ(lines.size(), 1u);
    const auto& line = lines.at(trip.id());
    ASSERT_TRUE(line.count);
    EXPECT_GE(*line.count, 20);
    EXPECT_LE(*line.count, 3'000);
    if (kind == 1) {
      EXPECT_TRUE(line.atLeast);
    }
    if (kind != 1) {
      // 3,000 is the cap of a count: on the curve and on the EVM block, reaching it makes the
      // number a lower bound and anything less is exact. A graduated token's count is a lower
      // bound at any size.
      EXPECT_EQ(line.atLeast, *line.count == 3'000);
    }
    EXPECT_EQ(line.soldNear.has_value(), kind == 0);
    if (kind != 0) continue;
    ++curves;
    const auto& sold = *line.soldNear;
    // The reading covers two more entries than the sells it found.
    EXPECT_EQ(sold.read, sold.sells + 2);
    EXPECT_TRUE(sold.complete);
    EXPECT_GE(sold.sells, 1);
    EXPECT_LE(sold.sells, 4);
    // A creator's sale is reported only along with at least one big holder.
    if (sold.bigHolders == 0) {
      EXPECT_FALSE(sold.creatorSold);
    }
    flagged += sold.flagged() ? 1 : 0;
  }
  EXPECT_EQ(curves, 20u);
  EXPECT_GT(flagged, 0u);
  // This trip is given neither a venue nor a block here, unlike the three kinds above, and so gets
  // no line.
  auto noVenue = sample_test::trip(solanaToken(sample), start, 300);
  EXPECT_TRUE(Sample::lines(std::vector<RoundTrip>{noVenue}).empty());
}

TEST(SampleTries, MakeTriesWalksBackFromTheMomentWithRisingFees) {
  const AssetID asset = AssetID::token(Network::base(), "0x00000000000000000000000000000000000000aa");
  std::vector<Try> one;
  // A fixed seed makes the draws repeatable. The second call goes on with the same generator, so
  // its draws depend on those of the first.
  SplitMix64 generator(7);
  Sample::makeTries(asset, kToday, 1, generator, one);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_GE(*one[0].priority, 0.00002);
  EXPECT_LE(*one[0].priority, 0.00012);
  EXPECT_EQ(one[0].intent.limitPrice, 1.0);
  // The id is made of the address's first six characters, the moment in whole seconds and the
  // number of the try.
  EXPECT_EQ(one[0].txID, "sample-try-0x0000-1750032000-0");
  EXPECT_EQ(one[0].wallet, std::string(Sample::kBaseWallet));
  EXPECT_EQ(one[0].fee, *one[0].priority + 0.000005);

  std::vector<Try> three;
  Sample::makeTries(asset, kToday, 3, generator, three);
  ASSERT_EQ(three.size(), 3u);
  // The list runs from the newest try to the oldest while the numbers run forward in time, so the
  // oldest, at the end, is number 0.
  EXPECT_TRUE(three[0].txID.ends_with("-2"));
  EXPECT_TRUE(three[2].txID.ends_with("-0"));
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_GE(three[i - 1].at - three[i].at, 4);
    EXPECT_LE(three[i - 1].at - three[i].at, 34);
    // An oldest priority of 0.00005 would be followed by 0.00008 and then 0.000128; the limit
    // price grows by 8 % a step in the same direction.
    EXPECT_NEAR(*three[i - 1].priority / *three[i].priority, 1.6, 1e-12);  // forward in time, rising
    EXPECT_NEAR(*three[i - 1].intent.limitPrice / *three[i].intent.limitPrice, 1.08, 1e-12);
  }
}

TEST(SampleTries, CountedTripsAndSomePassedLooksGetTries) {
  const auto& sample = todaysSample();
  const auto& trips = todaysTrips();
  const auto tries = sample.tries(trips);
  ASSERT_FALSE(tries.empty());
  std::size_t gaveUp = 0;
  for (const auto& look : sample.looks(trips)) {
    // Of the passed looks, those whose id's seed divides by 3 are the ones that must have tries.
    if (!look.id.starts_with("sample-pass-") || Stats::seed(look.id) % 3 != 0) continue;
    const auto prefix = "sample-try-" + look.asset.address.substr(0, 6) + "-" +
                        std::to_string(static_cast<long long>(look.at + 90)) + "-";
    // A look has two tries counted back from 90 seconds after it, and number 1 is the later.
    const auto first = std::find_if(tries.begin(), tries.end(), [&](const Try& t) { return t.txID == prefix + "1"; });
    ASSERT_NE(first, tries.end()) << look.id;
    // Relies on the two tries of a look standing next to each other, newest first. Each gap is 4
    // to 34 seconds, so the older one lies 8 to 68 seconds before the moment.
    const auto& second = *(first + 1);
    EXPECT_EQ(second.txID, prefix + "0");
    EXPECT_GE(look.at + 90 - first->at, 4);
    EXPECT_LE(look.at + 90 - first->at, 34);
    EXPECT_GE(first->at - second.at, 4);
    EXPECT_LE(first->at - second.at, 34);
    ++gaveUp;
  }
  EXPECT_GT(gaveUp, 0u);

  const AssetID token = solanaToken(sample);
  // Both trips lose 30 %, and each has one thing that rules it out: an end by transfer, or a first
  // fill that was received and not bought.
  auto transferred = curveTrip(sample, token, kToday - 86'400, 600, -0.3);
  transferred.endedByTransfer = true;
  auto noBuy = curveTrip(sample, token, kToday - 86'400, 600, -0.3);
  noBuy.fills.edit()[0].side = Fill::Side::received;
  EXPECT_TRUE(Sample{}.tries({transferred, noBuy}).empty());
}

TEST(SampleTries, TodaysTriesStayAsTheyWereMade) {
  // Every field of every try of today's sample (trips on both networks, passed looks), in
  // their order: the tries stand for a trader's own reads, so a faster way of making them
  // must make these very ones.
  const auto tries = todaysSample().tries(todaysTrips());
  std::string written;
  for (const Try& attempt : tries) {
    written += nlohmann::json(attempt).dump();
    written += '\n';
  }
  // Checked apart from the seed, so that a changed number of tries can be told from changed
  // contents.
  EXPECT_EQ(tries.size(), 130u);
  // The seed covers the JSON of the tries joined in order, one to a line, so a changed value or a
  // swapped pair shows up here as well.
  EXPECT_EQ(Stats::seed(written), 3499782880719475029ULL);
}

}  // namespace
}  // namespace qx
