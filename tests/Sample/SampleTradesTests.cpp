/*
 * Checks how the sample's trades come about, step by step: values drawn for each kind, the price
 * path between entry and exit, ids and fees, the sharing of tokens, and the movements and curves
 * made from them. The first tests feed hand-made trades to single functions. The last two build
 * the full set through buildSample and hold movements, curves and trades against each other. One
 * generator passes through successive steps, so the order of calls is part of the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Base58.h"
#include "Foundation/Calendar.h"
#include "Foundation/Stats.h"
#include "Sample/Sample.h"

namespace qx {
namespace {
namespace sample_trades_tests {  // the file's own names, apart from its folder's in the unity build

using Kind = Sample::Kind;

// Coin that a Solana buy pays as rent and the sell gets back.
constexpr double kRent = 0.00203928;
constexpr Date kToday = 1'750'032'000;  // 2025-06-16 00:00 UTC

// Hold, size, return, slip and group keep their defaults. With the hold left alone the trade
// counts as still open, which the open position test relies on.
Sample::Trade tradeOf(const Network& network, Kind kind, Date open = kToday - 86'400) {
  Sample::Trade trade;
  trade.network = network;
  trade.kind = kind;
  trade.open = open;
  return trade;
}

struct Range {
  double lo;
  double hi;
};

TEST(SampleTrades, ValuesStayInTheirKindsRanges) {
  const Network sol = Network::solana();
  const Network base = Network::base();
  struct Case {
    const char* name;
    Network network;
    Kind kind;
    bool grouped;
    bool inWindow;
    bool afterAdoption;
    Range minutes;
    Range ret;
  };
  // The two flags matter for losses: inWindow deepens a plain loss to between 25% and 50%, and
  // afterAdoption keeps a big loss between 17% and 24%. A group shortens a loss to 12 to 40
  // minutes.
  const Case cases[] = {
      {"win on Solana", sol, Kind::win, false, false, false, {15, 85}, {0.07, 0.32}},
      {"win on Base", base, Kind::win, false, false, false, {50, 300}, {0.04, 0.22}},
      {"runner", sol, Kind::runner, false, false, false, {70, 200}, {0.55, 1.40}},
      {"loss on Solana", sol, Kind::loss, false, false, false, {25, 200}, {-0.105, -0.025}},
      {"loss on Base", base, Kind::loss, false, false, false, {60, 400}, {-0.12, -0.03}},
      {"loss in a run", sol, Kind::loss, true, false, false, {12, 40}, {-0.105, -0.025}},
      {"loss before the rule", sol, Kind::loss, false, true, false, {25, 200}, {-0.50, -0.25}},
      {"big loss on Solana", sol, Kind::bigLoss, false, false, false, {200, 600}, {-0.62, -0.30}},
      {"big loss on Base", base, Kind::bigLoss, false, false, false, {300, 700}, {-0.38, -0.25}},
      {"big loss after the rule", sol, Kind::bigLoss, false, false, true, {200, 600}, {-0.24, -0.17}},
      {"round trip", sol, Kind::roundTrip, false, false, false, {60, 180}, {-0.07, 0.05}},
      {"rug", sol, Kind::rug, false, false, false, {25, 110}, {-0.94, -0.84}},
      {"flip", sol, Kind::flip, false, false, false, {1, 3}, {-0.04, 0.06}},
      {"stopped", sol, Kind::stopped, false, false, false, {60, 180}, {-0.17, -0.155}},
      {"oversized", base, Kind::oversized, false, false, false, {120, 480}, {-0.20, -0.07}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeding by name gives each case its own draws, so adding or moving a case leaves the others
    // as they were. Renaming one changes its draws.
    SplitMix64 generator(Stats::seed(c.name));
    for (int i = 0; i < 300; ++i) {
      auto trade = tradeOf(c.network, c.kind);
      if (c.grouped) trade.group = 1;
      Sample::fillTrade(trade, c.inWindow, c.afterAdoption, generator);
      const double minutes = trade.hold / 60;
      ASSERT_EQ(minutes, std::round(minutes));
      ASSERT_GE(minutes, c.minutes.lo);
      ASSERT_LE(minutes, c.minutes.hi);
      ASSERT_GE(trade.ret, c.ret.lo);
      ASSERT_LE(trade.ret, c.ret.hi);
      const bool solana = c.network == sol;
      // The size of an oversized trade replaces the network's usual range, so this kind is tested
      // first.
      const Range usd = c.kind == Kind::oversized ? Range{2'200, 3'400} : solana ? Range{140, 520} : Range{350, 900};
      const Range slip = solana ? Range{0.004, 0.015} : Range{0.002, 0.006};
      ASSERT_GE(trade.usd, usd.lo);
      ASSERT_LE(trade.usd, usd.hi);
      ASSERT_GE(trade.slip, slip.lo);
      ASSERT_LE(trade.slip, slip.hi);
    }
  }
}

TEST(SampleTrades, FixedShapesOfFlipsAndStops) {
  auto stopped = tradeOf(Network::solana(), Kind::stopped);
  stopped.hold = 3'600;
  stopped.ret = -0.16;
  stopped.slip = 0.01;
  SplitMix64 generator(3);
  const auto knots = Sample::shape(stopped, generator);
  ASSERT_EQ(knots.size(), 6u);
  EXPECT_EQ(knots[0], (Sample::Knot{0, 0}));
  EXPECT_EQ(knots[1].u, 0.15);
  EXPECT_EQ(knots[2].u, 0.5);
  EXPECT_EQ(knots[3].u, 0.85);
  EXPECT_GE(knots[3].r, -0.095);
  EXPECT_LE(knots[3].r, -0.08);
  // The price reaches -10% half a minute before the close, at u = 1 - 30/3600 ≈ 0.9917, and covers
  // the rest of the fall in those last 30 seconds.
  EXPECT_EQ(knots[4], (Sample::Knot{1 - 30.0 / 3'600, -0.10}));
  EXPECT_EQ(knots[5], (Sample::Knot{1, stopped.move()}));
  // The price move contains the slip on both sides: 1.01 × 0.84 / 0.99 - 1 ≈ -0.143. A fall of
  // 14.3% on the curve thus becomes the trade's 16% loss.
  EXPECT_NEAR(stopped.move(), 1.01 * 0.84 / 0.99 - 1, 1e-15);

  auto flip = tradeOf(Network::solana(), Kind::flip);
  flip.hold = 120;
  flip.ret = 0.05;
  flip.slip = 0.01;
  SplitMix64 untouched(3);
  const auto flipKnots = Sample::shape(flip, untouched);
  // Here the move is 1.01 × 1.05 / 0.99 - 1 ≈ 0.0712, so the middle knot lies at about 0.0356.
  EXPECT_EQ(flipKnots, (std::vector<Sample::Knot>{{0, 0}, {0.5, 0.5 * flip.move()}, {1, flip.move()}}));
  EXPECT_EQ(untouched, SplitMix64(3));  // no draws
}

TEST(SampleTrades, RefinedShapesRunFromEntryToExitThroughWobbledMidpoints) {
  const Kind kinds[] = {Kind::win, Kind::runner, Kind::loss, Kind::bigLoss, Kind::roundTrip, Kind::rug, Kind::oversized};
  // The entries match kinds by position; a kind added above needs its count here.
  const std::size_t knots[] = {5, 7, 5, 7, 6, 7, 5};  // (0, 0), the kind's knots, (1, m)
  SplitMix64 generator(11);
  for (std::size_t k = 0; k < std::size(kinds); ++k) {
    for (int i = 0; i < 50; ++i) {
      auto trade = tradeOf(Network::solana(), kinds[k]);
      Sample::fillTrade(trade, false, false, generator);
      const auto shape = Sample::shape(trade, generator);
      // Refining puts one new knot between each pair of neighbours, so n knots become 2n - 1: 5
      // turn into 9, and 7 into 13.
      ASSERT_EQ(shape.size(), 2 * knots[k] - 1) << static_cast<int>(kinds[k]);
      EXPECT_EQ(shape.front(), (Sample::Knot{0, 0}));
      EXPECT_EQ(shape.back(), (Sample::Knot{1, trade.move()}));
      // Odd indices are the inserted knots. They lie exactly halfway in time, and their height may
      // leave the straight line by at most 0.012.
      for (std::size_t j = 1; j + 1 < shape.size(); j += 2) {
        EXPECT_LT(shape[j - 1].u, shape[j].u);
        EXPECT_LT(shape[j].u, shape[j + 1].u);
        EXPECT_DOUBLE_EQ(shape[j].u, (shape[j - 1].u + shape[j + 1].u) / 2);
        EXPECT_LE(std::abs(shape[j].r - (shape[j - 1].r + shape[j + 1].r) / 2), 0.012 + 1e-12);
      }
    }
  }
}

TEST(SampleTrades, TransactionIDsAndFees) {
  SplitMix64 generator(5);
  const auto solanaID = base58Decode(Sample::txID(Network::solana(), generator));
  ASSERT_TRUE(solanaID);
  EXPECT_EQ(solanaID->size(), 64u);
  const std::string baseID = Sample::txID(Network::base(), generator);
  // 0x and 64 hex digits, which is 32 bytes.
  ASSERT_EQ(baseID.size(), 66u);
  EXPECT_EQ(baseID.substr(0, 2), "0x");
  EXPECT_EQ(baseID.find_first_not_of("0123456789abcdef", 2), std::string::npos);

  // The coin is priced at the nearest 300-second mark, halves away from zero.
  const auto quote = Sample::nativeQuote(Network::base(), 1'050);
  // 1050 / 300 = 3.5 rounds up to mark 4, which is 1200; 1049.9 stays just below the half and
  // falls to 900.
  EXPECT_EQ(quote.mark, 1'200);
  EXPECT_EQ(quote.price, Sample::nativePrice(1'200, 3'300, 2.3));
  EXPECT_EQ(Sample::nativeQuote(Network::solana(), 1'049.9).mark, 900);
  for (int i = 0; i < 100; ++i) {
    // The fee comes back in coin, so it is multiplied by the price at the same time to test its
    // dollar range. The small tolerance takes up the rounding of dividing and multiplying again.
    const double usd = Sample::fee(Network::solana(), kToday, generator) * Sample::nativeQuote(Network::solana(), kToday).price;
    ASSERT_GE(usd, 0.06 - 1e-12);
    ASSERT_LE(usd, 0.40 + 1e-12);
  }
}

TEST(SampleTrades, BaseTokensWaitHalfAnHourAfterASale) {
  const Date start = kToday - 10 * 86'400;
  std::vector<Sample::Trade> trades;
  // Twelve trades fill the twelve Base tokens; each sells an hour after its buy.
  for (int i = 0; i < 12; ++i) {
    // Openings one second apart put the sales at start + 3600 to start + 3611, which decides when
    // each token is free again.
    auto trade = tradeOf(Network::base(), Kind::win, start + i);
    trade.hold = 3'600;
    trades.push_back(trade);
  }
  // All twelve are busy: a thirteenth token. Then the first's sale plus exactly 1,800 s:
  // still not free; one second later every one of the twelve is free again.
  auto busy = tradeOf(Network::base(), Kind::win, start + 1'000);
  // The long hold keeps the thirteenth token occupied past the last trade.
  busy.hold = 10 * 86'400;
  trades.push_back(busy);
  trades.push_back(tradeOf(Network::base(), Kind::win, start + 3'600 + 1'800));
  // Which token is taken may depend on the draws, so the rule is tried with twenty seeds.
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    SplitMix64 generator(seed);
    const auto tokens = Sample::assignTokens(trades, generator);
    ASSERT_EQ(tokens.size(), 14u);
    for (std::size_t i = 0; i < 12; ++i) ASSERT_EQ(tokens[i].trades.size(), 1u) << i;
    EXPECT_EQ(tokens[12].symbol, "BUOY2");
    EXPECT_EQ(tokens[12].trades.front().open, busy.open);
    EXPECT_EQ(tokens[13].symbol, "KELP2");  // extra tokens are never reused
  }
  // The trade now opens at start + 5412. The last of the twelve sales was at start + 3611, and
  // 1801 seconds have passed since; one second less and that token would still be waiting.
  trades.back().open += 12;  // now more than 1,800 s after each of the twelve sales
  bool reused = true;
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    SplitMix64 generator(seed);
    // 13 tokens are the twelve and the busy one, so the last trade must have gone to one already
    // there. One seed that makes a fourteenth turns the result false for good.
    reused = reused && Sample::assignTokens(trades, generator).size() == 13;
  }
  EXPECT_TRUE(reused);
}

TEST(SampleTrades, OpenPositionsEndTheirCurvesAtTheSampleDay) {
  std::vector<Sample::Token> tokens;
  SplitMix64 generator(9);
  const auto solana = Sample::newToken(Network::solana(), tokens, generator);
  const auto base = Sample::newToken(Network::base(), tokens, generator);
  auto held = tradeOf(Network::solana(), Kind::loss, kToday - 86'400);  // its day-later point falls on the day
  held.usd = 420;
  held.slip = 0.01;
  tokens[solana].trades.push_back(held);
  auto recent = tradeOf(Network::base(), Kind::win, kToday - 3 * 3'600);
  recent.usd = 600;
  recent.slip = 0.004;
  tokens[base].trades.push_back(recent);

  const auto history = Sample::tokenHistory(tokens, kToday, generator);
  ASSERT_EQ(history.movements.size(), 2u);  // buys only
  for (const auto& token : tokens) {
    SCOPED_TRACE(token.symbol);
    const auto& curve = history.curves.at(AssetID::token(token.network, token.address).priceKey());
    const bool isSolana = token.network == Network::solana();
    const auto& trade = token.trades.front();
    // Entry price from the buy: usd ÷ (quantity × (1 + slip)).
    const auto& buy = *std::find_if(history.movements.begin(), history.movements.end(),
                                    [&](const Movement& m) { return m.deltas.contains(token.address); });
    // This inverts the purchase: slip raises the price paid, so the quantity is usd / (entry × (1
    // + slip)).
    const double entry = trade.usd / (buy.deltas.at(token.address) * (1 + trade.slip));
    EXPECT_NEAR(*curve.value(trade.open), entry, entry * 1e-12);
    EXPECT_EQ(curve.times.back(), kToday);
    // The curve stores logarithms. At the sample day the Solana position stands at 28% of its
    // entry price and the Base position at 114%.
    EXPECT_NEAR(std::exp(curve.logs.back()), entry * (isSolana ? 0.28 : 1.14), entry * 1e-12);
    EXPECT_TRUE(std::is_sorted(curve.times.begin(), curve.times.end(), std::less_equal<>()))
        << "times ascend strictly";
    // The Solana hold keeps (0, 2,400 and 10,800 s) before the day; the Base one (0, 3,600).
    const auto fixed = std::count_if(curve.times.begin(), curve.times.end(), [&](double t) { return t >= trade.open; });
    EXPECT_EQ(fixed, isSolana ? 4 : 3);
  }
}

TEST(SampleTrades, LiquidityGoesIntoTheFirstPricedBaseToken) {
  std::vector<Sample::Token> tokens;
  SplitMix64 generator(4);
  Sample::newToken(Network::base(), tokens, generator);  // no curve
  const auto second = Sample::newToken(Network::base(), tokens, generator);
  const auto third = Sample::newToken(Network::base(), tokens, generator);
  Sample::Curves curves;
  auto keyOf = [&](std::size_t i) { return AssetID::token(Network::base(), tokens[i].address).priceKey(); };
  // The three tokens are a missing curve, a curve that begins too late and one that fits, so the
  // search has to pass over two before it finds its token.
  curves[keyOf(second)] = Sample::Curve{{kToday}, {std::log(2.0)}};  // not yet priced at the time below
  curves[keyOf(third)] = Sample::Curve{{kToday - 86'400}, {std::log(0.5)}};

  const SplitMix64 before = generator;
  // An hour before the third curve begins no token has a price. The unchanged generator matters
  // because a skipped move must not shift later draws.
  EXPECT_FALSE(Sample::liquidityMove(kToday - 90'000, tokens, curves, generator));
  EXPECT_EQ(generator, before);  // no draws without a priced token

  const Date at = kToday - 3'600;
  const auto move = Sample::liquidityMove(at, tokens, curves, generator);
  ASSERT_TRUE(move);
  EXPECT_EQ(move->network, Network::base());
  EXPECT_EQ(move->wallet, Sample::kBaseWallet);
  EXPECT_EQ(move->time, at);
  EXPECT_TRUE(move->initiated);
  const double ether = 450 / Sample::nativeQuote(Network::base(), at).price;
  ASSERT_EQ(move->deltas.size(), 3u);
  EXPECT_DOUBLE_EQ(move->deltas.at("native"), -ether);
  // Both sides are worth 450 dollars: at a price of 0.5 that makes 900 tokens, set against 450
  // dollars of the coin.
  EXPECT_DOUBLE_EQ(move->deltas.at(tokens[third].address), -900);
  std::string pool;
  for (const auto& [address, symbol] : move->symbols) {
    // The pool's address is drawn, so it is found as the one symbol entry that is not the token.
    if (address != tokens[third].address) pool = address;
  }
  ASSERT_EQ(pool.size(), 42u);
  EXPECT_EQ(move->symbols.at(pool), "vAMM-WETH/" + tokens[third].symbol);
  EXPECT_DOUBLE_EQ(move->deltas.at(pool), std::sqrt(ether * 900));
  EXPECT_FALSE(move->costs);
}

/// The sample's own trades, tokens and histories, drawn as its construction draws them.
struct Built {
  std::vector<Sample::Trade> trades;
  std::vector<Sample::Token> tokens;
  Sample::History history;
};

// The three steps use the same generator, and each starts where the one before stopped. Swapping
// them or adding a draw in between gives a different sample.
Built buildSample(Date today) {
  Built built;
  SplitMix64 generator(Sample::kSeed);
  built.trades = Sample::trades(today, Calendar::utc(), generator);
  built.tokens = Sample::assignTokens(built.trades, generator);
  built.history = Sample::tokenHistory(built.tokens, today, generator);
  return built;
}

TEST(SampleTrades, BuysAndSellsCarryTheTradesValues) {
  const Built built = buildSample(kToday);
  // Movements lie token by token, a buy followed by its sell if there is one. This index walks
  // them in step with the trades, so one movement too many or too few misaligns everything after
  // it.
  std::size_t next = 0;
  int closed = 0;
  for (const auto& token : built.tokens) {
    const bool solana = token.network == Network::solana();
    const auto& curve = built.history.curves.at(AssetID::token(token.network, token.address).priceKey());
    for (const auto& trade : token.trades) {
      ASSERT_LT(next, built.history.movements.size());
      const Movement& buy = built.history.movements[next++];
      ASSERT_EQ(buy.time, trade.open);
      const double quantity = buy.deltas.at(token.address);
      // Rent and tip moved the Solana coin besides the trade itself.
      auto tipOf = [](const Movement& m) { return m.costs && !m.costs->paidTo.empty() ? m.costs->paidTo.begin()->second : 0; };
      // The buy's native delta is -(usd / price) - rent - tip. Taking off the last two leaves the
      // trade's own amount, which times the coin price must give usd. Base movements carry
      // neither.
      const double buyRest = solana ? -kRent - tipOf(buy) : 0;
      EXPECT_NEAR(-(buy.deltas.at("native") - buyRest) * Sample::nativeQuote(token.network, trade.open).price, trade.usd,
                  1e-9 * trade.usd);
      if (!trade.isClosed()) continue;
      ++closed;
      const Movement& sell = built.history.movements[next++];
      ASSERT_EQ(sell.time, trade.close());
      EXPECT_EQ(sell.deltas.at(token.address), -quantity);
      const double expected = trade.usd * (1 + trade.ret);
      const double exit = *curve.value(trade.close());
      // The sale is worth the curve's price at the close less the slip, and must match the size
      // with its return. This ties the curve's last knot to the return drawn for the trade.
      EXPECT_NEAR(quantity * exit * (1 - trade.slip), expected, 1e-9 * expected);
      // On a sell the rent comes in while the tip still goes out, hence the different sign.
      const double sellRest = solana ? kRent - tipOf(sell) : 0;
      EXPECT_NEAR((sell.deltas.at("native") - sellRest) * Sample::nativeQuote(token.network, trade.close()).price,
                  expected, 1e-9 * expected);
    }
  }
  EXPECT_EQ(next, built.history.movements.size());
  // Guards against a sample with few sales, in which the checks above would hardly run.
  EXPECT_GT(closed, 50);
}

TEST(SampleTrades, TokensAreSharedOnlyAsAllowed) {
  const Built built = buildSample(kToday);
  std::size_t trades = 0;
  for (const auto& token : built.tokens) {
    trades += token.trades.size();
    // A curve exists exactly when the token was traded.
    EXPECT_EQ(built.history.curves.contains(AssetID::token(token.network, token.address).priceKey()),
              !token.trades.empty());
    for (std::size_t i = 1; i < token.trades.size(); ++i) {
      const auto& earlier = token.trades[i - 1];
      const auto& later = token.trades[i];
      // A token is never bought again while an earlier position in it is still open.
      ASSERT_TRUE(earlier.isClosed());
      if (token.network == Network::base()) {
        EXPECT_GT(later.open - earlier.close(), 1'800) << token.symbol;
      } else if (later.group) {
        // Trades of one group may share a token without any wait, but the token then belongs to
        // that group from its first trade on.
        EXPECT_EQ(later.group, token.trades.front().group) << token.symbol;
      } else {
        // A buy back: the second trade of a token whose one earlier trade sold over a day ago.
        EXPECT_EQ(i, 1u) << token.symbol;
        EXPECT_FALSE(earlier.group);
        EXPECT_NE(earlier.kind, Kind::rug);
        EXPECT_GT(later.open - earlier.close(), 86'400) << token.symbol;
        EXPECT_TRUE(later.kind == Kind::win || later.kind == Kind::loss);
      }
    }
  }
  // Equal totals show that no trade was dropped or assigned twice.
  EXPECT_EQ(trades, built.trades.size());
}

}  // namespace sample_trades_tests
}  // namespace
}  // namespace qx
