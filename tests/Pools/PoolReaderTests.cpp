/*
 * Checks the decoding that turns raw chain data into swaps and pool facts, using logs and
 * transactions built by hand. On the EVM side, data fields are cut into words, logs become raw
 * amounts with the pool's holdings, and these are then turned to the side of the wanted token and
 * scaled. On the Solana side, a transaction is read through its trade events, through the balance
 * changes of two known vaults, or through its owners' balances to find the pool. Malformed input
 * has to give an empty result or a zero and not an exception, since the data comes from outside.
 */
#include <array>
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Market/PlaceInLine.h"
#include "Pools/PoolReader.h"
#include "Solana/SolanaSource.h"
#include "PoolTestData.h"

namespace qx {
namespace {

using nlohmann::json;
using namespace pooltest;

TEST(PoolReaderWord, ReadsUnsignedAndTwosComplementWords) {
  const std::string allF = "0x" + std::string(64, 'f');
  EXPECT_EQ(PoolReader::word(allF, 0, true), -1.0);
  // A double cannot hold 16^64 - 1 exactly. Both sides round to 16^64, so the exact comparison
  // holds.
  EXPECT_EQ(PoolReader::word(allF, 0, false), std::pow(16.0, 64) - 1);
  EXPECT_NEAR(*PoolReader::word(allF, 0, false), 1.1579e77, 1e73);

  const std::string two = data({-5, 7});
  EXPECT_EQ(PoolReader::word(two, 0, true), -5.0);
  EXPECT_EQ(PoolReader::word(two, 1, true), 7.0);
  EXPECT_EQ(PoolReader::word(two.substr(2), 1, false), 7.0);  // no "0x"
  // Only the top bit makes a word negative. A leading 7 leaves it clear, so this is the largest
  // positive value even when read as signed.
  EXPECT_EQ(PoolReader::word("0x7" + std::string(63, 'f'), 0, true), std::pow(2.0, 255) - 1);

  // Too short, a word with a character that is no digit, and a negative word number.
  EXPECT_EQ(PoolReader::word(two, 2, false), std::nullopt);
  // One digit less leaves the second word with 63 digits. It is refused rather than read as a
  // shorter number.
  EXPECT_EQ(PoolReader::word(two.substr(0, two.size() - 1), 1, false), std::nullopt);
  EXPECT_EQ(PoolReader::word("0x" + std::string(63, '0') + "g", 0, false), std::nullopt);
  EXPECT_EQ(PoolReader::word(two, -1, false), std::nullopt);
  EXPECT_EQ(PoolReader::word("", 0, false), std::nullopt);
}

TEST(PoolReaderRaws, PairSwapsTakeTheSyncOfTheirOwnTransaction) {
  const std::string& sync = PoolReader::syncTopic();
  const std::string& v2 = PlaceInLine::swapTopicV2();
  const std::vector<EVMLog> logs = {
      // Given out of order: the decoder sorts by block, then log index.
      log(v2, data({0, 200, 50, 0}), 11, 4, "0xtx2"),
      log(v2, data({0, 100, 40, 0}), 10, 2, "0xtx1"),
      log(sync, data({1000, 5000}), 10, 1, "0xtx1"),
      log(sync, data({960, 5100}), 11, 2, "0xtx2"),
      log(v2, data({10, 0, 0, 45}), 11, 3, "0xtx2"),
      // A Swap whose transaction has no Sync before it yields nothing.
      log(v2, data({0, 1, 1, 0}), 12, 0, "0xtx3"),
      log("0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef", data({1}), 12, 1, "0xtx3"),
      EVMLog{},
  };
  const auto raws = PoolReader::raws(logs);
  // Eight logs give three swaps: the Syncs only supply holdings, and the swap without a Sync, the
  // foreign topic and the empty log drop out.
  ASSERT_EQ(raws.size(), 3u);
  EXPECT_EQ(raws[0].log.txID, "0xtx1");
  // The four words are in0, in1, out0 and out1, and each side is in minus out: 0 - 40 = -40 and
  // 100 - 0 = 100. A positive number went into the pool. The holdings come from the Sync at index
  // 1, just before the swap.
  EXPECT_EQ((std::array{raws[0].in0, raws[0].in1, raws[0].after0, raws[0].after1}),
            (std::array{-40.0, 100.0, 1000.0, 5000.0}));
  // Two swaps in one transaction each use the Sync that precedes them.
  EXPECT_EQ((std::array{raws[1].in0, raws[1].in1, raws[1].after0, raws[1].after1}),
            (std::array{10.0, -45.0, 960.0, 5100.0}));
  EXPECT_EQ((std::array{raws[2].in0, raws[2].in1, raws[2].after0, raws[2].after1}),
            (std::array{-50.0, 200.0, 960.0, 5100.0}));
}

TEST(PoolReaderRaws, PoolManagerAmountsAreFlippedToThePoolsSide) {
  const double q96 = std::pow(2.0, 96);
  // √P = 2: sqrtPriceX96 = 2 × 2^96, written as its digits.
  const std::string sqrtWord = "0000000000000000000000000000000000000002000000000000000000000000";
  // The words are amount0, amount1, the square root of the price times 2^96, and the liquidity of
  // 1,000.
  const std::string body = data({5, -7}) + sqrtWord + word(1000);
  const auto v3 = PoolReader::raws({log(PlaceInLine::swapTopicV3(), body, 1, 0, "0xa")});
  const auto v4 = PoolReader::raws({log(PlaceInLine::swapTopicV4(), body, 1, 0, "0xa")});
  ASSERT_EQ(v3.size(), 1u);
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(std::pair(v3[0].in0, v3[0].in1), std::pair(5.0, -7.0));
  // The V4 amounts are signed from the swapper's side, so both are negated to give the same
  // meaning as V3, where a positive amount went into the pool.
  EXPECT_EQ(std::pair(v4[0].in0, v4[0].in1), std::pair(-5.0, 7.0));
  // The holdings follow from liquidity and root price: 1,000 / 2 = 500 of token0 and 1,000 * 2 =
  // 2,000 of token1.
  EXPECT_EQ(std::pair(v3[0].after0, v3[0].after1), std::pair(500.0, 2000.0));
  ASSERT_EQ(std::ldexp(2 * q96, -96), 2.0);

  // A price of zero and a short data field are skipped.
  EXPECT_TRUE(PoolReader::raws({log(PlaceInLine::swapTopicV3(), data({5, -7, 0, 1000}), 1, 0, "0xa")}).empty());
  EXPECT_TRUE(PoolReader::raws({log(PlaceInLine::swapTopicV3(), data({5, -7, 1}), 1, 0, "0xa")}).empty());
}

TEST(PoolReaderSwaps, ChooseTheTokenSideScaleItAndTakeTheTraderFromTopicTwo) {
  EVMLog swapLog = log(PlaceInLine::swapTopicV3(), "0x", 7, 3, "0xt",
                       {addressTopic("0x1111111111111111111111111111111111111111"),
                        addressTopic("0xABCDEFabcdefABCDEFabcdefABCDEFabcdef0123")});
  const PoolReader::Raw raw{swapLog, -2000, 3, 9000, 40};
  // The time comes from a function of the log, because the log itself only knows its block. This
  // one reads the block directly, so it must not be given a log without one.
  const auto timeOf = [](const EVMLog& l) { return 1000.0 + static_cast<double>(*l.block); };

  const auto asToken0 = PoolReader::swaps({raw}, true, timeOf, 0.001);
  ASSERT_EQ(asToken0.size(), 1u);
  // The scale of 0.001 applies to the token alone: -2,000 becomes -2 and 9,000 becomes 9, while
  // the cash stays at 3 and 40. The trader is the third topic's address in lower case.
  EXPECT_EQ(asToken0[0], (PoolSwap{.time = 1007, .block = 7, .index = 3, .txID = "0xt",
                                   .trader = "0xabcdefabcdefabcdefabcdefabcdefabcdef0123", .tokenIn = -2,
                                   .cashIn = 3, .token = 9, .cash = 40}));
  // With the token on side 1 the pairs change places: 3 * 2 = 6 and 40 * 2 = 80 are the token, and
  // -2,000 and 9,000 are the unscaled cash.
  const auto asToken1 = PoolReader::swaps({raw}, false, timeOf, 2);
  EXPECT_EQ((std::array{asToken1[0].tokenIn, asToken1[0].cashIn, asToken1[0].token, asToken1[0].cash}),
            (std::array{6.0, -2000.0, 80.0, 9000.0}));

  // Missing numbers read 0, a missing hash empty, a short third topic gives no trader.
  EVMLog bare;
  bare.topics = {PlaceInLine::swapTopicV2(), "0x1", "0x1234"};
  const auto swaps = PoolReader::swaps({PoolReader::Raw{bare, 1, 1, 1, 1}}, true, [](const EVMLog&) { return 5.0; }, 1);
  EXPECT_EQ(swaps[0].block, 0);
  EXPECT_EQ(swaps[0].index, 0);
  EXPECT_EQ(swaps[0].txID, "");
  EXPECT_EQ(swaps[0].trader, std::nullopt);
}

class CurveSwap : public ::testing::Test {
 protected:
  const std::string mint = key(1);
  const std::string other = key(2);
  const std::string user = key(3);

