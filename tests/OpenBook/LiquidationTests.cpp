/*
 * Checks how a sale value reaches a trip's price in two steps. Liquidation::add puts a Realizable
 * on each trip by matching the trip's id in a map, and takes away the value of a trip with no
 * entry. Liquidation::foldRealizable then turns the attached value into a mark price of marked /
 * qty, set on the trip and stored in the price map under its asset. Both change the trips passed
 * in, so the tests build or copy a fresh list for each run.
 */
#include "OpenBook/Liquidation.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The sale value is 10 % below the marked one, so the two can't be confused: value(10, 25) folds
// to 25 / 10 = 2.5, while its usd would give 2.25.
Realizable value(double qty, double marked) {
  return Realizable{qty, marked * 0.9, marked, ExitQuote::Method::exact,
                    PoolState{PoolState::Kind::v2, "0xpool", 1'000, 10, AssetID::native(kBase), 0.003, 1'700'000'000}, 3'000};
}

TEST(Liquidation, AddPutsEachTripsValueOnItOrTakesItsOldOneAway) {
  RoundTrip kept = open("0x000000000000000000000000000000000000000a");
  RoundTrip dropped = open("0x000000000000000000000000000000000000000b");
  RoundTrip closed = open("0x000000000000000000000000000000000000000c");
  closed.closedAt = 1'700'000'500;
  // This trip and `later` begin with a value but have no entry in `found`, so add has to clear
  // them and not merely skip them.
  dropped.setRealizable(value(10, 50));
  // A second apart from `kept`: an id that differs from its only at the end.
  RoundTrip later = open("0x000000000000000000000000000000000000000a", 1'700'000'001);
  later.setRealizable(value(10, 60));
  const RoundTrip copyBefore = kept;
  // `kept` twice: both copies take the value under their id.
  const std::vector<RoundTrip> listed{kept, dropped, closed, later, kept};
  std::vector<std::string> texts;
  for (const RoundTrip& trip : listed) texts.push_back(trip.id());
  // These views point into `texts`, which must be complete before they are taken and outlive them:
  // a further push_back could move the strings.
  const std::vector<std::string_view> ids(texts.begin(), texts.end());
  const std::map<std::string, Realizable> found{{kept.id(), value(10, 40)}, {closed.id(), value(10, 30)}};

  // Building each id, taking the ids a review holds by place, and building them when those
  // are not one per trip.
  const std::span<const std::string_view> given[] = {{}, ids, std::span(ids).first(ids.size() - 1)};
  // The three ways supply 0, 5 and 4 ids for five trips and must all give the same result.
  for (std::size_t way = 0; way < std::size(given); ++way) {
    // add edits the trips in place, so each way starts again from the untouched list.
    std::vector<RoundTrip> trips = listed;
    Liquidation::add(trips, found, given[way]);
    ASSERT_NE(trips[0].realizable(), nullptr) << way;
    EXPECT_EQ(trips[0].realizable()->marked, 40) << way;
    EXPECT_EQ(trips[1].realizable(), nullptr) << way;
    ASSERT_NE(trips[2].realizable(), nullptr) << way;
    EXPECT_EQ(trips[2].realizable()->marked, 30) << way;  // a closed trip gets its value too
    EXPECT_EQ(trips[3].realizable(), nullptr) << way;
    ASSERT_NE(trips[4].realizable(), nullptr) << way;
    EXPECT_EQ(trips[4].realizable()->marked, 40) << way;
    EXPECT_EQ(copyBefore.realizable(), nullptr) << way;  // a new box, not a write into a shared one

    // Nothing found: every value is taken away.
    Liquidation::add(trips, {}, given[way]);
    for (const RoundTrip& trip : trips) EXPECT_EQ(trip.realizable(), nullptr) << way;
  }

  std::vector<RoundTrip> none;
  // The id list may be left out, and an entry in the map doesn't create a trip.
  Liquidation::add(none, {{kept.id(), value(10, 40)}});
  EXPECT_TRUE(none.empty());
}

// A trip is marked only if it is open, unpriced, holds something and carries a value with a
// quantity and a mark above 0. The coin and stablecoins are left alone, but the wrapped coin is
// treated as a position.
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
    // The map starts with the coin's price alone, so its size shows whether the fold added an
    // entry.
    std::map<AssetID, double> prices{{AssetID::native(kBase), 3'000}};
    Liquidation::foldRealizable(trips, prices);
    EXPECT_EQ(trips[0].markPrice, c.mark) << c.what;
    // The trip priced at 7 expects a mark but isn't folded: it keeps its 7, and nothing is written
    // to the map for it.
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
  // The token already has a price of 1, which the fold replaces. Each trip keeps its own mark, 20
  // / 10 = 2 and 30 / 10 = 3, and the map ends with the later one.
  std::map<AssetID, double> prices{{first.asset, 1}};
  Liquidation::foldRealizable(trips, prices);
  EXPECT_EQ(trips[0].markPrice, 2.0);
  EXPECT_EQ(trips[1].markPrice, 3.0);
  EXPECT_EQ(prices.at(first.asset), 3.0);
}

}  // namespace liquidation_tests
}  // namespace
}  // namespace qx
