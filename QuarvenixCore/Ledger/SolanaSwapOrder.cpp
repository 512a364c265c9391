/*
 * Reads one parsed transaction in a single pass over its JSON: top-level instructions give the
 * router, the token balances give the scale, and instruction data gives the slippage tolerance.
 * The JSON readers return pointers into the caller's document, so nothing is copied until a router
 * is stored. The trader's pool amounts, turned into raw units, decide which numbers in the
 * instruction data are believed. Whatever can't be read leaves its field of the order empty.
 */
#include "Ledger/SolanaSwapOrder.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include <nlohmann/json.hpp>

#include "Records/PoolSwap.h"
#include "Records/SolanaKey.h"

namespace qx {
namespace {

// Parsed transactions come from a node: every step checks the type it expects and gives
// nothing otherwise, so no reply can make these readers throw.
const nlohmann::json* valueAt(const nlohmann::json& root, std::initializer_list<const char*> path) {
  // Walks one object key per step and gives null at the first missing key. The result points into
  // `root` and lives only as long as it does.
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

std::optional<std::uint64_t> u64LittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  // Eight whole bytes must remain from `offset`: with 24 bytes, offset 16 is the last that reads.
  if (offset + 8 > bytes.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
  return value;
}

}  // namespace

const std::set<std::string>& SolanaSwapOrder::infrastructurePrograms() {
  static const std::set<std::string> table = {
      "ComputeBudget111111111111111111111111111111", "11111111111111111111111111111111",
      "ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL", "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA",
      "TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb"};
  return table;
}

const std::set<std::string>& SolanaSwapOrder::launchPrograms() {
  static const std::set<std::string> table = {"6EF8rrecthR5Dkzon8Nwu78hRvfCKubJ14M5uBEwF6P",
                                              "pAMMBay6oceH9fJKBRHGP5D4bD4sWpmSwMn52FMfXEA"};
  return table;
}

SwapOrder SolanaSwapOrder::fromSolana(const nlohmann::json& transaction, std::string_view mint, double tokenIn,
                                      double cashIn) {
  SwapOrder order;

  // 1. The router: the first top-level program that is not infrastructure.
  std::vector<const nlohmann::json*> instructions;
  if (const auto* outer = listAt(transaction, {"transaction", "message", "instructions"})) {
    for (const auto& instruction : *outer) {
      if (!instruction.is_object()) continue;
      // Kept even without a readable program, because the tolerance pass checks that again for
      // itself.
      instructions.push_back(&instruction);
      const auto* program = textAt(instruction, {"programId"});
      // Only the first match is stored; inner instructions are gathered later and never set the
      // router.
      if (!order.router && program && !infrastructurePrograms().contains(*program)) order.router = *program;
    }
  }

  // 2. The token's scale from its decimals after the swap; six decimals when unknown.
  double scale = 1'000'000;
  if (const auto* balances = listAt(transaction, {"meta", "postTokenBalances"})) {
    for (const auto& balance : *balances) {
      const auto* balanceMint = textAt(balance, {"mint"});
      // The owner of the balance isn't compared, since only the mint's decimals are needed.
      if (!balanceMint || *balanceMint != mint) continue;
      if (const auto* decimals = valueAt(balance, {"uiTokenAmount", "decimals"});
          decimals && decimals->is_number_integer()) {
        const auto places = decimals->get<long long>();
        // A count outside 0 to 30 keeps the default scale. With 6 places, 2.5 tokens become
        // 2,500,000 raw units.
        if (places >= 0 && places <= 30) scale = std::pow(10.0, static_cast<double>(places));
      }
      // The first balance of the mint settles the scale, even if its decimals were unreadable.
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
  // Amounts are signed from the pool's side, so tokens leaving it mean a buy.
  const bool bought = tokenIn < 0;
  // What the trader received: tokens for a buy, lamports for a sale. The quoted output is compared
  // with this.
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
    // These fields are counted from the end of the data. At the minimum of 27 bytes, the quote
    // fills bytes 16 to 23 and the basis points bytes 24 and 25, so the reads stay in range.
    if (*program == jupiterProgram && m >= 27) {
      const double quoted = static_cast<double>(*u64LittleEndian(*bytes, m - 11));
      // Low byte first: bytes 44 and 1 give 44 + 256 = 300 basis points, a tolerance of 0.03.
      const double basisPoints = (*bytes)[m - 3] + 256.0 * (*bytes)[m - 2];
      // The quote must lie strictly between half and twice the amount received, which ties the
      // instruction to this swap. An expected amount of zero therefore accepts no quote.
      if (basisPoints <= 10'000 && 0.5 * expected < quoted && quoted < 2 * expected) tolerance = basisPoints / 10'000;
    } else if (launchPrograms().contains(*program) && m >= 24) {
      const double a = static_cast<double>(*u64LittleEndian(*bytes, 8));
      const double q = static_cast<double>(*u64LittleEndian(*bytes, 16));
      // A zero in either field can't describe a limit, so an earlier tolerance stands.
      if (a == 0 || q == 0) continue;
      // The first number equals the tokens moved, so the second is a cash limit. For 1,000,000,000
      // lamports, a buy limit of 1,050,000,000 gives 0.05, and a sale limit of 900,000,000 gives
      // 0.1.
      if (tokens > 0 && std::fabs(a / tokens - 1) < 0.000001) {
        if (lamports > 0) tolerance = bought ? q / lamports - 1 : 1 - q / lamports;
      } else if (bought && lamports <= a && a <= 1.05 * lamports && tokens > 0) {
        // Here the first number is the cash to spend, up to 5% above what reached the pool, and
        // the second a token minimum: 95 against 100 tokens received gives 0.05.
        tolerance = 1 - q / tokens;
      }
    }
  }

  // 6. Clamp what was found into 0 to 1.
  if (tolerance && std::isfinite(*tolerance)) order.tolerance = std::clamp(*tolerance, 0.0, 1.0);
  return order;
}

SwapOrder SolanaSwapOrder::fromSolana(const nlohmann::json& transaction, std::string_view mint, const PoolSwap& swap) {
  return fromSolana(transaction, mint, swap.tokenIn, swap.cashIn);
}

}  // namespace qx
