/*
 * Makes stable test addresses and assembles the JSON of a parsed transaction step by step. An
 * account is added with key first, because token needs the index that key returns; the other
 * building methods return the builder and can be chained. All of them write into one JSON
 * document, which json() hands out by reference, so a later call on the builder also changes what
 * that reference shows.
 */
#pragma once

// Hand-built parsed transactions ("jsonParsed" replies of "getTransaction") for the
// Solana reader's tests.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/Base58.h"
#include "Foundation/ProgramAddress.h"

namespace qx::test {

/// The n-th made-up address that is an ordinary wallet (its bytes lie on the curve), or,
/// with `onCurve` false, one that is not (like a program-derived address).
inline std::string address(int n, bool onCurve = true) {
  std::array<std::uint8_t, 32> bytes{};
  // Tries one salt after another until the curve check gives the wanted answer. About half of all
  // 32-byte strings are curve points, so a few rounds are enough. Nothing here is random: the same
  // arguments give the same address in each run.
  for (std::uint32_t salt = 0;; ++salt) {
    // Unsigned arithmetic wraps at 64 bits by definition. Using n + 1 keeps n = 0 from starting at
    // x = 0, a value that the shift and multiplication below would never leave.
    std::uint64_t x = 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(n + 1) + salt * 0xBF58476D1CE4E5B9ULL;
    for (auto& b : bytes) {
      x ^= x >> 31;
      x *= 0x94D049BB133111EBULL;
      // The high byte is taken because a product's top bits depend on more of the input than its
      // low bits do.
      b = static_cast<std::uint8_t>(x >> 56);
    }
    if (isOnCurve(bytes) == onCurve) return base58Encode(bytes);
  }
}

inline constexpr const char* kWrappedSOL = "So11111111111111111111111111111111111111112";
inline constexpr const char* kSolanaUSDC = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
inline constexpr const char* kJitoTip = "96gYZGLnJYVFmbjzopPSU6QiEV5fGqZNyN9nmNhvrZU5";
inline constexpr const char* kPumpSwap = "pAMMBay6oceH9fJKBRHGP5D4bD4sWpmSwMn52FMfXEA";
inline constexpr const char* kSystem = "11111111111111111111111111111111";
inline constexpr const char* kToken = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";

class TxBuilder {
 public:
  // Starts as a successful transaction, since "err" is null, with one signature and no accounts,
  // balances or instructions.
  explicit TxBuilder(double blockTime = 1700000000, double feeLamports = 5000) {
    tx_ = {{"blockTime", blockTime},
           {"slot", 250000000},
           {"meta",
            {{"err", nullptr},
             {"fee", feeLamports},
             {"preBalances", nlohmann::json::array()},
             {"postBalances", nlohmann::json::array()},
             {"preTokenBalances", nlohmann::json::array()},
             {"postTokenBalances", nlohmann::json::array()},
             {"innerInstructions", nlohmann::json::array()}}},
           {"transaction",
            {{"signatures", nlohmann::json::array({"sig"})},
             {"message", {{"accountKeys", nlohmann::json::array()}, {"instructions", nlohmann::json::array()}}}}}};
  }

  /// Adds an account key with its lamports before and after; returns its index.
  int key(const std::string& pubkey, double pre, double post, bool signer = false) {
    // The key and its two balances are appended together because the reply matches them by
    // position: entry i of each list belongs to account i. A key added twice gets two entries.
    auto& keys = tx_["transaction"]["message"]["accountKeys"];
    keys.push_back({{"pubkey", pubkey}, {"signer", signer}, {"writable", true}, {"source", "transaction"}});
    tx_["meta"]["preBalances"].push_back(pre);
    tx_["meta"]["postBalances"].push_back(post);
    return static_cast<int>(keys.size()) - 1;
  }

