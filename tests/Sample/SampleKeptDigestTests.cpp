#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Records/RoundTrip.h"
#include "Records/TripRefs.h"
#include "Records/Venue.h"
#include "Sample/SampleKept.h"
#include "SampleTrips.h"

namespace qx {
namespace {
namespace sample_kept_digest_tests {

/// The trip's first fill, changed by `change`.
void changeFirstFill(RoundTrip& trip, const std::function<void(Fill&)>& change) {
  auto fills = trip.fills.items();
  change(fills.front());
  trip.fills = fills;
}

// The digest is the key the made-up readings are kept under: a field it leaves out would
// hand one list of trips the readings of another. Each change of one field a reading reads
// (or of the list, or of the extra text) must give a digest of its own.
TEST(SampleKeptDigest, EveryFieldTheReadingsReadChangesTheDigest) {
  const auto trips = sample_test::todaysTrips();
  ASSERT_GE(trips.size(), 3U);
  ASSERT_FALSE(trips[1].fills.empty());
  const std::uint64_t original = madeUpDigest(trips);
  EXPECT_EQ(madeUpDigest(sample_test::todaysTrips()), original) << "the same trips again";
  EXPECT_EQ(madeUpDigest(trips, ""), original) << "no extra text is an empty one";

  using Change = std::function<void(RoundTrip&)>;
  const std::pair<const char*, Change> changes[] = {
      {"network", [](RoundTrip& t) { t.asset.network = t.asset.network == Network::solana() ? Network::base() : Network::solana(); }},
      {"address", [](RoundTrip& t) { t.asset.address += "x"; }},
      {"symbol", [](RoundTrip& t) { t.symbol += "x"; }},
      {"letters moved from the address to the symbol",
       [](RoundTrip& t) {
         t.symbol = t.asset.address.back() + t.symbol;
         t.asset.address.pop_back();
       }},
      {"opened", [](RoundTrip& t) { t.openedAt += 1; }},
      {"closed or not", [](RoundTrip& t) { t.closedAt = t.closedAt ? std::nullopt : std::optional<Date>(t.openedAt); }},
      {"invested", [](RoundTrip& t) { t.invested += 1; }},
      {"cost of sold", [](RoundTrip& t) { t.costOfSold += 1; }},
      {"proceeds", [](RoundTrip& t) { t.proceeds += 1; }},
      {"fee", [](RoundTrip& t) { t.feeUSD += 1; }},
      {"held", [](RoundTrip& t) { t.held += 1; }},
      {"peak", [](RoundTrip& t) { t.peak += 1; }},
      {"unmatched", [](RoundTrip& t) { t.unmatchedQty += 1; }},
      {"basis from a transfer", [](RoundTrip& t) { t.basisFromTransfer = !t.basisFromTransfer; }},
      {"ended by a transfer", [](RoundTrip& t) { t.endedByTransfer = !t.endedByTransfer; }},
      {"mark price", [](RoundTrip& t) { t.markPrice = t.markPrice ? std::nullopt : std::optional<double>(1.5); }},
      {"a fill less", [](RoundTrip& t) {
         auto fills = t.fills.items();
         fills.pop_back();
         t.fills = fills;
       }},
      {"fill id", [](RoundTrip& t) { changeFirstFill(t, [](Fill& f) { f.id += "x"; }); }},
      {"fill transaction", [](RoundTrip& t) { changeFirstFill(t, [](Fill& f) { f.txID += "x"; }); }},
      {"fill time", [](RoundTrip& t) { changeFirstFill(t, [](Fill& f) { f.time += 1; }); }},
      {"fill side", [](RoundTrip& t) {
         changeFirstFill(t, [](Fill& f) { f.side = f.side == Fill::Side::buy ? Fill::Side::sell : Fill::Side::buy; });
       }},
      {"fill quantity", [](RoundTrip& t) { changeFirstFill(t, [](Fill& f) { f.qty += 1; }); }},
      {"fill value", [](RoundTrip& t) { changeFirstFill(t, [](Fill& f) { f.usd += 1; }); }},
      {"fill fee", [](RoundTrip& t) { changeFirstFill(t, [](Fill& f) { f.feeUSD += 1; }); }},
      {"fill venue", [](RoundTrip& t) {
         changeFirstFill(t, [](Fill& f) {
           f.venue = f.venue == Venue::pumpCurve ? std::optional<Venue>(Venue::pumpSwap) : std::optional(Venue::pumpCurve);
         });
       }},
      {"fill block", [](RoundTrip& t) { changeFirstFill(t, [](Fill& f) { f.block = f.block ? *f.block + 1 : 7; }); }},
      {"fill block 0 or none", [](RoundTrip& t) {
         changeFirstFill(t, [](Fill& f) { f.block = f.block == std::optional<std::int64_t>(0) ? std::nullopt : std::optional<std::int64_t>(0); });
       }},
  };
  std::set<std::uint64_t> seen{original};
  for (const auto& [name, change] : changes) {
    auto changed = trips;
    change(changed[1]);
    const std::uint64_t digest = madeUpDigest(changed);
    EXPECT_NE(digest, original) << name;
    EXPECT_TRUE(seen.insert(digest).second) << name << " shares a digest with another change";
  }

  auto swapped = trips;
  std::swap(swapped[0], swapped[1]);
  EXPECT_NE(madeUpDigest(swapped), original) << "the same trips in another order";
  auto fewer = trips;
  fewer.pop_back();
  EXPECT_NE(madeUpDigest(fewer), original) << "a trip less";
  EXPECT_NE(madeUpDigest({}), madeUpDigest({}, "Asia/Tokyo")) << "the extra text of an empty list";
  EXPECT_NE(madeUpDigest(trips, "UTC"), madeUpDigest(trips, "Asia/Tokyo"));

  // −0 is a 0 to every reading, so it gets the readings of 0.
  auto zero = trips;
  auto negativeZero = trips;
  zero[1].feeUSD = 0.0;
  negativeZero[1].feeUSD = -0.0;
  changeFirstFill(zero[1], [](Fill& f) { f.usd = 0.0; });
  changeFirstFill(negativeZero[1], [](Fill& f) { f.usd = -0.0; });
  zero[1].markPrice = 0.0;
  negativeZero[1].markPrice = -0.0;
  EXPECT_EQ(madeUpDigest(zero), madeUpDigest(negativeZero));
}

// The keys of a review's trips and of its counted trips are worked out in one pass: each
// must be the digest the list alone gets, whichever trips the part holds, and a part that
// is not some of the trips in their order is digested on its own.
TEST(SampleKeptDigest, BothDigestsOfOnePassAreThoseOfEachListAlone) {
  const auto& trips = sample_test::todaysTrips();
  ASSERT_GE(trips.size(), 20U) << "enough trips to read ahead of";
  const auto copies = trips;
  const auto refsWhere = [](const std::vector<RoundTrip>& list, const std::function<bool(std::size_t)>& keep) {
    TripRefs refs;
    for (std::size_t at = 0; at < list.size(); ++at)
      if (keep(at)) refs.push_back(list[at]);
    return refs;
  };
  TripRefs reversed;
  for (std::size_t at = trips.size(); at-- > 0;) reversed.push_back(trips[at]);
  const std::pair<const char*, TripRefs> parts[] = {
      {"none", TripRefs{}},
      {"all", refsWhere(trips, [](std::size_t) { return true; })},
      {"every third", refsWhere(trips, [](std::size_t at) { return at % 3 == 0; })},
      {"the last only", refsWhere(trips, [&](std::size_t at) { return at + 1 == trips.size(); })},
      {"all in reverse", reversed},
      {"the same trips held elsewhere", refsWhere(copies, [](std::size_t at) { return at % 2 == 0; })},
      {"some twice", [&] {
         TripRefs twice = refsWhere(trips, [](std::size_t at) { return at < 4; });
         twice.push_back(trips[3]);
         return twice;
       }()},
  };
  for (const auto& [name, part] : parts) {
    SCOPED_TRACE(name);
    EXPECT_EQ(madeUpDigests(trips, part), std::pair(madeUpDigest(trips), madeUpDigest(part)));
  }
}

// Ids are taken in blocks of words: a letter changed anywhere in a text of the same length,
// in a block or in the words after the last one, must still change the digest.
TEST(SampleKeptDigest, EveryLetterOfALongTextCounts) {
  const auto trips = sample_test::todaysTrips();
  ASSERT_GE(trips.size(), 2U);
  ASSERT_FALSE(trips[1].fills.empty());
  const std::uint64_t original = madeUpDigest(trips);
  const std::size_t txLength = trips[1].fills.front().txID.size();
  ASSERT_GT(txLength, 40U) << "a transaction id spans a block and a tail";
  std::set<std::uint64_t> seen{original};
  for (std::size_t at = 0; at < txLength; ++at) {
    auto changed = trips;
    changeFirstFill(changed[1], [at](Fill& f) {
      f.txID[at] = f.txID[at] == 'Z' ? 'Y' : 'Z';
      f.id[at] = f.txID[at];
    });
    EXPECT_TRUE(seen.insert(madeUpDigest(changed)).second) << "transaction letter " << at;
  }
  for (std::size_t at = 0; at < trips[1].asset.address.size(); ++at) {
    auto changed = trips;
    changed[1].asset.address[at] = changed[1].asset.address[at] == 'Z' ? 'Y' : 'Z';
    EXPECT_TRUE(seen.insert(madeUpDigest(changed)).second) << "address letter " << at;
  }
  // Texts of every length up to two words, so that every way a text ends is met: each
  // letter of each, and its length, counts.
  for (std::size_t length = 1; length <= 16; ++length) {
    auto base = trips;
    base[1].symbol = std::string(length, 'a');
    const std::uint64_t unchanged = madeUpDigest(base);
    EXPECT_TRUE(seen.insert(unchanged).second) << "symbol of length " << length;
    for (std::size_t at = 0; at < length; ++at) {
      auto changed = base;
      changed[1].symbol[at] = 'b';
      EXPECT_TRUE(seen.insert(madeUpDigest(changed)).second) << "symbol letter " << at << " of " << length;
    }
  }
  auto otherID = trips;
  changeFirstFill(otherID[1], [](Fill& f) { f.id = f.txID + ":" + (f.side == Fill::Side::buy ? "sell" : "buy"); });
  EXPECT_NE(madeUpDigest(otherID), original) << "an id naming the other side";
}

// The review hands the readings the trips it picks as a list pointing into its own trips:
// such a list must be kept under the digest of the same trips held side by side, and
// another copy of the trips in another place must find it too, whereas the same places in
// another order must not.
TEST(SampleKeptDigest, TheSameTripsInAnyListGiveOneDigest) {
  const auto trips = sample_test::todaysTrips();
  ASSERT_GE(trips.size(), 3U);
  const std::uint64_t original = madeUpDigest(trips);

  TripRefs refs;
  std::vector<const RoundTrip*> pointers;
  for (const RoundTrip& trip : trips) {
    refs.push_back(trip);
    pointers.push_back(&trip);
  }
  EXPECT_EQ(madeUpDigest(refs), original);
  EXPECT_EQ(madeUpDigest(pointers), original);
  const auto elsewhere = trips;
  TripRefs copied;
  for (const RoundTrip& trip : elsewhere) copied.push_back(trip);
  EXPECT_EQ(madeUpDigest(copied), original) << "equal trips at other addresses";

  TripRefs reversed;
  for (auto at = trips.rbegin(); at != trips.rend(); ++at) reversed.push_back(*at);
  EXPECT_NE(madeUpDigest(reversed), original);
  EXPECT_EQ(madeUpDigest(reversed), madeUpDigest(std::vector<RoundTrip>(trips.rbegin(), trips.rend())));
  TripRefs fewer = refs;
  fewer.pop_back();
  EXPECT_EQ(madeUpDigest(fewer), madeUpDigest(std::vector<RoundTrip>(trips.begin(), trips.end() - 1)));
  EXPECT_NE(madeUpDigest(fewer), original);
}

}  // namespace sample_kept_digest_tests
}  // namespace
}  // namespace qx
