// Decoding parsed Solana transactions into movements, the per-transaction work of a history read.

#include <benchmark/benchmark.h>

#include "Guard.h"

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Base58.h"
#include "Foundation/ProgramAddress.h"
#include "Solana/SolanaSource.h"

namespace {

using nlohmann::json;

constexpr std::int64_t kFull = 10'000;

// Tries salts until the 32 bytes fall on the wanted side of the curve, so the same n and side give
// the same address in every run. The n + 1 keeps the state from starting at zero for n = 0, where
// the xor and multiply steps would yield only zero bytes.
std::string key(std::uint64_t n, bool onCurve) {
  std::array<std::uint8_t, 32> bytes{};
  for (std::uint64_t salt = 0;; ++salt) {
    std::uint64_t x = 0x9E3779B97F4A7C15ULL * (n + 1) + salt * 0xBF58476D1CE4E5B9ULL;
    for (auto& b : bytes) {
      x ^= x >> 31;
      x *= 0x94D049BB133111EBULL;
      // Takes the top byte because a multiply carries upwards only, which leaves the low bits the
      // least mixed.
      b = static_cast<std::uint8_t>(x >> 56);
    }
    // A wallet's public key lies on the curve, while an address derived from a program must lie
    // off it.
    if (qx::isOnCurve(bytes) == onCurve) return qx::base58Encode(bytes);
  }
}

/// A swap paid in SOL with a tip and inner transfers, shaped like a node's parsed reply.
json swap(int i, const std::string& wallet, const std::string& pool, const std::string& mint,
          const std::string& mine, const std::string& pools) {
  const std::string tip = "96gYZGLnJYVFmbjzopPSU6QiEV5fGqZNyN9nmNhvrZU5";
  auto transfer = [](const std::string& from, const std::string& to, double lamports) {
    return json{{"program", "system"}, {"programId", "11111111111111111111111111111111"},
                {"parsed", {{"type", "transfer"}, {"info", {{"source", from}, {"destination", to}, {"lamports", lamports}}}}}};
  };
  // The index is a position in the account keys. std::to_string writes six decimals, as in
  // "50.000000", which agrees with the stated decimals.
  auto balance = [](int index, const std::string& mint, const std::string& owner, double amount) {
    return json{{"accountIndex", index}, {"mint", mint}, {"owner", owner},
                {"uiTokenAmount", {{"uiAmountString", std::to_string(amount)}, {"decimals", 6}}}};
  };
  json keys = json::array();
  // This order fixes every index below: wallet 0, pool 1, tip 2, mine 3, pools 4. The lamport
  // balances and both token balances rely on it, so a key added or moved here must be matched
  // there.
  for (const auto& k : {wallet, pool, tip, mine, pools}) keys.push_back({{"pubkey", k}, {"signer", k == wallet}, {"writable", true}});
  // The sums must agree: the wallet loses 1e9 to the pool, 1e7 to the tip and the 105000 fee, and
  // 100 tokens move from account 4 to account 3 (50 to 150). Inner index 1 counts from zero, so it
  // names the second outer instruction.
  return {{"blockTime", 1700000000 + i},
          {"slot", 250000000 + i},
          {"meta",
           {{"err", nullptr},
            {"fee", 105000},
            {"preBalances", {5e9, 80e9, 1e12, 2039280, 2039280}},
            {"postBalances", {5e9 - 1.01e9 - 105000, 81e9, 1e12 + 1e7, 2039280, 2039280}},
            {"preTokenBalances", {balance(3, mint, wallet, 50), balance(4, mint, pool, 1e6)}},
            {"postTokenBalances", {balance(3, mint, wallet, 150), balance(4, mint, pool, 1e6 - 100)}},
            {"innerInstructions", {{{"index", 1}, {"instructions", {transfer(wallet, pool, 1e9)}}}}}}},
          {"transaction",
           {{"signatures", {"s" + std::to_string(i)}},
            {"message",
             {{"accountKeys", keys},
              {"instructions",
               {{{"programId", "ComputeBudget111111111111111111111111111111"}, {"data", "3DTZbgwsozUF"}},
                {{"programId", "pAMMBay6oceH9fJKBRHGP5D4bD4sWpmSwMn52FMfXEA"}, {"data", "AJTQ2h9DXrBX"}, {"accounts", {pool, mint}}},
                transfer(wallet, tip, 1e7)}}}}}}};
}

void BM_DecodeTenThousand(benchmark::State& state) {
  const std::string wallet = key(1, true);
  const std::string pool = key(2, false);
  const std::string mine = key(3, false);
  const std::string pools = key(4, false);
  // Under the guard a fifth of them, against the goal scaled to that many.
  const auto count = qx::bench::sized(kFull);
  std::vector<json> transactions;
  transactions.reserve(static_cast<std::size_t>(count));
  // Mints repeat every 50 transactions, with key numbers 100 to 149, clear of the 1 to 4 used
  // above. Building them here keeps the key search out of the timing.
  for (int i = 0; i < count; ++i) transactions.push_back(swap(i, wallet, pool, key(100 + i % 50, false), mine, pools));
  const qx::Network solana = qx::Network::solana();
  for (auto _ : state) {
    std::size_t decoded = 0;
    // Adds 1 for each transaction that yields a movement; the sum gives the loop a result that
    // can't be optimised away.
    for (const auto& tx : transactions) decoded += qx::SolanaSource::movement(wallet, solana, "sig", tx).has_value();
    benchmark::DoNotOptimize(decoded);
  }
  state.SetItemsProcessed(state.iterations() * count);
  qx::bench::goal(state, 100, count, kFull);
}
BENCHMARK(BM_DecodeTenThousand)->Unit(benchmark::kMillisecond);

}  // namespace
