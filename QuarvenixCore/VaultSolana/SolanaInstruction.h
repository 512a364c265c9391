#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Records/SolanaKey.h"

namespace qx {

/// One instruction of a Solana transaction the vault builds itself.
struct SolanaInstruction {
  struct Meta {
    SolanaKey key;
    bool signer = false;
    bool writable = false;

    static Meta w(const SolanaKey& key, bool signer = false) { return {key, signer, true}; }
    static Meta r(const SolanaKey& key, bool signer = false) { return {key, signer, false}; }
    bool operator==(const Meta&) const = default;
  };

  SolanaKey program;
  std::vector<Meta> accounts;  ///< in the order the program expects
  std::vector<std::uint8_t> data;

  bool operator==(const SolanaInstruction&) const = default;

  /// The compute budget program's unit limit: 0x02 and the units, 4 bytes little-endian.
  static SolanaInstruction computeLimit(std::uint32_t units);
  /// The compute budget program's unit price: 0x03 and micro-lamports, 8 bytes little-endian.
  static SolanaInstruction computePrice(std::uint64_t microLamports);
  /// The System Program's transfer: `from` signs and pays, `to` receives.
  static SolanaInstruction transfer(const SolanaKey& from, const SolanaKey& to, std::uint64_t lamports);
  /// One P-256 signature check whose key (33 bytes, compressed), signature (64 bytes) and
  /// message all lie in this instruction. Throws `WireError` for other sizes or a message
  /// longer than its 16-bit size field.
  static SolanaInstruction secp256r1(std::span<const std::uint8_t> key, std::span<const std::uint8_t> signature,
                                     std::span<const std::uint8_t> message);
};

}  // namespace qx
