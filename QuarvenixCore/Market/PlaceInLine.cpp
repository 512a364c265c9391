/*
 * Picks out which buy stands for a trip and turns it into the things a line lookup needs: a cache
 * key, a curve account address or the Swap topics. The other half reads data that has already been
 * fetched, with the signer and balance readers feeding the sale result, and the topic texts
 * feeding the receipt search. Nothing here takes the store's lock or reads its members, and
 * missing or misshapen JSON ends in an empty result or a zero balance.
 */
#include "Market/PlaceInLine.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "Foundation/AsciiText.h"
#include "Foundation/Hex.h"
#include "Foundation/Keccak.h"
#include "Records/RoundTrip.h"
#include "Records/SolanaKey.h"
#include "Solana/SolanaJsonRead.h"

namespace qx {

namespace sj = solanajson;

std::optional<std::pair<PlaceInLine::Kind, Fill>> PlaceInLine::entryFill(const RoundTrip& trip) {
  // First means first in the order of the fills as held; times are not compared. A buy of zero
  // quantity is passed over.
  const auto buy = std::find_if(trip.fills.begin(), trip.fills.end(),
                                [](const Fill& fill) { return fill.side == Fill::Side::buy && fill.qty > 0; });
  if (buy == trip.fills.end()) return std::nullopt;
  switch (trip.asset.network.family()) {
    case Network::Family::evm:
      if (!buy->block) return std::nullopt;
      // The fill is copied into the pair, so the result stays valid after the trip is gone.
      return std::pair{Kind::evm, *buy};
    case Network::Family::solana:
      if (buy->venue == Venue::pumpCurve) return std::pair{Kind::curve, *buy};
      if (buy->venue == Venue::pumpSwap) return std::pair{Kind::graduated, *buy};
      return std::nullopt;
    case Network::Family::hyperliquid:
    case Network::Family::venue: return std::nullopt;
  }
  // Each case above returns, so this is reached only by a value outside the enumerators.
  return std::nullopt;
}

// The network prefix keeps equal transaction ids on two networks apart. Two buys within one
// transaction share a key, and so one cache entry.
std::string PlaceInLine::key(const Network& network, const Fill& fill) { return network.id() + ":" + fill.txID; }

// The length is tested first, which keeps the step past the two prefix characters in range; 2 + 40
// makes 42.
bool PlaceInLine::isContractAddress(std::string_view text) {
  return text.size() == 42 && text.starts_with("0x") &&
         std::all_of(text.begin() + 2, text.end(), [](char c) { return hexDigitValue(c) >= 0; });
}

// Function-local statics: hashed on first use, safely under concurrent first use.
const std::string& PlaceInLine::swapTopicV2() {
  // The hash covers the exact text, parameter types only and without spaces. Changing one
  // character gives a topic that matches no such log.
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
  // Seed order is part of the derivation: the fixed text first, then the 32 raw mint bytes, not
  // their base58 text. Swapping them gives another address.
  const std::vector<std::vector<std::uint8_t>> seeds{std::vector<std::uint8_t>(kSeed.begin(), kSeed.end()),
                                                     std::vector<std::uint8_t>(mintKey->bytes.begin(), mintKey->bytes.end())};
  try {
    return SolanaKey::fromBytes(SolanaKey::findProgramAddress(seeds, program->bytes)).description();
  } catch (const SolanaKeyError&) {
    return std::nullopt;
  }
}

std::optional<std::string> PlaceInLine::curveCreator(std::span<const std::uint8_t> data) {
  static constexpr std::size_t kCreatorAt = 49;
  static constexpr std::size_t kCreatorEnd = 81;
  // The field spans 81 - 49 = 32 bytes, one public key. Data of 81 bytes passes and longer data is
  // accepted; 80 bytes would make the subspan run past the end.
  if (data.size() < kCreatorEnd) return std::nullopt;
  const auto creator = data.subspan(kCreatorAt, kCreatorEnd - kCreatorAt);
  if (std::all_of(creator.begin(), creator.end(), [](std::uint8_t byte) { return byte == 0; })) return std::nullopt;
  return SolanaKey::base58Encode(creator);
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
    // Keys listed as plain strings carry no signer flag and are skipped, so a transaction listing
    // only those has no signer here.
    if (!key.is_object()) continue;
    const auto signer = key.find("signer");
    if (signer == key.end() || !signer->is_boolean() || !signer->get<bool>()) continue;
    const auto pubkey = key.find("pubkey");
    // The first flagged key decides. Going on to a later signer would credit the trade to a
    // different wallet.
    if (pubkey == key.end() || !pubkey->is_string()) return std::nullopt;
    return pubkey->get<std::string>();
  }
  return std::nullopt;
}

double PlaceInLine::tokenBalance(const nlohmann::json& meta, std::string_view listKey, std::string_view mint,
                                 std::string_view owner) {
  const nlohmann::json* list = sj::array(&meta, listKey);
  if (list == nullptr) return 0;
  // An owner can hold one mint in several token accounts, so matching entries are added up rather
  // than stopping at the first.
  double sum = 0;
  for (const auto& entry : *list) {
    const std::string* entryMint = sj::text(&entry, "mint");
    const std::string* entryOwner = sj::text(&entry, "owner");
    if (entryMint == nullptr || entryOwner == nullptr || *entryMint != mint || *entryOwner != owner) continue;
    const nlohmann::json* amount = sj::object(&entry, "uiTokenAmount");
    std::optional<double> value;
    if (const std::string* text = sj::text(amount, "uiAmountString")) value = sj::decimal(*text);
    // The numeric field is a fallback for when the decimal text is absent or does not parse; with
    // neither, the entry adds 0.
    if (!value) value = sj::number(amount, "uiAmount");
    sum += value.value_or(0);
  }
  return sum;
}

std::optional<PlaceInLine::Sale> PlaceInLine::sellOf(const nlohmann::json& transaction, std::string_view mint) {
  auto signer = signerOf(transaction);
  const nlohmann::json* meta = sj::object(&transaction, "meta");
  if (!signer || meta == nullptr) return std::nullopt;
  const double before = tokenBalance(*meta, "preTokenBalances", mint, *signer);
  const double after = tokenBalance(*meta, "postTokenBalances", mint, *signer);
  // A balance of 100 before and 40 after gives 60 sold; 0 before and 25 after gives -25, a buy. A
  // wallet with no entry after the transaction counts as holding 0, so its whole earlier balance
  // is sold. Both balances are read before the signer is moved from.
  return Sale{std::move(*signer), before, before - after};
}

namespace EVMLogs {

std::optional<EVMLog> swaps(const EVMReceipt& receipt, const std::vector<std::string>& pools) {
  const std::string& v4 = PlaceInLine::swapTopicV4();
  // These point into the receipt's own logs, which stay in place during the call; the chosen log
  // is returned as a copy.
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
    // Pools behind a pool manager share its address, so only the id in topic 1 tells them apart.
    // The size test guards that access.
    const bool byPoolID = asciiLowered(log.topics.front()) == v4 && log.topics.size() >= 2;
    const std::string key = byPoolID ? asciiLowered(log.topics[1]) : log.address;
    // With swaps in pools A then B, wanting only A skips B and returns A; wanting both returns B,
    // the later one.
    if (wanted.contains(key)) return log;
  }
  // Reached when no pool matched, including when the pool list is empty. The earlier empty check
  // makes this access valid.
  return *kept.back();
}

}  // namespace EVMLogs
}  // namespace qx
