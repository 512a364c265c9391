#include <array>
#include <cstdint>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Market/PlaceInLine.h"
#include "Solana/SolanaKey.h"

namespace qx {
namespace {

using nlohmann::json;

TEST(PlaceInLineTopics, AreThePublishedSwapEventTopics) {
  EXPECT_EQ(PlaceInLine::swapTopicV2(), "0xd78ad95fa46c994b6551d0da85fc275fe613ce37657fb8d5e3d130840159d822");
  EXPECT_EQ(PlaceInLine::swapTopicV3(), "0xc42079f94a6350d7e6235f29174924f928cc2ac818eb64fed8004e115fbcca67");
  EXPECT_EQ(PlaceInLine::swapTopicV4(), "0x40e9cecb9f5f1f1c5b9c97dec2917b7ee92e57ba5563708daca94dd84ad7112f");
}

EVMLog swapLog(const std::string& topic, const std::string& address, std::vector<std::string> more = {}) {
  EVMLog log;
  log.address = address;
  log.topics = {topic};
  log.topics.insert(log.topics.end(), more.begin(), more.end());
  return log;
}

TEST(EVMLogSwaps, PicksTheLastSwapOfAListedPoolElseTheLastSwap) {
  const std::string poolA = "0x00000000000000000000000000000000000000aa";
  const std::string poolB = "0x00000000000000000000000000000000000000bb";
  const std::string manager = "0x000000000004444c5dc75cb358380d2e3de08a90";
  const std::string poolID = "0x" + std::string(62, '0') + "c1";
  const std::string transfer = "0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef";

  EVMReceipt receipt;
  receipt.logs = {swapLog(PlaceInLine::swapTopicV2(), poolA), swapLog(PlaceInLine::swapTopicV3(), poolB),
                  swapLog(transfer, poolA)};
  // Only the first Swap is from a listed pool; the list is compared without letter case.
  EXPECT_EQ(EVMLogs::swaps(receipt, {"0x00000000000000000000000000000000000000AA"}), receipt.logs[0]);
  // No listed pool, or no list: the last Swap log (the transfer after it is no swap).
  EXPECT_EQ(EVMLogs::swaps(receipt, {"0x1234"}), receipt.logs[1]);
  EXPECT_EQ(EVMLogs::swaps(receipt, {}), receipt.logs[1]);

  // A pool-manager Swap is matched by its pool id, not by the manager's address; its topic
  // is recognised in upper case too.
  std::string upperV4 = PlaceInLine::swapTopicV4();
  for (char& c : upperV4) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  upperV4[1] = 'x';
  receipt.logs = {swapLog(upperV4, manager, {"0x" + std::string(62, '0') + "C1"}), swapLog(PlaceInLine::swapTopicV3(), poolB)};
  EXPECT_EQ(EVMLogs::swaps(receipt, {poolID}), receipt.logs[0]);
  EXPECT_EQ(EVMLogs::swaps(receipt, {manager}), receipt.logs[1]);
  // Without its pool id topic the manager's log falls back to its address.
  receipt.logs[0].topics.resize(1);
  EXPECT_EQ(EVMLogs::swaps(receipt, {manager}), receipt.logs[0]);

  receipt.logs = {swapLog(transfer, poolA), EVMLog{}};
  EXPECT_EQ(EVMLogs::swaps(receipt, {poolA}), std::nullopt);
}

std::string keyText(std::size_t length, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return SolanaKey::base58Encode(bytes);
}

TEST(PlaceInLineCurve, IsAnOffCurveAddressPerMintAndNoneForAnythingButA32ByteKey) {
  const auto one = PlaceInLine::curve(keyText(32, 1));
  const auto two = PlaceInLine::curve(keyText(32, 2));
  ASSERT_TRUE(one && two);
  EXPECT_NE(*one, *two);
  const auto bytes = SolanaKey::fromText(*one);
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(SolanaKey::isOnCurve(bytes->bytes));
  EXPECT_EQ(PlaceInLine::curve(keyText(32, 1)), one);

  for (const std::string& bad : {keyText(31, 1), keyText(33, 1), std::string("0OIl") + keyText(32, 1), std::string()}) {
    EXPECT_EQ(PlaceInLine::curve(bad), std::nullopt) << bad;
  }
}

TEST(PlaceInLineSigner, IsTheFirstKeyMarkedAsSigner) {
  const auto tx = [](json keys) { return json{{"transaction", {{"message", {{"accountKeys", keys}}}}}}; };
  struct Case {
    const char* name;
    json transaction;
    std::optional<std::string> signer;
  };
  const Case cases[] = {
      {"second key signs",
       tx(json::array({{{"pubkey", "A"}, {"signer", false}}, {{"pubkey", "B"}, {"signer", true}},
                       {{"pubkey", "C"}, {"signer", true}}})),
       "B"},
      {"signer not a Boolean is passed over",
       tx(json::array({{{"pubkey", "A"}, {"signer", 1}}, {{"pubkey", "B"}, {"signer", "true"}},
                       {{"pubkey", "C"}, {"signer", true}}})),
       "C"},
      {"no signer", tx(json::array({{{"pubkey", "A"}}})), std::nullopt},
      {"signer without a text key", tx(json::array({{{"pubkey", 5}, {"signer", true}}, {{"pubkey", "B"}, {"signer", true}}})),
       std::nullopt},
      {"keys as texts", tx(json::array({"A", "B"})), std::nullopt},
      {"keys not a list", tx(json::object()), std::nullopt},
      {"message missing", json{{"transaction", json::object()}}, std::nullopt},
      {"not an object", json::array({1, 2}), std::nullopt},
      {"null", json(nullptr), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PlaceInLine::signerOf(c.transaction), c.signer) << c.name;
}

}  // namespace
}  // namespace qx
