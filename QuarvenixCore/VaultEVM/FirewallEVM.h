#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Foundation/UInt128.h"
#include "Vault/Attestation.h"
#include "Vault/DeployChain.h"
#include "Vault/FirewallKind.h"
#include "Vault/FirewallLimits.h"

namespace qx::FirewallEVM {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

/// The first 4 bytes of Keccak-256 of a signature text.
std::array<std::uint8_t, 4> selector(std::string_view signature);

// Calldata of the vault contract's functions.
Bytes tighten(const FirewallLimits& limits);
Bytes queue(FirewallKind kind, ByteView detail);
Bytes pause(std::uint64_t until);
Bytes execute(FirewallKind kind);
Bytes pending(FirewallKind kind);
Bytes cancel(FirewallKind kind);
Bytes raiseDelay(std::uint64_t seconds);
const Bytes& revokeKeeper();
const Bytes& revokeCosigner();
/// The nine attestation words in place, then the signature's halves r and s.
Bytes buy(const Attestation& attestation, const std::array<std::uint8_t, 64>& signature);
Bytes exit(ByteView token, Attestation::Venue venue, ByteView pool, UInt128 amount, UInt128 minOut);
/// The caller's reading of every pool of the token, which its exits value the holding by once
/// it is `ExitWindow::seconds` old.
Bytes mark(ByteView token);
/// When the keeper (or the owner) last marked the token: one word of Unix seconds, 0 for none.
Bytes markedAt(ByteView token, bool byOwner);
/// What selling the amount brings at the reference of the party's mark: the value, the venue
/// and the pool of the best of the token's pools (three words).
Bytes exitValue(ByteView token, UInt128 amount, bool byOwner);
Bytes spotValue(Attestation::Venue venue, ByteView pool, ByteView token, UInt128 amount);
const Bytes& policyHash();
const Bytes& limits();
const Bytes& pausedUntil();
const Bytes& keeperRead();
const Bytes& delayRead();
const Bytes& openCount();

// The details of queued changes, the second argument of `queue`.
Bytes policy(std::span<const std::uint8_t, 32> hash, const FirewallLimits& limits);
Bytes cosigner(std::span<const std::uint8_t, 32> x, std::span<const std::uint8_t, 32> y);
Bytes keeper(ByteView address);
Bytes delay(std::uint64_t seconds);
Bytes withdraw(ByteView asset, UInt128 amount);
Bytes unpause(std::uint64_t until);

/// The vault contract's creation code from the core's "QuarvenixVault.bin" resource; none
/// when it is missing or not hexadecimal text.
std::optional<Bytes> creationCode();
/// The reading of that resource's text: white space trimmed, every "0x" removed, the rest hex.
std::optional<Bytes> creationCodeFromText(std::string_view text);

/// The creation code followed by the sixteen constructor words (the chain's quoter after its
/// factories); none without creation code.
std::optional<Bytes> deploy(ByteView owner, const Chain& chain, ByteView keeper, std::span<const std::uint8_t, 32> cosignerX,
                            std::span<const std::uint8_t, 32> cosignerY, std::span<const std::uint8_t, 32> policyHash,
                            const FirewallLimits& limits, std::uint64_t delay);

/// The address of the contract the sender's transaction with this nonce creates.
std::array<std::uint8_t, 20> createdAddress(ByteView sender, std::uint64_t nonce);

/// The address of a secp256k1 public key (a 65-byte key loses its first byte).
std::array<std::uint8_t, 20> address(ByteView publicKey);

}  // namespace qx::FirewallEVM
