#include "Records/PriceSnapshot.h"

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(PriceSnapshotBucket, RoundsToTheNearestBucketWithHalvesAwayFromZero) {
  struct Case {
    Date time;
    double granularity;
    std::int64_t bucket;
  };
  const Case cases[] = {
      {5399, 3600, 3600}, {1800, 3600, 3600},  {5400, 3600, 7200},      {-1800, 3600, -3600},
      {-1799, 3600, 0},   {36149, 300, 36000}, {36150, 300, 36300},     {1'700'002'800.4, 300, 1'700'002'800},
  };
  for (const auto& c : cases) EXPECT_EQ(PriceSnapshot::bucket(c.time, c.granularity), c.bucket) << c.time;
}

TEST(PriceSnapshotBucket, NoBucketWhereNoneCanBeFormed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(PriceSnapshot::bucket(nan, 300));
  EXPECT_FALSE(PriceSnapshot::bucket(1e300, 300));
  EXPECT_FALSE(PriceSnapshot::bucket(1000, 0));
  EXPECT_FALSE(PriceSnapshot::bucket(1000, 2.5));
  // The last buckets a 64-bit integer holds, and the first it does not.
  EXPECT_EQ(PriceSnapshot::bucket(9.0e18, 1), std::int64_t{9'000'000'000'000'000'000});
  EXPECT_EQ(PriceSnapshot::bucket(-9.0e18, 3600), std::int64_t{-9'000'000'000'000'000'000} / 3600 * 3600);
  EXPECT_FALSE(PriceSnapshot::bucket(9.3e18, 1));
  EXPECT_FALSE(PriceSnapshot::bucket(1000, 1e19));
}

