// The live pool state: the state's arithmetic, the kept states, and the EVM reading.

#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Market/PlaceInLine.h"
#include "PoolPricesFixture.h"
#include "Pools/PoolNow.h"

namespace qx {
namespace {
namespace pool_now_tests {  // the file's own names, apart from its folder's in the unity build

using namespace pooltest;
using Kind = PoolState::Kind;
using Calls = std::vector<std::pair<std::string, std::string>>;

// The base time of the reads; tests of the kept state add or subtract seconds from it.
constexpr Date kNow = 1'700'000'000;
const std::string kPoolC = "0x00000000000000000000000000000000000000c3";
const std::string kPoolD = "0x00000000000000000000000000000000000000d4";
const std::string kPoolE = "0x00000000000000000000000000000000000000e5";

// An Ethereum pair with its reserves in whole units, not raw ones. The defaults give the 0.3 % fee
// that the arithmetic below is worked out with.
PoolState pool(double token, double cash, double fee = 0.003) {
  return PoolState{Kind::v2, kPoolA, token, cash, AssetID::native(Network::ethereum()), fee, kNow};
}

// Builds a contract's reply: "0x" and then one hex word for each value, in order. The values pass
// through double, so large ones keep about 16 significant digits.
std::string words(std::initializer_list<double> values) {
  std::string out = "0x";
  for (const double value : values) out += hexWord(value);
  return out;
}

// ---- The state's arithmetic ------------------------------------------------------------

TEST(PoolStateArithmetic, MidSellAndBuyAlongTheConstantProduct) {
  // The mid is cash over tokens, 10 ÷ 1'000.
  const PoolState state = pool(1'000, 10);
  EXPECT_DOUBLE_EQ(state.mid(), 0.01);
  // 10 tokens in, 0.3 % kept: 9.97 × 10 ÷ 1,009.97.
  EXPECT_DOUBLE_EQ(state.sell(10), 9.97 * 10 / 1'009.97);
  // The fee is taken from the cash paid in: 0.997 of 1 goes into the pool, which gives 0.997 ×
  // 1'000 ÷ 10.997, about 90.66 tokens.
  EXPECT_DOUBLE_EQ(state.buy(1), 0.997 * 1'000 / 10.997);
  struct Case {
    const char* what;
    double value;
  };
  // The bare formula would not give 0 for these. Selling 5 into a pool without tokens would come
  // to 4.985 × 10 ÷ 4.985, the whole cash reserve, and the mid would be 10 ÷ 0.
  const Case zeros[] = {
      {"sell(0)", state.sell(0)},
      {"sell(-1)", state.sell(-1)},
      {"sell without a token reserve", pool(0, 10).sell(5)},
      {"buy without a cash reserve", pool(1'000, 0).buy(5)},
      {"mid without a token reserve", pool(0, 10).mid()},
  };
  for (const auto& c : zeros) EXPECT_EQ(c.value, 0) << c.what;
}

// A fall of d multiplies the price by 1 - d and keeps token × cash, so the tokens are divided by
// √(1 - d) and the cash multiplied by it. For 0.75 the root is 0.5: 1'000 and 10 become 2'000 and
// 5, and the mid goes from 0.01 to 0.0025.
TEST(PoolStateArithmetic, AFallMovesAlongTheCurveAndStopsAtNinetyNinePerCent) {
  const PoolState state = pool(1'000, 10);
  const PoolState fallen = state.fallen(0.75);
  EXPECT_NEAR(fallen.mid(), 0.25 * state.mid(), 1e-15);
  EXPECT_NEAR(fallen.token * fallen.cash, 10'000, 1e-9);
  EXPECT_EQ(fallen.kind, state.kind);
  EXPECT_EQ(fallen.fee, state.fee);
  EXPECT_EQ(fallen.at, state.at);
  // Falls above 0.99 are cut to 0.99, since a full fall would divide by √0. The mid then ends at 1
  // % of its start, 0.0001 here.
  EXPECT_EQ(state.fallen(1.5), state.fallen(1));
  EXPECT_EQ(state.fallen(0.99), state.fallen(1));
  // NaN counts as the deepest fall, so it does not spread into the reserves.
  EXPECT_EQ(state.fallen(std::nan("")), state.fallen(1));
  EXPECT_NEAR(state.fallen(1).mid(), 0.01 * state.mid(), 1e-16);
}

TEST(PoolStateArithmetic, APoolWithoutBothReservesDoesNotFallAndStaysWritable) {
  // Along a constant product of 0 the new reserves would be 0 ÷ 0.
  for (const PoolState& empty : {pool(0, 10), pool(1'000, 0), pool(0, 0)}) {
    const PoolState fallen = empty.fallen(0.5);
    // This also rules out NaN reserves, because NaN does not compare equal to anything.
    EXPECT_EQ(fallen, empty);
    EXPECT_NO_THROW(nlohmann::json(fallen).dump());
  }
}

// The product of these reserves would be 1e400, beyond the largest double of about 1.8e308. The
// new reserves must therefore come from scaling each one, here to 2e200 and 5e199, not from the
// product.
TEST(PoolStateArithmetic, HugeRawReservesFallWithoutOverflow) {
  const PoolState state = pool(1e200, 1e200);
  const PoolState fallen = state.fallen(0.75);
  EXPECT_TRUE(std::isfinite(fallen.token) && std::isfinite(fallen.cash));
  EXPECT_NEAR(fallen.mid(), 0.25, 1e-12);
}

// 0.0 and -0.0 compare equal but differ in their bits, so a hash over the raw bits would break the
// rule that equal keys hash alike in unordered containers.
TEST(PoolStateArithmetic, EqualStatesHashAlike) {
  const std::hash<PoolState> hash;
  PoolState negativeZero = pool(1'000, 10);
  negativeZero.fee = -0.0;
  EXPECT_EQ(hash(negativeZero), hash(pool(1'000, 10, 0.0)));
  EXPECT_NE(hash(pool(1'000, 10)), hash(pool(1'000, 11)));
}

// ---- The EVM reading -------------------------------------------------------------------

class PoolNowEVM : public PoolPricesTest {
 protected:
  // The node lookup captures the fixture and reads `withNode` at each call, so a test can take the
  // node away after the PoolNow is built.
  std::unique_ptr<PoolNow> makeNow() {
    return std::make_unique<PoolNow>(DataSources(evmSource(), solanaSource()),
                                     [this](const Network& network) -> std::optional<EVMNode> {
                                       if (!withNode || network.family() != Network::Family::evm) return std::nullopt;
                                       return evmNode.node();
                                     });
  }

  /// A pair of the token (token0) and `cash` with these reserves in raw units.
  void pair(const std::string& address, const std::string& cash, double tokenRaw, double cashRaw,
            int cashDecimals = 18, bool tokenFirst = true) {
    // The pool names its two tokens in a fixed order and gives its reserves in that same order, so
    // `tokenFirst` has to swap both together.
    evmNode.set(address, "0x0dfe1681", addressWord(tokenFirst ? kToken : cash));
    evmNode.set(address, "0xd21220a7", addressWord(tokenFirst ? cash : kToken));
    evmNode.set(address, "0x0902f1ac",
                tokenFirst ? words({tokenRaw, cashRaw, 1'700'000'000}) : words({cashRaw, tokenRaw, 1'700'000'000}));
    // Decimals are answered by the token contracts, not by the pool. Raw reserves are divided by
    // 10 to this power.
    evmNode.set(kToken, "0x313ce567", "0x" + word(18));
    evmNode.set(cash, "0x313ce567", "0x" + word(cashDecimals));
  }

  /// A concentrated pool of the token (token0) against `cash`, priced 1 cash per token.
  void v3Pool(const std::string& address, const std::string& cash, double feeWord, int cashDecimals = 18) {
    evmNode.set(address, "0x0dfe1681", addressWord(kToken));
    evmNode.set(address, "0xd21220a7", addressWord(cash));
    // The reverted reserves call marks the pool as not being a pair, and the reading goes on to
    // the price and liquidity calls.
    evmNode.revert(address, "0x0902f1ac");
    // The reply is the square root of the raw price times 2^96. One cash per token is
    // 10^(cashDecimals - 18) in raw units: 1 for 18 decimals, 10^-12 for 6.
    evmNode.set(address, "0x3850c7bd", words({std::ldexp(std::sqrt(std::pow(10.0, cashDecimals - 18)), 96)}));
    evmNode.set(address, "0x1a686502", words({1e24}));
    // The fee is in millionths, so 3000 stands for 0.003.
    evmNode.set(address, "0xddca3f43", words({feeWord}));
    evmNode.set(kToken, "0x313ce567", "0x" + word(18));
    evmNode.set(cash, "0x313ce567", "0x" + word(cashDecimals));
  }

  /// The (to, data) of every call with this selector.
  Calls callsOf(std::string_view selector) const {
    // Matches the start of the data, so calls with arguments are found too, and keeps the order in
    // which they were sent.
    Calls out;
    for (const auto& call : evmNode.calls()) {
      if (call.second.starts_with(selector)) out.push_back(call);
    }
    return out;
  }

  // Counts calls whose data equals `data` as a whole, to whichever contract they went.
  std::size_t callsTo(const std::string& data) const {
    std::size_t n = 0;
    for (const auto& [to, sent] : evmNode.calls()) n += sent == data ? 1 : 0;
    return n;
  }

  const AssetID token = ethToken();
};

// Both reserves have 18 decimals: 2e24 raw is 2e6 tokens and 5e18 raw is 5 coins.
TEST_F(PoolNowEVM, APairAgainstTheWrappedCoinIsPricedInTheCoin) {
  pair(kPoolA, kWETH, 2e24, 5e18);
  auto now = makeNow();
  const auto state = now->state(token, nullptr, {}, {listed(kPoolA)}, kNow);
  ASSERT_TRUE(state);
  EXPECT_EQ(*state, (PoolState{Kind::v2, kPoolA, 2e6, 5, AssetID::native(Network::ethereum()), 0.003, kNow}));
  // The coin's 18 decimals are not asked; the pool's other token is kept for quotes.
  EXPECT_EQ(callsTo("0x313ce567"), 1u);
  // The state names the coin itself as its cash, so the wrapped contract's address must be held
  // separately; the quoter's call data needs it.
  EXPECT_EQ(now->cashTokens().at(kPoolA), kWETH);
  EXPECT_EQ(now->kept("ethereum:" + kToken), state);
}

// A state is served while it is less than 30 seconds old. The call count shows whether a result
// was kept or read, which the reserves cannot, because they do not change.
TEST_F(PoolNowEVM, AKeptStateServesForTwentyNineSecondsAndIsReadAgainAtThirty) {
  pair(kPoolA, kWETH, 2e24, 5e18);
  auto now = makeNow();
  ASSERT_TRUE(now->state(token, nullptr, {}, {listed(kPoolA)}, kNow));
  const auto callsAfterRead = evmNode.calls().size();
  EXPECT_EQ(now->state(token, nullptr, {}, {listed(kPoolA)}, kNow + 29)->at, kNow);
  EXPECT_EQ(now->state(token, nullptr, {}, {listed(kPoolA)}, kNow - 100)->at, kNow);  // read after `now`: fresh
  EXPECT_EQ(evmNode.calls().size(), callsAfterRead);
  EXPECT_EQ(now->state(token, nullptr, {}, {listed(kPoolA)}, kNow + 30)->at, kNow + 30);
  EXPECT_GT(evmNode.calls().size(), callsAfterRead);

  // A failed read leaves the older state in place, but it is stale and not served.
  evmNode.clear();
  // The state kept at kNow + 30 is 60 seconds old by now, so with no pool answering there is
  // nothing to return.
  EXPECT_FALSE(now->state(token, nullptr, {}, {listed(kPoolA)}, kNow + 90));
  EXPECT_EQ(now->kept("ethereum:" + kToken)->at, kNow + 30);
}

TEST_F(PoolNowEVM, OnlyTheFirstThreeListedPoolContractsAreTried) {
  // Nothing answers a token address, so every candidate fails.
  auto now = makeNow();
  // The malformed entry is passed over without using up one of the three places, and the address
  // with a capital B is asked in lower case as kPoolB. So A, B and C are tried, and D and E are
  // not.
  const std::vector<TokenInfo::Pool> pools{listed(kPoolA), listed("0xshort"), listed("0x00000000000000000000000000000000000000B2"),
                                           listed(kPoolC), listed(kPoolD), listed(kPoolE)};
  EXPECT_FALSE(now->state(token, nullptr, {}, pools, kNow));
  EXPECT_EQ(callsOf("0x0dfe1681"), (Calls{{kPoolA, "0x0dfe1681"}, {kPoolB, "0x0dfe1681"}, {kPoolC, "0x0dfe1681"}}));
}

TEST_F(PoolNowEVM, TheBuysSwapPoolComesFirstUnlessItIsAPoolManagersSwap) {
  // Only kPoolC reads; kPair (the buy's pool) is also the second listed pool.
  const Fill buy = fill(Fill::Side::buy, 100, 50, kNow - 600, "0xbuy");
  // A pool manager's pools are known by a 32-byte id of 64 hex digits, not by a 20-byte contract
  // address that could be called.
  const std::string poolID = "0x" + std::string(60, '0') + "beef";
  struct Case {
    const char* what;
    std::vector<EVMLog> logs;
    Calls token0Calls;
  };
  const Case cases[] = {
      {"a pair swap of the buy: its pool first, and not tried twice",
       pairSwap("0xbuy", 1000, 0, true, 100, 5, 1'000, 50),
       {{kPair, "0x0dfe1681"}, {kPoolB, "0x0dfe1681"}, {kPoolC, "0x0dfe1681"}}},
      {"only a pool manager's swap",
       {log(PlaceInLine::swapTopicV4(), "0x", 1000, 0, "0xbuy", {poolID, addressTopic(kWallet)}, kManager)},
       {{kPoolB, "0x0dfe1681"}, {kPair, "0x0dfe1681"}, {kPoolC, "0x0dfe1681"}}},
      {"a buy without a receipt", {}, {{kPoolB, "0x0dfe1681"}, {kPair, "0x0dfe1681"}, {kPoolC, "0x0dfe1681"}}},
  };
  for (const auto& c : cases) {
    // Receipts stay with the explorer between cases, so they are cleared first; the last case then
    // has none.
    explorer.receipts.clear();
    if (!c.logs.empty()) explorer.receipts["0xbuy"] = receiptOf(c.logs);
    // Clearing also drops the recorded calls, so the comparison below sees this case's calls
    // alone.
    evmNode.clear();
    pair(kPoolC, kWETH, 2e24, 5e18);
    // A new PoolNow for each case; one that had already read the pool would serve its kept state
    // at the same time and make no calls.
    auto now = makeNow();
    const auto state = now->state(token, &buy, {}, {listed(kPoolB), listed(kPair), listed(kPoolC)}, kNow);
    EXPECT_EQ(callsOf("0x0dfe1681"), c.token0Calls) << c.what;
    ASSERT_TRUE(state) << c.what;
    EXPECT_EQ(state->pool, kPoolC) << c.what;
  }
  // One request for each case, including the one where no receipt was found.
  EXPECT_EQ(explorer.requests("eth_getTransactionReceipt").size(), 3u);
}

// In the first case the token comes second in the pool and USDC first, so the reserves must be
// matched by address: 7e9 raw at 6 decimals is 7'000.
TEST_F(PoolNowEVM, OnlyAPoolOfTheTokenAgainstTheCoinOrADollarIsAccepted) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::optional<AssetID> cash;
    double cashReserve;
  };
  const Case cases[] = {
      {"token against USDC (token1)", [&] { pair(kPoolA, kUSDC, 2e24, 7e9, 6, false); }, AssetID{Network::ethereum(), kUSDC}, 7'000},
      {"token against another token", [&] { pair(kPoolA, kOtherToken, 2e24, 5e18); }, std::nullopt, 0},
      {"a pool of two other tokens",
       [&] {
         pair(kPoolA, kWETH, 2e24, 5e18);
         // Replaces the token0 answer that pair() has just set, so it must come after it. The pool
         // then holds another token against WETH.
         evmNode.set(kPoolA, "0x0dfe1681", addressWord(kOtherToken));
       },
       std::nullopt, 0},
      {"unknown token decimals",
       [&] {
         // Without the token's decimals the raw reserves cannot be scaled, so the pool is refused
         // instead of being read with an assumed number.
         pair(kPoolA, kWETH, 2e24, 5e18);
         evmNode.revert(kToken, "0x313ce567");
       },
       std::nullopt, 0},
  };
  for (const auto& c : cases) {
    evmNode.clear();
    c.arrange();
    auto now = makeNow();
    const auto state = now->state(token, nullptr, {}, {listed(kPoolA)}, kNow);
    // An assertion, not an expectation, because the lines below dereference both optionals.
    ASSERT_EQ(state.has_value(), c.cash.has_value()) << c.what;
    if (!state) continue;
    EXPECT_EQ(state->cashAsset, *c.cash) << c.what;
    EXPECT_DOUBLE_EQ(state->token, 2e6) << c.what;
    EXPECT_DOUBLE_EQ(state->cash, c.cashReserve) << c.what;
  }
}

// The reserves are the virtual ones at the current price. With s = 5e-5 and liquidity 4e15, the
// tokens are 4e15 ÷ s = 8e19 raw, or 80, and the cash 4e15 × s = 2e11 raw, or 200'000 USDC. The
// mid is 2'500.
TEST_F(PoolNowEVM, AConcentratedPoolIsReadAtItsCurrentPrice) {
  // Token0 is the token (18 decimals), token1 USDC (6); √P × 2^96 with P = 2.5e-9 raw.
  const double sqrtPrice = std::sqrt(2.5e-9);
  evmNode.set(kPoolA, "0x0dfe1681", addressWord(kToken));
  evmNode.set(kPoolA, "0xd21220a7", addressWord(kUSDC));
  evmNode.revert(kPoolA, "0x0902f1ac");
  evmNode.set(kPoolA, "0x3850c7bd", words({std::ldexp(sqrtPrice, 96), 0, 0, 0, 0, 0, 1}));
  evmNode.set(kPoolA, "0x1a686502", words({4e15}));
  evmNode.set(kPoolA, "0xddca3f43", words({3000}));
  evmNode.set(kToken, "0x313ce567", "0x" + word(18));
  evmNode.set(kUSDC, "0x313ce567", "0x" + word(6));
  auto now = makeNow();
  const auto state = now->state(token, nullptr, {}, {listed(kPoolA)}, kNow);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->kind, Kind::v3);
  EXPECT_EQ(state->fee, 0.003);
  // Undoes the scaling by 2^96 in the way a reader of the reply would. Scaling by a power of two
  // loses no digits, so the tolerances below can be tight.
  const double s = std::ldexp(std::ldexp(sqrtPrice, 96), -96);
  EXPECT_NEAR(state->mid(), s * s * 1e18 / 1e6, 1e-12 * state->mid());
  EXPECT_NEAR(state->token, 4e15 / s / 1e18, 1e-9 * state->token);

  // No price, or a failed liquidity read, is no state.
  evmNode.set(kPoolA, "0x3850c7bd", words({0}));
  // readPool is called directly because state() would still serve the good state kept for kNow.
  EXPECT_FALSE(now->readPool(kPoolA, token, evmNode.node(), kNow));
  // A valid price is put back first, so that the failed liquidity read is the one reason left for
  // having no state.
  evmNode.set(kPoolA, "0x3850c7bd", words({std::ldexp(sqrtPrice, 96)}));
  evmNode.revert(kPoolA, "0x1a686502");
  EXPECT_FALSE(now->readPool(kPoolA, token, evmNode.node(), kNow));
}

// A bare "0x" counts as an answer of 0 and is remembered, so the second request makes no call. A
// value that is refused must not be remembered, or a later good reply would not be seen.
TEST_F(PoolNowEVM, AnEmptyDecimalsReplyIsZeroAndKeptButAnOversizedOneIsAskedAgain) {
  auto now = makeNow();
  evmNode.set(kToken, "0x313ce567", "0x");
  EXPECT_EQ(now->tokenDecimals(kToken, evmNode.node()), 0);
  EXPECT_EQ(now->tokenDecimals(kToken, evmNode.node()), 0);
  EXPECT_EQ(callsTo("0x313ce567"), 1u);

  // 37 is just over the limit and 36 is the largest number accepted.
  evmNode.set(kUSDC, "0x313ce567", "0x" + word(37));
  EXPECT_FALSE(now->tokenDecimals(kUSDC, evmNode.node()));
  evmNode.set(kUSDC, "0x313ce567", "0x" + word(36));
  EXPECT_EQ(now->tokenDecimals(kUSDC, evmNode.node()), 36);
  // One call for the first token and two for USDC, whose refused reply was asked again.
  EXPECT_EQ(callsTo("0x313ce567"), 3u);
  EXPECT_EQ(now->decimals(), (std::map<std::string, int>{{kToken, 0}, {kUSDC, 36}}));
}

TEST_F(PoolNowEVM, NetworksWithoutPoolsOrWithoutANodeReadNothing) {
  auto now = makeNow();
  const AssetID venue{Network::coinbase(), "BTC"};
  const AssetID perp{Network::hyperliquid(), "0x" + std::string(40, '1')};
  EXPECT_FALSE(now->state(venue, nullptr, {}, {listed(kPoolA)}, kNow));
  EXPECT_FALSE(now->state(perp, nullptr, {}, {listed(kPoolA)}, kNow));
  // Takes effect on the PoolNow built above, since its lookup reads the flag when called.
  withNode = false;
  EXPECT_FALSE(now->state(token, nullptr, {}, {listed(kPoolA)}, kNow));
  EXPECT_TRUE(evmNode.calls().empty());
  EXPECT_TRUE(explorer.server.requests().empty());
}

// ---- Exit quotes -----------------------------------------------------------------------

const std::string kQuoter = "0x61ffe014ba17989e743c5f6cb21bf9697530b21e";

/// The quoter's call for selling `amountIn` smallest units of the token for WETH.
std::string quoterCall(double amountIn, double tier) {
  // The selector is followed by five 32-byte words: the token sold, the token received, the
  // amount, the fee tier and a zero. An address has 40 hex digits once its "0x" is cut off, so 24
  // zeros fill its word to 64.
  return "0xc6a5026a" + std::string(24, '0') + kToken.substr(2) + std::string(24, '0') + kWETH.substr(2) +
         hexWord(amountIn) + hexWord(tier) + hexWord(0.0);
}

// The pool is priced at 1, so 2.5 tokens are worth 2.5 at the mid. The quoter answers 0.9, which
// leaves a haircut of 1 - 0.9 ÷ 2.5 = 0.64.
TEST_F(PoolNowEVM, AConcentratedPoolIsQuotedByTheQuoterAtItsFeeTier) {
  for (const double tier : {500.0, 3000.0, 10000.0}) {
    evmNode.clear();
    v3Pool(kPoolA, kWETH, tier);
    // The answer is tied to this exact call data, so a wrong amount, tier or token order would
    // find no quote and the method would not be `quoter`.
    evmNode.set(kQuoter, quoterCall(2.5e18, tier), words({0.9e18}));
    auto now = makeNow();
    const auto quote = now->exit(token, 2.5, nullptr, {}, {listed(kPoolA)}, kNow);
    ASSERT_TRUE(quote) << tier;
    EXPECT_EQ(*quote, (ExitQuote{0.9, AssetID::native(Network::ethereum()), 2.5, ExitQuote::Method::quoter, kPoolA}))
        << tier;
    EXPECT_EQ(callsOf("0xc6a5026a"), (Calls{{kQuoter, quoterCall(2.5e18, tier)}})) << tier;
    EXPECT_NEAR(quote->haircut(), 0.64, 1e-12);
  }
}

TEST_F(PoolNowEVM, AQuoteThatCannotBeHadFallsBackToTheConstantProduct) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    double qty;
  };
  // In the last case 1e20 tokens × 10^18 is 1e38, the first amount tested that quoteCall refuses.
  // The quoter is given an answer all the same, so an `exact` result shows that it was not used.
  const Case cases[] = {
      {"the quoter reverts", [&] { evmNode.revert(kQuoter, quoterCall(2.5e18, 3000)); }, 2.5},
      {"the quoter answers 0x", [] {}, 2.5},
      {"10^20 tokens reach 10^38 smallest units", [&] { evmNode.set(kQuoter, quoterCall(1e38, 3000), words({1})); }, 1e20},
  };
  for (const auto& c : cases) {
    evmNode.clear();
    v3Pool(kPoolA, kWETH, 3000);
    c.arrange();
    auto now = makeNow();
    const auto quote = now->exit(token, c.qty, nullptr, {}, {listed(kPoolA)}, kNow);
    ASSERT_TRUE(quote) << c.what;
    // The state that exit() read is kept under the token's key. Taking it from there lets the cash
    // and the mid value be compared exactly.
    const PoolState state = *now->kept(PoolNow::key(token));
    EXPECT_EQ(quote->method, ExitQuote::Method::exact) << c.what;
    EXPECT_EQ(quote->cash, state.sell(c.qty)) << c.what;
    EXPECT_EQ(quote->atMid, c.qty * state.mid()) << c.what;
  }
  // The oversized sale was never sent.
  EXPECT_TRUE(callsOf("0xc6a5026a").empty());
}

// The pool is a concentrated one and reads normally on Polygon; just the quote differs, computed
// from the state with no call to a quoter. The cash is Polygon's own coin because the pool is
// against its wrapped form.
TEST_F(PoolNowEVM, ANetworkWithoutAQuoterGetsAnExactQuote) {
  const AssetID polygonToken = AssetID::token(Network::polygon(), kToken);
  const std::string wpol = "0x0d500b1d8e8ef31e21c99d1db9a6444d3adf1270";
  v3Pool(kPoolA, wpol, 3000);
  auto now = makeNow();
  const auto quote = now->exit(polygonToken, 2.5, nullptr, {}, {listed(kPoolA)}, kNow);
  ASSERT_TRUE(quote);
  EXPECT_EQ(quote->method, ExitQuote::Method::exact);
  EXPECT_EQ(quote->cashAsset, AssetID::native(Network::polygon()));
  EXPECT_TRUE(callsOf("0xc6a5026a").empty());
}

// A quantity that is not positive and finite is turned down before any pool is read, which the
// empty call list shows.
TEST_F(PoolNowEVM, NoQuantityOrNoPoolIsNoQuote) {
  auto now = makeNow();
  for (const double qty : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    EXPECT_FALSE(now->exit(token, qty, nullptr, {}, {listed(kPoolA)}, kNow)) << qty;
  }
  EXPECT_TRUE(evmNode.calls().empty());
  EXPECT_FALSE(now->exit(token, 1, nullptr, {}, {listed(kPoolA)}, kNow));  // the pool does not read

  // A kept state that holds no tokens is quoted as nothing, exactly.
  now->setKept(PoolNow::key(token), PoolState{Kind::v2, kPoolA, 0, 5, AssetID::native(Network::ethereum()), 0.003, kNow});
  // The kept state is 10 seconds old and still served, so the empty pool list does not matter.
  // Both amounts are 0 because sell() and mid() give 0 without tokens; the result is a quote of
  // nothing, not a missing quote.
  EXPECT_EQ(now->exit(token, 1, nullptr, {}, {}, kNow + 10),
            (ExitQuote{0, AssetID::native(Network::ethereum()), 0, ExitQuote::Method::exact, kPoolA}));
}

// The fee is turned into millionths and rounded: 0.0005 is 500, and 0.0030000001 gives 3000.0001,
// which becomes 3000. The tier must fit 24 bits, at most 16'777'215, so 16.78 with its 16'780'000
// is refused.
TEST(ExitQuote, TheQuotersCallDataIsCheckedBeforeItIsWritten) {
  const std::string token = kToken;
  EXPECT_EQ(PoolNow::quoteCall(token, kWETH, 5e17, 0.0005), quoterCall(5e17, 500));
  EXPECT_EQ(PoolNow::quoteCall(token, kWETH, 5e17, 0.01), quoterCall(5e17, 10000));
  EXPECT_EQ(PoolNow::quoteCall(token, kWETH, 5e17, 0.0030000001), quoterCall(5e17, 3000));
  EXPECT_TRUE(PoolNow::quoteCall(token, kWETH, 9.9e37, 0.003));
  // The limit lies above 9.9e37, accepted just before, and 1e38 is already over it. Infinity,
  // negative amounts and NaN have no valid word and are refused too.
  for (const double amount : {1e38, HUGE_VAL, -1.0, std::nan("")}) {
    EXPECT_FALSE(PoolNow::quoteCall(token, kWETH, amount, 0.003)) << amount;
  }
  // A fee that has no 24-bit tier.
  for (const double fee : {-0.001, 16.78, std::nan("")}) EXPECT_FALSE(PoolNow::quoteCall(token, kWETH, 1e18, fee)) << fee;
}

TEST(ExitQuote, HaircutIsTheShareLostAgainstTheMidNeverBelowZero) {
  struct Case {
    double cash, atMid, haircut;
  };
  // The haircut is 1 - cash ÷ mid value: 90 of 100 loses 0.1, and 120 of 100 would be -0.2 and is
  // raised to 0. A mid value of 0 gives 0 instead of a division by zero, and a NaN cash gives 0 as
  // well.
  const Case cases[] = {{90, 100, 0.1}, {120, 100, 0}, {5, 0, 0}, {0, 100, 1}, {std::nan(""), 100, 0}};
  for (const auto& c : cases) {
    const ExitQuote quote{c.cash, AssetID::native(Network::ethereum()), c.atMid, ExitQuote::Method::exact, kPoolA};
    EXPECT_DOUBLE_EQ(quote.haircut(), c.haircut) << c.cash << " of " << c.atMid;
  }
}

}  // namespace pool_now_tests
}  // namespace
}  // namespace qx