  /// A token balance of the account at `index`; an absent side is left out.
  TxBuilder& token(int index, const std::string& mint, const std::string& owner, std::optional<double> pre,
                   std::optional<double> post) {
    // The entry names its account only by index. Each mint gets the same token program and 6
    // decimals.
    auto entry = [&](double amount) {
      return nlohmann::json{{"accountIndex", index},
                            {"mint", mint},
                            {"owner", owner},
                            {"programId", kToken},
                            {"uiTokenAmount", {{"uiAmountString", formatAmount(amount)}, {"decimals", 6}}}};
    };
    // Leaving a side out is not the same as passing 0: an account opened by the transaction has no
    // entry before it, while 0 writes an entry of "0.0".
    if (pre) tx_["meta"]["preTokenBalances"].push_back(entry(*pre));
    if (post) tx_["meta"]["postTokenBalances"].push_back(entry(*post));
    return *this;
  }

  TxBuilder& instruction(nlohmann::json instruction, bool inner = false) {
    if (!inner) {
      tx_["transaction"]["message"]["instructions"].push_back(std::move(instruction));
    } else {
      auto& groups = tx_["meta"]["innerInstructions"];
      // The group is made on first use, so a transaction without inner instructions keeps an empty
      // list. All inner instructions go into this one group, which belongs to top-level
      // instruction 0.
      if (groups.empty()) groups.push_back({{"index", 0}, {"instructions", nlohmann::json::array()}});
      groups[0]["instructions"].push_back(std::move(instruction));
    }
    return *this;
  }

  TxBuilder& transfer(const std::string& source, const std::string& destination, double lamports, bool inner = false) {
    return instruction({{"program", "system"},
                        {"programId", kSystem},
                        {"parsed", {{"type", "transfer"}, {"info", {{"source", source}, {"destination", destination}, {"lamports", lamports}}}}}},
                       inner);
  }
  // Inner by default, unlike transfer. The account is sized and owned as a token account: 165
  // bytes, owned by the token program.
  TxBuilder& createAccount(const std::string& source, const std::string& account, double lamports, bool inner = true) {
    return instruction({{"program", "system"},
                        {"programId", kSystem},
                        {"parsed", {{"type", "createAccount"}, {"info", {{"source", source}, {"newAccount", account}, {"lamports", lamports}, {"space", 165}, {"owner", kToken}}}}}},
                       inner);
  }
  TxBuilder& closeAccount(const std::string& account, const std::string& destination, const std::string& owner) {
    return instruction({{"program", "spl-token"},
                        {"programId", kToken},
                        {"parsed", {{"type", "closeAccount"}, {"info", {{"account", account}, {"destination", destination}, {"owner", owner}}}}}});
  }
  // Has no "parsed" part, only raw data, which is how the node shows programs it can't parse.
  TxBuilder& call(const std::string& programId) {
    return instruction({{"programId", programId}, {"accounts", nlohmann::json::array()}, {"data", "3Bxs4h24hBtQy9rw"}});
  }
  TxBuilder& signatures(int count) {
    auto& list = tx_["transaction"]["signatures"];
    // Replaces the list, including the constructor's entry: a count of 2 leaves "sig0" and "sig1",
    // and the fee stays as it was.
    list = nlohmann::json::array();
    for (int i = 0; i < count; ++i) list.push_back("sig" + std::to_string(i));
    return *this;
  }
  TxBuilder& failed() {
    // Any value but null marks failure. Balances and fee are left alone, so a test sets them to
    // fit a failed transaction itself.
    tx_["meta"]["err"] = {{"InstructionError", nlohmann::json::array({1, {{"Custom", 6001}}})}};
    return *this;
  }

  const nlohmann::json& json() const { return tx_; }
  nlohmann::json& json() { return tx_; }

 private:
  static std::string formatAmount(double amount) {
    // The JSON writer gives the shortest text that reads back as the same number, so 12.5 becomes
    // "12.5" and 1 becomes "1.0", where std::to_string would pad to six decimals.
    nlohmann::json number = amount;
    return number.dump();
  }
  nlohmann::json tx_;
};

}  // namespace qx::test
