#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Stats.h"
#include "Records/AdoptedRule.h"
#include "Records/RuleSpec.h"
#include "Records/SolanaKey.h"
#include "Sample/Sample.h"
#include "Sample/SampleTestData.h"

namespace qx {
namespace {
namespace sample_synthetic_tests {  // the file's own names, apart from its folder's in the unity build

using Kind = Sample::Kind;
using sampletest::canonical;
using sampletest::kDay;
using sampletest::kToday;
constexpr const char* kOrderProgram = "6Vo3245eszAb5wuqEMw8mGdbfRUdKbHhDHP5LcaGuTAB";

bool isBuy(const Movement& movement) {
  if (!movement.initiated || movement.deltas.size() != 2) return false;
  const auto native = movement.deltas.find("native");
  return native != movement.deltas.end() && native->second < 0;
}

bool isLiquidity(const Movement& movement) {
  return std::any_of(movement.symbols.begin(), movement.symbols.end(),
                     [](const auto& symbol) { return symbol.second.starts_with("vAMM-WETH/"); });
}

std::size_t count(const Sample& sample, bool (*which)(const Movement&)) {
  return static_cast<std::size_t>(std::count_if(sample.movements.begin(), sample.movements.end(), which));
}

TEST(SampleSynthetic, RefusesWhatItCannotBuildFrom) {
  const auto utc = Calendar::utc();
  const struct {
    std::int64_t trades;
    int days;
    Date now;
  } cases[] = {
      {10, 0, kToday},  // no day to put a burst on
      {0, 0, kToday},
      {150, 0, kToday},  // nor a span for the liquidity times
      {10, -3, kToday},
      {-1, 30, kToday},
      {std::numeric_limits<std::int64_t>::min(), 30, kToday},
      {10, 30, std::numeric_limits<double>::quiet_NaN()},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(Sample::synthetic(c.trades, 1, c.days, c.now, utc), std::invalid_argument)
        << c.trades << " trades over " << c.days << " days";
  }
}

TEST(SampleSynthetic, NoTradesStillCarriesTheAdoptedPriceStop) {
  const Sample sample = Sample::synthetic(0, 99, 1, kToday + 3'600.5, Calendar::utc());
  EXPECT_EQ(sample.day, kToday);
  EXPECT_TRUE(sample.movements.empty());
  EXPECT_TRUE(sample.curves.empty() && sample.listed.empty() && sample.symbols.empty());

  ASSERT_EQ(sample.adopted.size(), 1u);
  const AdoptedRule& rule = sample.adopted.front();
  EXPECT_EQ(rule.id, "solana.pricestop");
  EXPECT_EQ(rule.spec, (RuleSpec{RuleSpec::PriceStop{0.15}}));
  EXPECT_EQ(rule.network, Network::solana());
  EXPECT_EQ(rule.name, "Price stop");
  EXPECT_EQ(rule.advice.rule, "Price stop on Solana: sell immediately when a position is down 15% from your entry.");
  EXPECT_TRUE(rule.advice.why.empty() && rule.advice.measure.empty());
  EXPECT_EQ(rule.adoptedAt, kToday - 21 * kDay);
  EXPECT_EQ(rule.experiment, std::nullopt);
}

TEST(SampleSynthetic, OneTradeIsExactlyOneTradeWhateverTheBurstSize) {
  std::size_t kept = 0;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const Sample sample = Sample::synthetic(1, seed, 20, kToday, Calendar::utc());
    const std::size_t buys = count(sample, isBuy);
    ASSERT_LE(buys, 1u) << "seed " << seed;
    kept += buys;
    // The buy, and its sale unless the position is open or the sale was turned into an
    // order (a deposit and one or two fills).
    EXPECT_LE(sample.movements.size(), 4u) << "seed " << seed;
    EXPECT_EQ(sample.curves.size(), buys) << "seed " << seed;
  }
  EXPECT_GE(kept, 30u);  // a trade selling at 23:50 or later is the rare exception
}

TEST(SampleSynthetic, KnownAnswerForASmallTrader) {
  // Seed 42 first draws a Solana burst of two wins on 2025-06-14 at 06:07 (times worked
  // through by hand from the draws), then three more trades: two on Solana from 21:13 the
  // day before, one on Base.
  const Sample sample = Sample::synthetic(5, 42, 10, kToday, Calendar::utc());
  std::vector<Date> times;
  for (const Movement& movement : sample.movements) times.push_back(movement.time);
  EXPECT_EQ(times, (std::vector<Date>{1'749'849'180, 1'749'851'460, 1'749'852'660, 1'749'856'620, 1'749'881'220,
                                      1'749'881'220 + 4'560, 1'749'887'820, 1'749'887'820 + 3'420, 1'749'987'540,
                                      1'750'002'180}));
  EXPECT_EQ(sample.movements.front().txID,
            "3VLGHvX4o8vow7E3zwuf1og6oMUGPBpTVweDytEGjuBxyZY9aBq8G6ABYEKx8sj5Gp6RhtSNTGG4BBw9CHypb5Yk");
  EXPECT_EQ(sample.symbols.size(), 5u);
}

TEST(SampleSynthetic, TheSameSeedGivesByteEqualSamplesForTheWholeDay) {
  const auto utc = Calendar::utc();
  const Sample morning = Sample::synthetic(200, 7, 40, kToday + 60, utc);
  const Sample evening = Sample::synthetic(200, 7, 40, kToday + kDay - 1, utc);
  EXPECT_EQ(canonical(morning), canonical(evening));
  EXPECT_EQ(morning, evening);
  EXPECT_NE(canonical(Sample::synthetic(200, 8, 40, kToday, utc)), canonical(morning));
  EXPECT_NE(canonical(Sample::synthetic(201, 7, 40, kToday, utc)), canonical(morning));
}

TEST(SampleSynthetic, TradesFallInTheDaysBeforeTodayAndSellBeforeTheCut) {
  // A zone with clock changes in the span, so days of 23 and 25 hours are crossed.
  for (const auto& calendar : {Calendar::utc(), Calendar("America/New_York")}) {
    const Date now = 1'711'800'000;  // 2024-03-30, three weeks after the spring change
    const Date today = calendar.startOfDay(now);
    const int days = 45;
    const Date first = *calendar.addingDays(today, -days);
    const Sample sample = Sample::synthetic(600, 2024, days, now, calendar);
    SCOPED_TRACE(calendar.timeZoneID());

    ASSERT_TRUE(std::is_sorted(sample.movements.begin(), sample.movements.end(), [](const Movement& a, const Movement& b) {
      return a.time != b.time ? a.time < b.time : a.txID < b.txID;
    }));
    std::map<std::string, int> tokenTrades;  // buys minus sales per token
    std::size_t buys = 0;
    for (const Movement& movement : sample.movements) {
      EXPECT_TRUE(movement.wallet == Sample::kSolanaWallet || movement.wallet == Sample::kBaseWallet);
      if (isLiquidity(movement)) continue;  // times counted in seconds, not calendar days
      EXPECT_GE(movement.time, first) << movement.txID;
      if (isBuy(movement)) {
        ++buys;
        // A still-open position, kept whatever the hour, may open as late as its burst ran.
        EXPECT_LT(movement.time, today + kDay) << movement.txID;
      } else {
        EXPECT_LT(movement.time, today - 600) << movement.txID;  // a sale, its order or fills
      }
    }
    // Most of the 600 trades are kept; the cut and the still-open ones account for the rest.
    EXPECT_GT(buys, 500u);
    EXPECT_LE(buys, 600u);
    EXPECT_EQ(sample.curves.size(), sample.listed.size());
    EXPECT_EQ(sample.day, today);
  }
}

TEST(SampleSynthetic, OneLiquidityAttemptPerHundredKeptTrades) {
  // The kept count grows by at most one as the request grows by one, so walking the
  // request passes 99 and 100 kept trades.
  std::set<std::size_t> seen;
  for (std::int64_t requested = 99; requested <= 125 && !(seen.contains(99) && seen.contains(100)); ++requested) {
    const Sample sample = Sample::synthetic(requested, 31, 60, kToday, Calendar::utc());
    const std::size_t kept = count(sample, isBuy);
    seen.insert(kept);
    EXPECT_EQ(count(sample, isLiquidity), kept / 100) << requested << " requested, " << kept << " kept";
  }
  EXPECT_TRUE(seen.contains(99) && seen.contains(100));

  const Sample large = Sample::synthetic(450, 5, 60, kToday, Calendar::utc());
  EXPECT_EQ(count(large, isLiquidity), count(large, isBuy) / 100);
  for (const Movement& movement : large.movements) {
    if (!isLiquidity(movement)) continue;
    EXPECT_EQ(movement.network, Network::base());
    EXPECT_GE(movement.time, kToday - 60 * kDay);
    EXPECT_LT(movement.time, kToday);
  }
}

TEST(SampleSynthetic, PickKindFallsBackToTheLastRow) {
  // Weights summing to 0.5: the second row takes its own share and every draw past them.
  const Sample::MixRow mix[] = {{Kind::runner, 0.2}, {Kind::rug, 0.3}};
  SplitMix64 generator(17);
  std::map<Kind, int> counts;
  const int n = 20'000;
  for (int i = 0; i < n; ++i) ++counts[Sample::pickKind(mix, generator)];
  EXPECT_EQ(counts.size(), 2u);
  EXPECT_NEAR(counts[Kind::runner] / double(n), 0.2, 0.015);
  EXPECT_NEAR(counts[Kind::rug] / double(n), 0.8, 0.015);
}

/// A Solana sale of 1,000 tokens as the sample's builders make it: rent back and, for some
/// ids, a tip.
Movement solanaSale(std::string txID) {
  Movement sale = Sample::walletMovement(Network::solana(), std::move(txID), kToday - 5 * kDay, true, 0.001);
  sale.deltas = {{"native", 2.5}, {"Tok1111111111111111111111111111111111111111", -1'000}};
  sale.symbols = {{"Tok1111111111111111111111111111111111111111", "GLORP"}};
  return Sample::solanaCosts(std::move(sale), false, false);
}

TEST(SampleSellOrder, OnlySolanaSalesAreEverRewrittenAndOthersDrawNothing) {
  Movement baseSale = Sample::walletMovement(Network::base(), "0xab", kToday, true, 0.00001);
  baseSale.deltas = {{"native", 0.3}, {"0xtoken", -5}};
  Movement solanaBuy = Sample::walletMovement(Network::solana(), "buy", kToday, true, 0.001);
  solanaBuy.deltas = {{"native", -2}, {"Tok", 50}};
  Movement noCoin = solanaBuy;
  noCoin.deltas = {{"native", 0}, {"Tok", -50}};
  Movement tokenOnly = solanaBuy;
  tokenOnly.deltas = {{"Tok", -50}};
  for (const Movement& movement : {baseSale, solanaBuy, noCoin, tokenOnly}) {
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
      SplitMix64 generator(seed);
      ASSERT_EQ(Sample::sellOrder(movement, generator, kOrderProgram), std::vector<Movement>{movement});
      ASSERT_EQ(generator, SplitMix64(seed)) << "no draw for " << movement.txID;
    }
  }
}

TEST(SampleSellOrder, ASaleBecomesADepositAndItsFills) {
  int rewritten = 0;
  std::set<std::size_t> fillCounts;
  const int seeds = 4'000;
  for (std::uint64_t seed = 0; seed < seeds; ++seed) {
    const Movement sale = solanaSale("sale" + std::to_string(seed % 7));
    SplitMix64 generator(seed);
    const auto out = Sample::sellOrder(sale, generator, kOrderProgram);
    if (out.size() == 1) {
      EXPECT_EQ(out.front(), sale);
      continue;
    }
    ++rewritten;
    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_TRUE(out.size() == 2 || out.size() == 3);
    const std::size_t n = out.size() - 1;
    fillCounts.insert(n);
    const std::string token = "Tok1111111111111111111111111111111111111111";

    const Movement& deposit = out.front();
    EXPECT_EQ(deposit.time, sale.time - 30);
    EXPECT_TRUE(deposit.initiated);
    EXPECT_EQ(deposit.fee, sale.fee);
    EXPECT_EQ(deposit.wallet, sale.wallet);
    EXPECT_EQ(deposit.deltas, (std::map<std::string, double>{{token, -1'000}}));
    EXPECT_EQ(deposit.symbols, sale.symbols);
    EXPECT_EQ(deposit.programs, std::vector<std::string>{kOrderProgram});
    EXPECT_FALSE(deposit.costs || deposit.drawnFrom || deposit.receivedFrom);
    EXPECT_NE(deposit.txID, sale.txID);
    ASSERT_TRUE(deposit.sentTo && deposit.sentTo->size() == 1u);
    const std::string account = deposit.sentTo->at(token);
    const auto bytes = SolanaKey::base58Decode(account);
    ASSERT_TRUE(bytes && bytes->size() == 32u);
    EXPECT_FALSE(SolanaKey::isOnCurve(*bytes));

    // The fills pay out the sale's coin less the rent coming back, plus the tip paid.
    const double proceeds = sale.deltas.at("native") - sale.costs->rentRefunded + sale.costs->paid();
    const std::vector<double> fractions = n == 2 ? std::vector<double>{0.4, 0.6} : std::vector<double>{1.0};
    for (std::size_t i = 0; i < n; ++i) {
      const Movement& fill = out[1 + i];
      EXPECT_EQ(fill.time, sale.time - 10.0 * static_cast<double>(n - 1 - i));
      EXPECT_FALSE(fill.initiated);
      EXPECT_EQ(fill.fee, 0);
      EXPECT_EQ(fill.wallet, sale.wallet);
      EXPECT_TRUE(fill.symbols.empty());
      EXPECT_FALSE(fill.programs || fill.costs || fill.sentTo);
      ASSERT_EQ(fill.deltas.size(), 1u);
      EXPECT_DOUBLE_EQ(fill.deltas.at("native"), proceeds * fractions[i]);
      ASSERT_TRUE(fill.drawnFrom);
      EXPECT_EQ(*fill.drawnFrom, (std::map<std::string, std::map<std::string, double>>{{token, {{account, 1'000 * fractions[i]}}}}));
    }
    EXPECT_EQ(out.back().txID, sale.txID);

    // The draws in their stated order: the 3 % draw, the account, the deposit's id, the
    // 1/3 draw, the id of each fill but the last.
    SplitMix64 replay(seed);
    Stats::uniform(replay, 0, 1);
    std::vector<std::uint8_t> drawn(32);
    do {
      for (auto& byte : drawn) byte = static_cast<std::uint8_t>(replay.next() & 0xff);
    } while (SolanaKey::isOnCurve(drawn));
    EXPECT_EQ(SolanaKey::base58Encode(drawn), account);
    EXPECT_EQ(Sample::txID(Network::solana(), replay), deposit.txID);
    EXPECT_EQ(Stats::uniform(replay, 0, 1) < 1.0 / 3, n == 2);
    if (n == 2) {
      EXPECT_EQ(Sample::txID(Network::solana(), replay), out[1].txID);
    }
    EXPECT_EQ(replay, generator);
  }
  // About three sales in a hundred, a third of them in two fills.
  EXPECT_NEAR(rewritten / double(seeds), 0.03, 0.012);
  EXPECT_EQ(fillCounts, (std::set<std::size_t>{1, 2}));
}

TEST(SampleSellOrder, SyntheticSamplesCarryResolvableOrders) {
  const Sample sample = Sample::synthetic(1'500, 11, 60, kToday, Calendar::utc());
  std::map<std::string, double> deposited;  // order account → tokens put in
  std::map<std::string, double> drawn;      // order account → tokens drawn by fills
  std::set<std::string> ids;
  for (const Movement& movement : sample.movements) {
    EXPECT_TRUE(ids.insert(movement.txID).second) << "a transaction id twice: " << movement.txID;
    if (movement.programs && movement.programs->front() == kOrderProgram) {
      EXPECT_EQ(movement.network, Network::solana());
      for (const auto& [token, account] : *movement.sentTo) deposited[account] += -movement.deltas.at(token);
    }
    if (movement.drawnFrom) {
      for (const auto& [token, from] : *movement.drawnFrom)
        for (const auto& [account, amount] : from) drawn[account] += amount;
    }
  }
  EXPECT_FALSE(deposited.empty());
  ASSERT_EQ(deposited.size(), drawn.size());
  for (const auto& [account, amount] : deposited) EXPECT_NEAR(drawn[account], amount, 1e-9 * amount) << account;
}

}  // namespace sample_synthetic_tests
}  // namespace
}  // namespace qx