  // The space after the colon belongs to the prefix; a line without it is not taken as an event.
  std::string line(const std::vector<std::uint8_t>& event) { return "Program data: " + base64(event); }
};

TEST_F(CurveSwap, TheFirstTradeEventOfTheMintGivesTheSwap) {
  // The event of another mint comes first and must be passed over, and the later sale of the same
  // mint must not replace the first match.
  const json tx = transaction(user, {"Program log: Instruction: Buy",
                                     line(tradeEvent(other, true, 9'000'000'000, 1, user, 1, 1)),
                                     line(tradeEvent(mint, true, 500'000'000, 2'500'000'000, user, 31'500'000'000,
                                                     1'000'000'000'000'000)),
                                     line(tradeEvent(mint, false, 1, 1, user, 1, 1))},
                              1'700'000'123, 251'000'000);
  const auto swap = PoolReader::curveSwap(tx, mint, "5sig", 4);
  ASSERT_TRUE(swap);
  // Base units are divided by 10^6 for tokens and 10^9 for SOL: 2,500,000,000 become 2,500 and
  // 500,000,000 become 0.5. In a buy the tokens leave the curve, so they are negative and the cash
  // is positive. The holdings are the event's reserves, not sums made here.
  EXPECT_EQ(*swap, (PoolSwap{.time = 1'700'000'123, .block = 251'000'000, .index = 4, .txID = "5sig",
                             .trader = user, .tokenIn = -2500, .cashIn = 0.5, .token = 1'000'000'000,
                             .cash = 31.5}));

  const json sale = transaction(user, {line(tradeEvent(mint, false, 250'000'000, 1'000'000, user, 1, 1))});
  const auto sold = PoolReader::curveSwap(sale, mint, "5s", 0);
  ASSERT_TRUE(sold);
  // A sale turns both signs around: 1 token goes into the curve and 0.25 SOL come out.
  EXPECT_EQ(std::pair(sold->tokenIn, sold->cashIn), std::pair(1.0, -0.25));
}

TEST_F(CurveSwap, ShortOrForeignEventsAndBrokenTransactionsGiveNothing) {
  const auto event = [&](std::size_t size) { return line(tradeEvent(mint, true, 1, 1, user, 1, 1, size)); };
  EXPECT_FALSE(PoolReader::curveSwap(transaction(user, {event(112)}), mint, "s", 0));
  // 113 bytes are the shortest event that is accepted; one byte less gives nothing.
  EXPECT_TRUE(PoolReader::curveSwap(transaction(user, {event(113)}), mint, "s", 0));

  auto wrongTag = tradeEvent(mint, true, 1, 1, user, 1, 1);
  wrongTag[0] = 0;
  json noMeta = transaction(user, {event(129)});
  noMeta.erase("meta");
  // The cases spoil one thing at a time: the tag, the base64 text, the space in the prefix, the
  // metadata, the type of the log list, the type of its entries, and the transaction itself.
  const json cases[] = {
      transaction(user, {line(wrongTag)}),
      transaction(user, {"Program data: not base64!", "Program data: " + base64({1, 2, 3}) + "="}),
      transaction(user, {"Program data:" + base64(tradeEvent(mint, true, 1, 1, user, 1, 1))}),
      noMeta,
      json{{"meta", {{"logMessages", "Program data: x"}}}},
      json{{"meta", {{"logMessages", json::array({1, nullptr, json::object()})}}}},
      json(nullptr),
      json::array(),
  };
  for (const auto& tx : cases) {
    EXPECT_NO_THROW(EXPECT_FALSE(PoolReader::curveSwap(tx, mint, "s", 0))) << tx.dump();
  }
  // The event is good here, but a mint that is no valid key cannot match it, and this too has to
  // end without an error.
  EXPECT_FALSE(PoolReader::curveSwap(transaction(user, {event(129)}), "not-a-mint", "s", 0));
}

TEST(VaultSwap, ReadsTheChangesOfBothVaults) {
  const std::string tokenVault = key(10), cashVault = key(11), pool = key(12), trader = key(13);
  const std::string mint = key(1), wsol = std::string(SolanaSource::wrappedSOLMint);
  json tx = transaction(trader, {});
  account(tx, tokenVault, pool, mint, 1'000'000, 998'000);
  account(tx, cashVault, pool, wsol, 30, 30.5);
  const auto swap = PoolReader::vaultSwap(tx, tokenVault, cashVault, "s", 9);
  ASSERT_TRUE(swap);
  // Each change is the balance after minus the balance before, seen from the pool: 998,000 -
  // 1,000,000 = -2,000 tokens and 30.5 - 30 = 0.5 SOL. The holdings are the balances afterwards.
  EXPECT_EQ(*swap, (PoolSwap{.time = 1'700'000'000, .block = 250'000'000, .index = 9, .txID = "s", .trader = trader,
                             .tokenIn = -2000, .cashIn = 0.5, .token = 998'000, .cash = 30.5}));

  // A vault created in the transaction has no pre balance: all of it went in.
  json created = transaction(trader, {});
  account(created, tokenVault, pool, mint, std::nullopt, 500);
  account(created, cashVault, pool, wsol, std::nullopt, 2);
  EXPECT_EQ(PoolReader::vaultSwap(created, tokenVault, cashVault, "s", 0)->tokenIn, 500);

  // The token vault did not move, or a vault is missing: no swap.
  json still = transaction(trader, {});
  account(still, tokenVault, pool, mint, 700, 700);
  account(still, cashVault, pool, wsol, 30, 31);
  // The cash vault gained 1 SOL, but with no token movement there is no price to take from it;
  // dividing by the change would mean dividing by zero.
  EXPECT_FALSE(PoolReader::vaultSwap(still, tokenVault, cashVault, "s", 0));
  EXPECT_FALSE(PoolReader::vaultSwap(tx, tokenVault, key(40), "s", 0));

  // An entry whose index lies outside the keys is not looked at.
  json outside = tx;
  // The account index is what ties a balance to its address, so an entry pointing outside the key
  // list belongs to no vault and the swap is incomplete.
  outside["meta"]["postTokenBalances"][0]["accountIndex"] = 17;
  EXPECT_FALSE(PoolReader::vaultSwap(outside, tokenVault, cashVault, "s", 0));
}

TEST(PoolOfBuy, PrefersTheOwnerWhoseCashMovedAgainstTheToken) {
  const std::string mint = key(1), usdc = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
  const std::string wsol = std::string(SolanaSource::wrappedSOLMint);
  const std::set<std::string, std::less<>> cash{wsol, usdc};
  const std::string me = key(20), router = key(21), poolA = key(22), poolB = key(23);
  json tx = transaction(me, {});
  account(tx, key(30), me, mint, 0, 5000);            // the trader's own token account
  account(tx, key(31), router, mint, 0, 9000);         // a router passing tokens on, cash unmoved
  account(tx, key(32), router, wsol, 50, 50);
  account(tx, key(33), poolA, mint, 100'000, 95'000);  // a pool paying tokens out for cash in
  account(tx, key(34), poolA, wsol, 10, 10.4);
  account(tx, key(35), poolA, usdc, 900, 900);
  account(tx, key(36), poolB, mint, 80'000, 79'000);   // a smaller pool leg
  account(tx, key(37), poolB, usdc, 300, 301);

  const auto found = PoolReader::poolOfBuy(tx, mint, cash, {me});
  ASSERT_TRUE(found);
  // Pool A lost 5,000 tokens and gained 0.4 SOL, so its cash moved against the token; pool B did
  // the same with 1,000 tokens and loses by size. The router moved more, but its cash stood still.
  // Of pool A's two cash accounts the one that changed is chosen, not the USDC one.
  EXPECT_EQ(*found, (PoolReader::PoolOfBuy{poolA, key(33), key(34), wsol}));

  // Without the opposite cash the bigger token movement with any cash account wins.
  json unmarked = transaction(me, {});
  account(unmarked, key(31), router, mint, 0, 9000);
  account(unmarked, key(32), router, wsol, 50, 50);
  account(unmarked, key(36), poolB, mint, 80'000, 79'000);
  account(unmarked, key(37), poolB, usdc, 300, 300);
  // No cash moved here, so size decides alone: the router's 9,000 tokens beat pool B's 1,000.
  EXPECT_EQ(PoolReader::poolOfBuy(unmarked, mint, cash, {me})->owner, router);

  // A buy whose only token movement is into the trader's own accounts has no pool.
  json ownOnly = transaction(me, {});
  account(ownOnly, key(30), me, mint, 0, 5000);
  account(ownOnly, key(38), me, wsol, 3, 1);
  // The trader gained tokens and paid 2 SOL, which looks just like the other side of a pool. Only
  // leaving out the own wallets keeps it from being chosen.
  EXPECT_EQ(PoolReader::poolOfBuy(ownOnly, mint, cash, {me}), std::nullopt);
}

TEST(PoolReaderLists, AccountKeysBalancesAndTimesReadLeniently) {
  json tx = transaction("A", {});
  tx["transaction"]["message"]["accountKeys"].push_back({{"signer", false}});
  // An entry without a key becomes an empty string and keeps its place, because balances refer to
  // accounts by position and a gap would shift those behind it.
  EXPECT_EQ(PoolReader::accountKeys(tx), (std::vector<std::string>{"A", ""}));
  tx["transaction"]["message"]["accountKeys"].push_back("B");
  // A plain string among the objects voids the whole list, so a partly understood list is not used
  // for lookups.
  EXPECT_TRUE(PoolReader::accountKeys(tx).empty());

  const json meta = {{"postTokenBalances",
                      json::array({{{"accountIndex", 1}, {"owner", "O"}, {"mint", "M"},
                                    {"uiTokenAmount", {{"uiAmountString", "12.5"}, {"uiAmount", 3}}}},
                                   {{"accountIndex", 2}, {"owner", "O"}, {"mint", "M"},
                                    {"uiTokenAmount", {{"uiAmountString", "n/a"}, {"uiAmount", 3}}}},
                                   {{"accountIndex", 3}, {"owner", "O"}, {"mint", "M"}},
                                   {{"accountIndex", "4"}, {"owner", "O"}, {"mint", "M"}},
                                   {{"accountIndex", 5}, {"mint", "M"}},
                                   {{"accountIndex", 6}, {"owner", "O"}, {"mint", 7}},
                                   "junk"})}};
  // The text amount wins over the number (12.5, not 3), unreadable text falls back to the number,
  // and a missing amount reads 0. Entries with a text index, no owner, a mint that is no text, or
  // no object at all are left out, so three of seven remain.
  EXPECT_EQ(PoolReader::tokenBalances(meta, "postTokenBalances"),
            (std::vector<PoolReader::Balance>{{1, "O", "M", 12.5}, {2, "O", "M", 3}, {3, "O", "M", 0}}));
  EXPECT_TRUE(PoolReader::tokenBalances(meta, "preTokenBalances").empty());

  EXPECT_EQ(PoolReader::blockTime(json{{"blockTime", 1.7e9}}), 1.7e9);
  // A time given as text is not converted. It reads 0, the same as a missing one.
  EXPECT_EQ(PoolReader::blockTime(json{{"blockTime", "1700000000"}}), 0);
  EXPECT_EQ(PoolReader::slot(json{{"slot", 42}}), 42);
  EXPECT_EQ(PoolReader::slot(json{{"slot", 4.5}}), 0);
}

TEST(PoolReaderLists, NeverThrowOnWronglyTypedData) {
  // The shapes go from a wrong type at the top down to wrong types deep inside. The last one has a
  // known key and an account index of -1, which must not be used to reach into the key list.
  const json shapes[] = {
      json(nullptr),
      json(3),
      json("text"),
      json::array({1, 2}),
      json{{"meta", nullptr}, {"transaction", "x"}},
      json{{"meta", json::array()}, {"transaction", {{"message", 5}}}},
      json{{"meta", {{"preTokenBalances", "x"}, {"postTokenBalances", json::array({nullptr, 1, "a"})}}},
           {"transaction", {{"message", {{"accountKeys", json::array({nullptr, json::array()})}}}}}},
      json{{"meta", {{"postTokenBalances", json::array({{{"accountIndex", -1}, {"owner", "O"}, {"mint", "M"},
                                                          {"uiTokenAmount", "x"}}})}}},
           {"transaction", {{"message", {{"accountKeys", json::array({{{"pubkey", "K"}}})}}}}}},
  };
  for (const auto& shape : shapes) {
    // The calls at the end have their results ignored, as the point is just that they return. The
    // shape is printed on failure because the loop gives it no name.
    EXPECT_NO_THROW({
      EXPECT_FALSE(PoolReader::vaultSwap(shape, "K", "K", "s", 0));
      EXPECT_FALSE(PoolReader::poolOfBuy(shape, "M", {"M"}, {}));
      EXPECT_FALSE(PoolReader::curveSwap(shape, key(1), "s", 0));
      PoolReader::accountKeys(shape);
      PoolReader::tokenBalances(shape, "postTokenBalances");
      PoolReader::blockTime(shape);
      PoolReader::slot(shape);
      PlaceInLine::signerOf(shape);
    }) << shape.dump();
  }
}

}  // namespace
}  // namespace qx
