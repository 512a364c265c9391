#include "Records/PriceSnapshot.h"

#include <limits>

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
  snapshot.cache[PriceSnapshot::cacheKey(ether, 1'700'002'800)] = 2000.5;
  snapshot.cache[PriceSnapshot::cacheKey(venueDollar, 1'700'002'800)] = 0.97;  // never consulted
  snapshot.cache[PriceSnapshot::cacheKey(pepe, 1'700'002'800)] = 0.0000012;

  EXPECT_EQ(snapshot.price(venueDollar, 1'700'002'800, 300), 1.0);
  EXPECT_EQ(snapshot.price(usdc, 1'700'002'800, 300), 1.0);
  // Two times in one bucket share the price; the next bucket has none and nothing falls back.
  EXPECT_EQ(snapshot.price(ether, 1'700'002'700, 300), 2000.5);
  EXPECT_EQ(snapshot.price(ether, 1'700'002'949, 300), 2000.5);
  EXPECT_FALSE(snapshot.price(ether, 1'700'002'950, 300));
  // Granularities share a key where their buckets are the same number, and only there.
  EXPECT_EQ(snapshot.price(ether, 1'700'002'800, 3600), 2000.5);
  snapshot.cache[PriceSnapshot::cacheKey(pepe, 1'700'002'500)] = 0.0000011;
  EXPECT_EQ(snapshot.price(pepe, 1'700'002'500, 300), 0.0000011);
  EXPECT_EQ(snapshot.price(pepe, 1'700'002'500, 3600), 0.0000012);
  EXPECT_FALSE(snapshot.price(ether, std::numeric_limits<double>::quiet_NaN(), 300));
  // A time in the future is looked up like any other.
  snapshot.cache[PriceSnapshot::cacheKey(ether, 4'102'444'800)] = 9000;
  EXPECT_EQ(snapshot.price(ether, 4'102'444'810, 300), 9000);
}

}  // namespace
}  // namespace qx
