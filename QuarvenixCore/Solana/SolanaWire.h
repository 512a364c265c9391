#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Solana/SolanaMessage.h"

namespace qx::SolanaWire {

/// The 32 bytes of a base58 key; 32 zero bytes when the text is not a 32-byte key.
std::vector<std::uint8_t> keyBytes(std::string_view text);

/// A whole number in 7-bit groups, least significant first, the top bit marking another byte.
std::vector<std::uint8_t> compactU16(std::uint64_t value);

/// A compact-u16 at the start of the bytes and how many bytes it took: at most three, the
/// third keeping all of its 7 bits. None when the bytes end early or a third byte has its
/// top bit set.
struct CompactRead {
  std::uint32_t value = 0;
  std::size_t used = 0;
};
std::optional<CompactRead> readCompactU16(std::span<const std::uint8_t> bytes);

/// A transaction split into its signatures and its message.
struct Transaction {
  std::vector<std::vector<std::uint8_t>> signatures;  ///< 64 bytes each
  SolanaMessage message;
  std::vector<std::uint8_t> messageBytes;  ///< the message's own bytes, as signed
  bool operator==(const Transaction&) const = default;
};

/// Splits a whole transaction; none for anything short, malformed or inconsistent.
std::optional<Transaction> readTransaction(std::span<const std::uint8_t> bytes);
std::optional<Transaction> transaction(std::span<const std::uint8_t> bytes);

/// Joins signatures and message bytes in the envelope the message's layout uses.
std::vector<std::uint8_t> transaction(const std::vector<std::vector<std::uint8_t>>& signatures,
                                      std::span<const std::uint8_t> messageBytes);

/// The addresses of an address-lookup-table account's data (after its 56-byte header).
std::vector<std::string> tableAddresses(std::span<const std::uint8_t> data);

/// Runs every decoder over arbitrary bytes, for fuzzing. Never throws or reads out of
/// bounds; returns false only when a decoded message does not survive being written and
/// read again, which is a fault of this code.
bool exerciseDecoders(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace qx::SolanaWire
