/*
 * Reads an EVM transaction request, given as JSON, into a GateRequest that says what is bought or
 * sold and for how much cash. readEVM checks the sender and the chain, decodes the calls and takes
 * a first reading from the call data through evmRequest. With a node at hand it then simulates the
 * same calls, nets the wallet's transfer logs and lets that result replace the first reading. A
 * simulation that fails, or shows no swap, leaves the first reading in place. The decimals table
 * is filled before either reading, because both scale raw amounts with it.
 */
#include "VaultSolana/RequestReader.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <nlohmann/json.hpp>

#include "Foundation/AsciiText.h"
#include "Foundation/Hex.h"
#include "Solana/SolanaJsonRead.h"
#include "Sources/SwapCalls.h"

namespace qx::RequestReader {
namespace {

// The keccak-256 hash of Transfer(address,address,uint256), which ERC-20 tokens put in a log's
// first topic.
constexpr std::string_view kTransferTopic = "0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef";
/// The ERC-20 decimals() selector.
constexpr std::string_view kDecimalsCall = "0x313ce567";
/// ERC-20 decimals are one byte; a larger answer is no answer.
constexpr double kMostDecimals = 255;
constexpr std::size_t kAddressDigits = 40;

const std::string* textMember(const nlohmann::json& object, std::string_view key) {
  return solanajson::text(&object, key);
}

/// A network by its EVM chain id; chain ids beyond the signed 64-bit range match none.
std::optional<Network> networkOfChain(double chain) {
  // The negated range refuses NaN too. The bound lies just under 2^63, about 9.223e18, so the cast
  // below stays defined.
  if (!(chain >= 0 && chain < 9.2e18)) return std::nullopt;
  const auto id = static_cast<std::int64_t>(chain);
  for (const auto& network : Network::all()) {
    if (network.evmChainID() == id) return network;
  }
  return std::nullopt;
}

/// A call's coin value in wei; 0 when absent, empty or longer than a word.
double coinValue(const std::optional<std::string>& value) {
  if (!value) return 0;
  std::string_view digits = *value;
  if (digits.starts_with("0x")) digits.remove_prefix(2);
  // A word is 32 bytes, hence 64 digits at most. "0xde0b6b3a7640000" reads as 1e18 wei, one whole
  // coin.
  if (digits.empty() || digits.size() > 64) return 0;
  return hexDoubleValue(digits).value_or(0);
}

// An indexed address is padded on the left to 32 bytes, so the last 40 of a topic's 64 digits are
// the address. A shorter topic is kept whole.
std::string lastAddressDigits(std::string_view topic) {
  return "0x" + std::string(topic.size() > kAddressDigits ? topic.substr(topic.size() - kAddressDigits) : topic);
}

// Asks the node only about stablecoins whose address occurs in some call's data, so the others
// cost no request. Without a node the table stays empty.
Decimals stablecoinDecimals(const std::vector<EVMNode::Call>& calls, const Network& network,
                            const std::optional<EVMNode>& node, const Deadline& deadline) {
  Decimals table;
  std::vector<std::string> data;
  data.reserve(calls.size());
  for (const auto& call : calls) data.push_back(asciiLowered(call.data));
  for (const auto& stable : network.stablecoins()) {
    // Inside call data an address is a bare padded word, so the "0x" is dropped before the search.
    // The call data has been lowered, so a listed address must have lowercase letters to match.
    const std::string_view digits = std::string_view(stable).substr(std::min<std::size_t>(2, stable.size()));
    const bool named = std::any_of(data.begin(), data.end(), [&](const std::string& d) { return d.find(digits) != std::string::npos; });
    if (!named || !node) continue;
    try {
      const auto answer = hexDoubleValue(node->ethCall(stable, std::string(kDecimalsCall), deadline.timeout()));
      if (answer && *answer <= kMostDecimals) table[stable] = static_cast<int>(*answer);
    } catch (const std::exception&) {
      // No answer in time: this stablecoin's decimals stay unknown.
    }
  }
  return table;
}

}  // namespace

std::optional<EVMNode::Call> readCall(const nlohmann::json& call) {
  if (!call.is_object()) return std::nullopt;
  const auto* to = textMember(call, "to");
  const auto* data = textMember(call, "data");
  if (to == nullptr || !Network::accepts(Network::Family::evm, *to)) return std::nullopt;
  if (data == nullptr || data->size() > maxCallData) return std::nullopt;
  EVMNode::Call read;
  read.to = AssetID::normalizedAddress(*to, Network::Family::evm);
  read.data = *data;
  if (const auto* value = textMember(call, "value")) read.value = *value;
  return read;
}

// A token missing from the table gives no answer rather than a default: reading a 6-decimal amount
// with 18 would shrink it by a factor of 10^12.
std::optional<int> decimals(const AssetID& asset, const Decimals& table) {
  if (asset.isNative()) return 18;
  const auto found = table.find(asset.address);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

GateRequest evmRequest(const std::vector<EVMNode::Call>& calls, const Network& network, const Decimals& table) {
  GateRequest request;
  for (const auto& call : calls) {
    const auto swap = SwapCalls::fromCalldata(call.data, coinValue(call.value));
    if (!swap) continue;
    const AssetID paid = AssetID::token(network, swap->inToken);
    const AssetID received = AssetID::token(network, swap->outToken);
    const bool paysCash = isCash(paid);
    const bool getsCash = isCash(received);
    // Exactly one side has to be cash. Cash for cash or token for token is neither a buy nor a
    // sell, so the search moves on to the next call.
    if (paysCash == getsCash) continue;
    const AssetID& cash = paysCash ? paid : received;
    request.side = paysCash ? OrderIntent::Side::buy : OrderIntent::Side::sell;
    request.asset = paysCash ? received : paid;
    request.cashAsset = cash;
    // A buy states what is paid, a sell the least that is accepted. With 6 decimals a raw 2500000
    // becomes 2.5; with unknown decimals the side and both assets are still set, but no cash
    // amount.
    if (const auto places = decimals(cash, table)) {
      request.cash = (paysCash ? swap->inAmount : swap->outMinimum) / std::pow(10.0, *places);
    }
    break;
  }
  return request;
}

// Nets the wallet's transfers per asset in raw units, negative for what left and positive for what
// arrived. The caller applies the decimals.
Changes transferChanges(std::string_view wallet, const std::vector<EVMNode::Log>& logs, const Network& network) {
  const std::string self = asciiLowered(wallet);
  Changes changes;
  for (const auto& log : logs) {
    // An ERC-20 transfer has three topics: the event, the sender and the recipient. ERC-721 uses
    // the same event hash but indexes the token id as a fourth topic, so the count keeps those
    // out.
    if (log.topics.size() != 3 || log.topics[0] != kTransferTopic) continue;
    const auto amount = hexDoubleValue(log.data);
    if (!amount) continue;
    // Movements of the chain's own coin arrive as logs under the coinMoves address and are booked
    // as the native asset.
    const AssetID asset =
        log.address == EVMNode::coinMoves ? AssetID::native(network) : AssetID::token(network, log.address);
    // Two separate tests, not an else, so that a transfer from the wallet to itself cancels out.
    if (asciiLowered(lastAddressDigits(log.topics[1])) == self) changes[asset] -= *amount;
    if (asciiLowered(lastAddressDigits(log.topics[2])) == self) changes[asset] += *amount;
  }
  // An asset that only passed through, such as +500 and then -500, must not look like one side of
  // a swap.
  std::erase_if(changes, [](const auto& entry) { return entry.second == 0; });
  return changes;
}

std::optional<GateRequest> readEVM(const nlohmann::json& evm, const NodeLookup& node, const Deadline& deadline) {
  const auto* from = textMember(evm, "from");
  if (from == nullptr || !Network::accepts(Network::Family::evm, *from)) return std::nullopt;
  const std::string wallet = AssetID::normalizedAddress(*from, Network::Family::evm);

  const auto* chainText = textMember(evm, "chainId");
  const auto chain = chainText != nullptr ? hexDoubleValue(*chainText) : std::nullopt;
  const auto network = chain ? networkOfChain(*chain) : std::nullopt;
  if (!network) return std::nullopt;

  std::vector<EVMNode::Call> calls;
  // One entry that is not an object voids the whole list, and the request is then not read.
  if (const auto list = evm.find("calls"); list != evm.end() && list->is_array() &&
                                           std::all_of(list->begin(), list->end(), [](const auto& e) { return e.is_object(); })) {
    for (std::size_t i = 0; i < list->size() && i < maxCalls; ++i) {
      if (auto call = readCall((*list)[i])) calls.push_back(std::move(*call));
    }
  }
  if (calls.empty()) return std::nullopt;

  std::optional<EVMNode> evmNode;
  if (node) {
    try {
      evmNode = node(*network);
    } catch (const std::exception&) {
      // A lookup that fails is a network without a node.
    }
  }

  const Decimals table = stablecoinDecimals(calls, *network, evmNode, deadline);
  GateRequest request = evmRequest(calls, *network, table);
  if (const auto* priority = textMember(evm, "priority")) {
    // Wei to gwei: 2,000,000,000 wei becomes 2.
    if (const auto wei = hexDoubleValue(*priority)) request.priorityFee = *wei / 1'000'000'000;
  }
  if (!evmNode) return request;

  std::vector<EVMNode::Outcome> outcomes;
  try {
    outcomes = evmNode->simulate(wallet, calls, deadline.timeout());
  } catch (const std::exception&) {
    return request;  // no simulation in time: the call data's reading stands
  }
  // A node that reports fewer calls than were sent did not run them all.
  if (outcomes.size() != calls.size() ||
      !std::all_of(outcomes.begin(), outcomes.end(), [](const auto& outcome) { return outcome.ok; })) {
    return request;
  }
  std::vector<EVMNode::Log> logs;
  for (const auto& outcome : outcomes) logs.insert(logs.end(), outcome.logs.begin(), outcome.logs.end());
  const auto shape = swapShape(transferChanges(wallet, logs, *network));
  if (!shape) return request;
  // The shape's cash is still in raw units here. All fields are set after this check, so unknown
  // decimals leave the call data's reading whole instead of mixing the two.
  const auto places = decimals(shape->cashAsset, table);
  if (!places) return request;
  request.side = shape->side;
  request.asset = shape->token;
  request.cashAsset = shape->cashAsset;
  request.cash = shape->cash / std::pow(10.0, *places);
  request.simulated = true;
  return request;
}

}  // namespace qx::RequestReader
