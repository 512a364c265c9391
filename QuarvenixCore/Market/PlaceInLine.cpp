#include "Market/PlaceInLine.h"

#include <set>

#include <nlohmann/json.hpp>

#include "Foundation/AsciiText.h"
#include "Foundation/Keccak.h"
#include "Solana/SolanaKey.h"

namespace qx {

// Function-local statics: hashed on first use, safely under concurrent first use.
const std::string& PlaceInLine::swapTopicV2() {
  static const std::string topic = Keccak::hexOfText("Swap(address,uint256,uint256,uint256,uint256,address)");
  return topic;
}

const std::string& PlaceInLine::swapTopicV3() {
  static const std::string topic = Keccak::hexOfText("Swap(address,address,int256,int256,uint160,uint128,int24)");
  return topic;
}

const std::string& PlaceInLine::swapTopicV4() {
  static const std::string topic =
      Keccak::hexOfText("Swap(bytes32,address,int128,int128,uint160,uint128,int24,uint24)");
  return topic;
}

std::optional<std::string> PlaceInLine::curve(std::string_view mint) {
  const auto mintKey = SolanaKey::fromText(mint);
  const auto program = SolanaKey::fromText(pumpProgram);
  if (!mintKey || !program) return std::nullopt;
  static constexpr std::string_view kSeed = "bonding-curve";
  const std::vector<std::vector<std::uint8_t>> seeds{std::vector<std::uint8_t>(kSeed.begin(), kSeed.end()),
                                                     std::vector<std::uint8_t>(mintKey->bytes.begin(), mintKey->bytes.end())};
  try {
    return SolanaKey::fromBytes(SolanaKey::findProgramAddress(seeds, program->bytes)).description();
  } catch (const SolanaKeyError&) {
    return std::nullopt;
  }
}

std::optional<std::string> PlaceInLine::signerOf(const nlohmann::json& transaction) {
  if (!transaction.is_object()) return std::nullopt;
  const auto inner = transaction.find("transaction");
  if (inner == transaction.end() || !inner->is_object()) return std::nullopt;
  const auto message = inner->find("message");
  if (message == inner->end() || !message->is_object()) return std::nullopt;
  const auto keys = message->find("accountKeys");
  if (keys == message->end() || !keys->is_array()) return std::nullopt;
  for (const auto& key : *keys) {
    if (!key.is_object()) continue;
    const auto signer = key.find("signer");
    if (signer == key.end() || !signer->is_boolean() || !signer->get<bool>()) continue;
    const auto pubkey = key.find("pubkey");
    if (pubkey == key.end() || !pubkey->is_string()) return std::nullopt;
    return pubkey->get<std::string>();
  }
  return std::nullopt;
}

namespace EVMLogs {

std::optional<EVMLog> swaps(const EVMReceipt& receipt, const std::vector<std::string>& pools) {
  const std::string& v4 = PlaceInLine::swapTopicV4();
  std::vector<const EVMLog*> kept;
  for (const auto& log : receipt.logs) {
    if (log.topics.empty()) continue;
    const std::string topic = asciiLowered(log.topics.front());
    if (topic == PlaceInLine::swapTopicV2() || topic == PlaceInLine::swapTopicV3() || topic == v4) kept.push_back(&log);
  }
  if (kept.empty()) return std::nullopt;

  std::set<std::string, std::less<>> wanted;
  for (const auto& pool : pools) wanted.insert(asciiLowered(pool));
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    const EVMLog& log = **it;
    const bool byPoolID = asciiLowered(log.topics.front()) == v4 && log.topics.size() >= 2;
    const std::string key = byPoolID ? asciiLowered(log.topics[1]) : log.address;
    if (wanted.contains(key)) return log;
  }
  return *kept.back();
}

}  // namespace EVMLogs
}  // namespace qx
