// The Solana reading of the pool prices: the own transaction, then recent pool swaps.

#include <algorithm>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/ReadStop.h"
#include "Market/PlaceInLine.h"
#include "PoolPricesFixture.h"

namespace qx {
namespace {
namespace pool_prices_solana_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using namespace pooltest;
using test::FakeSolanaNode;

constexpr Date kAt = 1'700'000'000;
const std::string kTrader = key(3);
const std::string kOther = key(4);
const std::string kMint = key(1);
const std::string kWSOL = std::string(SolanaSource::wrappedSOLMint);
const std::string kSolanaUSDC = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
const std::string kPool1 = key(20);
const std::string kPool2 = key(40);

/// A 32-byte key whose base58 text ends in "pump": the number's last four base58 digits
/// are its remainder by 58^4, so the remainder is moved onto the digits of "pump".
std::string pumpMint() {
  constexpr std::string_view alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  // 58^4 is 11,316,496, so `remainder * 256 + byte` stays below 2^32 and the 64-bit sums cannot
  // overflow.
  constexpr std::uint64_t modulus = 58ull * 58 * 58 * 58;
  std::uint64_t target = 0;
  for (const char c : std::string_view("pump")) target = target * 58 + alphabet.find(c);
  std::vector<std::uint8_t> bytes(32);
  // The bytes run from 0x10 to 0x6d (16 + 31 * 3 = 109), so none wraps, and the key starts with no
  // zero byte.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x10 + i * 3);
  std::uint64_t remainder = 0;
  // The key is read as one big-endian number, with the remainder carried from byte to byte so that
  // the 256-bit value is not needed.
  for (const auto byte : bytes) remainder = (remainder * 256 + byte) % modulus;
  // Adding the modulus first keeps the unsigned subtraction from wrapping when the remainder is
  // above the target. The result is the smallest amount that gives the key the remainder of
  // "pump".
  std::uint64_t carry = (target + modulus - remainder) % modulus;
  // The addition starts at the last, least significant byte. The amount is below 2^24 and each
  // byte is at most 0x6d, so the carry dies out within the last four bytes.
  for (auto byte = bytes.rbegin(); byte != bytes.rend() && carry != 0; ++byte) {
    carry += *byte;
    *byte = static_cast<std::uint8_t>(carry & 0xff);
    carry >>= 8;
  }
  return SolanaKey::base58Encode(bytes);
}

/// A swap of another wallet in a pool's two vaults (whole units; the cash vault in `cash`).
json poolSwap(const std::string& pool, double tokensBefore, double tokensAfter, double cashBefore, double cashAfter,
              std::optional<Date> time, const std::string& cash = kWSOL, const std::string& mint = kMint) {
  // A swap without a time is built with 0 and then loses the key, because an absent blockTime is
  // the input wanted here, not a zero one.
  json tx = transaction(kOther, {}, time.value_or(0));
  if (!time) tx.erase("blockTime");
  // The signer's own account gains 1 token, not the 1,000 that leave the vault, so a price read
  // from the wrong account would show up in the result.
  account(tx, key(30), kOther, mint, 0, 1);
  account(tx, pool + "-tokens", pool, mint, tokensBefore, tokensAfter);
  account(tx, pool + "-cash", pool, cash, cashBefore, cashAfter);
  return tx;
}

/// A curve trade event of the mint in a transaction: 1,000 tokens for 0.1 SOL.
json curveTrade(const std::string& mint, const std::string& signer, Date time) {
  // The event holds base units: 100,000,000 lamports are 0.1 SOL and 1,000,000,000 units are 1,000
  // tokens of 6 decimals. The reserves behind them stand at 30 SOL to 1,000,000,000 tokens, so a
  // price taken from reserves would be far from the trade's 0.0001 SOL.
  return transaction(signer, {"Program data: " + base64(tradeEvent(mint, true, 100'000'000, 1'000'000'000, signer,
                                                                   30'000'000'000, 1'000'000'000'000'000))},
                     time);
}

// The fakes last for a whole test while `run` makes a new PoolPrices each time. The node's call
// log therefore grows from case to case, and a table test has to count over all cases, cut off the
// earlier calls or set up a new node.
class SolanaPoolPrices : public PoolPricesTest {
 protected:
  // Every swap priced in the coin below lies in the want's own five minutes.
  void SetUp() override { coins->set(kSOLKey, cashBucket(kAt), 150); }

