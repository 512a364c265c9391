#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Records/SolanaKey.h"
#include "Vault/FirewallVault.h"

/// The Solana vault program's ids and the derivations both the vault core and the Solana
/// client rely on; the client adds the program's instructions and markets to this namespace.
namespace qx::FirewallSolana {

/// The vault program's id of the vaults recorded before their records kept the id of the
/// deployment they belong to; no key of it exists, so no program can be deployed at it.
const SolanaKey& builtInProgram();
/// The id of the vault program a vault is an account of: its record's, else the built-in one;
/// none for a recorded id that is no 32-byte base58 key.
std::optional<SolanaKey> programOf(const FirewallVault& vault);
/// The pump.fun bonding-curve program.
const SolanaKey& pump();
/// The PumpSwap AMM program.
const SolanaKey& pumpAMM();

/// The program-derived address of the seeds under the program and its bump, searched from
/// 255 down. Throws SolanaKeyError when every bump lies on the curve.
std::pair<SolanaKey, std::uint8_t> findProgramAddress(const std::vector<std::vector<std::uint8_t>>& seeds,
                                                      const SolanaKey& program);

/// The pool pump.fun migrates a finished bonding curve of the mint into.
SolanaKey canonicalPumpSwapPool(const SolanaKey& mint);

}  // namespace qx::FirewallSolana
