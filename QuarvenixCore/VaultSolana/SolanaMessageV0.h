#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "Records/SolanaKey.h"
#include "Solana/SolanaMessage.h"
#include "VaultSolana/SolanaInstruction.h"

namespace qx {

/// A version-0 message compiled from a payer, instructions, a blockhash and lookup tables:
/// the bytes every signer signs and the signers in the order their signatures go.
struct SolanaMessageV0 {
  /// An address lookup table offered to the compiler.
  struct Table {
    SolanaKey key;
    std::vector<SolanaKey> addresses;  ///< in table order; the first 256 are addressable
  };

  std::vector<std::uint8_t> bytes;
  std::vector<SolanaKey> signers;
  SolanaMessage message;  ///< the compiled message in the wire vocabulary

  /// Compiles the message. Throws `WireError`: badKey when the blockhash is not 32 bytes,
  /// outOfRange when the keys, signers or read-only keys exceed what a message can index.
  SolanaMessageV0(const SolanaKey& payer, const std::vector<SolanaInstruction>& instructions,
                  std::span<const std::uint8_t> blockhash, const std::vector<Table>& tables);

  /// The wire transaction once every signer's 64-byte signature is in the map; else none.
  std::optional<std::vector<std::uint8_t>> transaction(const std::map<SolanaKey, std::vector<std::uint8_t>>& signatures) const;
};

}  // namespace qx
