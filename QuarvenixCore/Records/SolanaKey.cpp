/*
 * Decodes base58 text into 32-byte keys, holds the fixed program and account keys, and derives
 * addresses from seeds. The fixed keys pass through the same fromText as any other text, and an
 * associated token address is a pda under the key that ata() returns.
 */
#include "Records/SolanaKey.h"

#include <algorithm>

namespace qx {

std::optional<SolanaKey> SolanaKey::fromText(std::string_view text) {
  auto decoded = qx::base58Decode(text);
  // The length check must precede the copy: longer data would run past the 32-byte array, and
  // shorter data would leave trailing zero bytes.
  if (!decoded || decoded->size() != 32) return std::nullopt;
  SolanaKey key;
  std::copy(decoded->begin(), decoded->end(), key.bytes.begin());
  return key;
}

// The texts are constants of this file, each a valid 32-byte key, so `value()` cannot fail.
const SolanaKey& SolanaKey::system() {
  // A function-local static is initialised on the first call, safely across threads, and the
  // returned reference stays valid afterwards.
  static const SolanaKey key = fromText("11111111111111111111111111111111").value();
  return key;
}
const SolanaKey& SolanaKey::token() {
  static const SolanaKey key = fromText("TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA").value();
  return key;
}
const SolanaKey& SolanaKey::token2022() {
  static const SolanaKey key = fromText("TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb").value();
  return key;
}
const SolanaKey& SolanaKey::ata() {
  static const SolanaKey key = fromText("ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL").value();
  return key;
}
const SolanaKey& SolanaKey::nativeMint() {
  static const SolanaKey key = fromText("So11111111111111111111111111111111111111112").value();
  return key;
}
const SolanaKey& SolanaKey::secp256r1() {
  static const SolanaKey key = fromText("Secp256r1SigVerify1111111111111111111111111").value();
  return key;
}
const SolanaKey& SolanaKey::instructions() {
  static const SolanaKey key = fromText("Sysvar1nstructions1111111111111111111111111").value();
  return key;
}
const SolanaKey& SolanaKey::computeBudget() {
  static const SolanaKey key = fromText("ComputeBudget111111111111111111111111111111").value();
  return key;
}

SolanaKey SolanaKey::pda(const std::vector<std::vector<std::uint8_t>>& seeds, const SolanaKey& program) {
  return SolanaKey{findProgramAddress(seeds, program.bytes)};
}

SolanaKey SolanaKey::ata(const SolanaKey& owner, const SolanaKey& mint,
                                            const SolanaKey& tokenProgram) {
  // Seed order is part of the address: owner, token program, mint. The same owner and mint
  // therefore get different accounts under token() and token2022().
  return pda({owner.data(), tokenProgram.data(), mint.data()}, ata());
}

}  // namespace qx