  /// A pool's listing, newest first: the want's own transaction and then `older`.
  void listing(const std::string& pool, std::vector<json> older, const std::string& txID = "want") {
    // The own signature goes to the front, so whatever a test passes in `older` lies behind it as
    // the pool's earlier history.
    older.insert(older.begin(), FakeSolanaNode::entry(txID, kAt));
    solanaNode->setSignatures(pool, std::move(older));
  }

  std::vector<std::string> first(const std::string& method) const {
    std::vector<std::string> out;
    // The first parameter is the signature or the address asked for. Keeping the calls in order
    // lets a comparison catch a wrong order or a repeated read as well.
    for (const auto& params : solanaNode->calls(method)) out.push_back(params[0].get<std::string>());
    return out;
  }

  PoolPrices::Result run(const PriceWant& want, std::vector<TokenInfo::Pool> pools) {
    return make()->prices({want}, {{want.asset, std::move(pools)}}, {kTrader}, std::nullopt);
  }

  static PriceWant solanaWant(bool received, const std::string& mint = kMint) {
    return want(AssetID{Network::solana(), mint}, kAt, "want", std::nullopt, received);
  }
};

TEST_F(SolanaPoolPrices, ACurveBuyInTheOwnTransactionIsPricedAtItsBlockTime) {
  const std::string mint = pumpMint();
  ASSERT_TRUE(mint.ends_with("pump"));
  const Date blockTime = kAt - 400;  // another coin price bucket than the want's
  coins->set(kSOLKey, cashBucket(blockTime), 140);
  solanaNode->setTransaction("want", curveTrade(mint, kTrader, blockTime));
  const auto bought = solanaWant(false, mint);
  const auto result = run(bought, {listed(kPool1)});
  ASSERT_TRUE(result.found.contains(bought));
  // 0.1 SOL for 1,000 tokens at 140 USD gives 0.014. The want's own bucket holds 150 and would
  // give 0.015, so this pins the coin price to the block time.
  EXPECT_NEAR(result.found.at(bought), 0.1 / 1'000 * 140, 1e-12);
  EXPECT_EQ(first("getTransaction"), std::vector<std::string>{"want"});
  // A pool was listed, yet the own transaction settled the price and no pool history was read.
  EXPECT_TRUE(solanaNode->calls("getSignaturesForAddress").empty());
}

TEST_F(SolanaPoolPrices, ADepthTestGuardsOnlyReceivedTokens) {
  // Pool 1 is paid in USDC: its newest swap gives 1,000 tokens for 10 USDC, leaving 9,999
  // or 10,000 USD of cash; an older one was deeper. Pool 2 is deep: 1,000 tokens for 30
  // USDC, 20,030 USD left. The own transaction is not found, so a bought token is priced
  // from the pools too.
  solanaNode->setTransaction("s0", poolSwap(kPool1, 1e6, 999'000, 50'000, 50'050, kAt - 40, kSolanaUSDC));
  // This swap pays 30 USDC for 1,000 tokens, so a price of 0.03 means pool 2 answered, while 0.01
  // means pool 1 did.
  solanaNode->setTransaction("s2", poolSwap(kPool2, 1e6, 999'000, 20'000, 20'030, kAt - 60, kSolanaUSDC));
  listing(kPool2, {FakeSolanaNode::entry("s2", kAt - 60)});
  struct Case {
    double cashAfter;
    bool received;
    double price;
  };
  // A received token needs at least 10,000 USD of cash left in the pool: 9,999 sends it on to pool
  // 2, and exactly 10,000 passes. A bought token takes pool 1 even at 9,999. The older, deeper s0
  // would give 50 / 1,000 = 0.05, which no case expects, so a pool that is too shallow is left and
  // not searched further back.
  const Case cases[] = {{9'999, true, 0.03}, {10'000, true, 0.01}, {9'999, false, 0.01}};
  for (const auto& c : cases) {
    solanaNode->setTransaction("s1", poolSwap(kPool1, 1e6, 999'000, c.cashAfter - 10, c.cashAfter, kAt - 30, kSolanaUSDC));
    listing(kPool1, {FakeSolanaNode::entry("s1", kAt - 30), FakeSolanaNode::entry("s0", kAt - 40)});
    const auto w = solanaWant(c.received);
    const auto result = run(w, {listed(kPool1), listed(kPool2)});
    ASSERT_TRUE(result.found.contains(w)) << c.cashAfter << " " << c.received;
    EXPECT_NEAR(result.found.at(w), c.price, 1e-9) << c.cashAfter << " " << c.received;
  }
  // Only the bought want read its own transaction.
  const auto read = first("getTransaction");
  // The log covers all three cases, so a count of 1 leaves the two received wants with no read of
  // their own transaction.
  EXPECT_EQ(std::count(read.begin(), read.end(), "want"), 1);
}

TEST_F(SolanaPoolPrices, APoolIsGivenUpWhenItsNewestSwapsTellNothing) {
  // The coin price goes by the transaction's block time, not by the time in the listing. With
  // rounding to the nearest five minutes the want's bucket begins at kAt - 50, so kAt - 20 finds
  // the price of 150 and the listed kAt - 60 would not. The 100.1 SOL left are 15,015 USD, enough
  // for a received token.
  solanaNode->setTransaction("deep", poolSwap(kPool2, 1e6, 999'000, 100, 100.1, kAt - 20));
  listing(kPool2, {FakeSolanaNode::entry("deep", kAt - 60)});
  solanaNode->setTransaction("old", poolSwap(kPool1, 1e6, 999'000, 100, 100.2, kAt - 7 * 3'600));
  // This is a usable swap at 0.2 SOL for 1,000 tokens, or 0.03 USD. If pool 1 were searched past
  // the entries in front of it, the result would be 0.03 and not 0.015.
  solanaNode->setTransaction("late", poolSwap(kPool1, 1e6, 999'000, 100, 100.2, kAt - 10));
  struct Case {
    const char* what;
    std::vector<json> pool1;
  };
  const Case cases[] = {
      {"a newest swap 7 hours back",
       {FakeSolanaNode::entry("old", kAt - 7 * 3'600), FakeSolanaNode::entry("older", kAt - 8 * 3'600)}},
      {"three failed signatures",
       {FakeSolanaNode::entry("f1", kAt - 1, true), FakeSolanaNode::entry("f2", kAt - 2, true),
        FakeSolanaNode::entry("f3", kAt - 3, true), FakeSolanaNode::entry("late", kAt - 10)}},
      {"no time", {FakeSolanaNode::entry("untimed", std::nullopt), FakeSolanaNode::entry("late", kAt - 10)}},
      {"nothing before the want", {}},
  };
  for (const auto& c : cases) {
    listing(kPool1, c.pool1);
    const auto w = solanaWant(true);
    // The node's log still holds the calls of earlier cases, so their number is noted here and
    // skipped in the comparison below.
    const auto before = solanaNode->calls("getTransaction").size();
    const auto result = run(w, {listed(kPool1), listed(kPool2)});
    ASSERT_TRUE(result.found.contains(w)) << c.what;
    EXPECT_NEAR(result.found.at(w), 0.1 / 1'000 * 150, 1e-12) << c.what;
    // Pool 1's transactions were never fetched: only the deep pool's swap was.
    const auto read = first("getTransaction");
    EXPECT_EQ(std::vector<std::string>(read.begin() + static_cast<std::ptrdiff_t>(before), read.end()),
              std::vector<std::string>{"deep"})
        << c.what;
  }
}

TEST_F(SolanaPoolPrices, ATransactionWithoutBlockTimeTakesTheCashPriceOf1970) {
  struct Case {
    const char* what;
    std::string cash;
    std::optional<double> coinAt1970;
    double price;
  };
  // With no block time the swap is dated 0. The dollar leg needs no coin price and gives 0.1 /
  // 1,000 = 0.0001; the coin leg at 2 USD gives 0.0002; with no price at 0 the swap is passed over
  // and the timed one gives 0.015.
  const Case cases[] = {
      {"a dollar leg", kSolanaUSDC, std::nullopt, 0.0001},
      {"a coin leg with a price at 1970", kWSOL, 2.0, 0.0002},
      {"a coin leg without one takes the next swap", kWSOL, std::nullopt, 0.1 / 1'000 * 150},
  };
  for (const auto& c : cases) {
    if (c.coinAt1970) coins->set(kSOLKey, 0, *c.coinAt1970);
    solanaNode->setTransaction("timeless", poolSwap(kPool1, 1e6, 999'000, 100, 100.1, std::nullopt, c.cash));
    solanaNode->setTransaction("timed", poolSwap(kPool1, 1e6, 999'000, 100, 100.1, kAt - 20));
    // The listing does give the timeless swap a time. An entry without one would end the search of
    // this pool before its transaction was fetched.
    listing(kPool1, {FakeSolanaNode::entry("timeless", kAt - 60), FakeSolanaNode::entry("timed", kAt - 120)});
    const auto w = solanaWant(false);
    const auto result = run(w, {listed(kPool1)});
    ASSERT_TRUE(result.found.contains(w)) << c.what;
    EXPECT_NEAR(result.found.at(w), c.price, 1e-12) << c.what;
    // A new table drops the price set at 0, which would otherwise reach the last case and price
    // the swap that has to be passed over.
    coins = std::make_shared<TableCoins>();
    coins->set(kSOLKey, cashBucket(kAt), 150);
  }
}

TEST_F(SolanaPoolPrices, CandidatesAreTheFirstTwoPoolsThatExistedAndThePumpCurve) {
  const std::string mint = pumpMint();
  const std::string curve = *PlaceInLine::curve(mint);
  struct Case {
    const char* what;
    std::string mint;
    std::vector<TokenInfo::Pool> pools;
    std::vector<std::string> listed;
  };
  // The curve comes after the listed pools and is not added again when it is among them. A pool
  // created one second after the want is left out, and a third pool is not asked. `kMint` brings
  // no curve, so its later-created pools leave nothing to read.
  const Case cases[] = {
      {"a pump mint adds its curve", mint, {listed(kPool1)}, {kPool1, curve}},
      {"a curve among the pools is read once", mint, {listed(curve), listed(kPool1)}, {curve, kPool1}},
      {"pools created later are not tried", kMint, {listed(kPool1, kAt + 1), listed(kPool2, kAt + 1)}, {}},
      {"only the first two", kMint, {listed(kPool1), listed(kPool2), listed(key(60))}, {kPool1, kPool2}},
  };
  for (const auto& c : cases) {
    solanaNode = std::make_unique<FakeSolanaNode>();
    // Each history holds just the want's own entry, so no candidate gives a price and the search
    // has to go through all of them, which makes the full order visible.
    listing(curve, {});
    listing(kPool1, {});
    listing(kPool2, {});
    const auto w = solanaWant(true, c.mint);
    const auto result = run(w, c.pools);
    // The want was read to the end without a price, so it counts as missed and not as dropped.
    EXPECT_EQ(result.missed, std::vector{w}) << c.what;
    EXPECT_EQ(first("getSignaturesForAddress"), c.listed) << c.what;
    EXPECT_TRUE(solanaNode->calls("getTransaction").empty()) << c.what;
  }
}

TEST_F(SolanaPoolPrices, AStopSetBeforehandCutsTheReadBeforeAnything) {
  ReadStop stop;
  stop.stop();
  auto prices = make(false);
  // `solanaPrice` is called directly because the cut leaves it as an exception, while a whole pass
  // that is stopped returns an empty result.
  EXPECT_THROW(prices->solanaPrice(solanaWant(false), {listed(kPool1)}, {kTrader},
                                   PoolPrices::Limits{.deadline = std::nullopt, .stop = &stop, .cancel = {}}),
               PoolPrices::Cut);
  // A deadline already reached does the same.
  EXPECT_THROW(prices->solanaPrice(solanaWant(false), {listed(kPool1)}, {kTrader},
                                   PoolPrices::Limits{.deadline = monotonic.now(), .stop = nullptr, .cancel = {}}),
               PoolPrices::Cut);
  // The server saw no request from either call, so the limits are looked at before the first read,
  // not after it.
  EXPECT_TRUE(solanaNode->server().requests().empty());
}

TEST_F(SolanaPoolPrices, AFailedReadDropsTheWantForALaterPass) {
  solanaNode->failNext("getTransaction", test::FixtureReply::json(FakeSolanaNode::errorBody(-32602, "invalid")), 20);
  const auto w = solanaWant(false);
  const auto result = run(w, {listed(kPool1)});
  // A failed read says nothing about the token. Putting the want in `missed` would report that no
  // price exists, so it stays out of both lists.
  EXPECT_TRUE(result.found.empty());
  EXPECT_TRUE(result.missed.empty());
}

}  // namespace pool_prices_solana_tests
}  // namespace
}  // namespace qx
