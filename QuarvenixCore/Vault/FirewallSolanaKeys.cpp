/*
 * Holds the program ids the Solana side works with and derives the addresses that follow from
 * them. The id functions parse their text on the first call and then hand out the same static
 * object, so the references stay valid while the program runs.
 */
#include "Vault/FirewallSolanaKeys.h"

#include <string_view>

namespace qx::FirewallSolana {
namespace {

std::vector<std::uint8_t> textSeed(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

// The texts are constants of this file, each a valid 32-byte key, so `value()` cannot fail.
const SolanaKey& builtInProgram() {
  static const SolanaKey key = SolanaKey::fromText("7s2qFGiRSvpEVyw1rPjdxvZ8K4cTxRqmE7fzqNhAfzzS").value();
  return key;
}

// A recorded id that does not parse gives none and does not fall back to the built-in id, which
// stands in only when no id was recorded.
std::optional<SolanaKey> programOf(const FirewallVault& vault) {
  if (!vault.program) return builtInProgram();
  return SolanaKey::fromText(*vault.program);
}
const SolanaKey& pump() {
  static const SolanaKey key = SolanaKey::fromText("6EF8rrecthR5Dkzon8Nwu78hRvfCKubJ14M5uBEwF6P").value();
  return key;
}
const SolanaKey& pumpAMM() {
  static const SolanaKey key = SolanaKey::fromText("pAMMBay6oceH9fJKBRHGP5D4bD4sWpmSwMn52FMfXEA").value();
  return key;
}

std::pair<SolanaKey, std::uint8_t> findProgramAddress(const std::vector<std::vector<std::uint8_t>>& seeds,
                                                      const SolanaKey& program) {
  auto [address, bump] = findProgramAddressAndBump(seeds, program.bytes);
  return {SolanaKey::fromBytes(address), bump};
}

// Derives in two steps: the authority under the pump program, then the pool under the AMM with
// that authority as a seed. Seeds are hashed in order, so swapping two of them gives a different
// address.
SolanaKey canonicalPumpSwapPool(const SolanaKey& mint) {
  SolanaKey authority = SolanaKey::pda({textSeed("pool-authority"), mint.data()}, pump());
  return SolanaKey::pda({textSeed("pool"), {0, 0}, authority.data(), mint.data(), SolanaKey::nativeMint().data()},
                        pumpAMM());
}

}  // namespace qx::FirewallSolana
