/*
 * Checks how the cost of a swap is measured from the pool's tape and then stored on a trip's
 * fills. Tolls::measure takes a position on the tape, the fill and the tape; it compares the swap
 * with the pool's price just before it and searches the neighbouring swaps for a sandwich.
 * Ledger::addTolls finds the swap that belongs to each fill, measures it and writes the impact
 * into the fill's bill. The tapes come from a small pool whose reserves change with each buy or
 * sale, so the order in which swaps are built is the order they depend on. Router names are tested
 * on their own at the end.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "Ledger/Enrichment.h"
#include "Ledger/Routers.h"
#include "Ledger/Tolls.h"
#include "LedgerTestTrips.h"
#include "Records/PoolTape.h"
#include "Records/Toll.h"

namespace qx {
namespace {

using namespace ledgertest;

PoolTape tape(std::vector<PoolSwap> swaps) {
  PoolTape out;
  out.kind = PoolTape::Kind::v2;
  out.swaps = std::move(swaps);
  out.complete = true;
  return out;
}

// GCC 12 reports the disengaged trader of the inlined record call as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
/// A swap with its reserves before it given directly.
PoolSwap swapFrom(double tokenBefore, double cashBefore, double tokenIn, double cashIn, std::string txID = "s",
                  std::int64_t block = 1) {
  // Amounts are signed from the pool's side: positive goes in, negative comes out. The pool is set
  // to its reserves after the swap, because those are what a swap on the tape carries. For
  // example, 1,000 and 1,000 with -10 tokens and 10 cash becomes 990 and 1,010.
  Pool pool{tokenBefore + tokenIn, cashBefore + cashIn};
  return pool.record(tokenIn, cashIn, std::move(txID), block, std::nullopt, 0);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// F is the execution price over the price before the swap, U the fill's value. A buy costs U - U /
// F: at 110 and F = 1.1 that is 10, and at 45 and F = 0.9 it is -5, a gain. A sale costs U / F -
// U, so 90.909 at F = 0.909 gives 9.091.
TEST(TollMeasure, ImpactAgainstThePreSwapPrice) {
  struct Case {
    std::string name;
    PoolSwap swap;
    double usd;
    double impactShare;
    double impact;
  };
  const std::vector<Case> cases = {
      // 100 cash buys 90.909 tokens from 1,000 / 1,000: 10 % above the pre-swap price.
      {"a constant-product buy", Pool{}.buy(100, "s", 1), 110, 0.1, 10},
      {"a buy at the pre-swap price", swapFrom(1'000, 1'000, -10, 10), 50, 0, 0},
      {"a buy better than the pre-swap price", swapFrom(1'000, 1'000, -10, 9), 45, -0.1, -5},
      // 100 tokens into 1,000 / 1,000 fetch 90.909 cash: U ÷ F − U.
      {"a constant-product sale", Pool{}.sell(100, "s", 1), 90.909090909090907, 1 - 1 / 1.1, 9.0909090909090917},
  };
  for (const auto& c : cases) {
    // The fill is a buy of 1 token even in the sale case. The direction and the price must
    // therefore come from the swap on the tape, and the fill lends only its value in dollars.
    Fill f = fill(Fill::Side::buy, 1, c.usd, 0, "s");
    const auto toll = Tolls::measure(0, f, tape({c.swap}));
    ASSERT_TRUE(toll) << c.name;
    EXPECT_NEAR(toll->impactShare, c.impactShare, 1e-12) << c.name;
    EXPECT_NEAR(toll->impact, c.impact, 1e-9) << c.name;
    // The swap is alone on its tape, so it has no neighbours to form a sandwich, and the tape
    // holds no orders.
    EXPECT_FALSE(toll->sandwich) << c.name;
    EXPECT_FALSE(toll->order) << c.name;
  }
}

TEST(TollMeasure, NothingToMeasureGivesNoToll) {
  struct Case {
    std::string name;
    PoolSwap swap;
    double usd;
  };
  // In the first three cases a price or a ratio of prices would need a division by zero. The
  // result is no toll at all, which a caller can tell from a measured impact of 0.
  const std::vector<Case> cases = {
      {"no tokens moved", swapFrom(1'000, 1'000, 0, 10), 10},
      {"no token reserve before", swapFrom(0, 1'000, -10, 10), 10},
      {"no cash reserve before", swapFrom(1'000, 0, -10, 10), 10},
      {"a fill without value", swapFrom(1'000, 1'000, -10, 10), 0},
      // No cash moved: the execution price is 0 and the impact would be infinite.
      {"no cash moved", swapFrom(1'000, 1'000, -10, 0), 10},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Tolls::measure(0, fill(Fill::Side::buy, 1, c.usd, 0), tape({c.swap}))) << c.name;
  }
}

/// The swaps around the trader's swap "me" (always in block 10): `before` and `after` list,
/// nearest first, what stands at each distance: a front- or back-run of the bot, or a
/// swap of another block that never qualifies.
struct Around {
  std::string name;
  bool buy = true;
  std::vector<std::string> before;  // "run", "run:other-block", "run:<trader>", "run:-" (no trader), "filler"
  std::vector<std::string> after;   // the same, with "run*<ratio>" for a back-run of another size
  bool sandwich = false;
  // The bot expected in the toll. It is also empty for a sandwich in which neither runner's trader
  // is known.
  std::optional<std::string> bot{};
};

// Turns a case into a tape, oldest swap first, and sets `position` to the index of the trader's
// own swap. All swaps act on one pool, so each one starts from the reserves the last one left.
std::vector<PoolSwap> build(const Around& a, std::size_t& position) {
  Pool pool;
  std::vector<PoolSwap> swaps;
  double frontTokens = 0;
  // A plain "run" belongs to "bot". So does "run:other-block", which leaves the block as the only
  // reason for such a swap not to qualify.
  const auto traderOf = [](const std::string& spec) -> std::optional<std::string> {
    const auto colon = spec.find(':');
    if (colon == std::string::npos) return std::string("bot");
    const std::string rest = spec.substr(colon + 1);
    if (rest == "-") return std::nullopt;
    if (rest == "other-block") return std::string("bot");
    return rest;
  };
  // Block 9 serves both before and after the trader's swap; what matters is that it is not block
  // 10.
  const auto blockOf = [](const std::string& spec) { return spec.ends_with("other-block") ? 9 : 10; };
  // `before` lists the nearest swap first while the tape runs forward in time, so it is walked
  // from its end.
  for (auto it = a.before.rbegin(); it != a.before.rend(); ++it) {
    if (*it == "filler") {
      swaps.push_back(pool.buy(1, "f", 99));
      continue;
    }
    // The front-run goes the trader's way.
    swaps.push_back(a.buy ? pool.buy(50, "j", blockOf(*it), traderOf(*it))
                          : pool.sell(50, "j", blockOf(*it), traderOf(*it)));
    // Tokens leave the pool in a buy, so tokenIn is negative there; the size of the back-run needs
    // the amount without its sign.
    frontTokens = std::abs(swaps.back().tokenIn);
  }
  // Taken before the push, when the size is still the index the next swap will get.
  position = swaps.size();
  swaps.push_back(a.buy ? pool.buy(20, "me", 10, "me") : pool.sell(20, "me", 10, "me"));
  for (const auto& spec : a.after) {
    if (spec == "filler") {
      swaps.push_back(pool.buy(1, "f", 99));
      continue;
    }
    double ratio = 1;
    if (const auto star = spec.find('*'); star != std::string::npos) {
      // "run*1.015" gives 1.015. Without a star the ratio stays 1, and the back-run matches the
      // front-run exactly.
      std::from_chars(spec.data() + star + 1, spec.data() + spec.size(), ratio);
    }
    // The ratio is cut off first, so that it cannot end up in the trader's name or hide the block
    // suffix.
    const std::string plain = spec.substr(0, spec.find('*'));
    const double tokens = frontTokens * ratio;
    // The back-run goes the other way with about the front-run's tokens.
    if (a.buy) {
      swaps.push_back(pool.sell(tokens, "k", blockOf(plain), traderOf(plain)));
    } else {
      // The pool takes cash for a buy, so the constant-product formula is solved for the cash that
      // fetches `tokens`: with 1,000 on each side, 100 tokens need 1,000 * 100 / 900 = 111.11.
      const double cash = pool.cash * tokens / (pool.token - tokens);
      swaps.push_back(pool.buy(cash, "k", blockOf(plain), traderOf(plain)));
    }
  }
  return swaps;
}

TEST(TollMeasure, SandwichSearch) {
  // Together the cases fix the rule: both runs lie in the trader's block and at most three
  // positions away, their token amounts may differ by 1.5 % but not by 2.5 %, and their traders
  // must not be known to differ. One known trader is enough to name the bot. A neighbour that does
  // not fit is passed over and the search goes on.
  const std::vector<Around> cases = {
      {"front-run and back-run next to the swap", true, {"run"}, {"run"}, true, "bot"},
      {"the same on a sale", false, {"run"}, {"run"}, true, "bot"},
      {"the front-run in the previous block", true, {"run:other-block"}, {"run"}, false},
      {"the back-run in the next block", true, {"run"}, {"run:other-block"}, false},
      {"three positions either way", true, {"filler", "filler", "run"}, {"filler", "filler", "run"}, true, "bot"},
      {"a front-run four positions before", true, {"filler", "filler", "filler", "run"}, {"run"}, false},
      {"a back-run four positions after", true, {"run"}, {"filler", "filler", "filler", "run"}, false},
      {"a back-run 1.5 % larger", true, {"run"}, {"run*1.015"}, true, "bot"},
      {"a back-run 1.5 % smaller", true, {"run"}, {"run*0.985"}, true, "bot"},
      {"a back-run 2.5 % larger", true, {"run"}, {"run*1.025"}, false},
      {"two known traders that differ", true, {"run:alice"}, {"run:bob"}, false},
      {"the front-run's trader unknown", true, {"run:-"}, {"run:bob"}, true, "bob"},
      {"the back-run's trader unknown", true, {"run:alice"}, {"run:-"}, true, "alice"},
      {"no trader known", true, {"run:-"}, {"run:-"}, true, std::nullopt},
      {"the trader's swap first on the tape", true, {}, {"run"}, false},
      {"the trader's swap last on the tape", true, {"run"}, {}, false},
      {"a later back-run that fits after one that does not", true, {"run"}, {"run*1.5", "run"}, true, "bot"},
  };
  for (const auto& c : cases) {
    std::size_t position = 0;
    const auto swaps = build(c, position);
    // As with the impact, the fill is a buy even for the sandwiched sale, so the search has to
    // read the direction from the tape.
    const auto toll = Tolls::measure(position, fill(Fill::Side::buy, 1, 100, 0, "me"), tape(swaps));
    // A missing sandwich does not cost the fill its toll: the impact is still measured.
    ASSERT_TRUE(toll) << c.name;
    EXPECT_EQ(toll->sandwich.has_value(), c.sandwich) << c.name;
    EXPECT_EQ(toll->bot ? std::optional<std::string>(*toll->bot) : std::nullopt, c.bot) << c.name;
  }
}

TEST(TollMeasure, SandwichLossIsWhatTheFrontRunTookOnEachSide) {
  // A buy: 20 cash after a front-run of 50, against 20 cash at the reserves before it.
  Pool pool;
  // Copied before the front-run, because each buy changes the pool's reserves.
  const Pool untouched = pool;
  std::vector<PoolSwap> buys{pool.buy(50, "j", 10, "bot")};
  buys.push_back(pool.buy(20, "me", 10, "me"));
  buys.push_back(pool.sell(-buys[0].tokenIn, "k", 10, "bot"));
  const double got = -buys[1].tokenIn;
  const double without = untouched.token * 20 / (untouched.cash + 20);
  // After the front-run 20 cash buys about 17.80 tokens instead of 19.61, so about 9.2 % is lost.
  // On a buy this share is taken of the value paid: 30 * 0.092 is about 2.76.
  const double lostOnBuy = 1 - got / without;
  const auto buyToll = Tolls::measure(1, fill(Fill::Side::buy, got, 30, 0, "me"), tape(buys));
  ASSERT_TRUE(buyToll && buyToll->sandwich);
  EXPECT_NEAR(*buyToll->sandwich, 30 * lostOnBuy, 1e-9);

  // A sale that fetched half of what it would have without the front-run, worth 100: the
  // bot took as much again.
  const std::vector<PoolSwap> sales{swapFrom(100, 200, 1, -100, "j", 10), swapFrom(100, 100, 100, -50, "me", 10),
                                    swapFrom(50, 50, -1, 2, "k", 10)};
  const auto sellToll = Tolls::measure(1, fill(Fill::Side::sell, 100, 100, 0, "me"), tape(sales));
  ASSERT_TRUE(sellToll && sellToll->sandwich);
  EXPECT_NEAR(*sellToll->sandwich, 100, 1e-9);
  EXPECT_NEAR(sellToll->total(), sellToll->impact + 100, 1e-9);
}

TEST(AddTolls, MeasureTheFirstSwapOfTheFillsWayAndPutTheImpactInTheBill) {
  // Each swap starts from the reserves the previous one left. The second "buy" swap pays 2 per
  // token against a price of about 1.23, roughly 62 % over, so a share of 0.1 below can only come
  // from the first.
  PoolTape pool = tape({swapFrom(1'000, 1'000, -100, 110, "buy"), swapFrom(900, 1'110, -10, 20, "buy"),
                        swapFrom(890, 1'130, 50, -60, "sale"), swapFrom(940, 1'070, 0, 5, "other")});
  pool.orders = std::map<std::string, SwapOrder>{{"sale", SwapOrder{"0xrouter", 0.01}}};

  Fill buy = fill(Fill::Side::buy, 100, 110, 0, "buy", 0.3);
  Fill sale = fill(Fill::Side::sell, 50, 60, 1, "sale");
  // The impact of 7 is there to be replaced by the measured one, while network and tips must
  // survive.
  sale.bill = Bill{.network = 0.2, .tips = 0.1, .impact = 7};
  // It names a transaction that does have swaps, but tokens received were not traded, so it gets
  // neither toll nor bill.
  Fill received = fill(Fill::Side::received, 5, 5, 2, "buy");
  Fill unknown = fill(Fill::Side::sell, 5, 5, 3, "elsewhere");
  RoundTrip one = trip({buy, sale, received, unknown});
  one.tape = pool;
  RoundTrip noTape = trip({buy});

  std::vector<RoundTrip> trips{one, noTape};
  Ledger::addTolls(trips);
  const auto& fills = trips[0].fills;
  // The buy's first swap: 110 for 100 tokens at a price of 1, 10 % over.
  ASSERT_TRUE(fills[0].toll);
  EXPECT_NEAR(fills[0].toll->impactShare, 0.1, 1e-12);
  EXPECT_FALSE(fills[0].toll->order);
  // This fill had no bill, so one is made, with the fill's fee of 0.3 as its network part.
  EXPECT_EQ(fills[0].bill, (Bill{.network = 0.3, .impact = fills[0].toll->impact}));
  ASSERT_TRUE(fills[1].toll);
  EXPECT_EQ(fills[1].toll->order, (SwapOrder{"0xrouter", 0.01}));
  EXPECT_EQ(fills[1].bill, (Bill{.network = 0.2, .tips = 0.1, .impact = fills[1].toll->impact}));
  EXPECT_FALSE(fills[2].toll);
  EXPECT_FALSE(fills[2].bill);
  EXPECT_FALSE(fills[3].toll);
  // The same buy in a trip without a tape has nothing to be measured against.
  EXPECT_FALSE(trips[1].fills[0].toll);
}

TEST(AddTolls, AFirstSwapThatCannotBeMeasuredLeavesTheFillAlone) {
  // Both swaps of the transaction are buys; the first has no reserve before it.
  RoundTrip one = trip({fill(Fill::Side::buy, 100, 110, 0, "buy")});
  // The second swap alone would give a toll of 10 %, but it must not stand in for the first.
  one.tape = tape({swapFrom(0, 1'000, -100, 110, "buy"), swapFrom(1'000, 1'000, -100, 110, "buy")});
  std::vector<RoundTrip> trips{one};
  Ledger::addTolls(trips);
  EXPECT_FALSE(trips[0].fills[0].toll);
  EXPECT_FALSE(trips[0].fills[0].bill);
}

TEST(RouterNames, KnownRoutersShortIdsAndLongOnes) {
  // The address is written in capital hex digits and still finds its name.
  EXPECT_EQ(Routers::name("0x7A250D5630B4CF539739DF2C5DACB4C659F2488D"), "Uniswap v2");
  EXPECT_EQ(Routers::name("JUP6LkbZbjS1jKKwapdHNy74zcZ3tLUZoi5QNyVTaV4"), "Jupiter");
  EXPECT_EQ(Routers::name("pAMMBay6oceH9fJKBRHGP5D4bD4sWpmSwMn52FMfXEA"), "PumpSwap");
  EXPECT_EQ(Routers::name(Routers::kSampleApp), "Sample app");
  // Twelve characters are returned whole. The longer ids below keep their first six and last four
  // around an ellipsis.
  EXPECT_EQ(Routers::name("123456789012"), "123456789012");
  EXPECT_EQ(Routers::name("So11111111111111111111111111111111111111112"), "So1111\u20261112");
  // Counted in characters: a cut never splits one.
  EXPECT_EQ(Routers::name("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9abcd"),
            "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u2026abcd");
}

}  // namespace
}  // namespace qx
