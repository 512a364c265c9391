#include "OpenBook/Realizable.h"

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
  EXPECT_EQ(written.get<Realizable>().at(), 1'700'000'000.0);
}

TEST(RealizableCoding, NothingIsDefaulted) {
  const json good = sample();
  for (const char* key : {"qty", "usd", "marked", "method", "state", "cashUSD"}) {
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
