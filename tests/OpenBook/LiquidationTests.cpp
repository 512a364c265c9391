#include "OpenBook/Liquidation.h"

#include <gtest/gtest.h>

#include "Records/RoundTrip.h"

namespace qx {
namespace {
namespace liquidation_tests {  // the file's own names, apart from its folder's in the unity build

const Network kBase = Network::base();
const std::string kUSDC = "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913";
const std::string kWETH = "0x4200000000000000000000000000000000000006";

RoundTrip open(const std::string& address, Date openedAt = 1'700'000'000, double held = 10) {
  RoundTrip trip;
  trip.asset = AssetID{kBase, address};
  trip.openedAt = openedAt;
  trip.held = held;
  return trip;
}

Realizable value(double qty, double marked) {
  return Realizable{qty, marked * 0.9, marked, ExitQuote::Method::exact,
                    PoolState{PoolState::Kind::v2, "0xpool", 1'000, 10, AssetID::native(kBase), 0.003, 1'700'000'000}, 3'000};
}

TEST(Liquidation, AddPutsEachTripsValueOnItOrTakesItsOldOneAway) {
  RoundTrip kept = open("0x000000000000000000000000000000000000000a");
  RoundTrip dropped = open("0x000000000000000000000000000000000000000b");
  RoundTrip closed = open("0x000000000000000000000000000000000000000c");
  closed.closedAt = 1'700'000'500;
  dropped.setRealizable(value(10, 50));
  const RoundTrip copyBefore = kept;
  std::vector<RoundTrip> trips{kept, dropped, closed};
  Liquidation::add(trips, {{kept.id(), value(10, 40)}, {closed.id(), value(10, 30)}});
  EXPECT_EQ(trips[0].realizable()->marked, 40);
  EXPECT_EQ(trips[1].realizable(), nullptr);
  EXPECT_EQ(trips[2].realizable()->marked, 30);  // a closed trip gets its value too
  EXPECT_EQ(copyBefore.realizable(), nullptr);   // a new box, not a write into a shared one

  std::vector<RoundTrip> none;
  Liquidation::add(none, {{kept.id(), value(10, 40)}});
  EXPECT_TRUE(none.empty());
}

TEST(Liquidation, FoldMarksOnlyUnpricedOpenPositionsInTokensAtTheirPoolsMid) {
  struct Case {
    const char* what;
    RoundTrip trip;
    std::optional<double> mark;
  };
  const auto with = [](RoundTrip trip, std::optional<Realizable> realizable) {
    trip.setRealizable(std::move(realizable));
    return trip;
  };
  RoundTrip closed = open("0x000000000000000000000000000000000000000c");
  closed.closedAt = 1'700'000'500;
  RoundTrip priced = open("0x000000000000000000000000000000000000000d");
  priced.markPrice = 7;
  const Case cases[] = {
      {"an unpriced open position", with(open("0x000000000000000000000000000000000000000a"), value(10, 25)), 2.5},
      {"the wrapped coin is no cash here", with(open(kWETH), value(10, 30)), 3},
      {"closed", with(closed, value(10, 25)), std::nullopt},
      {"already priced", with(priced, value(10, 25)), 7},
      {"a stablecoin", with(open(kUSDC), value(10, 25)), std::nullopt},
      {"the coin", with(open("native"), value(10, 25)), std::nullopt},
      {"nothing held", with(open("0x000000000000000000000000000000000000000e", 1, 0), value(10, 25)), std::nullopt},
      {"no value", with(open("0x000000000000000000000000000000000000000f"), std::nullopt), std::nullopt},
      {"a value of no quantity", with(open("0x0000000000000000000000000000000000000010"), value(0, 25)), std::nullopt},
      {"a value marked at 0", with(open("0x0000000000000000000000000000000000000011"), value(10, 0)), std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<RoundTrip> trips{c.trip};
    std::map<AssetID, double> prices{{AssetID::native(kBase), 3'000}};
    Liquidation::foldRealizable(trips, prices);
    EXPECT_EQ(trips[0].markPrice, c.mark) << c.what;
    const bool folded = c.mark && !c.trip.markPrice;
    EXPECT_EQ(prices.size(), folded ? 2u : 1u) << c.what;
    if (folded) {
      EXPECT_EQ(prices.at(c.trip.asset), *c.mark) << c.what;
    }
  }
}

TEST(Liquidation, TheLastTripOfATokenLeavesItsPriceInTheMap) {
  RoundTrip first = open("0x000000000000000000000000000000000000000a", 1'700'000'000);
  RoundTrip second = open("0x000000000000000000000000000000000000000a", 1'700'000'100);
  first.setRealizable(value(10, 20));
  second.setRealizable(value(10, 30));
  std::vector<RoundTrip> trips{first, second};
  std::map<AssetID, double> prices{{first.asset, 1}};
  Liquidation::foldRealizable(trips, prices);
  EXPECT_EQ(trips[0].markPrice, 2.0);
  EXPECT_EQ(trips[1].markPrice, 3.0);
  EXPECT_EQ(prices.at(first.asset), 3.0);
}

}  // namespace liquidation_tests
}  // namespace
}  // namespace qx
