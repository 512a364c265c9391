/*
 * Builds the instructions by writing each program's binary arguments by hand, with integers in
 * little-endian order. Each factory sets the program and its accounts first and then appends the
 * data in the order the program reads it.
 */
#include "VaultSolana/SolanaInstruction.h"

#include <string>

#include "Solana/SolanaMessage.h"

namespace qx {
namespace {

// The width written is that of T, so the argument's type is part of the format: a plain 49 would
// be an int and take four bytes, not two.
template <class T>
void appendLE(std::vector<std::uint8_t>& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

}  // namespace

SolanaInstruction SolanaInstruction::computeLimit(std::uint32_t units) {
  // 200,000 units give the data 02 40 0d 03 00.
  SolanaInstruction ix{SolanaKey::computeBudget(), {}, {0x02}};
  appendLE(ix.data, units);
  return ix;
}

SolanaInstruction SolanaInstruction::transfer(const SolanaKey& from, const SolanaKey& to, std::uint64_t lamports) {
  SolanaInstruction ix{SolanaKey::system(), {Meta::w(from, true), Meta::w(to)}, {}};
  // The System Program numbers its instructions with 4 bytes, and 2 is the transfer. With the
  // 8-byte amount the data is 12 bytes long.
  appendLE(ix.data, std::uint32_t{2});
  appendLE(ix.data, lamports);
  return ix;
}

SolanaInstruction SolanaInstruction::computePrice(std::uint64_t microLamports) {
  SolanaInstruction ix{SolanaKey::computeBudget(), {}, {0x03}};
  appendLE(ix.data, microLamports);
  return ix;
}

SolanaInstruction SolanaInstruction::secp256r1(std::span<const std::uint8_t> key,
                                               std::span<const std::uint8_t> signature,
                                               std::span<const std::uint8_t> message) {
  // The offsets below are fixed, so a key or signature of another size would point the
  // program at the wrong bytes: refuse it rather than write a check that cannot pass.
  if (key.size() != 33 || signature.size() != 64)
    throw WireError(WireError::Case::outOfRange, "A P-256 check needs a 33-byte key and a 64-byte signature, not " +
                                                     std::to_string(key.size()) + " and " +
                                                     std::to_string(signature.size()) + " bytes");
  if (message.size() > 0xFFFF)
    throw WireError(WireError::Case::outOfRange,
                    "A P-256 check's message of " + std::to_string(message.size()) + " bytes does not fit its size field");
  // As an instruction index, 0xFFFF tells the program to look in the current instruction's own
  // data.
  constexpr std::uint16_t thisInstruction = 0xFFFF;
  // One signature and a padding byte, then seven 2-byte fields, make a 16-byte head. The key
  // follows at 16, the signature at 16 + 33 = 49 and the message at 49 + 64 = 113. The fields name
  // the signature first, although the key is stored first, so any change in the order below has to
  // change these offsets too.
  SolanaInstruction ix{SolanaKey::secp256r1(), {}, {1, 0}};
  appendLE<std::uint16_t>(ix.data, 49);
  appendLE(ix.data, thisInstruction);
  appendLE<std::uint16_t>(ix.data, 16);
  appendLE(ix.data, thisInstruction);
  appendLE<std::uint16_t>(ix.data, 113);
  appendLE(ix.data, static_cast<std::uint16_t>(message.size()));
  appendLE(ix.data, thisInstruction);
  ix.data.insert(ix.data.end(), key.begin(), key.end());
  ix.data.insert(ix.data.end(), signature.begin(), signature.end());
  ix.data.insert(ix.data.end(), message.begin(), message.end());
  return ix;
}

}  // namespace qx
