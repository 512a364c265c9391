#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Vault/FirewallLimits.h"

namespace qx {

/// Little-endian whole numbers of account data: the first byte is the least significant, an
/// empty string reads 0, and only the first 8 (4, 2) bytes of a longer one count.
std::uint64_t littleEndianUInt64(std::span<const std::uint8_t> data);
std::uint32_t littleEndianUInt32(std::span<const std::uint8_t> data);
std::uint16_t littleEndianUInt16(std::span<const std::uint8_t> data);

/// A cursor over Solana account data. A take that runs short gives none and leaves the
/// position where it was, so a decoder can give up on the whole account at once.
class AccountReader {
 public:
  explicit AccountReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::optional<std::span<const std::uint8_t>> take(std::size_t count);
  bool skip(std::size_t count) { return take(count).has_value(); }
  std::optional<std::uint64_t> u64();
  std::optional<std::int64_t> i64();
  std::optional<std::uint32_t> u32();
  std::optional<std::uint16_t> u16();
  std::optional<std::uint8_t> u8();
  /// The 30-byte limits form of the Solana program.
  std::optional<FirewallLimits> limits();

  std::size_t position() const { return position_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

}  // namespace qx
