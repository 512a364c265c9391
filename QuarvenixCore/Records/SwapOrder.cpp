#include "Records/SwapOrder.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/AsciiText.h"
#include "Foundation/Keccak.h"
#include "Ledger/CallData.h"
#include "Records/PoolSwap.h"
#include "Records/SolanaKey.h"

namespace qx {
namespace {

// Parsed transactions come from a node: every step checks the type it expects and gives
// nothing otherwise, so no reply can make these readers throw.
const nlohmann::json* valueAt(const nlohmann::json& root, std::initializer_list<const char*> path) {
  const nlohmann::json* node = &root;
  for (const char* key : path) {
    if (!node->is_object()) return nullptr;
    const auto it = node->find(key);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return node;
}

const nlohmann::json* listAt(const nlohmann::json& root, std::initializer_list<const char*> path) {
  const auto* node = valueAt(root, path);
  return node && node->is_array() ? node : nullptr;
}

const std::string* textAt(const nlohmann::json& root, std::initializer_list<const char*> path) {
  const auto* node = valueAt(root, path);
  return node && node->is_string() ? node->get_ptr<const std::string*>() : nullptr;
}

std::string selectorOf(std::string_view signature) {
  return Keccak::hexOfText(signature).substr(0, 10);
}

// Minimum of one universal-router command, or why there is none.
enum class Step { ignored, swapWithoutMinimum, swapWithMinimum, unreadable };

struct CommandResult {
  Step step = Step::ignored;
  int swaps = 0;
  std::optional<double> minimum;
};

CommandResult exactInputConcentrated(const ABI::Bytes& input) {
  const auto size = static_cast<long long>(input.size());
  if (size < 128) return {Step::unreadable, 1, std::nullopt};
  const auto pathOffset = ABI::wordOffset(input, 96);
  if (!pathOffset) return {Step::unreadable, 1, std::nullopt};
  const auto pathLength = ABI::wordOffset(input, static_cast<long long>(*pathOffset));
  if (!pathLength) return {Step::unreadable, 1, std::nullopt};
  const auto pathEnd = *pathOffset + 32 + *pathLength;
  if (pathEnd > input.size() || *pathLength != 43) return {Step::unreadable, 1, std::nullopt};
  const auto minimum = ABI::wordValue(input, 64);
  if (!minimum) return {Step::unreadable, 1, std::nullopt};
  return {Step::swapWithMinimum, 1, minimum};
}

CommandResult exactInputPair(const ABI::Bytes& input) {
  if (input.size() < 128) return {Step::unreadable, 1, std::nullopt};
  const auto pathOffset = ABI::wordOffset(input, 96);
  if (!pathOffset) return {Step::unreadable, 1, std::nullopt};
  const auto pathLength = ABI::wordValue(input, static_cast<long long>(*pathOffset));
  if (!pathLength || *pathLength != 2) return {Step::unreadable, 1, std::nullopt};
  const auto minimum = ABI::wordValue(input, 64);
  if (!minimum) return {Step::unreadable, 1, std::nullopt};
  return {Step::swapWithMinimum, 1, minimum};
}

CommandResult swapBatch(const ABI::Bytes& input) {
  if (input.size() < 64) return {};
  const auto actionsOffset = ABI::wordOffset(input, 0);
  const auto paramsOffset = ABI::wordOffset(input, 32);
  if (!actionsOffset || !paramsOffset) return {};
  const auto actions = ABI::dynamicBytes(input, static_cast<long long>(*actionsOffset));
  const auto params = ABI::bytesList(input, static_cast<long long>(*paramsOffset));
  if (!actions || !params || actions->size() != params->size()) return {};
  CommandResult result;
  for (std::size_t i = 0; i < actions->size(); ++i) {
    const auto action = (*actions)[i];
    if (action < 0x06 || action > 0x09) continue;
    ++result.swaps;
    if (action == 0x06 && (*params)[i].size() >= 288) result.minimum = ABI::wordValue((*params)[i], 256);
  }
  result.step = result.minimum ? Step::swapWithMinimum : Step::swapWithoutMinimum;
  return result;
}

std::optional<double> executeMinimum(const ABI::Bytes& body) {
  const auto call = ABI::commandCall(body);
  if (!call) return std::nullopt;
  const auto& commands = call->commands;
  const auto& inputs = call->inputs;

  int swaps = 0;
  std::optional<double> found;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const auto& input = inputs[i];
    CommandResult result;
    switch (commands[i] & 0x3f) {
      case 0x00: result = exactInputConcentrated(input); break;
      case 0x08: result = exactInputPair(input); break;
      case 0x01:
      case 0x09: result = {Step::swapWithoutMinimum, 1, std::nullopt}; break;
      case 0x10: result = swapBatch(input); break;
      default: break;
    }
    if (result.step == Step::unreadable) return std::nullopt;
    swaps += result.swaps;
    if (result.minimum) found = result.minimum;
  }
  if (swaps != 1) return std::nullopt;
  return found;
}

std::optional<std::uint64_t> u64LittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  if (offset + 8 > bytes.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
  return value;
}

}  // namespace

const std::map<std::string, int>& SwapOrder::pairRouterCalls() {
  static const std::map<std::string, int> table = [] {
    const std::pair<std::string_view, int> signatures[] = {
        {"swapExactETHForTokens(uint256,address[],address,uint256)", 0},
        {"swapExactETHForTokensSupportingFeeOnTransferTokens(uint256,address[],address,uint256)", 0},
        {"swapExactTokensForETH(uint256,uint256,address[],address,uint256)", 1},
        {"swapExactTokensForETHSupportingFeeOnTransferTokens(uint256,uint256,address[],address,uint256)", 1},
        {"swapExactTokensForTokens(uint256,uint256,address[],address,uint256)", 1},
        {"swapExactTokensForTokensSupportingFeeOnTransferTokens(uint256,uint256,address[],address,uint256)", 1},
    };
    std::map<std::string, int> out;
    for (const auto& [signature, minimumArgument] : signatures) out.emplace(selectorOf(signature), minimumArgument);
    return out;
  }();
  return table;
}

const std::set<std::string>& SwapOrder::executeCalls() {
  static const std::set<std::string> table = {selectorOf("execute(bytes,bytes[],uint256)"),
                                              selectorOf("execute(bytes,bytes[])")};
  return table;
}

const std::set<std::string>& SwapOrder::infrastructurePrograms() {
  static const std::set<std::string> table = {
      "ComputeBudget111111111111111111111111111111", "11111111111111111111111111111111",
      "ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL", "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA",
      "TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb"};
  return table;
}

const std::set<std::string>& SwapOrder::launchPrograms() {
  static const std::set<std::string> table = {"6EF8rrecthR5Dkzon8Nwu78hRvfCKubJ14M5uBEwF6P",
                                              "pAMMBay6oceH9fJKBRHGP5D4bD4sWpmSwMn52FMfXEA"};
  return table;
}

std::optional<double> SwapOrder::minimumOut(std::string_view callData) {
  if (callData.size() < 10) return std::nullopt;
  const std::string selector = asciiLowered(callData.substr(0, 10));
  const auto body = ABI::hexBytes(callData.substr(10));
  if (!body || body->empty()) return std::nullopt;

  if (const auto call = pairRouterCalls().find(selector); call != pairRouterCalls().end()) {
    const long long argument = call->second;
    const auto pathOffset = ABI::wordOffset(*body, (argument + 1) * 32);
    if (!pathOffset) return std::nullopt;
    const auto pathLength = ABI::wordValue(*body, static_cast<long long>(*pathOffset));
    if (!pathLength || *pathLength != 2) return std::nullopt;
    return ABI::wordValue(*body, argument * 32);
  }
  if (executeCalls().contains(selector)) return executeMinimum(*body);
  return std::nullopt;
}

SwapOrder SwapOrder::fromSolana(const nlohmann::json& transaction, std::string_view mint, double tokenIn,
                                double cashIn) {
  SwapOrder order;

  // 1. The router: the first top-level program that is not infrastructure.
  std::vector<const nlohmann::json*> instructions;
  if (const auto* outer = listAt(transaction, {"transaction", "message", "instructions"})) {
    for (const auto& instruction : *outer) {
      if (!instruction.is_object()) continue;
      instructions.push_back(&instruction);
      const auto* program = textAt(instruction, {"programId"});
      if (!order.router && program && !infrastructurePrograms().contains(*program)) order.router = *program;
    }
  }

  // 2. The token's scale from its decimals after the swap; six decimals when unknown.
  double scale = 1'000'000;
  if (const auto* balances = listAt(transaction, {"meta", "postTokenBalances"})) {
    for (const auto& balance : *balances) {
      const auto* balanceMint = textAt(balance, {"mint"});
      if (!balanceMint || *balanceMint != mint) continue;
      if (const auto* decimals = valueAt(balance, {"uiTokenAmount", "decimals"});
          decimals && decimals->is_number_integer()) {
        const auto places = decimals->get<long long>();
        if (places >= 0 && places <= 30) scale = std::pow(10.0, static_cast<double>(places));
      }
      break;
    }
  }

  // 3. Top-level instructions, then every inner list in order.
  if (const auto* inner = listAt(transaction, {"meta", "innerInstructions"})) {
    for (const auto& entry : *inner) {
      const auto* list = listAt(entry, {"instructions"});
      if (!list) continue;
      for (const auto& instruction : *list) {
        if (instruction.is_object()) instructions.push_back(&instruction);
      }
    }
  }
  if (instructions.empty()) return order;

  // 4. What the trader's swap moved, in raw units.
  const double tokens = std::fabs(tokenIn) * scale;
  const double lamports = std::fabs(cashIn) * 1'000'000'000.0;
  const bool bought = tokenIn < 0;
  const double expected = bought ? tokens : lamports;

  // 5. A later match replaces an earlier one.
  std::optional<double> tolerance;
  for (const auto* instruction : instructions) {
    const auto* program = textAt(*instruction, {"programId"});
    const auto* data = textAt(*instruction, {"data"});
    if (!program || !data) continue;
    const auto bytes = SolanaKey::base58Decode(*data);
    if (!bytes) continue;
    const std::size_t m = bytes->size();
    if (*program == jupiterProgram && m >= 27) {
      const double quoted = static_cast<double>(*u64LittleEndian(*bytes, m - 11));
      const double basisPoints = (*bytes)[m - 3] + 256.0 * (*bytes)[m - 2];
      if (basisPoints <= 10'000 && 0.5 * expected < quoted && quoted < 2 * expected) tolerance = basisPoints / 10'000;
    } else if (launchPrograms().contains(*program) && m >= 24) {
      const double a = static_cast<double>(*u64LittleEndian(*bytes, 8));
      const double q = static_cast<double>(*u64LittleEndian(*bytes, 16));
      if (a == 0 || q == 0) continue;
      if (tokens > 0 && std::fabs(a / tokens - 1) < 0.000001) {
        if (lamports > 0) tolerance = bought ? q / lamports - 1 : 1 - q / lamports;
      } else if (bought && lamports <= a && a <= 1.05 * lamports && tokens > 0) {
        tolerance = 1 - q / tokens;
      }
    }
  }

  // 6. Clamp what was found into 0 to 1.
  if (tolerance && std::isfinite(*tolerance)) order.tolerance = std::clamp(*tolerance, 0.0, 1.0);
  return order;
}

SwapOrder SwapOrder::fromSolana(const nlohmann::json& transaction, std::string_view mint, const PoolSwap& swap) {
  return fromSolana(transaction, mint, swap.tokenIn, swap.cashIn);
}

void to_json(nlohmann::json& json, const SwapOrder& order) {
  json = nlohmann::json::object();
  if (order.router) json["router"] = *order.router;
  if (order.tolerance) json["tolerance"] = *order.tolerance;
}

void from_json(const nlohmann::json& json, SwapOrder& order) {
  order = SwapOrder{};
  if (!json.is_object()) throw nlohmann::json::type_error::create(302, "a swap order is a JSON object", &json);
  if (const auto it = json.find("router"); it != json.end() && !it->is_null()) order.router = it->get<std::string>();
  if (const auto it = json.find("tolerance"); it != json.end() && !it->is_null()) order.tolerance = it->get<double>();
}

}  // namespace qx

std::size_t std::hash<qx::SwapOrder>::operator()(const qx::SwapOrder& order) const noexcept {
  std::size_t seed = order.router ? std::hash<std::string>{}(*order.router) : 0x51ed;
  const std::size_t tolerance = order.tolerance ? std::hash<double>{}(*order.tolerance) : 0x7a3;
  return seed ^ (tolerance + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
