#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Base58.h"
#include "Foundation/ProgramAddress.h"

namespace qx {

/// A Solana public key: an account, program or mint, or a program-derived address.
struct SolanaKey {
  std::array<std::uint8_t, 32> bytes{};

  /// The key of base58 text that decodes to exactly 32 bytes; none otherwise.
  static std::optional<SolanaKey> fromText(std::string_view text);
  /// The key of exactly these 32 bytes.
  static SolanaKey fromBytes(const std::array<std::uint8_t, 32>& bytes) { return SolanaKey{bytes}; }

  /// The base58 text of the key.
  std::string description() const { return base58Encode(bytes); }

  static std::optional<std::vector<std::uint8_t>> base58Decode(std::string_view text) { return qx::base58Decode(text); }
  static std::string base58Encode(std::span<const std::uint8_t> data) { return qx::base58Encode(data); }
  static bool isOnCurve(std::span<const std::uint8_t> data) { return qx::isOnCurve(data); }
  static std::array<std::uint8_t, 32> findProgramAddress(const std::vector<std::vector<std::uint8_t>>& seeds,
                                                         std::span<const std::uint8_t> programId) {
    return qx::findProgramAddress(seeds, programId);
  }

  /// The bytes as a byte string.
  std::vector<std::uint8_t> data() const { return {bytes.begin(), bytes.end()}; }

  // Well-known program and account keys, decoded once.
  static const SolanaKey& system();         ///< the system program
  static const SolanaKey& token();          ///< the SPL token program
  static const SolanaKey& token2022();      ///< the token-2022 program
  static const SolanaKey& ata();            ///< the associated-token-account program
  static const SolanaKey& nativeMint();     ///< the wrapped SOL mint
  static const SolanaKey& secp256r1();      ///< the secp256r1 signature-verify program
  static const SolanaKey& instructions();   ///< the instructions sysvar
  static const SolanaKey& computeBudget();  ///< the compute budget program

  /// The program-derived address of the seeds under the program (bump from 255 down).
  static SolanaKey pda(const std::vector<std::vector<std::uint8_t>>& seeds, const SolanaKey& program);
  /// The associated token account of an owner for a mint under a token program.
  static SolanaKey ata(const SolanaKey& owner, const SolanaKey& mint, const SolanaKey& tokenProgram);

  /// Keys order by their bytes, as unsigned bytes from the first.
  auto operator<=>(const SolanaKey&) const = default;
};

}  // namespace qx

template <>
struct std::hash<qx::SolanaKey> {
  std::size_t operator()(const qx::SolanaKey& key) const noexcept {
    std::size_t seed = key.bytes.size();
    for (std::uint8_t byte : key.bytes) seed = seed * 1099511628211ULL ^ byte;
    return seed;
  }
};
