#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Calendar.h"
#include "Sample/Sample.h"

namespace qx {
namespace {
namespace sample_rotation_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kToday = 1'750'032'000;  // 2025-06-16 00:00 UTC
constexpr double kDay = 86'400;
constexpr double kRent = 0.00203928;

double tipOf(const Movement& movement) {
  return movement.costs && !movement.costs->paidTo.empty() ? movement.costs->paidTo.begin()->second : 0;
}

Sample::Trade tradeAt(Date open, double hold) {
  Sample::Trade trade;
  trade.network = Network::solana();
  trade.open = open;
  trade.hold = hold;
  return trade;
}

TEST(SampleRotation, NoQuietDayNoRotation) {
  std::vector<Sample::Trade> trades;
  // Days 2 to 12 ago each hold a buy or a sale: the even days a buy, the odd ones a sale
  // of a trade bought the evening before.
  for (int d = 2; d <= 12; ++d) {
    const Date day = kToday - d * kDay;
    trades.push_back(d % 2 == 0 ? tradeAt(day + 10 * 3'600, 0) : tradeAt(day - 3'600, 2 * 3'600));
  }
  const auto none = Sample::rotation(trades, kToday, Calendar::utc());
  EXPECT_TRUE(none.curves.empty());
  EXPECT_TRUE(none.listed.empty());
  EXPECT_TRUE(none.symbols.empty());
  EXPECT_TRUE(none.movements.empty());

  // With only day 7 freed, that is the rotation's day.
  trades[5] = tradeAt(kToday - 8 * kDay + 3'600, 0);
  const auto rotated = Sample::rotation(trades, kToday, Calendar::utc());
  ASSERT_EQ(rotated.movements.size(), 21u);
  EXPECT_EQ(Calendar::utc().startOfDay(rotated.movements.front().time), kToday - 7 * kDay);
}

TEST(SampleRotation, NineHopsThenThreeHeldTokens) {
  const auto calendar = Calendar::utc();
  const auto rotation = Sample::rotation({}, kToday, calendar);
  // With no trade at all, the first day looked at (two days ago) is quiet.
  const Date quiet = kToday - 2 * kDay;
  ASSERT_EQ(rotation.movements.size(), 21u);
  ASSERT_EQ(rotation.curves.size(), 12u);
  EXPECT_EQ(rotation.listed.size(), 12u);
  EXPECT_EQ(rotation.movements[0].time, quiet + 15 * 3'600 + 10 * 60);
  EXPECT_EQ(rotation.movements[8].time, quiet + 21 * 3'600 + 40 * 60);  // leg two starts afresh

  const std::vector<std::string> symbols = {"SPIN",  "LOOP",  "TWIRL", "EDDY",  "SWIRL", "ORBIT",
                                            "CYCLE", "GYRE",  "VORTEX", "WHIRL", "HELIX", "SPIRAL"};
  // Tokens in the order the movements first name them.
  std::vector<std::string> order;
  std::map<std::string, int> count;
  for (const auto& movement : rotation.movements) {
    EXPECT_EQ(movement.network, Network::solana());
    EXPECT_EQ(movement.wallet, Sample::kSolanaWallet);
    ASSERT_TRUE(movement.programs);
    EXPECT_EQ(movement.programs->front(), "6EF8rrecthR5Dkzon8Nwu78hRvfCKubJ14M5uBEwF6P");
    for (const auto& [address, symbol] : movement.symbols) {
      if (count[address]++ == 0) order.push_back(symbol);
      const auto key = AssetID::token(Network::solana(), address).priceKey();
      EXPECT_EQ(rotation.symbols.at(key), symbol);
    }
  }
  EXPECT_EQ(order, symbols);
  EXPECT_EQ(std::count_if(count.begin(), count.end(), [](const auto& entry) { return entry.second == 2; }), 9);

  // Hops: a buy then its sale; each next buy 1 to 4 minutes after the sale.
  for (std::size_t i = 0; i < 18; i += 2) {
    const auto& buy = rotation.movements[i];
    const auto& sale = rotation.movements[i + 1];
    const std::string address = buy.symbols.begin()->first;
    EXPECT_GT(buy.deltas.at(address), 0);
    EXPECT_EQ(sale.deltas.at(address), -buy.deltas.at(address));
    EXPECT_LT(buy.deltas.at("native"), 0);
    EXPECT_GT(sale.deltas.at("native"), 0);
    EXPECT_LT(sale.time - buy.time, 13 * 60);
    if (i != 0 && i != 8) {
      const double gap = buy.time - rotation.movements[i - 1].time;
      EXPECT_GE(gap, 60);
      EXPECT_LE(gap, 240);
    }
  }
  // The three holds are bought 2, 5 and 8 minutes after the last sale and never sold.
  const Date lastSale = rotation.movements[17].time;
  const double offsets[] = {120, 300, 480};
  const double ratios[] = {0.94, 0.89, 1.08};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& hold = rotation.movements[18 + i];
    EXPECT_EQ(hold.time, lastSale + offsets[i]);
    EXPECT_EQ(count.at(hold.symbols.begin()->first), 1);
    const auto key = AssetID::token(Network::solana(), hold.symbols.begin()->first).priceKey();
    const auto& curve = rotation.curves.at(key);
    ASSERT_EQ(curve.times.size(), 6u);
    EXPECT_EQ(curve.times.back(), kToday - 3'600);
    const double p0 = *curve.value(hold.time);
    EXPECT_NEAR(std::exp(curve.logs.back()), ratios[i] * p0, p0 * 1e-12);
  }

  // Its own generator: the same again, whatever drew before.
  EXPECT_EQ(Sample::rotation({}, kToday, calendar).movements, rotation.movements);
}

TEST(SampleRotation, AHopSellsAtItsReturnLessSlippageBothWays) {
  const auto rotation = Sample::rotation({}, kToday, Calendar::utc());
  ASSERT_EQ(rotation.movements.size(), 21u);
  // Hop three of the first leg returns +5 % before slippage.
  const Movement& buy = rotation.movements[4];
  const Movement& sale = rotation.movements[5];
  ASSERT_EQ(sale.time - buy.time, 12 * 60);
  const std::string address = buy.symbols.begin()->first;
  const auto& curve = rotation.curves.at(AssetID::token(Network::solana(), address).priceKey());

  const double solBuy = Sample::nativeQuote(Network::solana(), buy.time).price;
  const double solSale = Sample::nativeQuote(Network::solana(), sale.time).price;
  const double amount = (-buy.deltas.at("native") - kRent - tipOf(buy)) * solBuy;
  const double proceeds = (sale.deltas.at("native") - kRent + tipOf(sale)) * solSale;
  const double qty = buy.deltas.at(address);
  EXPECT_EQ(sale.deltas.at(address), -qty);
  const double p0 = *curve.value(buy.time);
  const double x = amount / (qty * p0) - 1;
  ASSERT_GE(x, 0.006 - 1e-9);
  ASSERT_LE(x, 0.014 + 1e-9);
  const double c = *curve.value(sale.time);
  EXPECT_NEAR(c, p0 * 1.05 * (1 - x) / (1 + x), c * 1e-9);
  EXPECT_NEAR(proceeds, qty * c * (1 - x), proceeds * 1e-9);
  EXPECT_NEAR(proceeds / amount, 1.05 * (1 - x) * (1 - x) / ((1 + x) * (1 + x)), 1e-9);
}

}  // namespace sample_rotation_tests
}  // namespace
}  // namespace qx