TEST(PriceSnapshotPrice, StableAssetsAreOneAndOthersComeFromTheirBucket) {
  const AssetID ether = AssetID::native(Network::ethereum());
  const AssetID usdc = AssetID::token(Network::ethereum(), "0xA0b86991c6218b36c1d19d4a2e9eb0ce3606eb48");
  const AssetID venueDollar = AssetID::native(Network::coinbase());
  const AssetID pepe = AssetID::token(Network::ethereum(), "0x6982508145454ce325ddbe47a25d4ec3d2311933");

  PriceSnapshot snapshot;
  EXPECT_EQ(PriceSnapshot::cacheKey(ether, 1'700'002'800), "coingecko:ethereum@1700002800");
  snapshot.set(ether, 1'700'002'800, 2000.5);
  snapshot.set(venueDollar, 1'700'002'800, 0.97);  // never consulted
  snapshot.set(pepe, 1'700'002'800, 0.0000012);

  EXPECT_EQ(snapshot.price(venueDollar, 1'700'002'800, 300), 1.0);
  EXPECT_EQ(snapshot.price(usdc, 1'700'002'800, 300), 1.0);
  // Two times in one bucket share the price; the next bucket has none and nothing falls back.
  EXPECT_EQ(snapshot.price(ether, 1'700'002'700, 300), 2000.5);
  EXPECT_EQ(snapshot.price(ether, 1'700'002'949, 300), 2000.5);
  EXPECT_FALSE(snapshot.price(ether, 1'700'002'950, 300));
  // Granularities share a key where their buckets are the same number, and only there.
  EXPECT_EQ(snapshot.price(ether, 1'700'002'800, 3600), 2000.5);
  snapshot.set(pepe, 1'700'002'500, 0.0000011);
  EXPECT_EQ(snapshot.price(pepe, 1'700'002'500, 300), 0.0000011);
  EXPECT_EQ(snapshot.price(pepe, 1'700'002'500, 3600), 0.0000012);
  EXPECT_FALSE(snapshot.price(ether, std::numeric_limits<double>::quiet_NaN(), 300));
  // A time in the future is looked up like any other.
  snapshot.set(ether, 4'102'444'800, 9000);
  EXPECT_EQ(snapshot.price(ether, 4'102'444'810, 300), 9000);
}


TEST(PriceTable, ManyPairsEachFindTheirOwnNumberAndAnErasedOneIsGone) {
  // Buckets are multiples of their granularity and keys share them: the pairs must still not
  // find each other's numbers, through every growth of the table.
  PriceTable table;
  const auto keyOf = [](int k) { return "ethereum:0x" + std::to_string(k); };
  for (int k = 0; k < 50; ++k) {
    for (int b = 0; b < 100; ++b) table.set(keyOf(k), std::int64_t{300} * b, k * 1000.0 + b);
  }
  EXPECT_EQ(table.size(), 5000u);
  table.erase(keyOf(7), 900);
  table.erase(keyOf(7), 900);  // erasing twice takes out one
  table.erase("ethereum:0xnone", 900);
  EXPECT_EQ(table.size(), 4999u);
  bool allFound = true;
  for (int k = 0; k < 50; ++k) {
    for (int b = 0; b < 100; ++b) {
      const auto found = table.find(keyOf(k), std::int64_t{300} * b);
      if (k == 7 && b == 3) {
        EXPECT_FALSE(found);
      } else if (found != k * 1000.0 + b) {
        allFound = false;
      }
    }
  }
  EXPECT_TRUE(allFound);
  EXPECT_FALSE(table.find(keyOf(0), 150));
  EXPECT_FALSE(table.find(keyOf(50), 0));
  table.set(keyOf(7), 900, 1.5);  // an erased pair can hold a number again
  EXPECT_EQ(table.find(keyOf(7), 900), 1.5);
  EXPECT_EQ(table.size(), 5000u);
}

TEST(PriceTable, EveryKeyKeepsItsNumberAndOnlyItsOwnTextFindsIt) {
  // Keys that share every word but their last letter, keys that are the front of others,
  // and the empty key: each keeps the number it was first stored under through every
  // growth of the table, and no other text finds it.
  const std::string front = "solana:So11111111111111111111111111111111111111";
  std::vector<std::string> keys = {"", "k", "k1", front};
  for (int k = 0; k < 3000; ++k) keys.push_back(front + std::to_string(k));
  PriceTable table;
  for (std::size_t k = 0; k < keys.size(); ++k) table.set(keys[k], 300, static_cast<double>(k));
  for (std::size_t k = 0; k < keys.size(); ++k) table.set(keys[k], 600, -static_cast<double>(k));  // known keys
  ASSERT_EQ(table.size(), 2 * keys.size());
  bool numbered = true;
  bool found = true;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    numbered = numbered && table.numberOf(keys[k]) == k + 1;
    found = found && table.find(keys[k], 300) == static_cast<double>(k) &&
            table.find(table.numberOf(keys[k]), 600) == -static_cast<double>(k);
  }
  EXPECT_TRUE(numbered);
  EXPECT_TRUE(found);
  for (const std::string& absent : std::vector<std::string>{"k2", "solana:", front + "3000", front + "12x", "K", front.substr(1)}) {
    EXPECT_EQ(table.numberOf(absent), 0u) << absent;
    EXPECT_FALSE(table.find(absent, 300)) << absent;
  }

  // A table of the same pairs stored in the other order numbers its keys otherwise and is
  // still equal; a copy changed apart is not, and leaves the first as it was.
  PriceTable reversed;
  for (std::size_t k = keys.size(); k-- > 0;) {
    reversed.set(keys[k], 600, -static_cast<double>(k));
    reversed.set(keys[k], 300, static_cast<double>(k));
  }
  EXPECT_EQ(reversed.numberOf(keys.back()), 1u);
  EXPECT_TRUE(table == reversed);
  PriceTable copy = table;
  copy.set(keys[2], 300, 0.5);
  EXPECT_FALSE(copy == table);
  EXPECT_EQ(table.find(keys[2], 300), 2.0);
  EXPECT_EQ(copy.numberOf(keys[2]), 3u);
}

TEST(PriceTable, CacheKeyTextsOnlyWhereALookupCouldAskForThem) {
  struct Case {
    std::string_view text;
    std::string_view priceKey;
    std::int64_t bucket;
    bool kept;
  };
  const Case cases[] = {
      {"coingecko:ethereum@1700002800", "coingecko:ethereum", 1'700'002'800, true},
      {"hyperliquid:@107@1789996000", "hyperliquid:@107", 1'789'996'000, true},  // "@" inside the key
      {"k@-3600", "k", -3600, true},
      {"k@0300", "k", 300, false},
      {"k@-0", "k", 0, false},
      {"k@+5", "k", 5, false},
      {"k@", "k", 0, false},
      {"k@12x", "k", 12, false},
      {"k", "k", 0, false},
      {"k@99999999999999999999", "k", 0, false},
  };
  for (const auto& c : cases) {
    PriceTable table;
    table.set(c.text, 2.5);
    EXPECT_EQ(table.size(), c.kept ? 1u : 0u) << c.text;
    EXPECT_EQ(table.find(c.priceKey, c.bucket), c.kept ? std::optional<double>(2.5) : std::nullopt) << c.text;
  }
}

TEST(PriceSnapshotSet, ACopyKeepsItsPricesWhenTheOtherChanges) {
  const AssetID ether = AssetID::native(Network::ethereum());
  PriceSnapshot first;
  first.set(ether, 300, 1);
  const PriceSnapshot copy = first;
  first.set(ether, 300, 2);
  first.set(ether, 600, 3);
  EXPECT_EQ(copy.cached(ether.priceKey(), 300), 1);
  EXPECT_EQ(copy.size(), 1u);
  EXPECT_EQ(first.cached(ether.priceKey(), 300), 2);
  EXPECT_NE(first, copy);

  // Equal contents are equal however they were filled.
  PriceSnapshot second;
  second.set(ether, 600, 3);
  second.set(ether, 300, 2);
  EXPECT_EQ(first, second);
  second.erase(ether, 600);
  EXPECT_NE(first, second);
  EXPECT_EQ(PriceSnapshot{}, PriceSnapshot(std::make_shared<const PriceTable>()));
}

// An asset's key found once prices as the asset itself does, and reads a bucket as its price
// key does, however the snapshot changes after it was found: a key the table did not hold
// yet, a copy of the table, a snapshot given another's table.
TEST(PriceSnapshotPrice, AnAssetKeyFoundOncePricesAsTheAssetDoesThroughChanges) {
  const AssetID ether = AssetID::native(Network::ethereum());
  const AssetID usdc = AssetID::token(Network::ethereum(), "0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48");
  const AssetID pepe = AssetID::token(Network::ethereum(), "0x6982508145454ce325ddbe47a25d4ec3d2311933");
  const AssetID later = AssetID::token(Network::base(), "0x3000000000000000000000000000000000000003");
  const std::vector<AssetID> assets = {ether, usdc, pepe, later};
  const std::vector<Date> times = {1'700'002'800, 1'700'003'100, 1'700'006'400, std::numeric_limits<double>::quiet_NaN()};

  PriceSnapshot snapshot;
  std::vector<PriceSnapshot::AssetKey> keys;
  const auto expectSame = [&](const char* stage) {
    for (std::size_t a = 0; a < assets.size(); ++a) {
      for (const Date time : times) {
        for (const double granularity : {300.0, 3'600.0}) {
          EXPECT_EQ(snapshot.price(keys[a], assets[a], time, granularity), snapshot.price(assets[a], time, granularity))
              << stage << ": " << assets[a].priceKey() << " at " << time << " by " << granularity;
          if (const auto bucket = PriceSnapshot::bucket(time, granularity)) {
            EXPECT_EQ(snapshot.cached(keys[a], assets[a], *bucket), snapshot.cached(assets[a].priceKey(), *bucket))
                << stage << ": " << assets[a].priceKey() << " in " << *bucket;
          }
        }
      }
    }
  };
  // Found while the snapshot holds no table.
  for (const AssetID& asset : assets) keys.push_back(snapshot.keyOf(asset));
  snapshot.set(ether, 1'700'002'800, 2000);
  snapshot.set(pepe, 1'700'006'400, 0.5);
  expectSame("a table made after the keys");
  keys.clear();
  for (const AssetID& asset : assets) keys.push_back(snapshot.keyOf(asset));
  expectSame("found in the table");
  EXPECT_EQ(snapshot.price(keys[1], usdc, 1'700'002'800, 300), 1.0);
  snapshot.set(later, 1'700'003'100, 7);  // a key the table did not hold
  snapshot.set(ether, 1'700'003'100, 2100);
  expectSame("a key added");
  const PriceSnapshot copy = snapshot;  // the next change copies the table
  snapshot.set(pepe, 1'700'002'800, 0.25);
  expectSame("a copied table");
  PriceSnapshot other;
  other.set(later, 1'700'002'800, 9);
  other.set(pepe, 1'700'003'100, 0.75);
  snapshot = other;
  expectSame("another snapshot's table");
  EXPECT_EQ(snapshot.price(keys[3], later, 1'700'002'800, 300), 9);
}

}  // namespace
}  // namespace qx
