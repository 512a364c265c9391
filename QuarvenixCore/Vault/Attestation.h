#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Foundation/UInt128.h"

namespace qx {

/// One buy authorisation the co-signer signs and the vault checks before it spends.
struct Attestation {
  /// The market kind; the raw value is what the contract and the program read.
  enum class Venue : std::uint8_t { uniswapV2 = 1, uniswapV3 = 2, pumpCurve = 11, pumpSwap = 12, raydiumCpmm = 13 };

  std::vector<std::uint8_t> token;  ///< 20-byte address on EVM, 32-byte mint on Solana
  Venue venue = Venue::uniswapV2;
  std::vector<std::uint8_t> pool;   ///< as `token`
  UInt128 maxIn = 0;                ///< most base units of the coin to spend
  UInt128 minOut = 0;               ///< least token units to receive
  std::uint64_t expiry = 0;         ///< Unix seconds
  std::uint64_t nonce = 0;
  std::array<std::uint8_t, 32> policyHash{};
  std::array<std::uint8_t, 32> commit{};

  bool operator==(const Attestation&) const = default;

  /// The EIP-712 domain the vault contract checks, shared with the contract.
  static constexpr std::string_view domainName = "QuarvenixVault";
  static constexpr std::string_view domainVersion = "1";
  /// The prefix of the Solana digest's message, shared with the vault program.
  static constexpr std::string_view solanaPrefix = "quarvenix-vault-attestation-v1";

  static std::array<std::uint8_t, 32> domainSeparator(std::string_view name, std::string_view version,
                                                      std::uint64_t chainId, std::span<const std::uint8_t> vault);
  std::array<std::uint8_t, 32> structHash() const;
  /// The EIP-712 digest the co-signer signs for an EVM vault.
  std::array<std::uint8_t, 32> evmDigest(std::uint64_t chainId, std::span<const std::uint8_t> vault) const;
  /// The SHA-256 digest for a Solana vault; none when an amount does not fit in 64 bits.
  std::optional<std::array<std::uint8_t, 32>> solanaDigest(std::span<const std::uint8_t> program,
                                                           std::span<const std::uint8_t> config,
                                                           std::span<const std::uint8_t> genesis) const;
};

inline constexpr std::array<Attestation::Venue, 5> kAllVenues{
    Attestation::Venue::uniswapV2, Attestation::Venue::uniswapV3, Attestation::Venue::pumpCurve,
    Attestation::Venue::pumpSwap, Attestation::Venue::raydiumCpmm};

/// The venue of a raw value; none for any number that is not one.
std::optional<Attestation::Venue> venue(std::uint8_t raw);
inline std::uint8_t rawValue(Attestation::Venue venue) { return static_cast<std::uint8_t>(venue); }

/// A P-256 signing key held in memory (the hardware-held co-signer has its own form).
class P256SigningKey {
 public:
  /// A fresh key from the system's secure random source; throws std::runtime_error.
  static P256SigningKey generate();
  ~P256SigningKey();
  P256SigningKey(P256SigningKey&&) noexcept;
  P256SigningKey& operator=(P256SigningKey&&) noexcept;
  P256SigningKey(const P256SigningKey&) = delete;
  P256SigningKey& operator=(const P256SigningKey&) = delete;

  /// The key of a 32-byte big-endian private scalar; none when it is no P-256 private key
  /// (zero, or not below the group order).
  static std::optional<P256SigningKey> fromScalar(std::span<const std::uint8_t, 32> scalar);
  /// The private scalar, big-endian, into `out`; for the signer module's own store only.
  /// Throws std::runtime_error when the key cannot give it.
  void exportScalar(std::span<std::uint8_t, 32> out) const;

  /// The public key, uncompressed: 0x04, then X and Y, 32 bytes each.
  std::vector<std::uint8_t> publicKey() const;
  /// The OpenSSL key (an `EVP_PKEY*`), for the signing code.
  void* handle() const { return key_; }

 private:
  explicit P256SigningKey(void* key) : key_(key) {}
  void* key_ = nullptr;
};

/// The 64-byte X‖Y form of a compressed P-256 public key (0x02 or 0x03, then X): what an EVM
/// vault holds of its co-signer. None when the bytes are no such key.
std::optional<std::vector<std::uint8_t>> p256Coordinates(std::span<const std::uint8_t> compressed);

/// Co-signatures: P-256 in raw form (r then s), with s in the lower half of the group order.
namespace Cosign {

using Signature = std::array<std::uint8_t, 64>;

/// ECDSA over P-256 of SHA-256(data), raw form, low s. Throws std::runtime_error when the
/// key cannot sign.
Signature sign(std::span<const std::uint8_t> data, const P256SigningKey& key);

/// The same signature with s replaced by n − s when s is above n/2.
Signature lowS(const Signature& signature);

}  // namespace Cosign

}  // namespace qx
