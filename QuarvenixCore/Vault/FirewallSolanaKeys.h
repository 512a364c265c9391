#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "Records/SolanaKey.h"

/// The Solana vault program's ids and the derivations both the vault core and the Solana
/// client rely on; the client adds the program's instructions and markets to this namespace.
namespace qx::FirewallSolana {

/// The vault program this system deploys and trades through, fixed at build time.
const SolanaKey& program();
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
