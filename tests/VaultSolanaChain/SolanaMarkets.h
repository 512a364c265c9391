#pragma once

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "Records/SolanaKey.h"
#include "VaultSolana/FirewallSolana.h"
#include "VaultSolana/SolanaInstruction.h"
#include "VaultSolanaChain/SolanaNode.h"

/// Markets of the local Solana runtime for the venues of tests/VaultSolanaChain/venues.c, laid
/// down as the accounts the venue program reads: the vault suites' and the scenario's.
namespace qx::test::solana_markets {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint64_t kSol = 1'000'000'000;

inline std::array<std::uint8_t, 32> randomBytes() {
  std::array<std::uint8_t, 32> out{};
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) throw std::runtime_error("no random bytes");
  return out;
}

inline SolanaKey randomKey() { return SolanaKey::fromBytes(randomBytes()); }

inline std::vector<std::uint8_t> seedOf(std::string_view text) { return {text.begin(), text.end()}; }

inline void putKey(Bytes& data, std::size_t at, const SolanaKey& key) {
  std::copy(key.bytes.begin(), key.bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
}
inline void put64(Bytes& data, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) data[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

Bytes mintData(std::uint8_t decimals, bool freezable = false);
Bytes tokenAccount(const SolanaKey& mint, const SolanaKey& owner, std::uint64_t amount, std::uint64_t nativeRent = 0);

/// A bonding curve, an AMM pool (the canonical pool of its mint) and a CPMM pool, each over a
/// mint of its own, and a mint that can be frozen.
struct Markets {
  SolanaKey curveMint, swapMint, cpmmMint, frozenMint, cpmmPool;
};

/// The SOL sides of fresh markets, and who made the AMM's token.
struct Depths {
  std::uint64_t curve = 30 * kSol;     ///< the curve's virtual SOL reserve
  std::uint64_t curveReal = 10 * kSol;  ///< the SOL the curve holds to pay sellers
  std::uint64_t swap = 50 * kSol;
  std::uint64_t cpmm = 40 * kSol;
  std::optional<SolanaKey> swapCreator{};  ///< the AMM pool's recorded creator
};

/// Fresh markets: the curve with a virtual reserve of 1,073,000,000 tokens, the AMM pool and the
/// CPMM pool (token first, a 0.25 % fee) with 800,000,000 tokens each, against the SOL of `depths`.
Markets layMarkets(const SolanaNode& node, const Depths& depths = {});

/// A wallet's own token account of the mint holding `tokens`, and its wrapped-SOL account
/// holding 40 SOL, as a wallet holds them.
void fundWallet(const SolanaNode& node, const SolanaKey& wallet, const SolanaKey& mint, std::uint64_t tokens);

/// A trade of a wallet's own straight with the market, outside any vault: tokens sold for SOL,
/// or SOL spent on tokens, with no least amount.
SolanaInstruction trade(const SolanaKey& trader, const FirewallSolana::Market& market, bool buying, std::uint64_t amount);

}  // namespace qx::test::solana_markets
