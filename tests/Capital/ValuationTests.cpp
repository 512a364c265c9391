/*
 * Checks how Valuation prices an asset at a given moment, which assets it counts as cash, where
 * calendar days end and which price points it collects. The price tests fill a PriceSnapshot by
 * hand and pass it on with a map of current prices. A lookup tries the stablecoin rule, the
 * current price, the 300 s bucket, the hourly bucket and then the price points, and stops at the
 * first that answers. The day-end tests use fixed timestamps in UTC and Berlin time, because a
 * local day is not always 86,400 s long.
 */
#include <gtest/gtest.h>

#include "Capital/Valuation.h"
#include "CapitalFixtures.h"
#include "Records/CapitalFlows.h"

namespace qx {
namespace {

using test::kT0;

TEST(Valuation, UsdPriceTakesTheFirstRuleThatApplies) {
  const Network base = Network::base();
  const AssetID eth = AssetID::native(base);
  const AssetID usdc = test::usdcOn(base);
  const AssetID token = AssetID::token(base, "0x1234567890123456789012345678901234567890");
  // Ten days after kT0, so the rows timed near kT0 lie far outside the last 1,800 s, where the
  // current price answers.
  const Date now = kT0 + 10 * test::kDay;

  PriceSnapshot snapshot;
  test::cachePrice(snapshot, eth, now - 1'800, 3'000, 300);   // would answer rule 3 too
  test::cachePrice(snapshot, eth, now - 1'801, 2'900, 300);
  test::cachePrice(snapshot, eth, kT0 + 7'000, 2'500, 3'600);  // only the hourly bucket
  test::cachePrice(snapshot, token, kT0 + 7'000, 0.02, 300);
  // Each ETH source holds a different price, so the expected number tells which rule answered.
  // USDC at 0.99 shows that the stablecoin rule comes before the current price.
  const std::unordered_map<AssetID, double> current = {{eth, 3'100}, {usdc, 0.99}};
  Valuation::Context context{snapshot, now, current, {}};
  context.points[eth] = {{kT0, 2'000}, {kT0 + test::kDay, 2'200}};

  struct Case {
    const char* what;
    AssetID asset;
    Date time;
    std::optional<double> price;
  };
  const std::vector<Case> cases = {
      {"a stablecoin is always 1, whatever the current price says", usdc, now, 1.0},
      {"1,800 s before now the current price holds", eth, now - 1'800, 3'100},
      {"one second earlier the snapshot's 300 s bucket", eth, now - 1'801, 2'900},
      {"then the hourly bucket", eth, kT0 + 7'000, 2'500},
      {"then the last point at or before the time", eth, kT0 + test::kDay + 5, 2'200},
      {"a point exactly at the time counts", eth, kT0 + test::kDay, 2'200},
      {"before every point the earliest", eth, kT0 - 50'000, 2'000},
      {"a token's own snapshot price", token, kT0 + 7'000, 0.02},
      {"a token without any price has none", token, kT0 + 90'000, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(context.usdPrice(c.asset, c.time), c.price) << c.what;
  // The same lookup gives nullopt in the last row above: the token's one price is 83,000 s older,
  // and it has no current price or points.
  EXPECT_EQ(context.usdOrZero(token, kT0 + 90'000), 0);
}

TEST(Valuation, CashAssetsAreCoinsAndStablecoins) {
  EXPECT_TRUE(Valuation::isCashAsset(AssetID::native(Network::solana())));
  EXPECT_TRUE(Valuation::isCashAsset(test::usdcOn(Network::ethereum())));
  EXPECT_FALSE(Valuation::isCashAsset(AssetID::token(Network::base(), "0x1234567890123456789012345678901234567890")));
}

TEST(DayEnds, LastSecondOfEachCalendarDayBeforeTheEnd) {
  const Calendar utc = Calendar::utc();
  const Date noon = 1'700'049'600;  // 2023-11-15 12:00 UTC
  const Date midnight = noon + 12 * 3'600;
  // The range runs from noon to 10:00 two days later and crosses two midnights, so it gives two
  // day ends.
  EXPECT_EQ(Valuation::dayEnds(noon, noon + 2 * test::kDay - 2 * 3'600, utc),
            (std::vector<Date>{midnight - 1, midnight + test::kDay - 1}));
  // Stops at 23:30, before the first day is over.
  EXPECT_TRUE(Valuation::dayEnds(noon, noon + 11.5 * 3'600, utc).empty());
  // The end of a day whose next midnight is the end itself is not included.
  EXPECT_TRUE(Valuation::dayEnds(noon, midnight, utc).empty());
  EXPECT_EQ(Valuation::dayEnds(noon, midnight + 1, utc), std::vector<Date>{midnight - 1});
}

TEST(DayEnds, DaysWithATimeChangeFollowTheLocalCalendar) {
  // The two expected ends lie 82,800 s apart in spring and 90,000 s apart in autumn, so stepping
  // by a fixed 86,400 s would miss the second by an hour.
  const Calendar berlin("Europe/Berlin");
  // Spring: 31 March 2024 has 23 hours; its last second is 21:59:59 UTC.
  EXPECT_EQ(Valuation::dayEnds(1'711'796'400, 1'711'965'600, berlin),
            (std::vector<Date>{1'711'839'599, 1'711'922'399}));
  // Autumn: 27 October 2024 has 25 hours.
  EXPECT_EQ(Valuation::dayEnds(1'729'936'800, 1'730'109'600, berlin),
            (std::vector<Date>{1'729'979'999, 1'730'069'999}));
}

TEST(Valuation, PricePointsFollowTheMarksAndEndWithTheCurrentPrice) {
  const Network base = Network::base();
  const AssetID eth = AssetID::native(base);
  const Calendar utc = Calendar::utc();
  const Date first = 1'700'049'600;  // 12:00
  const Date dayEnd = first + 12 * 3'600 - 1;
  const Date now = first + test::kDay;
  PriceSnapshot snapshot;
  test::cachePrice(snapshot, eth, first, 2'000, 300);
  test::cachePrice(snapshot, eth, dayEnd, 2'100, 3'600);  // only hourly at the day end
  const std::unordered_map<AssetID, double> current = {{eth, 2'300}};
  const auto points = Valuation::pricePoints({first, first + 2'000}, {eth}, snapshot, current, now, utc);
  // The second activity has no price in either bucket and is left out.
  EXPECT_EQ(points.at(eth), (std::vector<std::pair<Date, double>>{{first, 2'000}, {dayEnd, 2'100}, {now, 2'300}}));
  // An asset without prices still gets an entry with an empty list; at() would throw if the key
  // were absent.
  EXPECT_TRUE(Valuation::pricePoints({first}, {AssetID::native(Network::solana())}, snapshot, {}, now, utc)
                  .at(AssetID::native(Network::solana()))
                  .empty());
}

}  // namespace
}  // namespace qx
