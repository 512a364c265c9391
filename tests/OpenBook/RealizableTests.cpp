/*
 * Checks Realizable, the value of selling a position into a pool, in four respects: strict JSON
 * coding, the haircut against the mark, the proceeds after a price fall, and hashing. A static
 * helper, cashPrice, finds the dollar price of the pool's cash side. The sale after a fall is
 * worked out from the stored pool state, quantity and cash price, not from the quoted dollars, so
 * the state has to survive coding in full.
 */
#include "Records/Realizable.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

using nlohmann::json;

Realizable sample(double usd = 180, double marked = 200) {
  const PoolState state{.kind = PoolState::Kind::product,
                        .pool = "VaultAcct",
                        .token = 1'000'000.0,
                        .cash = 500.0,
                        .cashAsset = AssetID::native(Network::solana()),
                        .fee = 0.0025,
                        .at = 1'700'000'000.0};
  return Realizable{.qty = 4000, .usd = usd, .marked = marked, .method = ExitQuote::Method::exact, .state = state,
                    .cashUSD = 150};
}

TEST(RealizableCoding, WrittenAndReadBackCompareEqual) {
  const Realizable value = sample();
  const json written = value;
  for (const char* key : {"qty", "usd", "marked", "method", "state", "cashUSD"}) EXPECT_TRUE(written.contains(key)) << key;
  EXPECT_EQ(written["method"], "exact");
  EXPECT_EQ(written.get<Realizable>(), value);
  // at() is the pool state's own time; the JSON has no separate key for it.
  EXPECT_EQ(written.get<Realizable>().at(), 1'700'000'000.0);
}

// A missing key, an unknown method name and a number given as text are each refused, and the
// nested pool state is as strict as the value around it.
TEST(RealizableCoding, NothingIsDefaulted) {
  const json good = sample();
  for (const char* key : {"qty", "usd", "marked", "method", "state", "cashUSD"}) {
    // A fresh copy each time, so just one key is missing and the error can only come from that
    // one.
    json broken = good;
    broken.erase(key);
    EXPECT_THROW(broken.get<Realizable>(), DecodingError) << key;
  }
  json badMethod = good;
  badMethod["method"] = "pool";
  EXPECT_THROW(badMethod.get<Realizable>(), DecodingError);
  json textNumber = good;
  textNumber["usd"] = "180";
  EXPECT_THROW(textNumber.get<Realizable>(), DecodingError);
  json brokenState = good;
  brokenState["state"].erase("fee");
  EXPECT_THROW(brokenState.get<Realizable>(), DecodingError);
}

TEST(Realizable, HaircutIsTheShareLostAgainstTheMark) {
  struct Case {
    double usd, marked, haircut;
  };
  const Case cases[] = {{180, 200, 0.1}, {0, 100, 1}, {250, 200, 0}, {50, 0, 0}, {50, -5, 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(sample(c.usd, c.marked).haircut(), c.haircut) << c.usd << " of " << c.marked;
}

}  // namespace
}  // namespace qx

namespace qx {
namespace {

Realizable onPool(double token, double cash, double fee, double qty, double cashUSD) {
  const PoolState state{PoolState::Kind::v2, "0xpool", token, cash, AssetID::native(Network::base()), fee, 1'700'000'000.0};
  // usd and marked are 0, so a result above 0 from after() can't have come from the quote.
  return Realizable{qty, 0, 0, ExitQuote::Method::quoter, state, cashUSD};
}

TEST(RealizableAfter, SellsIntoThePoolMovedToTheFallenPrice) {
  // T 1,000, C 10, no fee, 100 sold, $2 per cash unit: T′ ≈ 1,414.21, C′ ≈ 7.0711.
  EXPECT_NEAR(onPool(1'000, 10, 0, 100, 2).after(0.5), 0.93396, 5e-6);
  // After no fall it is the constant-product sale now, whatever the quote's method was.
  EXPECT_NEAR(onPool(1'000, 10, 0.003, 100, 2).after(0), 2 * 10 * 99.7 / 1'099.7, 1e-12);
  // The price floor of 1 %, also for a fall that is not a number.
  const Realizable r = onPool(1'000, 10, 0.003, 100, 2);
  // A fall of 1.5 would make the price negative and its root undefined, so falls stop at 0.99.
  EXPECT_EQ(r.after(1.5), r.after(0.99));
  EXPECT_EQ(r.after(std::nan("")), r.after(0.99));
  struct Case {
    const char* what;
    Realizable value;
  };
  const Case nothing[] = {
      {"no quantity", onPool(1'000, 10, 0, 0, 2)},
      {"no token in the pool", onPool(0, 10, 0, 100, 2)},
      {"no cash in the pool", onPool(1'000, 0, 0, 100, 2)},
  };
  for (const auto& c : nothing) EXPECT_EQ(c.value.after(0.3), 0) << c.what;
  // Raw reserves whose product overflows still fall along their curve.
  EXPECT_NEAR(onPool(1e200, 1e200, 0, 1e200, 1).after(0.75), 0.5 * 1e200 / 3, 1e188);
}

TEST(RealizableCashPrice, DollarsCoinAndWrappedCoinAndTheRest) {
  const Network ethereum = Network::ethereum();
  const AssetID token{ethereum, "0x6982508145454ce325ddbe47a25d4ec3d2311933"};
  // The map has no entry for the wrapped coin or for the coins of the other two networks, so any
  // price found for them comes from a rule and not a lookup.
  const std::map<AssetID, double> prices{{AssetID::native(ethereum), 3'000}, {token, 0.25},
                                         {AssetID{ethereum, "0x1f9840a85d5af5bf1d1762f925bdaddc4201f984"}, std::nan("")}};
  struct Case {
    const char* what;
    AssetID cash;
    std::optional<double> price;
  };
  // Dollar cash is worth 1 without a lookup, and the wrapped coin borrows the coin's price
  // whatever the case of its address. A NaN entry counts as no price, which keeps it out of later
  // sums.
  const Case cases[] = {
      {"a stablecoin", AssetID{ethereum, "0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48"}, 1},
      {"the coin of a dollar network", AssetID::native(Network::hyperliquid()), 1},
      {"the coin", AssetID::native(ethereum), 3'000},
      {"the wrapped coin", AssetID{ethereum, "0xc02aaa39b223fe8d0a0e5c4f27ead9083c756cc2"}, 3'000},
      {"the wrapped coin in capitals", AssetID{ethereum, "0xC02AAA39B223FE8D0A0E5C4F27EAD9083C756CC2"}, 3'000},
      {"another token", token, 0.25},
      {"an unknown token", AssetID{ethereum, "0x0000000000000000000000000000000000000001"}, std::nullopt},
      {"a price that is not a number", AssetID{ethereum, "0x1f9840a85d5af5bf1d1762f925bdaddc4201f984"}, std::nullopt},
      {"the coin of a network without a price", AssetID::native(Network::base()), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Realizable::cashPrice(c.cash, prices), c.price) << c.what;
}

TEST(RealizableHash, EqualValuesHashAlike) {
  const std::hash<Realizable> hash;
  Realizable a = onPool(1'000, 10, 0.003, 100, 2);
  Realizable b = a;
  EXPECT_EQ(hash(a), hash(b));
  b.method = ExitQuote::Method::exact;
  EXPECT_NE(a, b);
  // Unequal values may share a hash in general; this pins that the method takes part in it.
  EXPECT_NE(hash(a), hash(b));
}

}  // namespace
}  // namespace qx
